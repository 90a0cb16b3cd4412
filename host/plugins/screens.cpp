#include <host/plugins/screens.h>

#include <QGuiApplication>
#include <QScreen>

namespace host {

namespace {
engine::DisplayInfo infoOf(const QScreen& s) {
  return engine::DisplayInfo{s.name(), s.geometry(), s.availableGeometry(), s.devicePixelRatio()};
}
}  // namespace

std::vector<engine::DisplayInfo> Screens::displays() const {
  std::vector<engine::DisplayInfo> out;
  for (const QScreen* s : QGuiApplication::screens()) out.push_back(infoOf(*s));
  return out;
}

std::optional<engine::DisplayInfo> Screens::primaryDisplay() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return std::nullopt;
  return infoOf(*s);
}

}  // namespace host
