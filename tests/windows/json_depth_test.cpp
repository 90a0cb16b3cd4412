// JSON nested without end, read on a Windows thread: a thread here has a
// fraction of a Linux thread's stack, so what survives there must survive
// here through the same function the application reads every JSON text with.

#include <tests/windows/harness.h>

#include <app/core/json_parse.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

std::string arrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

struct Outcome {
  bool deepestWalked = false;
  bool deeperRefused = false;
  bool endlessRefused = false;
  bool bracketsInTextRead = false;
};

DWORD WINAPI readDeepTexts(void* param) {
  auto* out = static_cast<Outcome*>(param);
  const Json deepest = core::parseJson<Json>(arrays(core::kJsonDepthLimit));
  const Json copy = deepest;  // copying walks the value recursively
  out->deepestWalked = copy == deepest && copy.dump() == arrays(core::kJsonDepthLimit);
  out->deeperRefused = core::parseJsonOrDiscarded<Json>(arrays(core::kJsonDepthLimit + 1)).is_discarded();
  try {
    core::parseJson<Json>(arrays(50000));
  } catch (const core::JsonTooDeep&) {
    out->endlessRefused = true;
  }
  const Json text = core::parseJsonOrDiscarded<Json>("[\"" + std::string(50000, '[') + "\"]");
  out->bracketsInTextRead = text.is_array() && text[0].get<std::string>().size() == 50000;
  return 0;
}

WIN_TEST(json_nested_without_end_is_refused_on_a_thread_of_default_stack) {
  Outcome out;
  // 1 MiB, the stack a Windows thread gets unless told otherwise.
  HANDLE thread =
      CreateThread(nullptr, 1024 * 1024, readDeepTexts, &out, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  REQUIRE(thread != nullptr);
  DWORD code = 1;
  CHECK_EQ(WaitForSingleObject(thread, INFINITE), DWORD(WAIT_OBJECT_0));
  CHECK(GetExitCodeThread(thread, &code) && code == 0);
  CloseHandle(thread);
  CHECK(out.deepestWalked);
  CHECK(out.deeperRefused);
  CHECK(out.endlessRefused);
  CHECK(out.bracketsInTextRead);
}

}  // namespace
