#include <app/platform/wait_rule.h>

#include <QtGlobal>

#include <mutex>
#include <string>

namespace platform {

namespace {

thread_local int tlsNoWaitDepth = 0;

struct Handler {
  std::mutex mutex;
  std::function<void(const char*)> handler;
};

Handler& handler() {
  static Handler h;
  return h;
}

}  // namespace

void enterNoWaitRegion() { ++tlsNoWaitDepth; }
void leaveNoWaitRegion() { --tlsNoWaitDepth; }

bool insideNoWaitRegion() { return tlsNoWaitDepth > 0; }

void threadRuleBroken(const char* what) {
  std::function<void(const char*)> h;
  {
    std::lock_guard g(handler().mutex);
    h = handler().handler;
  }
  if (h)
    h(what);
  else
    qFatal("Database thread rule broken: %s", what);
}

void checkMayWait(const char* what) {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
  if (!insideNoWaitRegion()) return;
  const std::string text = std::string(what) + " ran while the store's writer was held on its thread";
  threadRuleBroken(text.c_str());
#else
  (void)what;
#endif
}

void setThreadRuleHandlerForTesting(std::function<void(const char*)> h) {
  std::lock_guard g(handler().mutex);
  handler().handler = std::move(h);
}

}  // namespace platform
