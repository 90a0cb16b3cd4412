#pragma once
// The secondary-display service: lists the displays attached to the
// machine, shows a named route of the application on one of them, and sends
// that presentation a text. No platform of this build has a native side for
// it, so none is installed unless a test installs its own.

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pos {

struct SecondaryDisplayInfo {
  QString id;
  QString name;
};

class SecondaryDisplayService {
 public:
  virtual ~SecondaryDisplayService() = default;
  // None when the service cannot tell. Failures are thrown as exceptions.
  virtual QCoro::Task<std::optional<std::vector<SecondaryDisplayInfo>>> displays() = 0;
  virtual QCoro::Task<> showRoute(QString displayId, QString routeName) = 0;
  virtual QCoro::Task<> transferData(QString displayId, QString text) = 0;

  // The service of the process; null when the platform offers none.
  static SecondaryDisplayService* current();
  // Tests only: puts `service` in place (null: none again).
  static void installForTesting(std::shared_ptr<SecondaryDisplayService> service);
};

// The route the second display is asked to show. The application registers
// no screen under it: what the presentation shows is the platform's.
inline constexpr const char* kCustomerDisplayRoute = "customer_display_route";

}  // namespace pos
