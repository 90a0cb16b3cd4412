/*
 * Builds the company edit form, fills it from the stored account record and writes it back. The
 * constructor lays out the widgets and queues loadCompany(), which reads the row in the background
 * and hands it to apply(). Text lives in the fields while choices such as currency, design and
 * layout live in members; formValues() gathers both for a save. Saving patches the row, reads it
 * back, compares it and only then writes the layout preferences. loading_, saving_, loadError_ and
 * company_ steer the screen, and showState() turns them into what is visible and enabled. Code
 * that resumes after a co_await checks a QPointer before it touches the page.
 */
#include <app/users_pages/company_page.h>

#include <app/i18n/screen_texts.h>
#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/ui_base/background_work.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/users/account_record.h>
#include <app/users_pages/currency_picker.h>
#include <app/ui/picture_choice.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace users {

// Also passed by address to showCurrencyPicker(), so a change of signature affects that call too.
QString companyText(const QString& key) {
  return i18n::ScreenTexts::builtin(QStringLiteral("company_texts.json")).text(key);
}

namespace {

using K = ui::CustomTextFromField::KeyboardType;

// The camera sign of the picture sheet: a body with a lens and a hump.
QIcon cameraIcon(const QColor& color, int size) {
  // Twice the pixels at a device pixel ratio of 2 keeps the icon sharp on dense screens: size 22
  // gives a 44 x 44 pixmap that is still painted in 22 logical units.
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below are laid out on a 24-unit grid, so at size 22 one unit is about 0.92 logical
  // pixels.
  p.scale(size / 24.0, size / 24.0);
  QPainterPath body;
  body.addRoundedRect(QRectF(2, 6.5, 20, 14), 2.5, 2.5);
  body.addRoundedRect(QRectF(8, 3.5, 8, 4), 1.2, 1.2);
  QPainterPath lens;
  lens.addEllipse(QPointF(12, 13.5), 4.2, 4.2);
  p.fillPath(body.subtracted(lens), color);
  // The disc of radius 2.6 inside the hole of radius 4.2 leaves a clear ring 1.6 units wide, which
  // reads as the lens rim.
  p.fillPath(
      [] {
        QPainterPath inner;
        inner.addEllipse(QPointF(12, 13.5), 2.6, 2.6);
        return inner;
      }(),
      color);
  return QIcon(pm);
}

// A tap on the logo tile, away from its remove badge, opens the sheet.
class TileTap : public QObject {
 public:
  // The tile is the filter's parent, so the filter is deleted with it and tile_ stays valid for as
  // long as events arrive.
  TileTap(ui::UploadButton* tile, std::function<void()> tap)
      : QObject(tile), tile_(tile), tap_(std::move(tap)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      // A press that is dragged off the tile before the release does not count as a tap.
      if (tile_->rect().contains(m->pos()) && !tile_->badgeRect().contains(m->pos())) tap_();
    }
    // The event is passed on, so the tile still handles its own release, including one on the
    // badge.
    return false;
  }

 private:
  ui::UploadButton* tile_;
  std::function<void()> tap_;
};

ui::CustomTextFromField* makeField(const QString& hint, K keyboard, const char* name) {
  auto* f = new ui::CustomTextFromField(hint, false);
  f->setKeyboardType(keyboard);
  f->setObjectName(QString::fromLatin1(name));
  return f;
}

// A field whose label stands inside it, at its start, and stays there while
// the field holds text.
ui::CustomTextFromField* insideLabelled(const QString& label, const char* name) {
  // The hint stays empty because the caption inside the field already says what belongs there.
  auto* f = makeField(QString(), K::text, name);
  auto* caption = new ui::Text(label);
  // The suffix keeps the two object names apart: the field "city" gets the caption "cityLabel".
  caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
  caption->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  caption->setContentsMargins(ui::space::xs, 0, ui::space::s, 0);
  f->setPrefix(caption);
  f->setToolTip(label);
  return f;
}

}  // namespace

// ------------------------------------------------------------ currency box

CurrencyBox::CurrencyBox(QWidget* parent)
    : ui::TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.12), parent) {
  setObjectName(QStringLiteral("currencyBox"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// Keeps its own copy of the row for later paints. The tooltip carries the full name, since
// paintEvent() may cut it short.
void CurrencyBox::setRow(const CurrencyRow& row) {
  row_ = row;
  setToolTip(row.name);
  update();
}

// The vertical size policy is Fixed, so this height of 64 is the one layouts use; only the width
// may shrink, down to 160.
QSize CurrencyBox::sizeHint() const { return {ui::metrics::formColumn, 64}; }
QSize CurrencyBox::minimumSizeHint() const { return {160, 64}; }

void CurrencyBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Half a pixel inwards on each side keeps the outline inside the widget: at a width of 300 the
  // box runs from 0.5 to 299.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, ui::radius::s, ui::radius::s);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.setPen(QPen(hasFocus() ? ui::ColorStyle::primary : ui::ColorStyle::text400,
                hasFocus() ? ui::metrics::focusLine : ui::metrics::hairline));
  p.drawPath(shape);
  // Places a rectangle by its distance from the reading start, so the layout below is written once
  // for both directions. In a 300 wide widget, start 10 and width 40 give x = 10.5 left to right
  // and 299.5 - 10 - 40 = 249.5 right to left.
  auto at = [&](qreal start, qreal width, qreal top, qreal height) {
    return rtl ? QRectF(box.right() - start - width, top, width, height)
               : QRectF(box.left() + start, top, width, height);
  };
  const qreal pad = ui::space::m;
  const qreal side = 40;
  // Centred vertically: at a height of 64 the square of 40 starts at 12.
  const QRectF symbol = at(pad, side, (height() - side) / 2.0, side);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(ui::ColorStyle::primary, 0.12));
  p.drawRoundedRect(symbol, ui::radius::m, ui::radius::m);
  p.setFont(ui::type::bodyStrong.font());
  p.setPen(ui::ColorStyle::primary);
  p.drawText(symbol, Qt::AlignCenter,
             QFontMetrics(p.font()).elidedText(row_.symbol, Qt::ElideRight, int(side - ui::space::xs)));

  const qreal arrow = 22;
  const qreal textStart = pad + side + ui::space::m;
  // What remains after the symbol, the arrow, the outer padding on both sides and the gaps; both
  // text lines are cut to this width.
  const qreal textWidth = box.width() - textStart - pad - arrow - ui::space::s;
  const QFont nameFont = ui::type::body.weighted(QFont::Medium).font();
  const QFont tapFont = ui::type::caption.font();
  const int nameH = QFontMetrics(nameFont).height();
  const int tapH = QFontMetrics(tapFont).height();
  // The two lines and the gap between them are centred as one block.
  const qreal top = (height() - nameH - tapH - ui::space::xxs) / 2.0;
  // AlignAbsolute stops Qt from mirroring left and right by text direction. The two lines can have
  // different directions, and without it they could end up at opposite edges.
  const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  // The row's name is the table's Latin text: it reads left to right in
  // every language; the line under it reads as the language does.
  QTextOption nameLine(align);
  nameLine.setTextDirection(Qt::LeftToRight);
  nameLine.setWrapMode(QTextOption::NoWrap);
  p.setFont(nameFont);
  p.setPen(ui::ColorStyle::text100);
  p.drawText(at(textStart, textWidth, top, nameH),
             QFontMetrics(nameFont).elidedText(row_.name, Qt::ElideRight, int(textWidth)), nameLine);
  QTextOption tapLine(align);
  tapLine.setTextDirection(layoutDirection());
  tapLine.setWrapMode(QTextOption::NoWrap);
  p.setFont(tapFont);
  p.setPen(ui::ColorStyle::text200);
  p.drawText(at(textStart, textWidth, top + nameH + ui::space::xxs, tapH),
             QFontMetrics(tapFont).elidedText(companyText(QStringLiteral("currencyTap")), Qt::ElideRight,
                                              int(textWidth)),
             tapLine);
  // Measured from the reading start like the rest, so the arrow lands at the far edge in both
  // directions.
  ui::paintIcon(p, ui::IconKind::expandMore,
                at(box.width() - pad - arrow, arrow, (height() - arrow) / 2.0, arrow),
                ui::ColorStyle::text200);
  // Painted last to lie over the content, and given the outline path so that they follow the
  // rounded corners.
  paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
  paintRipple(p, shape);
}

// ------------------------------------------------------------------- page

EditCompanyPage::EditCompanyPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(companyText(QStringLiteral("editCompany")), parent), currencies_(currencyTable()) {
  setObjectName(QStringLiteral("EditCompanyPage"));
  // An id that is missing or not text leaves idIsText_ false. The constructor does not report it;
  // loadCompany() turns it into a load failure with the usual failure view.
  if (const store::Record* id = store::find(account, account_keys::id); id && id->is_string()) {
    accountId_ = store::toQString(id->get<std::string>());
    idIsText_ = true;
  }
  addBackButton();
  // Has to come before showState(), which uses column_ and failure_ without a null check.
  build();
  showState();
  _checkForLostData();
  // The record is read after the screen's first frame.
  QTimer::singleShot(0, this, [this] { loadCompany(); });
}

// Runs once, from the constructor. It must register a field for every CompanyField, because
// formValues() and apply() use field() without a null check. The form and the failure view share
// one stack, and showState() picks between them.
void EditCompanyPage::build() {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  column_ = new ui::FormColumn;
  column_->setObjectName(QStringLiteral("companyForm"));
  stack->addWidget(column_);
  ui::FormColumn* f = column_;

  // 1. The logo.
  logoTile_ = new ui::UploadButton(companyText(QStringLiteral("uploadPicture")),
                                   companyText(QStringLiteral("companyLogo")), QString(),
                                   ui::ColorStyle::tertiary, [this] { setLogo(std::nullopt); });
  logoTile_->setObjectName(QStringLiteral("logoTile"));
  logoTile_->setCursor(Qt::PointingHandCursor);
  // The returned task can be dropped here: a QCoro task starts at once and runs on without its
  // holder. The same holds for the other tasks started from the buttons and the currency box.
  logoTile_->installEventFilter(new TileTap(logoTile_, [this] { choosePictureSource(); }));
  f->addWidget(logoTile_);
  f->addSpacing(ui::space::l);

  // Files the field under its enum value and hands it back, so the call can sit inside addField()
  // or addWidget().
  auto add = [this](CompanyField which, ui::CustomTextFromField* field) {
    fields_[std::size_t(which)] = field;
    return field;
  };

  // 2.-5. Name (shown, never edited here), e-mail, phone, address.
  auto* name = add(CompanyField::name, makeField(QString(), K::text, "companyName"));
  // Though locked, the name still goes through formValues(): a save refuses an empty one and
  // compares it with the row read back.
  if (QLineEdit* edit = name->lineEdit()) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    // No caret and no selection: the name is changed on the primary
    // user's screen.
    edit->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The outer widget ignores the mouse as well, so a click on the frame around the line does
  // nothing either.
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  f->addField(companyText(QStringLiteral("label")), name);
  f->addField(companyText(QStringLiteral("email")),
              add(CompanyField::email,
                  makeField(companyText(QStringLiteral("emailHint")), K::emailAddress, "email")));
  f->addField(
      companyText(QStringLiteral("phone")),
      add(CompanyField::phone, makeField(companyText(QStringLiteral("phoneHint")), K::phone, "phone")));
  f->addField(companyText(QStringLiteral("address")),
              add(CompanyField::address,
                  makeField(companyText(QStringLiteral("addressHint")), K::streetAddress, "address")));

  // 6. The national address and registration, labels inside the fields.
  f->addHeading(companyText(QStringLiteral("companyDetails")));
  // The text key and the object name can differ: the field named "additionalNo" takes its label
  // from the key "plot".
  struct Inside {
    CompanyField which;
    const char* key;
    const char* name;
  };
  // The first entry spells out Inside so that the compiler can deduce the element type; the bare
  // braces after it depend on that. The order here is the order on screen.
  for (const Inside& i : {Inside{CompanyField::arabicName, "arabicName", "arabicName"},
                          {CompanyField::buildingNo, "building", "buildingNo"},
                          {CompanyField::additionalNo, "plot", "additionalNo"},
                          {CompanyField::streetName, "street", "streetName"},
                          {CompanyField::district, "district", "district"},
                          {CompanyField::city, "city", "city"},
                          {CompanyField::country, "country", "country"},
                          {CompanyField::postalCode, "postal", "postalCode"},
                          {CompanyField::crNo, "cr", "crNo"}}) {
    f->addWidget(add(i.which, insideLabelled(companyText(QString::fromLatin1(i.key)), i.name)));
    f->addSpacing(ui::space::m);
  }
  f->addSpacing(ui::space::s);

  // 7.-9. Tax number, invoice footer, default rate.
  ui::FormField* taxNo = f->addField(
      QString(),
      add(CompanyField::taxNo, makeField(companyText(QStringLiteral("exampleTax")), K::text, "taxNo")));
  // Created empty because the wording contains the tax name; relabelTax() fills it now and again
  // after each load.
  taxNoLabel_ = taxNo->label();
  f->addField(companyText(QStringLiteral("licenseLabel")),
              add(CompanyField::invoiceFooter,
                  makeField(companyText(QStringLiteral("licenseHint")), K::text, "invoiceFooter")));
  auto* rate = add(CompanyField::defaultTaxRate,
                   makeField(companyText(QStringLiteral("exampleRate")), K::decimal, "defaultTaxRate"));
  auto* percent = new ui::Text(QStringLiteral("%"));
  percent->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  percent->setContentsMargins(ui::space::s, 0, ui::space::xs, 0);
  rate->setSuffix(percent);
  rateLabel_ = f->addField(QString(), rate)->label();
  // Needs both labels, so it can run only once the rate field has been added.
  relabelTax();

  // 10. Currency.
  currencyBox_ = new CurrencyBox;
  currencyBox_->setAction([this] { _showCurrencyPicker(); });
  // Shows the default INR row until a loaded record brings its own code.
  currencyBox_->setRow(_selectedCurrency());
  f->addField(companyText(QStringLiteral("currencySymbol")), currencyBox_);

  // 11. Terms.
  f->addHeading(companyText(QStringLiteral("terms")));
  auto* terms =
      add(CompanyField::terms, makeField(companyText(QStringLiteral("termsHint")), K::text, "terms"));
  terms->setMinLines(4);
  terms->setMaxLines(8);
  f->addField(companyText(QStringLiteral("termsOptional")), terms);

  // 12.-13. The invoice design and the selling layout.
  f->addHeading(companyText(QStringLiteral("invoicePrinter")));
  printerList_ = new ui::FormDropDown;
  printerList_->setObjectName(QStringLiteral("invoicePrinterType"));
  // A type without a text key is listed under its own entry text. The stored value travels as item
  // data, which apply() searches to select the right line.
  for (const Choice& c : kInvoicePrinterTypes) {
    const QString value = QString::fromLatin1(c.value);
    const QString key = printerTypeTextKey(value);
    printerList_->addItem(key.isEmpty() ? QString::fromUtf8(c.entry) : companyText(key), value);
  }
  // activated fires only for a choice by the user, not for setCurrentIndex(). The selection made
  // in apply() therefore cannot overwrite the value taken from the record.
  connect(printerList_, &QComboBox::activated, this, [this](int index) {
    const QString value = printerList_->itemData(index).toString();
    printerType_ = value.isEmpty() ? QStringLiteral("receipt") : value;
  });
  f->addWidget(printerList_);
  f->addSpacing(ui::FormColumn::kGroupGap);
  f->addHeading(companyText(QStringLiteral("posScreen")));
  layoutList_ = new ui::FormDropDown;
  layoutList_->setObjectName(QStringLiteral("posScreen"));
  for (const Choice& c : kPosScreens) {
    const QString value = QString::fromLatin1(c.value);
    layoutList_->addItem(companyText(layoutTextKey(value)), value);
  }
  // Again only a user's choice counts; an entry with an empty value is kept as "pos1".
  connect(layoutList_, &QComboBox::activated, this, [this](int index) {
    const QString value = layoutList_->itemData(index).toString();
    layout_ = value.isEmpty() ? QStringLiteral("pos1") : value;
  });
  f->addWidget(layoutList_);
  for (ui::FormDropDown* list : {printerList_, layoutList_}) {
    list->setFixedHeight(ui::metrics::fieldHeight);
    list->setMaxVisibleItems(8);
  }
  f->addSpacing(ui::space::xl);

  // The view of a failed load, in place of the form.
  failure_ = new QWidget;
  failure_->setObjectName(QStringLiteral("loadFailure"));
  auto* fc = new QVBoxLayout(failure_);
  fc->setSpacing(ui::space::l);
  auto* failed = new ui::Text(companyText(QStringLiteral("updateFailed")));
  failed->setObjectName(QStringLiteral("loadFailureText"));
  failed->setTextStyle(ui::type::lead.font(), ui::ColorStyle::text200);
  failed->setAlignment(Qt::AlignCenter);
  fc->addWidget(failed);
  // Runs the whole load again. loadCompany() clears the error first, so the form replaces this
  // view while the read is under way.
  auto* retry = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                      QStringLiteral("Retry"), [this] { loadCompany(); });
  retry->setObjectName(QStringLiteral("retry"));
  retry->setFixedWidth(200);
  fc->addWidget(retry, 0, Qt::AlignHCenter);
  stack->addWidget(failure_);
  setBody(content);

  setBottomButton(companyText(QStringLiteral("update")), [this] { _saveCompanyWithBusyIndicator(); });
  bottomButton()->setObjectName(QStringLiteral("update"));
  overlay_ = new ui::BusyOverlay(scrollArea());
}

// Call it after changing loading_, saving_, loadError_ or company_; nothing else brings the
// widgets in line with them.
void EditCompanyPage::showState() {
  setBusy(loading_);
  const bool failed = loadError_.has_value();
  column_->setVisible(!failed);
  failure_->setVisible(failed);
  setCentredVertically(failed);
  // Update stays disabled until a record has been loaded, so an unfilled form cannot be sent.
  if (ui::PrimaryButton* b = bottomButton()) b->setEnabled(!loading_ && !saving_ && company_.has_value());
}

// The first label gets the name as a translation argument, the second by replacing the "{tax}"
// mark, which becomes "VAT" with the default name. Call it whenever taxName_ changes.
void EditCompanyPage::relabelTax() {
  taxNoLabel_->setText(
      ui::translate(QStringLiteral("tax_number_label"), {{QStringLiteral("name"), taxName_}}));
  rateLabel_->setText(companyText(QStringLiteral("defaultRate")).replace(QStringLiteral("{tax}"), taxName_));
}

// The reference points into currencies_, which is const, so it holds as long as the page does. The
// table has to contain an INR row, the fallback for a code it does not know.
const CurrencyRow& EditCompanyPage::_selectedCurrency() const {
  if (const CurrencyRow* row = findCurrencyByCode(currencies_, currencyCode_)) return *row;
  return *findCurrencyByCode(currencies_, QStringLiteral("INR"));
}

// The code is kept exactly as given, even if the table lacks it; only the box falls back to INR,
// and formValues() still returns the given code.
void EditCompanyPage::setSelectedCurrency(const QString& code) {
  currencyCode_ = code;
  currencyBox_->setRow(_selectedCurrency());
}

// No value means no logo, which the tile receives as an empty path. Change the logo through here
// so that member and tile agree.
void EditCompanyPage::setLogo(std::optional<QString> path) {
  logo_ = std::move(path);
  logoTile_->setImagePath(logo_.value_or(QString()));
}

// Texts are returned as typed, without trimming; the save trims where it needs to.
CompanyForm EditCompanyPage::formValues() const {
  CompanyForm v;
  auto t = [this](CompanyField which) { return field(which)->text(); };
  v.name = t(CompanyField::name);
  v.email = t(CompanyField::email);
  v.phone = t(CompanyField::phone);
  v.address = t(CompanyField::address);
  v.invoiceFooter = t(CompanyField::invoiceFooter);
  v.taxNo = t(CompanyField::taxNo);
  v.defaultTaxRate = t(CompanyField::defaultTaxRate);
  v.arabicName = t(CompanyField::arabicName);
  v.buildingNo = t(CompanyField::buildingNo);
  v.additionalNo = t(CompanyField::additionalNo);
  v.streetName = t(CompanyField::streetName);
  v.district = t(CompanyField::district);
  v.city = t(CompanyField::city);
  v.country = t(CompanyField::country);
  v.postalCode = t(CompanyField::postalCode);
  v.crNo = t(CompanyField::crNo);
  v.terms = t(CompanyField::terms);
  v.logo = logo_;
  v.taxName = taxName_;
  v.currencyCode = currencyCode_;
  v.invoicePrinterType = printerType_;
  v.posScreen = layout_;
  return v;
}

void EditCompanyPage::_checkForLostData() {
  // Mobile pickers can hand back a picture chosen while the program was
  // stopped; the desktop's file dialog has nothing to hand back.
  qDebug().noquote() << "Error recovering lost image data: "
                        "this platform's image picker offers no lost-picture query";
}

void EditCompanyPage::apply(const store::Record& record, const CompanyForm& v) {
  company_ = record;
  layout_ = v.posScreen;
  printerType_ = v.invoicePrinterType;
  // A picture already chosen wins over the stored one: if the user picks a logo before the read
  // ends, logo_ is set and the record's logo is passed over.
  if (!logo_ && v.logo) setLogo(v.logo);
  const std::pair<CompanyField, const QString*> texts[] = {
      {CompanyField::name, &v.name},
      {CompanyField::email, &v.email},
      {CompanyField::phone, &v.phone},
      {CompanyField::address, &v.address},
      {CompanyField::invoiceFooter, &v.invoiceFooter},
      {CompanyField::taxNo, &v.taxNo},
      {CompanyField::arabicName, &v.arabicName},
      {CompanyField::buildingNo, &v.buildingNo},
      {CompanyField::additionalNo, &v.additionalNo},
      {CompanyField::streetName, &v.streetName},
      {CompanyField::district, &v.district},
      {CompanyField::city, &v.city},
      {CompanyField::country, &v.country},
      {CompanyField::postalCode, &v.postalCode},
      {CompanyField::crNo, &v.crNo},
      {CompanyField::terms, &v.terms},
      {CompanyField::defaultTaxRate, &v.defaultTaxRate},
  };
  for (const auto& [which, text] : texts) field(which)->setText(*text);
  taxName_ = v.taxName;
  relabelTax();
  setSelectedCurrency(v.currencyCode);
  // findData() gives -1 for a value that is not listed, which leaves the list without a selection.
  // printerType_ keeps the stored value, so a save sends it back unless the user picks another;
  // layout_ below works alike.
  printerList_->setCurrentIndex(printerList_->findData(printerType_));
  layoutList_->setCurrentIndex(layoutList_->findData(layout_));
}

QCoro::Task<> EditCompanyPage::loadCompany() {
  // Becomes null when the page is destroyed, which can happen while the coroutine waits.
  QPointer<EditCompanyPage> self(this);
  loading_ = true;
  loadError_.reset();
  showState();
  // The worker gets copies, so it never reads the page's members from another thread or after the
  // page has gone.
  const QString id = accountId_;
  const bool idIsText = idIsText_;
  const std::vector<CurrencyRow> table = currencies_;
  struct Loaded {
    store::Record record;
    CompanyForm form;
  };
  // Each way of ending up without a record throws, with its own message. The form values are
  // worked out here too, which leaves only the widget updates for afterwards.
  auto work = ui::runInBackground([id, idIsText, table] {
    if (!idIsText) throw std::runtime_error("The account record's id is not text");
    auto got = store::Account::getChecked(id);
    if (got.failed) throw store::DatabaseError(got.error.toStdString(), got.problem);
    if (!got.value) throw std::runtime_error("Company record not found");
    Loaded out{*got.value, companyFormFrom(table, *got.value)};
    return out;
  });
  store::StoreResult<Loaded> out = co_await work;
  // The page may have been closed during the read; from here on members are used, so this check
  // must come first.
  if (!self) co_return;
  if (out.failed) {
    qWarning().noquote() << "Company edit load failed: " + out.error;
    loadError_ = out.error;
  } else {
    apply(out.value.record, out.value.form);
  }
  // Cleared only after apply() has set company_, so that showState() enables Update in the same
  // step. The signal comes last and finds the final state.
  loading_ = false;
  showState();
  Q_EMIT loadFinished(!out.failed);
}

QCoro::Task<> EditCompanyPage::_showCurrencyPicker() {
  QPointer<EditCompanyPage> self(this);
  auto picking = showCurrencyPicker(this, currencies_, currencyCode_, &companyText);
  const std::optional<QString> code = co_await picking;
  // No code means the picker closed without a choice, and the current currency stays. A chosen
  // code changes only the form until Update is pressed.
  if (!self || !code) co_return;
  setSelectedCurrency(*code);
}

QCoro::Task<> EditCompanyPage::choosePictureSource() {
  QPointer<EditCompanyPage> self(this);
  auto asking =
      ui::askForPicture(this,
                    {.title = companyText(QStringLiteral("companyLogo")),
                     .photoLibrary = companyText(QStringLiteral("photoLibrary")),
                     .camera = companyText(QStringLiteral("camera")),
                     .photoLibraryIcon = ui::makeIcon(ui::IconKind::image, ui::ColorStyle::primary, 22),
                     .cameraIcon = cameraIcon(ui::ColorStyle::primary, 22),
                     .dismissible = true},
                    [self](const QString& path) {
                      // The callback holds the guarded pointer instead of the page, since the
                      // answer may arrive after the page has closed.
                      if (self) self->setLogo(path);
                    });
  co_await asking;
}

QCoro::Task<> EditCompanyPage::_saveCompanyWithBusyIndicator() {
  // Ignores a second press during a save, and any save before a record has loaded, which would
  // otherwise write blank fields over stored ones.
  if (loading_ || saving_ || !company_) co_return;
  QPointer<EditCompanyPage> self(this);
  saving_ = true;
  showState();
  overlay_->show(companyText(QStringLiteral("update")));
  bool saved = false;
  // Undoes the busy state on every early return and reports the result, which is false until the
  // end. It refers to saved, so that variable must be declared before it.
  auto savingOff = qScopeGuard([self, &saved] {
    if (!self) return;
    self->saving_ = false;
    self->overlay_->hide();
    self->showState();
    Q_EMIT self->saveFinished(saved);
  });

  const CompanyForm values = formValues();
  // A name made only of spaces trims to nothing and stops here, before anything is written.
  if (values.name.trimmed().isEmpty()) {
    ui::Toast::show(this, companyText(QStringLiteral("required")), true);
    co_return;
  }
  const store::Record keys = companyPatch(currencies_, values);
  const QString id = accountId_;
  struct Written {
    bool updated = false;
    std::optional<store::Record> readBack;
  };
  // Only the company's keys are merged into the row as it is stored now, so
  // a PIN (or a person field) changed by another screen meanwhile stays.
  auto work = ui::runInBackground([id, keys] {
    Written out;
    const auto patched = store::Account::patchChecked(id, keys);
    // A patch that reports no failure but returns no row also counts as not updated, and then
    // nothing is read back.
    out.updated = !patched.failed && patched.value.has_value();
    if (!out.updated) return out;
    out.readBack = store::Account::get(id);
    return out;
  });
  store::StoreResult<Written> result = co_await work;
  // The page closed during the write. What was written stays, but the checks and the layout
  // preferences are skipped, as both need the page.
  if (!self) {
    savingOff.dismiss();
    co_return;
  }
  // Store and preference errors are both turned into exceptions, so one handler logs them and
  // shows the message.
  try {
    if (result.failed) throw std::runtime_error(result.error.toStdString());
    if (!result.value.updated) {
      ui::Toast::show(this, companyText(QStringLiteral("updateFailed")), true);
      co_return;
    }
    const std::optional<store::Record>& stored = result.value.readBack;
    if (!stored || store::text(*stored, account_keys::name) != values.name) {
      ui::Toast::show(this, companyText(QStringLiteral("verification")), true);
      co_return;
    }
    // Taken over before the terms are checked, because the row has been written even if that check
    // fails.
    company_ = stored;
    // The stored terms are compared with the trimmed text: "Net 30 " typed in the field must have
    // been stored as "Net 30".
    if (store::text(*stored, account_keys::termsConditions) != values.terms.trimmed()) {
      ui::Toast::show(this, companyText(QStringLiteral("failedTerms")), true);
      co_return;
    }
    // Written only after the row has passed its checks. One key belongs to this account, the other
    // is shared, and a failure of the first write stops the second.
    platform::Preferences::setString(layoutPrefKey(accountId_), layout_);
    if (auto error = platform::Preferences::lastError()) throw std::runtime_error(error->toStdString());
    platform::Preferences::setString(QString::fromLatin1(kLayoutActivePref), layout_);
    if (auto error = platform::Preferences::lastError()) throw std::runtime_error(error->toStdString());
  } catch (const std::exception& e) {
    const QString error = QString::fromUtf8(e.what());
    qWarning().noquote() << "Company edit update failed: " + error;
    ui::Toast::show(this, companyText(QStringLiteral("updateFailed")) + QStringLiteral(": ") + error, true);
    co_return;
  }
  saved = true;
  ui::Toast::show(this, companyText(QStringLiteral("updateSuccess")), false);
  // The guard's work is done by hand here, without showState(), so Update is not enabled again on
  // a page about to close.
  savingOff.dismiss();
  saving_ = false;
  overlay_->hide();
  // Sent before the page is removed, so that listeners can still query it; remove() stays last
  // because it may end the page's life.
  Q_EMIT saveFinished(true);
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this);
}

}  // namespace users
