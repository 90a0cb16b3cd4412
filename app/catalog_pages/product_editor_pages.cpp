/*
 * Builds the product form for adding and for editing, and moves its content between the widgets, a
 * ProductForm value and the store. The base constructor creates the fields group by group;
 * currentForm() later lays their texts over form_, which also carries values that have no field.
 * Store calls run through runInBackground() on copies, and a coroutine that resumes checks a
 * QPointer before it touches the page. Each subclass reads the company profile before it fills in
 * what depends on it. Saving and deleting share the flag saving_, so one cannot start while the
 * other runs.
 */
#include <app/catalog_pages/product_editor_pages.h>

#include <app/catalog_pages/barcode_popup.h>
#include <app/catalog/order_scan.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/category_pages.h>
#include <app/catalog_pages/picture_steps.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/ui_base/background_work.h>
#include <app/ui/confirm_delete.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/account_record.h>
#include <app/users/user_rights.h>
#include <app/ui/users_widgets.h>

#include <QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace catalog_pages {

namespace pt = catalog::product_text;

namespace {

// No record at all counts as a missing value, so a caller may dereference r as soon as this gives
// false.
bool missingValue(const std::optional<store::Record>& r, const char* key) {
  return !r || store::isNullOrMissing(*r, key);
}

}  // namespace

// The framed picture of the compact add form and of the edit form: the
// picture when its file exists, else the add-photo sign.
class PictureBox : public ui::TapSurface {
 public:
  explicit PictureBox(QWidget* parent = nullptr)
      : ui::TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent) {
    setCursor(Qt::PointingHandCursor);
  }
  void setPath(const QString& path) {
    path_ = path;
    update();
  }
  // A side of 0, the initial value, lets the picture fill the box up to a small margin.
  void setThumbnail(int side) {
    thumb_ = side;
    update();
  }
  // Looks at the disk on each call, so a file deleted after setPath() gives way to the sign at the
  // next paint.
  bool showsPicture() const { return !path_.isEmpty() && QFileInfo::exists(path_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    p.fillPath(box, ui::ColorStyle::background100);
    p.setPen(QPen(ui::ColorStyle::text400, ui::metrics::hairline));
    p.drawPath(box);
    // The add form asks for a thumbnail of 30. In the edit form the shorter edge decides, so a box
    // wider than it is high still gets a centred square.
    const int side = thumb_ > 0 ? thumb_ : std::min(width(), height()) - 2 * ui::space::xs;
    QRect inner(0, 0, side, side);
    inner.moveCenter(rect().center());
    QImage image;
    if (showsPicture()) image.load(path_);
    // A file that exists but cannot be decoded leaves the image null and ends at the sign, just as
    // an empty path does.
    if (!image.isNull()) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(inner), ui::radius::s, ui::radius::s);
      p.setClipPath(clip);
      p.drawImage(QRectF(inner), image.scaled(inner.size() * devicePixelRatioF(),
                                              Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
      // The ripple below is painted on the whole box, so the clip to the picture's square has to
      // be lifted first.
      p.setClipping(false);
    } else {
      // The sign never outgrows the square: with a side of 30 it is at most 30 wide, whatever the
      // icon size.
      const int sign = std::min(side, ui::metrics::icon + ui::space::s);
      QRect s(0, 0, sign, sign);
      s.moveCenter(rect().center());
      ui::paintIcon(p, ui::IconKind::image, s, ui::ColorStyle::text200);
    }
    // Painted last, so the ripple lies over the picture and not under it.
    paintRipple(p, box);
  }

 private:
  QString path_;
  int thumb_ = 0;
};

namespace {

// The square "+" before the category chips, framed as the chips are.
class AddChip : public QToolButton {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    p.fillPath(box, isDown() ? ui::Palette::hover : ui::ColorStyle::background100);
    p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p.drawPath(box);
    p.setPen(QPen(ui::ColorStyle::primary, 3, Qt::SolidLine, Qt::RoundCap));
    // At the 75 by 75 size given in AddKitchenDish the centre is (37.5, 37.5), and both strokes
    // run from 27.5 to 47.5. QRectF keeps the half pixel that the integer QRect would drop.
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
    p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
  }
};

QLabel* percentMark() {
  auto* mark = new QLabel(QStringLiteral("%"));
  mark->setFont(ui::type::body.font());
  return mark;
}

ui::CustomTextFromField* numberField(const QString& hint, ui::CustomTextFromField::KeyboardType keyboard,
                                     const char* name) {
  auto* f = new ui::CustomTextFromField(hint, false);
  f->setKeyboardType(keyboard);
  f->setObjectName(QString::fromLatin1(name));
  return f;
}

// All pieces get the same stretch, so they share the width evenly as far as their own size limits
// allow. The layout makes the new row the parent of the pieces.
QWidget* plainRow(QList<QWidget*> pieces, int spacing = ui::space::m) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(spacing);
  for (QWidget* w : pieces) h->addWidget(w, 1);
  return row;
}

QToolButton* fieldButton(QIcon icon, const QString& tooltip, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(icon);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setToolTip(tooltip);
  return b;
}

}  // namespace

// A value that is missing from the profile keeps the default that EditorCompany starts with;
// without a profile the result is all defaults.
EditorCompany editorCompany(const std::optional<store::Record>& profile) {
  EditorCompany c;
  if (!missingValue(profile, "defaultTaxRate")) {
    const QString rate = store::text(*profile, "defaultTaxRate");
    // The rate may arrive as the word "null"; it is treated as missing, or the word would stand in
    // the tax field.
    if (rate != QLatin1String("null")) c.defaultTaxRate = rate;
  }
  if (!missingValue(profile, "taxName")) c.taxName = store::text(*profile, "taxName");
  if (!missingValue(profile, "currencySymbol")) c.currencySymbol = store::text(*profile, "currencySymbol");
  return c;
}

// ------------------------------------------------------------------ the switch

TaxTypeSwitch::TaxTypeSwitch(std::function<void(bool)> tapped, QWidget* parent)
    : QWidget(parent), tapped_(std::move(tapped)) {
  setObjectName(QStringLiteral("taxType"));
  setCursor(Qt::PointingHandCursor);
  // The fixed policy keeps the switch at its sizeHint(), so the rate field beside it takes the
  // rest of the row.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Changes the display without calling tapped_. That lets setTaxType() show an unset type as
// "Exclusive" while form_.taxType stays empty.
void TaxTypeSwitch::setInclusive(bool inclusive) {
  inclusive_ = inclusive;
  update();
}

// The path of a user's choice: the display changes first, then the owner is told. A tap on the
// half already chosen is reported too, which turns an unset type into a real "exclusive".
void TaxTypeSwitch::tap(bool inclusive) {
  setInclusive(inclusive);
  if (tapped_) tapped_(inclusive);
}

// Both halves take the width of the longer translated word, so the pill keeps its size when it
// changes sides. With words 50 and 56 wide, each half is 56 plus two margins of space::m.
QSize TaxTypeSwitch::sizeHint() const {
  const QFontMetrics fm(ui::type::label.font());
  const int one = std::max(fm.horizontalAdvance(ui::translate(QStringLiteral("Inclusive"))),
                           fm.horizontalAdvance(ui::translate(QStringLiteral("Exclusive")))) +
                  2 * ui::space::m;
  return {2 * one + 2 * ui::space::xxs, ui::metrics::fieldHeight - ui::space::s};
}

QRect TaxTypeSwitch::half(bool inclusive) const {
  // With an odd width the right half takes the spare pixel: 101 gives 50 on the left and 51 on the
  // right, leaving no gap.
  const int w = width() / 2;
  // "Inclusive" comes first in the reading direction.
  const bool left = inclusive == (layoutDirection() == Qt::LeftToRight);
  // Left to right, inclusive gives true == true and so the left half. Right to left, inclusive
  // gives true == false and goes right, while exclusive gives false == false and goes left.
  return left ? QRect(0, 0, w, height()) : QRect(w, 0, width() - w, height());
}

void TaxTypeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
  p.fillPath(frame, ui::ColorStyle::background200);
  p.setFont(ui::type::label.font());
  // The loop value is both the half to draw and the state it stands for, so comparing it with
  // inclusive_ finds the chosen one.
  for (bool side : {true, false}) {
    const QRect r = half(side).adjusted(ui::space::xxs, ui::space::xxs, -ui::space::xxs, -ui::space::xxs);
    const bool chosen = side == inclusive_;
    if (chosen) {
      QPainterPath pill;
      pill.addRoundedRect(QRectF(r), ui::radius::s, ui::radius::s);
      p.fillPath(pill, ui::ColorStyle::primary);
    }
    p.setPen(chosen ? ui::ColorStyle::background100 : ui::ColorStyle::text200);
    p.drawText(r, Qt::AlignCenter,
               ui::translate(side ? QStringLiteral("Inclusive") : QStringLiteral("Exclusive")));
  }
}

void TaxTypeSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Only the inclusive half is tested, and everything else counts as exclusive. Asking half()
  // keeps the taps in step with the painting in both reading directions.
  tap(half(true).contains(event->position().toPoint()));
}

// ------------------------------------------------------------------ the form

ProductEditorPage::ProductEditorPage(bool adding, store::Record account, QWidget* parent)
    : ui::PageScaffold(adding ? QStringLiteral("Add Product") : QStringLiteral("Edit Product"), parent),
      adding_(adding),
      account_(std::move(account)) {
  addBackButton();
  ui::FormColumn* f = form();

  // The order of these calls is the order on the screen. All of them must come before unitChosen()
  // and applyCompact(), which use widgets from several groups without null checks.
  addCategoryChips(f);
  addPictureAndName(f);
  addPrices(f);
  addPurchaseUnit(f);
  addTax(f);
  addBarcodes(f);
  addDiscountsAndDescription(f);

  // The task returned by save() is not awaited here: a QCoro task starts at once and runs on by
  // itself. Failures therefore have to be told inside the coroutine.
  setBottomButton(adding_ ? QStringLiteral("Save") : QStringLiteral("Update"), [this] { save(); });
  // Selecting the first unit by filling the list does not emit activated, so its count, its label
  // and the enabled state are set by hand.
  unitChosen();
  applyCompact();
}

void ProductEditorPage::addCategoryChips(ui::FormColumn* f) {
  // Categories.
  f->addHeading(QStringLiteral("Choose a category"));
  chips_ = new CategoryChipRow(ui::translate(QStringLiteral("Uncategorized")));
  chips_->setFirstChipPicture(false);
  chips_->setUnnamedLabel(ui::translate(QStringLiteral("Unnamed")));
  // The row stays in this state until loadCategories() hands over a list, which is empty when the
  // read failed.
  chips_->setLoading();
  f->addWidget(chips_);
}

void ProductEditorPage::addPictureAndName(ui::FormColumn* f) {
  // Picture, its search and the name.
  auto* pictureRow = new QWidget;
  auto* pr = new QHBoxLayout(pictureRow);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(ui::space::s);
  // Only the add form has the wide upload button. In the edit form upload_ stays null, which is
  // why its other uses test it first.
  if (adding_) {
    upload_ = new ui::UploadButton(QStringLiteral("+ Upload Picture"), QStringLiteral("Product Image"),
                                   QString(), ui::ColorStyle::tertiary, [this] { setPicture(std::nullopt); });
    upload_->setObjectName(QStringLiteral("pictureRow"));
    upload_->setCursor(Qt::PointingHandCursor);
    onPictureRowTap(upload_, [this] { choosePictureSource(); });
  }
  // Created in both forms. The add form shows it only when the page is narrow, in place of the
  // upload button; applyCompact() decides.
  pictureBox_ = new PictureBox;
  pictureBox_->setObjectName(QStringLiteral("pictureBox"));
  pictureBox_->setAction([this] { choosePictureSource(); });
  search_ = new QToolButton;
  search_->setObjectName(QStringLiteral("pictureSearch"));
  search_->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
  search_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  search_->setIcon(ui::usersIcon(ui::UsersSign::search, ui::ColorStyle::primary));
  search_->setToolTip(ui::translate(QStringLiteral("Auto-fetch image in background")));
  search_->setCursor(Qt::PointingHandCursor);
  ui::setVariant(search_, "barButton", "onLight");
  connect(search_, &QToolButton::clicked, this, [this] { fetchImageInBackground(); });
  // Takes the place of the search button while a search runs; fetchImageInBackground() shows one
  // and hides the other.
  searching_ = new QProgressBar;
  searching_->setObjectName(QStringLiteral("pictureSearching"));
  // An empty range makes QProgressBar show a running indicator without a percentage, as the length
  // of a search is unknown.
  searching_->setRange(0, 0);
  searching_->setTextVisible(false);
  searching_->setFixedSize(ui::metrics::fieldHeight, ui::space::xs);
  searching_->hide();
  name_ = new ui::CustomTextFromField(QString(), false);
  name_->setObjectName(QStringLiteral("name"));
  auto* nameGroup = new ui::FormField(QStringLiteral("Item Name"), name_);
  if (upload_) {
    f->addWidget(upload_);
  }
  // The name's group keeps its gap below the field: the picture and the
  // search button stand on the field's line.
  auto* pictureColumn = new QWidget;
  auto* pc = new QVBoxLayout(pictureColumn);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->addStretch(1);
  pc->addWidget(pictureBox_, 0, Qt::AlignCenter);
  pc->addSpacing(ui::FormColumn::kGroupGap);
  pr->addWidget(pictureColumn, 0);
  pr->addWidget(nameGroup, 1);
  auto* searchBox = new QWidget;
  // The fixed width keeps the name field from moving when the button and the progress bar change
  // places.
  searchBox->setFixedWidth(ui::metrics::fieldHeight);
  auto* sb = new QVBoxLayout(searchBox);
  sb->setContentsMargins(0, 0, 0, 0);
  sb->addStretch(1);
  sb->addWidget(search_, 0, Qt::AlignCenter);
  sb->addWidget(searching_, 0, Qt::AlignCenter);
  sb->addSpacing(ui::FormColumn::kGroupGap);
  pr->addWidget(searchBox, 0);
  f->addWidget(pictureRow);
}

void ProductEditorPage::addPrices(ui::FormColumn* f) {
  using Keyboard = ui::CustomTextFromField::KeyboardType;
  // Prices.
  QList<QWidget*> prices;
  // Each tuple holds the address of a member pointer, so one loop body can create the field and
  // store it in the right member.
  for (auto [label, field, name] : {std::tuple{"Retail Price", &retail_, "retailPrice"},
                                    std::tuple{"Wholesale Price", &wholesale_, "wholesalePrice"},
                                    std::tuple{"Purchase Price", &purchase_, "purchasePrice"}}) {
    *field = numberField(QStringLiteral("0.00"), Keyboard::decimal, name);
    // Only the edit form marks its prices with the currency. The symbol is the default at this
    // point; the marks are collected so that readCompany() can put in the real one.
    if (!adding_) {
      auto* mark = new ui::Text(company_.currencySymbol);
      mark->setObjectName(QStringLiteral("currency"));
      mark->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
      (*field)->setPrefix(mark);
      currencyMarks_ << mark;
    }
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::FormColumn::kLabelGap);
    auto* text = new ui::Text(QString::fromLatin1(label));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Kept because applyCompact() changes the font of these labels whenever the page crosses the
    // compact width.
    priceLabels_ << text;
    column->addWidget(text);
    column->addWidget(*field);
    prices << box;
  }
  f->addWidget(plainRow(prices));
  f->addSpacing(ui::FormColumn::kGroupGap);
}

void ProductEditorPage::addPurchaseUnit(ui::FormColumn* f) {
  using Keyboard = ui::CustomTextFromField::KeyboardType;
  // Purchase unit and its stock units.
  unit_ = new ui::FormDropDown;
  unit_->setObjectName(QStringLiteral("purchaseUnit"));
  unit_->setFixedHeight(ui::metrics::fieldHeight);
  // The list shows the translation, while the item data keeps the plain name. purchaseUnit() reads
  // the data, so comparisons such as the one with "Box" hold in every language.
  for (const QString& u : catalog::purchaseUnits()) unit_->addItem(ui::translate(u), u);
  // QComboBox emits activated for a choice by the user and not for setCurrentIndex(). With
  // currentIndexChanged, filling in a stored product would run unitChosen() and reset its count to
  // 1 or 12.
  connect(unit_, &QComboBox::activated, this, [this] { unitChosen(); });
  units_ = numberField(QString(), Keyboard::decimal, "unitsPerPurchaseUnit");
  units_->setText(QStringLiteral("1"));
  auto* unitGroup = new ui::FormField(QStringLiteral("Purchase Unit"), unit_);
  unitsGroup_ = new ui::FormField(QStringLiteral("Stock units per pack"), units_);
  f->addWidget(plainRow({unitGroup, unitsGroup_}));
  f->addParagraph(QStringLiteral("Purchase price above is per piece / stock unit."));
}

void ProductEditorPage::addTax(ui::FormColumn* f) {
  using Keyboard = ui::CustomTextFromField::KeyboardType;
  // Tax.
  taxName_ = new ui::Text(company_.taxName);
  taxName_->setObjectName(QStringLiteral("taxName"));
  taxName_->setTextStyle(ui::type::label.font(), ui::ColorStyle::text100);
  // This callback is how a tap reaches the saved data: currentForm() does not read the switch but
  // takes taxType from form_.
  taxType_ = new TaxTypeSwitch([this](bool inclusive) {
    form_.taxType = inclusive ? QStringLiteral("inclusive") : QStringLiteral("exclusive");
  });
  taxRate_ = numberField(QStringLiteral("0.00"), Keyboard::decimal, "taxRate");
  taxRate_->setSuffix(percentMark());
  // The add form leaves the label empty here because applyCompact() writes it from the company's
  // tax name.
  taxRateGroup_ = new ui::FormField(adding_ ? QString() : QStringLiteral("VAT %"), taxRate_);
  auto* taxRow = new QWidget;
  auto* tr = new QHBoxLayout(taxRow);
  tr->setContentsMargins(0, 0, 0, 0);
  tr->setSpacing(ui::space::m);
  auto* taxLead = new QWidget;
  auto* tl = new QVBoxLayout(taxLead);
  // The bottom margin equals the gap a form field keeps below itself, so the switch stands on the
  // line of the rate field.
  tl->setContentsMargins(0, 0, 0, ui::FormColumn::kGroupGap);
  tl->setSpacing(ui::space::xs);
  tl->addStretch(1);
  tl->addWidget(taxName_);
  tl->addWidget(taxType_);
  tr->addWidget(taxLead, 0);
  tr->addWidget(taxRateGroup_, 1);
  f->addWidget(taxRow);
}

void ProductEditorPage::addBarcodes(ui::FormColumn* f) {
  using Keyboard = ui::CustomTextFromField::KeyboardType;
  // Barcodes and box selling.
  f->addHeading(QStringLiteral("Barcode"));
  barcode_ = new ui::CustomTextFromField(QString(), false);
  barcode_->setObjectName(QStringLiteral("barcode"));
  scan_ = fieldButton(ui::makeIcon(ui::IconKind::qrCode, ui::ColorStyle::text200),
                      ui::translate(QStringLiteral("Scan Barcode with Camera")), "scanBarcode");
  connect(scan_, &QToolButton::clicked, this, [this] { scanProductBarcode(); });
  // The button is connected in the subclasses, since each has its own generateBarcode(): the add
  // form passes a force flag, the edit form has none.
  generate_ = fieldButton(ui::usersIcon(ui::UsersSign::refresh, ui::ColorStyle::primary),
                          ui::translate(QStringLiteral("Generate Barcode")), "generateBarcode");
  barcode_->setPrefix(scan_);
  barcode_->setSuffix(generate_);
  f->addField(QStringLiteral("Unit barcode"), barcode_);
  boxBarcode_ = new ui::CustomTextFromField(QString(), false);
  boxBarcode_->setObjectName(QStringLiteral("boxBarcode"));
  f->addField(QStringLiteral("Box barcode (optional)"), boxBarcode_);
  pieces_ = numberField(QString(), Keyboard::number, "piecesPerSellingBox");
  pieces_->setText(QStringLiteral("1"));
  // The whole group is kept, not just the field, so that setPurchaseUnit() can hide the label
  // along with it.
  piecesGroup_ = f->addField(QStringLiteral("Pieces per selling box"), pieces_);
  boxPrice_ = numberField(QString(), Keyboard::decimal, "boxPrice");
  f->addField(QStringLiteral("Retail price per box"), boxPrice_);
}

void ProductEditorPage::addDiscountsAndDescription(ui::FormColumn* f) {
  using Keyboard = ui::CustomTextFromField::KeyboardType;
  // Discounts.
  for (auto [label, field, name] :
       {std::tuple{"Retail Discount%", &retailDiscount_, "retailDiscount"},
        std::tuple{"Wholesale Discount%", &wholesaleDiscount_, "wholesaleDiscount"},
        std::tuple{"Purchase Discount%", &purchaseDiscount_, "purchaseDiscount"}}) {
    *field = numberField(QStringLiteral("0.00"), Keyboard::number, name);
    (*field)->setSuffix(percentMark());
    (*field)->setFixedWidth(ui::metrics::formColumn / 3);
    // The add form starts with a written 0 rather than an empty field. In the edit form fill()
    // supplies the stored discounts.
    if (adding_) (*field)->setText(QStringLiteral("0"));
    f->addRow(QString::fromLatin1(label), *field);
  }

  f->addHeading(QStringLiteral("Description"));
  description_ = new ui::CustomTextFromField(
      QStringLiteral("- Describe your product \n- Add product details\n- Keep it simple"), false);
  description_->setObjectName(QStringLiteral("description"));
  description_->setMinLines(4);
  description_->setMaxLines(8);
  f->addWidget(description_);
  f->addSpacing(ui::FormColumn::kGroupGap);
  f->addHeading(QStringLiteral("HSN Code / Product Code (Optional)"));
  hsn_ = new ui::CustomTextFromField(QStringLiteral("Enter HSN or Product Code"), false);
  hsn_->setObjectName(QStringLiteral("hsnCode"));
  f->addWidget(hsn_);
}

QString ProductEditorPage::purchaseUnit() const { return unit_->currentData().toString(); }

// Selects the unit and adapts the fields that depend on it, but leaves the count in units_ alone.
// So fill() can use it for a stored product, while unitChosen() adds the default count for a
// user's choice.
void ProductEditorPage::setPurchaseUnit(const QString& unit) {
  int i = unit_->findData(unit);
  if (i < 0) {
    // A stored unit outside the list is offered as one more choice.
    unit_->addItem(ui::translate(unit), unit);
    // The new item was appended, so its index is the last one: with 6 items before, it is count 7
    // minus 1, or 6.
    i = unit_->count() - 1;
  }
  unit_->setCurrentIndex(i);
  const bool fixed =
      unit == QLatin1String("Unit") || unit == QLatin1String("Piece") || unit == QLatin1String("Dozen");
  // These units have a count that follows from the name, 1 or 12, so it cannot be edited. A
  // disabled field still gives its text to currentForm().
  units_->setEnabled(!fixed);
  const bool box = unit == QLatin1String("Box");
  // The same field serves both meanings: with "Box" a count of 24 is read as pieces per box, with
  // other units as stock units per pack.
  unitsGroup_->label()->setText(box ? QStringLiteral("Pieces per box")
                                    : QStringLiteral("Stock units per pack"));
  // With "Box" the units field gives the pieces of a box.
  piecesGroup_->setVisible(!box);
}

// Replaces the count even if the user typed one: a "Box" with 24 typed in becomes 12 when "Dozen"
// is chosen, and 1 for the other units.
void ProductEditorPage::unitChosen() {
  const QString unit = purchaseUnit();
  units_->setText(unit == QLatin1String("Dozen") ? QStringLiteral("12") : QStringLiteral("1"));
  setPurchaseUnit(unit);
}

// The one place that changes picture_, which keeps the stored value and the widgets showing it in
// step. None is passed on to the widgets as an empty path.
void ProductEditorPage::setPicture(std::optional<QString> path) {
  picture_ = std::move(path);
  if (upload_) upload_->setImagePath(picture_.value_or(QString()));
  pictureBox_->setPath(picture_.value_or(QString()));
}

void ProductEditorPage::setTaxType(std::optional<QString> type) {
  form_.taxType = std::move(type);
  taxType_->setInclusive(form_.taxType && *form_.taxType == QLatin1String("inclusive"));
}

void ProductEditorPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  // The layout is redone only when the width crosses kCompactBelow, not at every step of a drag.
  if ((width() < kCompactBelow) != compact_) applyCompact();
}

// Derives everything from the current width, so it may be called at any time once the fields
// exist. readCompany() calls it too, because the tax label written here contains the company's tax
// name.
void ProductEditorPage::applyCompact() {
  compact_ = width() < kCompactBelow;
  if (upload_) upload_->setVisible(!compact_);
  // The column goes with its picture, so the name field starts where the
  // fields under it start.
  pictureBox_->setVisible(!adding_ || compact_);
  // The parent is the column built in addPictureAndName(), as adding the box to that layout made
  // the column its parent.
  pictureBox_->parentWidget()->setVisible(!adding_ || compact_);
  if (adding_) {
    pictureBox_->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
    // Smaller than the box, so the frame stays visible around the picture in the field-high
    // square.
    pictureBox_->setThumbnail(30);
  } else {
    // A narrow page gets a square box; a wide one gets a box two fields high and wider than that
    // by space::xxxl.
    const int side = compact_ ? ui::metrics::fieldHeight + ui::space::l : 2 * ui::metrics::fieldHeight;
    pictureBox_->setFixedSize(compact_ ? side : side + ui::space::xxxl, side);
  }
  for (ui::Text* t : priceLabels_)
    t->setTextStyle((compact_ ? ui::type::caption : ui::type::label).font(), ui::ColorStyle::text100);
  // Three prices share one row, so on a narrow page the currency gives its space to the numbers.
  for (ui::Text* t : currencyMarks_) t->setVisible(!compact_);
  if (adding_) {
    taxRateGroup_->label()->setText(compact_ ? QString() : company_.taxName + QStringLiteral(" (%)"));
    taxRateGroup_->label()->setVisible(!compact_);
  }
}

// Starts from a copy of form_, so values without a field of their own, such as foodType, survive
// the round trip. The texts go in as typed: nothing is trimmed, parsed or checked here.
catalog::ProductForm ProductEditorPage::currentForm() const {
  catalog::ProductForm f = form_;
  f.name = name_->text();
  f.retailPrice = retail_->text();
  f.wholesalePrice = wholesale_->text();
  f.purchasePrice = purchase_->text();
  f.retailDiscount = retailDiscount_->text();
  f.wholesaleDiscount = wholesaleDiscount_->text();
  f.purchaseDiscount = purchaseDiscount_->text();
  // No selected chip becomes an empty category; fill() makes the opposite step when it loads a
  // product.
  f.category = chips_->selected().value_or(QString());
  f.description = description_->text();
  f.hsnCode = hsn_->text();
  f.barcode = barcode_->text();
  f.boxBarcode = boxBarcode_->text();
  f.boxPrice = boxPrice_->text();
  f.purchaseUnit = purchaseUnit();
  f.unitsPerPurchaseUnit = units_->text();
  f.piecesPerSellingBox = pieces_->text();
  f.tax = taxRate_->text();
  f.image = picture_;
  return f;
}

// Takes the untranslated text, since it translates by itself. Messages with a reason attached call
// Toast directly, because the joined text would not match a translation key.
void ProductEditorPage::tell(const QString& message, std::optional<bool> error) {
  ui::Toast::show(this, ui::translate(message), error);
}

void ProductEditorPage::close() {
  // Without a navigator around the page nothing happens. Callers make this their last step, as the
  // page is on its way out afterwards.
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, true);
}

QCoro::Task<> ProductEditorPage::readCompany() {
  QPointer<ProductEditorPage> self(this);
  auto work = ui::runInBackground([] { return users::companyProfile(); });
  // Two results are nested: the outer one tells whether the background run worked, the inner one
  // whether the profile could be read. Both have to succeed before the value is used.
  store::StoreResult<store::StoreResult<std::optional<store::Record>>> out = co_await work;
  if (!self) co_return;
  const bool read = !out.failed && !out.value.failed;
  if (!read)
    qDebug().noquote() << "Product editor: company profile unreadable: " + out.error + out.value.error;
  // An unreadable profile is only logged, and the form goes on with the default tax name, rate and
  // currency.
  company_ = editorCompany(read ? out.value.value : std::nullopt);
  taxName_->setText(company_.taxName);
  for (ui::Text* t : currencyMarks_) t->setText(company_.currencySymbol);
  // Writes the tax label of the add form again, now with the name just read.
  applyCompact();
}

QCoro::Task<> ProductEditorPage::loadCategories() {
  QPointer<ProductEditorPage> self(this);
  auto work = ui::runInBackground([] { return store::ProductCategory::getAll(); });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  // A failed read gives an empty list, so the form stays usable, and the signal below is emitted
  // in both cases.
  chips_->setCategories(out.failed ? store::RecordList{} : std::move(out.value));
  Q_EMIT categoriesLoaded();
}

QCoro::Task<> ProductEditorPage::save() {
  // A second press while a save runs is dropped, not queued; otherwise the add form could create
  // the product twice.
  if (saving_) co_return;
  QPointer<ProductEditorPage> self(this);
  saving_ = true;
  // The guard clears the flag on every way out, an exception included. It goes through the
  // QPointer because runSave() may close the page, and the edit form does so after a good update.
  auto release = qScopeGuard([self] {
    if (self) self->saving_ = false;
  });
  auto run = runSave();
  co_await run;
}

QCoro::Task<> ProductEditorPage::choosePictureSource() {
  QPointer<ProductEditorPage> self(this);
  // The sheet can outlive the page, so the callback holds a QPointer instead of a bare this.
  auto asking = askFormPicture(this, [self](const QString& path) {
    if (self) self->setPicture(path);
  });
  co_await asking;
  // Reports false whether or not a picture was chosen; the picture itself has already come through
  // the callback.
  if (self) Q_EMIT attemptFinished(false);
}

QCoro::Task<> ProductEditorPage::fetchImageInBackground() {
  if (fetching_) co_return;
  QPointer<ProductEditorPage> self(this);
  const QString term = name_->text().trimmed();
  if (term.isEmpty()) {
    tell(QStringLiteral("Please enter image name"), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // Set before the await, so a second click cannot start another search that would compete for the
  // same picture.
  fetching_ = true;
  search_->hide();
  searching_->show();
  auto search = searchFormPicture(this, term);
  const std::optional<QString> found = co_await search;
  // A page that is gone needs no clean-up. If it lives, the lines below always restore the button,
  // since searchFormPicture() catches the fetch errors itself.
  if (!self) co_return;
  fetching_ = false;
  searching_->hide();
  search_->show();
  // When nothing is found the present picture stays; clearing it is left to the user.
  if (found) setPicture(*found);
  Q_EMIT attemptFinished(bool(found));
}

QCoro::Task<> ProductEditorPage::scanProductBarcode() {
  QPointer<ProductEditorPage> self(this);
  std::optional<QString> code;
  QString error;
  // The error is only noted inside the catch and told further down, after the check that the page
  // still exists.
  try {
    auto asking = catalog::ProductBarcodeScannerPopup::scan(this);
    code = co_await asking;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!error.isEmpty()) {
    qDebug().noquote() << "Barcode camera scan failed: " + error;
    tell(QStringLiteral("Unable to scan barcode. Please check camera permission."), true);
  } else if (code && !code->trimmed().isEmpty()) {
    // A code that is empty once trimmed does not get here, so a scan without a result leaves the
    // typed barcode in place.
    barcode_->setText(code->trimmed());
    barcode_->lineEdit()->setCursorPosition(int(barcode_->text().size()));
  }
  Q_EMIT attemptFinished(code.has_value());
}

// ------------------------------------------------------------------ adding

AddKitchenDish::AddKitchenDish(store::Record account, QWidget* parent)
    : ProductEditorPage(true, std::move(account), parent) {
  setObjectName(QStringLiteral("AddKitchenDish"));
  addCategory_ = new AddChip;
  addCategory_->setObjectName(QStringLiteral("addCategory"));
  addCategory_->setFixedSize(75, 75);
  addCategory_->setToolTip(ui::translate(QStringLiteral("Add Category")));
  addCategory_->setCursor(Qt::PointingHandCursor);
  connect(addCategory_, &QToolButton::clicked, this, [this] { addCategory(); });
  chips_->setLeading(addCategory_);
  // Shows the default rate until the profile is read; initialize() then writes the company's own.
  taxRate_->setText(company_.defaultTaxRate);
  setTaxType(QStringLiteral("inclusive"));
  // The form has no field for this value, so it travels in form_ and reaches the store through
  // currentForm().
  form_.foodType = QStringLiteral("veg");
  connect(generate_, &QToolButton::clicked, this, [this] { generateBarcode(true); });
  // The queued call runs from the event loop after the constructor has returned, so the creator
  // can still connect to ready(). With this as context, Qt drops the call if the page is deleted
  // first.
  QMetaObject::invokeMethod(
      this, [this] { initialize(); }, Qt::QueuedConnection);
}

QCoro::Task<> AddKitchenDish::initialize() {
  QPointer<AddKitchenDish> self(this);
  // QCoro tasks start when they are called, so categories and profile are read side by side. The
  // awaits below only collect them, and ready() waits for both and for the barcode.
  auto categories = loadCategories();
  auto company = readCompany();
  co_await company;
  if (!self) co_return;
  taxRate_->setText(company_.defaultTaxRate);
  // Passing false keeps a barcode that the user typed or scanned while the profile was being read.
  auto barcode = generateBarcode(false);
  co_await barcode;
  co_await categories;
  if (self) Q_EMIT ready();
}

// The button passes true: the field is overwritten and a failure is told. The automatic calls pass
// false: only an empty field is filled, and a failure just goes to the log.
QCoro::Task<> AddKitchenDish::generateBarcode(bool force) {
  QPointer<AddKitchenDish> self(this);
  auto work = ui::runInBackground([] { return catalog::nextAvailableBarcode(); });
  store::StoreResult<QString> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    qDebug().noquote() << "Could not generate barcode: " + out.error;
    if (force) tell(QString::fromUtf8(pt::cannotGenerate), true);
  } else if (force || barcode_->text().trimmed().isEmpty()) {
    barcode_->setText(out.value);
  }
  Q_EMIT attemptFinished(!out.failed);
}

QCoro::Task<> AddKitchenDish::addCategory() {
  QPointer<AddKitchenDish> self(this);
  // The worker gets its own copy, so it does not reach into the page, which may be gone before the
  // check ends.
  const store::Record account = account_;
  auto work = ui::runInBackground(
      [account] { return users::RetailQuickAddAccess::allows(account, {QStringLiteral("master_2")}); });
  store::StoreResult<bool> allowed = co_await work;
  if (!self) co_return;
  // A check that could not be made counts as a refusal, so an unreadable record does not open the
  // category page.
  if (allowed.failed || !allowed.value) {
    tell(QStringLiteral("Access denied"), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  auto* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(new AddProductCategoryPage(account_));
  co_await pushed;
  if (!self) co_return;
  // The chips are read again after the push has completed, so that a category added meanwhile can
  // appear.
  auto again = loadCategories();
  co_await again;
  if (self) Q_EMIT attemptFinished(true);
}

QCoro::Task<> AddKitchenDish::runSave() {
  QPointer<AddKitchenDish> self(this);
  // The widgets are read here on the UI thread; the worker sees only the copied form, so typing
  // during the save does not change what is stored.
  const catalog::ProductForm form = currentForm();
  auto work = ui::runInBackground([form] { return catalog::createProduct(form); });
  store::StoreResult<catalog::CreateOutcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QString::fromUtf8(pt::createFailed)) + QStringLiteral(": ") +
                        ui::failureText(out.error, out.problem),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // A message may come with or without an id. The id alone tells whether the product was created,
  // so a message without one is shown as an error.
  if (out.value.message) tell(*out.value.message, !out.value.id);
  if (!out.value.id) {
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // Must come before generateBarcode(false), which fills only an empty field: without the reset
  // the saved product's barcode would stay for the next one.
  resetForNext();
  auto next = generateBarcode(false);
  co_await next;
  if (self) Q_EMIT attemptFinished(true);
}

// Clears what belongs to a single product. Fields not touched here keep their values for the next
// one, among them the category, the tax and the discounts.
void AddKitchenDish::resetForNext() {
  for (ui::CustomTextFromField* f :
       {name_, retail_, wholesale_, purchase_, hsn_, barcode_, boxBarcode_, boxPrice_})
    f->clear();
  unit_->setCurrentIndex(0);
  // setCurrentIndex() does not emit activated, so the count, the label and the pieces field are
  // brought back by this call.
  unitChosen();
  pieces_->setText(QStringLiteral("1"));
  setPicture(std::nullopt);
}

// ------------------------------------------------------------------ editing

EditKitchenDish::EditKitchenDish(QString productId, store::Record account, QWidget* parent)
    : ProductEditorPage(false, std::move(account), parent), id_(std::move(productId)) {
  setObjectName(QStringLiteral("EditKitchenDish"));
  delete_ = ui::barButton(ui::UsersSign::remove, ui::translate(QStringLiteral("Delete")));
  delete_->setObjectName(QStringLiteral("delete"));
  delete_->setIcon(ui::usersIcon(ui::UsersSign::remove, ui::ColorStyle::error));
  connect(delete_, &QToolButton::clicked, this, [this] { askDelete(); });
  addTrailing(delete_);
  // No tax type is assumed before the product is loaded; fill() then sets the stored one.
  setTaxType(std::nullopt);
  connect(generate_, &QToolButton::clicked, this, [this] { generateBarcode(); });
  QMetaObject::invokeMethod(
      this, [this] { initialize(); }, Qt::QueuedConnection);
}

QCoro::Task<> EditKitchenDish::initialize() {
  QPointer<EditKitchenDish> self(this);
  auto categories = loadCategories();
  auto company = readCompany();
  co_await company;
  if (!self) co_return;
  // The product is read after the company profile, while the categories load in parallel; ready()
  // is emitted once all three are done.
  auto load = loadData();
  co_await load;
  co_await categories;
  if (self) Q_EMIT ready();
}

QCoro::Task<> EditKitchenDish::loadData() {
  QPointer<EditKitchenDish> self(this);
  const QString id = id_;
  auto work = ui::runInBackground([id] { return store::Product::get(id); });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  if (!out.failed && out.value) {
    // The record is kept as loaded, because updateProduct() and productDeleteRefusal() are given
    // it along with the id.
    loaded_ = out.value;
    fill(catalog::formFromRecord(*loaded_));
  }
}

void EditKitchenDish::fill(const catalog::ProductForm& f) {
  // The whole form is stored first, so values that no widget shows are handed back unchanged by
  // currentForm() when the product is saved.
  form_ = f;
  name_->setText(f.name);
  retail_->setText(f.retailPrice);
  wholesale_->setText(f.wholesalePrice);
  purchase_->setText(f.purchasePrice);
  retailDiscount_->setText(f.retailDiscount);
  wholesaleDiscount_->setText(f.wholesaleDiscount);
  purchaseDiscount_->setText(f.purchaseDiscount);
  taxRate_->setText(f.tax);
  description_->setText(f.description);
  hsn_->setText(f.hsnCode);
  barcode_->setText(f.barcode);
  boxBarcode_->setText(f.boxBarcode);
  boxPrice_->setText(f.boxPrice);
  // Not unitChosen(), which would replace the stored count: a "Box" saved with 24 pieces has to
  // show 24 and not 1.
  setPurchaseUnit(f.purchaseUnit);
  units_->setText(f.unitsPerPurchaseUnit);
  pieces_->setText(f.piecesPerSellingBox);
  // An empty category means that no chip is selected, which currentForm() turns back into an empty
  // text.
  chips_->setSelected(f.category.isEmpty() ? std::nullopt : std::optional<QString>(f.category));
  setPicture(f.image);
  setTaxType(f.taxType);
}

QCoro::Task<> EditKitchenDish::generateBarcode() {
  QPointer<EditKitchenDish> self(this);
  auto work = ui::runInBackground([] { return catalog::nextAvailableBarcode(); });
  store::StoreResult<QString> out = co_await work;
  if (!self) co_return;
  if (!out.failed) {
    // Here the code is asked for by a click, so it replaces the present barcode without looking at
    // it.
    barcode_->setText(out.value);
  } else if (out.error == QLatin1String(pt::rangeExhausted)) {
    // This case is recognised by comparing the error with the same constant, so the text must
    // arrive unchanged. It has its own message and is not logged.
    tell(QString::fromUtf8(pt::rangeExhausted), true);
  } else {
    qDebug().noquote() << "Could not generate barcode: " + out.error;
    tell(QString::fromUtf8(pt::cannotGenerate), true);
  }
  Q_EMIT attemptFinished(!out.failed);
}

QCoro::Task<> EditKitchenDish::runSave() {
  QPointer<EditKitchenDish> self(this);
  const catalog::ProductForm form = currentForm();
  const QString id = id_;
  // The worker gets a copy of the record, or an empty object if none was loaded, so that it does
  // not depend on the page.
  const store::Record loaded = loaded_.value_or(store::Record::object());
  auto work = ui::runInBackground([id, loaded, form] { return catalog::updateProduct(id, loaded, form); });
  store::StoreResult<catalog::UpdateOutcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QString::fromUtf8(pt::updateFailed)) + QStringLiteral(": ") +
                        ui::failureText(out.error, out.problem),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  const catalog::UpdateOutcome& o = out.value;
  // The call itself worked but nothing was stored: the outcome's own message explains it, with the
  // general failure text as fallback. The page stays open with the input.
  if (!o.written) {
    tell(o.message.value_or(QString::fromUtf8(pt::updateFailed)), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // The open cart belongs to the UI thread: its lines follow here.
  if (o.renamedTo) catalog::renameCartLines(store::Cart::cart(), id_, *o.renamedTo);
  tell(QString::fromUtf8(pt::updated), false);
  Q_EMIT attemptFinished(true);
  // Comes after the toast and the signal, as both still use the page. The guard in save() then
  // finds its QPointer empty if the page is already deleted.
  close();
}

QCoro::Task<> EditKitchenDish::askDelete() {
  QPointer<EditKitchenDish> self(this);
  auto asking = ui::confirmDelete(this);
  const bool yes = co_await asking;
  // A refusal and a page closed during the question end the same way, with nothing deleted and no
  // signal.
  if (!self || !yes) co_return;
  auto run = deleteConfirmed();
  co_await run;
}

QCoro::Task<> EditKitchenDish::deleteConfirmed() {
  // Uses the flag of save(), so a delete does not start during an update, and an update does not
  // start during a delete.
  if (saving_) co_return;
  QPointer<EditKitchenDish> self(this);
  saving_ = true;
  auto release = qScopeGuard([self] {
    if (self) self->saving_ = false;
  });
  const QString id = id_;
  const store::Record loaded = loaded_.value_or(store::Record::object());
  // The pair holds the text to show and whether the product was deleted. A refusal is an ordinary
  // result here, not a failure, so it carries its own reason.
  auto work = ui::runInBackground([id, loaded]() -> std::pair<QString, bool> {
    // The check for use and the removal share one transaction, and commit() is reached only when
    // both went through.
    store::Transaction tx;
    if (std::optional<QString> refusal = catalog::productDeleteRefusal(id, loaded)) return {*refusal, false};
    if (!catalog::orThrow(store::Product::removeChecked(id)))
      return {QString::fromUtf8(pt::deleteFailed), false};
    tx.commit();
    return {QString::fromUtf8(pt::deleted), true};
  });
  store::StoreResult<std::pair<QString, bool>> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    // Nothing proves the product is unused: it stays.
    ui::Toast::show(this,
                    ui::translate(QStringLiteral("Can't delete! The records could not be checked: @reason"),
                                  {{QStringLiteral("reason"), ui::failureText(out.error, out.problem)}}),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // The second value is true on success, so it is negated for the error flag of tell().
  tell(out.value.first, !out.value.second);
  Q_EMIT attemptFinished(out.value.second);
  // Only a real deletion closes the page; after a refusal the product still exists and stays open
  // for editing.
  if (out.value.second) close();
}

}  // namespace catalog_pages
