#pragma once

#include <app/store/record.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/theme.h>

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;
class QToolButton;

namespace capture {

// A unit of quantity with its three-letter Unique Quantity Code.
struct Unit {
  QString name;
  QString symbol;
  bool operator==(const Unit&) const = default;
};

struct UnitCategory {
  QString category;
  ui::IconKind icon;
  QColor color;
  QList<Unit> units;
};

class UnitDictionary {
 public:
  UnitDictionary() = delete;

  // The dictionary: one category, "All Units", with its 43 units in order.
  static const QList<UnitCategory>& categories();
  // The categories that hold a unit whose name or symbol, lower-cased,
  // contains the query lower-cased (used as typed: no trimming), each with
  // only those units in order; all of them for an empty query.
  static QList<UnitCategory> filter(const QList<UnitCategory>& categories, const QString& query);

  // The record a chosen unit is handed back as: {"name", "symbol"}.
  static store::Record toRecord(const Unit& unit);
  static QVariant toVariant(const Unit& unit);
  static std::optional<Unit> fromVariant(const QVariant& value);
};

// The searchable list of units. Opened as a full page; it closes with the
// chosen unit, or with nothing through its back arrow.
class UnitDictionaryScreen : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit UnitDictionaryScreen(QWidget* parent = nullptr);

  // Pushes the screen on the navigator of `from` (the main one when null)
  // and completes with the chosen unit, or none.
  static QCoro::Task<std::optional<Unit>> open(QWidget* from = nullptr);

  QString query() const { return query_; }
  void setQuery(const QString& query);
  // What the screen lists now.
  const QList<UnitCategory>& shown() const { return shown_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  // Opens or folds a category's card (as a tap on its head does).
  void toggleCategory(const QString& category);
  bool isFolded(const QString& category) const { return folded_.value(category, false); }
  // Taps a shown unit row (as the user would).
  void choose(const Unit& unit);

  // The dark blue of the title bar and the search field under it.
  static inline const QColor kBarColor = ui::Palette::chipText;

 Q_SIGNALS:
  // The screen is done: a unit's record as QVariantMap, or a null QVariant.
  void finished(const QVariant& result);

 private:
  void rebuild();
  void close(const QVariant& result);

  QString query_;
  QList<UnitCategory> shown_;
  QHash<QString, bool> folded_;
  QLineEdit* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  bool closed_ = false;
};

}  // namespace capture
