#pragma once

#include <app/platform/service.h>

#include <QCoroTask>

#include <memory>
#include <vector>

namespace startup {

// The background services the program runs, in the order they start. The
// start-up owns them: MyApp holds one BackgroundServices for its life.
class BackgroundServices {
 public:
  // The program's table: the LAN order server and the e-invoice submission
  // queue at launch, the cloud order receiver once an account exists.
  static std::vector<platform::ServiceLife> programServices();
  // What the rules' announcements start, and where the cloud publisher
  // reads its token. Rules and screens only announce; the program (and the
  // screen tests, which run its screens) sets this once, before the first
  // screen shows.
  static void wireAnnouncements();

  explicit BackgroundServices(std::vector<platform::ServiceLife> services = programServices());
  ~BackgroundServices();  // stops what it started
  BackgroundServices(const BackgroundServices&) = delete;
  BackgroundServices& operator=(const BackgroundServices&) = delete;

  // Starts, in table order, the services of `when` not yet started. A
  // service that cannot start is logged and left out: the counter must still
  // reach the login or the wizard.
  QCoro::Task<> start(platform::ServiceLife::When when);
  // Catch-up after the application became active again, for the started ones.
  void resume();
  // Stops the started services in reverse order.
  void stopAll();

  bool started(const QString& name) const;

 private:
  std::vector<platform::ServiceLife> services_;
  std::vector<bool> started_;
  // Lets a start that waits notice that its owner went away meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace startup
