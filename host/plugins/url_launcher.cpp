#include <host/plugins/url_launcher.h>

#include <QDesktopServices>

namespace host {

bool UrlLauncher::canLaunch(const QUrl& url) const { return url.isValid() && !url.scheme().isEmpty(); }

bool UrlLauncher::launch(const QUrl& url) {
  if (!canLaunch(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace host
