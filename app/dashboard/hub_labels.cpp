#include <app/dashboard/hub_labels.h>

#include <app/i18n/screen_texts.h>

namespace dashboard {

QString shortcutLabel(const QString& key) {
  return i18n::ScreenTexts::builtin(QStringLiteral("dashboard_shortcut_labels.json")).text(key);
}

QString topNavLabel(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("dashboard_section_labels.json")).text(english);
}

QString assetsTileTitle() {
  return i18n::ScreenTexts::builtin(QStringLiteral("dashboard_assets_title.json"))
      .text(QStringLiteral("Assets, Bank & Budgets"));
}

QString _retailCloudNotice() {
  return i18n::ScreenTexts::builtin(QStringLiteral("dashboard_cloud_notice.json"))
      .text(QStringLiteral("notice"));
}

QString _retailCloudAction() {
  return i18n::ScreenTexts::builtin(QStringLiteral("dashboard_cloud_notice.json"))
      .text(QStringLiteral("action"));
}

}  // namespace dashboard
