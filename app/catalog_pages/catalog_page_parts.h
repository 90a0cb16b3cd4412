#pragma once
// Pieces the catalogue's list pages share: the wrapping flow of tiles, the
// row of category chips ("All" first), the search field of a coloured bar,
// a bar's action button with a picture sign, and the empty list's picture.

#include <app/store/record.h>
#include <app/ui/controls_text_field.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace ui {
class CustomTextFromField;
class UploadButton;
}  // namespace ui

namespace catalog_pages {

// Tiles in rows that wrap, centred, laid out in the reading direction.
class TileFlow : public QWidget {
  Q_OBJECT
 public:
  explicit TileFlow(QWidget* parent = nullptr, int gap = -1);
  void add(QWidget* tile);
  void clear();
  int count() const { return int(tiles_.size()); }
  int heightForWidth(int width) const override { return layoutFor(width, false); }
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int layoutFor(int width, bool place) const;
  int gap_;
  QList<QWidget*> tiles_;
};

// Puts a page's floating add button at the bottom corner on the trailing
// side, above the page's other children.
void placeFloatingButton(QWidget* page, QWidget* button);

// The round "+" button floating over a list page's corner, in `fill`, with
// the tooltip `tooltip` (shown translated). It keeps its corner by itself
// when the page is resized or its reading direction turns.
QWidget* makeFloatingAdd(QWidget* page, const QColor& fill, const QString& tooltip,
                         std::function<void()> action);

// Runs `tap` when the picture row is tapped anywhere but on its remove
// badge.
void onPictureRowTap(ui::UploadButton* row, std::function<void()> tap);

// The chips over a list: "All" (the picture "assets/images/all.png"), then
// one chip per category in the order given, its picture when its `image`
// names an existing file. `allLabel` is the page's own "All". The product
// editor's strip puts an add button before the chips, names its first chip
// "Uncategorized" without a picture, and names a category without a name.
class CategoryChipRow : public QScrollArea {
  Q_OBJECT
 public:
  explicit CategoryChipRow(QString allLabel, QWidget* parent = nullptr);
  // While the categories load a small indicator follows "All".
  void setLoading();
  void setCategories(store::RecordList categories);
  // A control before the first chip (owned by the row).
  void setLeading(QWidget* leading);
  void setFirstChipPicture(bool shown);
  // Shown for a category without a name (empty: the name as stored).
  void setUnnamedLabel(QString label);
  void setSelected(std::optional<QString> id);
  const std::optional<QString>& selected() const { return selected_; }
  const store::RecordList& categories() const { return categories_; }
  // The chips' names in the order shown ("All" first).
  QStringList names() const;
  // As a tap on the chip of `id` (none: "All").
  void tap(std::optional<QString> id);

 Q_SIGNALS:
  void chosen(std::optional<QString> id);

 private:
  void rebuild();
  QString chipName(const store::Record& category) const;
  QString allLabel_;
  QString unnamed_;
  QPointer<QWidget> leading_;
  bool firstPicture_ = true;
  bool loading_ = false;
  store::RecordList categories_;
  std::optional<QString> selected_;
  QWidget* strip_ = nullptr;
};

using ui::makeSearchField;

// A square button of a bar drawing the picture `asset` (white sign), with a
// tooltip that is shown as given.
QToolButton* makeBarAction(const QString& asset, const QString& tooltip, std::function<void()> action);

// The empty list's picture, 40 % of the window's shorter side wide; pushed
// down by half the window's width in portrait.
QWidget* makeEmptyListPicture(QSize window);

// The window a page is shown in, or the screen's size before it is.
QSize windowSizeOf(const QWidget* widget);

// The sort of the catalogue lists: by lower-cased `name`, a missing name
// counting as empty.
void sortByLowerName(store::RecordList& records);

// Every product category in that sort, for the chip rows; a store read, so
// called off the UI thread.
store::RecordList categoriesByName();

}  // namespace catalog_pages
