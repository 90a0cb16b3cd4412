#include <app/dashboard/hub_pictures.h>

#include <app/platform/asset_bundle.h>

#include <QHash>

namespace dashboard {

namespace {

const QString kFolder = QStringLiteral("assets/images/deshboard/");

struct Pictures {
  std::function<QImage(const QString&)> loader;
  QHash<QString, QImage> decoded;
  QSet<QString> missing;
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

QImage load(const QString& key) {
  Pictures& p = pictures();
  auto it = p.decoded.constFind(key);
  if (it != p.decoded.constEnd()) return *it;
  if (p.missing.contains(key)) return {};
  const QImage image = p.loader ? p.loader(key) : platform::assetImage(key);
  if (image.isNull()) {
    p.missing.insert(key);
    return {};
  }
  p.decoded.insert(key, image);
  return image;
}

}  // namespace

QString homeShortcutAssetTitle(int slot) {
  switch (slot) {
    case 1:
      return QStringLiteral("POS");
    case 2:
      return QStringLiteral("Manu");
    case 3:
      return QStringLiteral("Purchase Entry");
    case 4:
      return QStringLiteral("Inventory");
    case 5:
      return QStringLiteral("AI Manu");
    case 6:
      return QStringLiteral("Expense Entry");
    case 7:
      return QStringLiteral("Inventory");
    case 12:
      return QStringLiteral("Tables");
    case 13:
      return QStringLiteral("Kitchen Display");
    case 15:
      return QStringLiteral("Sales Rerun");
    default:
      return QStringLiteral("Button ") + QString::number(slot);
  }
}

QStringList homeShortcutCandidates(int slot) {
  QStringList names;
  switch (slot) {
    case 7:
      names << QStringLiteral("receipt.png");
      break;
    case 8:
      names << QStringLiteral("reb.jpg");
      break;
    case 9:
      names << QStringLiteral("Online Order.jpg");
      break;
    case 10:
      names << QStringLiteral("settinge.jpg");
      break;
    case 11:
      names << QStringLiteral("wp2.png");
      break;
    case 14:
      names << QStringLiteral("rg.jpg");
      break;
    case 16:
      names << QStringLiteral("Work Periods.jpg");
      break;
    default:
      break;
  }
  static const QSet<int> kFixedOnly{8, 9, 10, 11, 14, 16};
  if (!kFixedOnly.contains(slot)) names << homeShortcutAssetTitle(slot) + QStringLiteral(".jpg");
  if (slot == 5)
    names << QStringLiteral("AI Menu.jpg") << QStringLiteral("AIMenu.jpg") << QStringLiteral("AI Manu.JPG")
          << QStringLiteral("AI Menu.JPG") << QStringLiteral("ai manu.jpg") << QStringLiteral("ai menu.jpg");
  for (QString& n : names) n.prepend(kFolder);
  return names;
}

const QSet<QString>& missingShortcutAssets() { return pictures().missing; }

QImage shortcutPicture(const QStringList& candidates, int start) {
  for (int i = std::max(0, start); i < candidates.size(); ++i) {
    if (pictures().missing.contains(candidates[i])) continue;
    QImage image = load(candidates[i]);
    if (!image.isNull()) return image;
  }
  return {};
}

QImage hubPicture(const QString& key) { return load(key); }

void setPictureLoaderForTesting(std::function<QImage(const QString&)> loader) {
  Pictures& p = pictures();
  p.loader = std::move(loader);
  p.decoded.clear();
  p.missing.clear();
}

}  // namespace dashboard
