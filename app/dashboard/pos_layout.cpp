#include <app/dashboard/pos_layout.h>

#include <app/platform/preferences.h>

#include <QDebug>

#include <optional>

namespace dashboard {

namespace {

bool isLayoutCode(const QString& code) {
  static const QStringList codes{QStringLiteral("pos1"), QStringLiteral("pos2"), QStringLiteral("pos3"),
                                 QStringLiteral("pos4"), QStringLiteral("pos5"), QStringLiteral("pos6")};
  return codes.contains(code);
}

}  // namespace

QString choosePosLayout(const store::Record& account) {
  try {
    const QString id = store::text(account, "id");
    std::optional<QString> choice = platform::Preferences::getString(kActiveLayoutKey);
    if (!(choice && isLayoutCode(*choice)) && !id.isEmpty())
      choice = platform::Preferences::getString(kAccountLayoutPrefix + id);
    if (!choice && account.is_object() && account.contains("posScreen"))
      choice = QString::fromStdString(store::textOf(account["posScreen"]));
    if (choice && isLayoutCode(*choice) && *choice != QLatin1String("pos1")) return *choice;
  } catch (const std::exception& e) {
    qWarning().noquote() << "POS screen selection lookup: " + QString::fromUtf8(e.what());
  }
  return QStringLiteral("pos1");
}

}  // namespace dashboard
