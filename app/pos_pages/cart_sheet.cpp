#include <app/pos_pages/cart_sheet.h>

#include <app/core/calculations.h>
#include <app/platform/asset_bundle.h>
#include <app/pos/pos_icons.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/store/cart.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/product_cards.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace pos {

namespace {

using store::Record;

double numberIn(const Record& line, std::string_view key) {
  const Record* v = store::find(line, key);
  if (!v) return 0;
  const std::optional<double> n = store::parseNumber(store::textOf(*v));
  return n ? *n : 0;
}

enum SheetSign { cashSign, cardSign, paySign, recordsSign };

QPixmap signPixmap(int sign, int size) {
  switch (sign) {
    case cashSign:
      return posIconPixmap(PosIcon::money, ui::ColorStyle::background100, size);
    case cardSign:
      return posIconPixmap(PosIcon::creditCard, ui::ColorStyle::background100, size);
    case paySign:
      return posIconPixmap(PosIcon::basket, ui::ColorStyle::background100, size);
    default:
      return ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::background100, size);
  }
}

// A checkout button: a filled rounded tile with its picture and caption.
class SheetButton : public ui::TapSurface {
 public:
  SheetButton(const QColor& fill, QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.15), parent), fill_(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, fill_);
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.08));
    paintRipple(p, shape);
  }

 private:
  QColor fill_;
};

// A row of the line block that takes a tap: a sign and a text.
class LineAction : public ui::TapSurface {
 public:
  explicit LineAction(QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.08), parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }
};

QString money(const QString& currency, double v) { return currency + QString::number(v, 'f', 2); }

}  // namespace

// ---------------------------------------------------------------- sheet

CartSheet::CartSheet(PointOfSalePage* page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("cartSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  column->setSpacing(ui::space::s);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("cartLines"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  lines_ = new QVBoxLayout(holder);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(ui::space::xs);
  lines_->addStretch(1);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);

  auto* summary = new Card(nullptr, ui::Palette::sellSummaryFill, ui::Palette::cardBorder);
  summary->setObjectName(QStringLiteral("cartSummary"));
  auto* row = new QHBoxLayout(summary);
  row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  count_ = dataLabel(QString(), ui::type::bodyStrong, ui::ColorStyle::text200);
  count_->setObjectName(QStringLiteral("cartCount"));
  row->addWidget(count_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* totals = new QVBoxLayout;
  totals->setSpacing(0);
  totalCaption_ = dataLabel(QString(), ui::type::caption, ui::ColorStyle::text200);
  totalCaption_->setObjectName(QStringLiteral("cartTotalCaption"));
  totalCaption_->setAlignment(Qt::AlignRight);
  total_label_ = dataLabel(QString(), ui::type::headline, ui::ColorStyle::text100);
  total_label_->setObjectName(QStringLiteral("cartTotal"));
  total_label_->setAlignment(Qt::AlignRight);
  totals->addWidget(totalCaption_);
  totals->addWidget(total_label_);
  row->addLayout(totals);
  column->addWidget(summary);

  QPointer<CartSheet> self(this);
  auto run = [self](PointOfSalePage::Pay kind) {
    return [self, kind] {
      if (self && self->page_) (void)self->page_->checkout(kind);
    };
  };
  auto* first = new QHBoxLayout;
  first->setSpacing(ui::space::s);
  cash_ = sheetButton("assets/images/pos/Cash2.png", QStringLiteral("Cash"), true, cashSign,
                      ui::Palette::sellCashFill, run(PointOfSalePage::Pay::cash), "cashButton");
  card_ = sheetButton("assets/images/pos/Card2.png", QStringLiteral("Card"), false, cardSign,
                      ui::Palette::sellCardFill, run(PointOfSalePage::Pay::card), "cardButton");
  first->addWidget(cash_, 1);
  first->addWidget(card_, 1);
  column->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(ui::space::s);
  pay_ = sheetButton("assets/images/pos/Pay.png", QStringLiteral("Pay"), false, paySign,
                     ui::Palette::sellPayFill, run(PointOfSalePage::Pay::pay), "payButton");
  records_ = sheetButton(
      "assets/images/pos/POSR.png", QString(), false, recordsSign, ui::Palette::sellRecordsFill,
      [self] {
        if (self && self->page_) (void)self->page_->openRecords();
      },
      "recordsButton");
  second->addWidget(pay_, 6);
  second->addWidget(records_, 2);
  column->addLayout(second);
  rebuild();
}

bool CartSheet::pictureLoads(const char* asset) {
  return !platform::assetImage(QString::fromLatin1(asset)).isNull();
}

QWidget* CartSheet::sheetButton(const char* asset, const QString& caption, bool translated, int sign,
                                const QColor& fill, std::function<void()> action, const char* name) {
  auto* button = new SheetButton(fill);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedHeight(ui::sell::sheetButtonHeight);
  button->setAction(std::move(action));
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(ui::space::m, ui::space::xs, ui::space::m, ui::space::xs);
  row->setSpacing(ui::space::s);
  row->addStretch(1);
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("buttonPicture"));
  const int side = ui::sell::sheetButtonHeight - 2 * ui::space::m;
  const QImage image = platform::assetImage(QString::fromLatin1(asset), QSize(side, side) * 2);
  if (!image.isNull()) {
    QPixmap pm = QPixmap::fromImage(
        image.scaled(QSize(side, side) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(2.0);
    picture->setPixmap(pm);
  } else {
    picture->setPixmap(signPixmap(sign, side));
  }
  row->addWidget(picture, 0, Qt::AlignVCenter);
  if (!caption.isEmpty()) {
    QLabel* text = nullptr;
    if (translated) {
      auto* t = new ui::Text(caption);
      t->setTextStyle(ui::type::button.weighted(QFont::Bold).font(), ui::ColorStyle::background100);
      text = t;
    } else {
      text = dataLabel(PointOfSalePage::_posLabel(caption), ui::type::button.weighted(QFont::Bold),
                       ui::ColorStyle::background100);
    }
    text->setObjectName(QStringLiteral("buttonCaption"));
    text->setProperty("english", caption);
    row->addWidget(text, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  return button;
}

QWidget* CartSheet::lineBlock(const std::string& key, const Record& line) {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("cartLine"));
  block->setProperty("lineKey", QString::fromStdString(key));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xxs);
  QPointer<PointOfSalePage> page = page_;
  const std::optional<QString> picture = store::isNullOrMissing(line, "image")
                                             ? std::nullopt
                                             : std::optional<QString>(store::text(line, "image"));
  auto* card = new ui::CartProductCard(
      store::text(line, "name"), picture, numberIn(line, "quantity"),
      [page, key] {
        if (!page) return;
        Record& cart = store::Cart::cart();
        if (!cart.contains(key)) return;
        // One less while above 1; else the line goes.
        if (store::num(cart[key], "quantity") > 1)
          cart[key]["quantity"] = store::num(cart[key], "quantity") - 1;
        else
          cart.erase(key);
        page->redrawCart();
      },
      [page, key] {
        if (!page) return;
        Record& cart = store::Cart::cart();
        if (!cart.contains(key)) return;
        cart[key]["quantity"] = store::num(cart[key], "quantity") + 1;
        page->redrawCart();
      },
      [page, key] {
        if (!page) return;
        store::Cart::cart().erase(key);
        page->redrawCart();
      },
      [page, key] {
        if (page) (void)page->_editCartQuantity(key);
      });
  card->setObjectName(QStringLiteral("cartLineCard"));
  cards_ << card;
  column->addWidget(card);

  const QString currency = page_ ? page_->currencySymbol() : QString();
  auto* price = new LineAction;
  price->setObjectName(QStringLiteral("linePrice"));
  auto* priceRow = new QHBoxLayout(price);
  priceRow->setContentsMargins(ui::space::s, ui::space::xxs, ui::space::s, ui::space::xxs);
  priceRow->setSpacing(ui::space::xs);
  auto* editSign = new QLabel;
  editSign->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::primary, 16));
  priceRow->addWidget(editSign);
  auto* priceText = dataLabel(QStringLiteral("Price: ") + money(currency, numberIn(line, "price")),
                              ui::type::body, ui::ColorStyle::text200);
  priceText->setObjectName(QStringLiteral("linePriceText"));
  priceRow->addWidget(priceText, 1);
  price->setAction([page, key] {
    if (page) (void)page->_editCartPrice(key);
  });
  column->addWidget(price);

  auto* note = new LineAction;
  note->setObjectName(QStringLiteral("lineNote"));
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(ui::space::s, ui::space::xxs, ui::space::s, ui::space::xxs);
  noteRow->setSpacing(ui::space::xs);
  auto* noteSign = new QLabel;
  noteSign->setPixmap(posIconPixmap(PosIcon::info, ui::ColorStyle::text200, 16));
  noteRow->addWidget(noteSign, 0, Qt::AlignTop);
  const QString stored = store::text(line, "note");
  const QString noteLabel = PointOfSalePage::_posLabel(QStringLiteral("Note"));
  auto* noteText =
      dataLabel(stored.trimmed().isEmpty() ? noteLabel : noteLabel + QStringLiteral(": ") + stored,
                ui::type::body, ui::ColorStyle::text200);
  QFont italic = noteText->font();
  italic.setItalic(true);
  noteText->setFont(italic);
  noteText->setWordWrap(true);
  noteText->setMaximumHeight(noteText->fontMetrics().lineSpacing() * 2 + 2);
  noteText->setObjectName(QStringLiteral("lineNoteText"));
  noteRow->addWidget(noteText, 1);
  note->setAction([page, key] {
    if (page) (void)page->_showAddNoteDialog(key);
  });
  column->addWidget(note);

  auto* rule = new QWidget;
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(false);
  rule->setObjectName(QStringLiteral("lineRule"));
  column->addWidget(rule);
  return block;
}

void CartSheet::rebuild() {
  while (lines_->count() > 1) {
    QLayoutItem* item = lines_->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  cards_.clear();
  const bool taxOn = page_ ? page_->currentTaxOn() : true;
  const Record& cart = store::Cart::cart();
  double sum = 0;
  int index = 0;
  if (cart.is_object()) {
    for (auto it = cart.begin(); it != cart.end(); ++it) {
      sum += calculateItemNetPriceTotal(it.value(), taxOn);
      lines_->insertWidget(index++, lineBlock(it.key(), it.value()));
    }
  }
  total_ = sum;
  count_->setText(countText());
  totalCaption_->setText(PointOfSalePage::_posLabel(QStringLiteral("Grand Total")));
  total_label_->setText(totalText());
  if (page_) page_->sheetTotalComputed(sum);
}

QString CartSheet::countText() const {
  const Record& cart = store::Cart::cart();
  const qsizetype n = cart.is_object() ? static_cast<qsizetype>(cart.size()) : 0;
  return QString::number(n) + QLatin1Char(' ') + PointOfSalePage::_posLabel(QStringLiteral("Items"));
}

QString CartSheet::totalText() const { return money(page_ ? page_->currencySymbol() : QString(), total_); }

QList<ui::CartProductCard*> CartSheet::lineCards() const {
  QList<ui::CartProductCard*> out;
  for (const QPointer<ui::CartProductCard>& c : cards_)
    if (c) out << c;
  return out;
}

void CartSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

// ---------------------------------------------------------------- modal sheet

CartSheetDialog::CartSheetDialog(PointOfSalePage* page, QWidget* window) : QDialog(window), window_(window) {
  setObjectName(QStringLiteral("cartSheetDialog"));
  // A layer inside the window: it dims what it covers and follows its size.
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_TranslucentBackground);
  if (window_) window_->installEventFilter(this);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("cartSheetPanel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, ui::space::m, 0, 0);
  sheet_ = new CartSheet(page, panel_);
  column->addWidget(sheet_);
}

void CartSheetDialog::cover() {
  if (!window_ || !panel_) return;
  setGeometry(window_->rect());
  const int h = int(height() * ui::sell::sheetHeightShare);
  panel_->setGeometry(0, height() - h, width(), h);
  raise();
}

bool CartSheetDialog::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) cover();
  return QDialog::event(e);
}

bool CartSheetDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_ && e->type() == QEvent::Resize) cover();
  return QDialog::eventFilter(watched, e);
}

void CartSheetDialog::mousePressEvent(QMouseEvent* e) {
  pressedOutside_ = !panel_->geometry().contains(e->position().toPoint());
  e->accept();
}

void CartSheetDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (pressedOutside_ && !panel_->geometry().contains(e->position().toPoint())) reject();
  pressedOutside_ = false;
  e->accept();
}

void CartSheetDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::withOpacity(ui::Palette::ink, 0.54));
  const QRectF sheet(panel_->geometry());
  QPainterPath shape;
  shape.addRoundedRect(sheet.adjusted(0, 0, 0, ui::radius::card), ui::radius::card, ui::radius::card);
  p.save();
  p.setClipRect(sheet);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.restore();
}

// ---------------------------------------------------------------- line dialogs

LineValueDialog::LineValueDialog(const QString& title, const QString& lineName, const QString& fieldLabel,
                                 const QString& start, const QString& prefix, const QString& refusal,
                                 Check check, QWidget* parent)
    : ui::DialogBox(title, QString(), {}, parent), refusal_(refusal), check_(std::move(check)) {
  setDismissible(true);
  if (contentText()) contentText()->hide();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);
  auto* name = dataLabel(lineName, ui::type::bodyStrong, ui::ColorStyle::text100);
  name->setObjectName(QStringLiteral("lineValueName"));
  name->setWordWrap(true);
  name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
  column->addWidget(name);
  auto* label = dataLabel(fieldLabel, ui::type::label, ui::ColorStyle::text200);
  column->addWidget(label);
  field_ = new ui::CustomTextFromField(QString(), false);
  field_->setObjectName(QStringLiteral("lineValueField"));
  field_->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  field_->setLayoutDirection(Qt::LeftToRight);
  if (!prefix.isEmpty()) field_->setPrefix(dataLabel(prefix, ui::type::body, ui::ColorStyle::text200));
  field_->setText(start);
  column->addWidget(field_);
  error_ = dataLabel(QString(), ui::type::caption, ui::ColorStyle::error);
  error_->setObjectName(QStringLiteral("lineValueError"));
  error_->setMinimumHeight(error_->fontMetrics().lineSpacing());
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel =
      DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected, ui::ColorStyle::text200, this);
  cancel->setObjectName(QStringLiteral("lineValueCancel"));
  QPushButton* save = DialogBox::textAction(QStringLiteral("Save"), -1, ui::ColorStyle::primary, this);
  save->setObjectName(QStringLiteral("lineValueSave"));
  connect(save, &QPushButton::clicked, this, [this] { apply(); });
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  addBody(body);
  connect(field_, &ui::CustomTextFromField::submitted, this, [this] { apply(); });
  setCardWidth(380);
}

void LineValueDialog::apply() {
  const std::optional<double> v = check_ ? check_(field_->text()) : std::nullopt;
  if (!v) {
    error_->setText(refusal_);
    return;
  }
  value_ = v;
  if (QWidget* f = focusWidget()) f->clearFocus();
  accept();
}

}  // namespace pos
