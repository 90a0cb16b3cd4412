/*
 * Builds the checkout page of the point of sale and keeps it in step with one shared
 * CheckoutState. The constructor copies the inputs into that state and creates the widgets once;
 * the first show runs open(), which applies the opening choices and starts the background loads.
 * Controls write into the state and then call rebuild(), which recomputes the totals and refreshes
 * labels, row visibility and the bottom bar. _complete() hands the state to completeCheckout()
 * and, given a result, removes the page with that result as its answer. Coroutines that use the
 * page after a wait hold a QPointer and stop once it is gone.
 */
#include <app/pos_pages/checkout_page.h>

#include <app/core/number_text.h>
#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/retail_window.h>
#include <app/platform/tasks.h>
#include <app/pos/checkout_texts.h>
#include <app/pos/pos_icons.h>
#include <app/pos/secondary_display.h>
#include <app/pos_pages/customer_display.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/store/order_view.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/users/account_record.h>

#include <QBoxLayout>
#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace pos {

namespace {

using store::Record;

const QString kImages = QStringLiteral("assets/images/pos/");
const QString kSavePicture = QStringLiteral("assets/images/pos/Save.jpg");
// Side of the square kept free for the save picture. It has to stay below the fixed height of
// SaveTile, because the margin around the picture is worked out from the difference.
constexpr int kSavePictureSize = 150;

// Lays out one line of a panel: start has the only stretch and so takes the spare width, while end
// keeps its own size. A null end gives a line with start alone. Both widgets become children of
// the returned one, which has no parent until the caller puts it in a layout.
QWidget* row(QWidget* start, QWidget* end) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, ui::space::xs, 0, ui::space::xs);
  h->setSpacing(ui::space::m);
  h->addWidget(start, 1);
  if (end) h->addWidget(end, 0, Qt::AlignVCenter);
  return w;
}

// An empty label for the end column of a row; rebuild() or the panel builder fills in the text.
// Trailing alignment follows the layout direction, so the values sit on the left in a
// right-to-left language.
QLabel* value(const ui::TextStyle& style = ui::type::bodyStrong,
              const QColor& color = ui::ColorStyle::text100) {
  auto* l = dataLabel(QString(), style, color);
  l->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  return l;
}

// Returns the card and hands its layout back through column, which is written without a test and
// so must not be null. Callers add their rows to the layout and return the card.
Card* panel(QVBoxLayout** column) {
  auto* card = new Card;
  *column = new QVBoxLayout(card);
  (*column)->setContentsMargins(ui::space::xl, ui::space::l, ui::space::xl, ui::space::l);
  (*column)->setSpacing(ui::space::s);
  return card;
}

// Callers test the result with isNull() and draw an icon when there is no picture.
QImage picture(const QString& name) { return platform::assetImage(kImages + name); }

}  // namespace

// One option of the status pill: highlighted when it is the status, dimmed
// when it would be refused.
class ToggleOption : public ui::TapSurface {
 public:
  ToggleOption(ui::Action action, QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.08), parent) {
    setAction(std::move(action));
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Keeps the option's look in fields for paintEvent() and repeats the two flags as dynamic
  // properties, so they can also be read through property(). Dimming changes only the text colour:
  // the tap still runs its action, and the refusal happens in _selectStatus().
  void setState(const QString& text, bool selected, bool dimmed) {
    text_ = text;
    selected_ = selected;
    dimmed_ = dimmed;
    setText(text);
    setProperty("selected", selected);
    setProperty("dimmed", dimmed);
    update();
  }
  bool selected() const { return selected_; }
  bool dimmed() const { return dimmed_; }
  QSize sizeHint() const override { return {120, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // At the fixed height of 40 an inset of 2 on each side leaves a shape 36 high, so the radius
    // of 18 is exactly half and the ends come out fully round.
    shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 18, 18);
    if (selected_) p.fillPath(shape, ui::Palette::checkoutSelected);
    p.setFont(ui::type::bodyStrong.font());
    // Selected is tested first, so an option that is both selected and dimmed is drawn as
    // selected.
    p.setPen(selected_ ? ui::ColorStyle::background100
             : dimmed_ ? ui::Palette::textDisabled
                       : ui::ColorStyle::text200);
    p.drawText(rect(), Qt::AlignCenter, text_);
    paintRipple(p, shape);
  }

 private:
  QString text_;
  bool selected_ = false;
  bool dimmed_ = false;
};

// A payment method: its picture (or sign) above its name, highlighted when
// it is the method.
class MethodButton : public ui::TapSurface {
 public:
  // The method name serves three ends: it becomes part of the object name, it names the picture
  // file ("Cash" loads Cash.png), and rebuild() compares it with the payment method in the state.
  // It therefore stays untranslated; only the label passed to setState() changes with the
  // language.
  MethodButton(const QString& method, int pictureWidth, PosIcon fallback, ui::Action action)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.08)), method_(method), width_(pictureWidth) {
    setObjectName(QStringLiteral("method") + method);
    setAction(std::move(action));
    const QImage image = picture(method + QStringLiteral(".png"));
    // The picture is scaled to twice its drawn size so that it stays sharp on dense screens. For a
    // width of 80 it must fit 160 by 140 pixels, and with a ratio of 2 that is 80 by 70 units on
    // the page.
    if (!image.isNull())
      picture_ = QPixmap::fromImage(
          image.scaled(QSize(pictureWidth, 70) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
      picture_ = posIconPixmap(fallback, ui::ColorStyle::text200, 40);
    // Only the scaled picture gets the ratio of 2. The icon keeps the ratio it was made with,
    // since forcing 2 on it could change its drawn size.
    picture_.setDevicePixelRatio(image.isNull() ? picture_.devicePixelRatio() : 2.0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const QString& method() const { return method_; }
  bool hasPicture() const { return !picture_.isNull(); }
  void setState(const QString& label, bool selected) {
    label_ = label;
    selected_ = selected;
    setText(label);
    setProperty("selected", selected);
    update();
  }
  bool selected() const { return selected_; }
  // 70 for the picture and 40 for the gap and the label below it. The minimum is the same size, so
  // a layout does not squeeze the button below its picture width plus 24.
  QSize sizeHint() const override { return {width_ + 24, 70 + 40}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::l, ui::radius::l);
    p.fillPath(shape, selected_ ? ui::Palette::checkoutSelectedWash : ui::ColorStyle::background100);
    p.setPen(QPen(selected_ ? ui::Palette::checkoutSelected : ui::Palette::divider, selected_ ? 2.0 : 1.0));
    p.drawPath(shape);
    // The size in layout units, that is pixels divided by the pixel ratio. The source rectangle
    // given to drawPixmap() below uses size() instead, because it is counted in the pixmap's own
    // pixels.
    const QSizeF size = picture_.deviceIndependentSize();
    const QRectF box((width() - width_) / 2.0, 6, width_, 70);
    QRectF target(QPointF(0, 0), size.scaled(box.size(), Qt::KeepAspectRatio));
    target.moveCenter(box.center());
    // Anything under 60 units wide is treated as an icon and drawn 40 by 40 in the middle of the
    // box. Without this the 40-unit fallback icon would be blown up to 70 by 70 by the fit above.
    if (size.width() < 60) target = QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40));
    p.drawPixmap(target, picture_, QRectF(QPointF(0, 0), picture_.size()));
    p.setFont(ui::type::bodyStrong.font());
    p.setPen(selected_ ? ui::Palette::checkoutSelected : ui::ColorStyle::text100);
    // The label starts at 78, which is the top margin of 6, the 70 of the picture box and a gap of
    // 2. At a height of 110 it has 30 left to draw in.
    p.drawText(QRect(0, 78, width(), height() - 80), Qt::AlignHCenter | Qt::AlignTop, label_);
    paintRipple(p, shape);
  }

 private:
  QString method_;
  int width_;
  QPixmap picture_;
  QString label_;
  bool selected_ = false;
};

// The wide tile of the bottom bar: the save picture and the action label.
class SaveTile : public ui::TapSurface {
 public:
  explicit SaveTile(ui::Action action) : TapSurface(ui::withOpacity(ui::Palette::ink, 0.08)) {
    setObjectName(QStringLiteral("saveTile"));
    setAction(std::move(action));
    setFixedHeight(160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setLabel(const QString& label) {
    label_ = label;
    setText(label);
    update();
  }
  // Ends the loading state. A null image counts as a failed load, so the caller reports failure by
  // passing an empty one, and paintEvent() then draws a check icon in the picture's place.
  void setPicture(const QImage& image) {
    picture_ = image;
    state_ = image.isNull() ? Picture::failed : Picture::ready;
    update();
  }
  enum class Picture { loading, ready, failed };
  Picture pictureState() const { return state_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, ui::ColorStyle::background100);
    p.setPen(QPen(ui::ColorStyle::primary, 2.0));
    p.drawPath(shape);
    // Painter coordinates do not mirror by themselves, so the picture's side is chosen by hand.
    // With a height of 160 and a picture of 150, side is 5: the box starts at 5 from the left
    // edge, or ends 5 before the right edge in a right-to-left layout.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int side = (height() - kSavePictureSize) / 2;
    QRect box(rtl ? width() - side - kSavePictureSize : side, side, kSavePictureSize, kSavePictureSize);
    // While the picture is still loading neither branch runs and the box stays empty. The text
    // keeps its place, because its rectangle does not depend on the picture state.
    if (state_ == Picture::ready) {
      QSize s = picture_.size().scaled(box.size(), Qt::KeepAspectRatio);
      QRect target(QPoint(0, 0), s);
      target.moveCenter(box.center());
      p.drawImage(target, picture_);
    } else if (state_ == Picture::failed) {
      const QPixmap icon = posIconPixmap(PosIcon::checkCircleOutline, ui::ColorStyle::primary, 60);
      p.drawPixmap(QRect(box.center() - QPoint(30, 30), QSize(60, 60)), icon);
    }
    p.setFont(ui::type::headline.font());
    p.setPen(ui::ColorStyle::text100);
    // Keeps the label clear of the picture box plus a margin on both sides of it: 5 * 2 + 150 =
    // 160 units on the picture side, and the plain page spacing on the other.
    QRect text = rect().adjusted(rtl ? ui::space::xl : side * 2 + kSavePictureSize, 0,
                                 rtl ? -(side * 2 + kSavePictureSize) : -ui::space::xl, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, label_);
    paintRipple(p, shape);
  }

 private:
  QString label_;
  QImage picture_;
  Picture state_ = Picture::loading;
};

// ---------------------------------------------------------------------------

CheckoutPage::CheckoutPage(CheckoutInputs inputs, QWidget* parent)
    : PageScaffold(QString(), parent), inputs_(std::move(inputs)), state_(std::make_shared<CheckoutState>()) {
  setObjectName(QStringLiteral("CheckoutPage"));
  // The state sits behind a shared pointer, and that same pointer is passed to loadStoredBill()
  // and completeCheckout(), so the page and those flows work on one object.
  CheckoutState& s = *state_;
  s.orderType = inputs_.orderType;
  s.cart = inputs_.cart;
  s.ownCart = inputs_.ownCart;
  s.tableName = inputs_.tableName;
  s.account = inputs_.account;
  s.id = inputs_.id;
  s.isTaxEnabled = inputs_.isTaxEnabled;
  s.retention = inputs_.retention;
  s.sourceQuotationId = inputs_.sourceQuotationId;
  s.cloudOrderId = inputs_.cloudOrderId;
  s.moyasarInvoiceId = inputs_.moyasarInvoiceId;
  s.verifiedAmountHalalas = inputs_.verifiedAmountHalalas;
  // Holds only until the first show, when open() changes it to Paid.
  s.paymentStatus = QStringLiteral("Unpaid");
  // Must be set before buildBody(), because the bill panel reads it to print the date.
  s.openedAtMicros = core::nowMicros();

  setBodyColor(ui::ColorStyle::background200);
  buildBar();
  setBodyFillsPage(true);
  setBody(buildBody());
  // Runs only while _complete() waits. Each tick copies the busy flag of the state to the bottom
  // bar, so the spinner follows the flag within about 30 ms.
  busyWatch_ = new QTimer(this);
  busyWatch_->setInterval(30);
  connect(busyWatch_, &QTimer::timeout, this, [this] { refreshBottom(); });
  // Has to come after buildBar() and buildBody(), since it writes to the buttons and labels they
  // create. The page is not open yet, so this first call does not reach rebuild().
  retranslate();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { retranslate(); });
}

CheckoutPage::~CheckoutPage() {
  // Undoes the enter() of open(), and only when that call reported success; a page that was never
  // shown leaves the window as it is.
  if (entered_) platform::RetailWindow::leave();
  if (secondScreenOpen_) {
    // The service is looked up again, as there may be none by now. A destructor cannot wait, so
    // the message that returns the second screen to idle is sent off without following its
    // outcome.
    if (SecondaryDisplayService* service = SecondaryDisplayService::current())
      platform::fireAndForget(
          service->transferData(secondDisplayId_, QStringLiteral("{\"action\":\"idle_screen\"}")),
          QStringLiteral("Secondary display idle screen"));
  }
}

QString CheckoutPage::currencySymbol() const { return store::text(company_, "currencySymbol"); }

// A missing or blank name becomes "TAX". A real name is returned untrimmed, so code that compares
// it has to trim it first, as rebuild() does.
QString CheckoutPage::taxName() const {
  const QString name = store::text(company_, "taxName");
  return name.trimmed().isEmpty() ? QStringLiteral("TAX") : name;
}

// Credit needs a customer other than the walk-in one and a phone that is not blank. The digits of
// the phone are not examined.
bool CheckoutPage::creditEligible() const {
  return !store::isWalkInCustomer(state_->customerName) && !state_->customerPhone.trimmed().isEmpty();
}

QString CheckoutPage::money(double v) const { return currencySymbol() + core::fixed2(v); }

// Creates a label and remembers it with its English text, which retranslate() needs to look the
// wording up again in another language. The QPointer turns null if the label is destroyed, and the
// entry is then skipped. Labels whose wording depends on the state, such as the split balance, are
// not registered but written by rebuild().
ui::Text* CheckoutPage::checkoutLabel(const QString& english, QWidget* parent) {
  auto* t = new ui::Text(_checkoutText(english), parent);
  checkoutLabels_.append({QPointer<ui::Text>(t), english});
  return t;
}

void CheckoutPage::retranslate() {
  for (auto& [label, english] : checkoutLabels_)
    if (label) label->setText(_checkoutText(english));
  setTitle(_checkoutText(QStringLiteral("Checkout")));
  back_->setToolTip(_checkoutText(QStringLiteral("Back")));
  cds_->setText(_checkoutText(QStringLiteral("CDS")));
  addNew_->setText(_checkoutText(QStringLiteral("Add New")));
  // Texts that depend on the state are renewed by rebuild(). Before open() the state lacks its
  // opening values, and open() calls rebuild() itself.
  if (opened_) rebuild();
}

void CheckoutPage::changeEvent(QEvent* event) {
  // The base has to run first: it sets its own arrow, and the line below must be the last to write
  // the icon.
  PageScaffold::changeEvent(event);
  // The scaffold draws its own arrow when the direction turns; the checkout
  // keeps its picture, which never mirrors (the bar stays left to right).
  if (event->type() == QEvent::LayoutDirectionChange && back_) back_->setIcon(backIcon_);
}

// ---- the app bar

void CheckoutPage::buildBar() {
  // Back, title, cloud orders, customer display: this order in every
  // language.
  topBar()->setLayoutDirection(Qt::LeftToRight);
  setTitleCentred(false);
  back_ = addBackButton([this] {
    // A tap is ignored unless this page is the current route, so it cannot pop a page that has
    // been pushed on top.
    if (auto* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->maybePop();
  });
  const QImage arrow = picture(QStringLiteral("back4.png"));
  // Kept in a member because changeEvent() needs the same icon again after a change of direction.
  backIcon_ = arrow.isNull() ? ui::makeIcon(ui::IconKind::arrowBack, ui::ColorStyle::text100)
                             : QIcon(QPixmap::fromImage(arrow));
  back_->setIcon(backIcon_);
  back_->setIconSize(QSize(ui::metrics::barButton - ui::space::s, ui::metrics::barButton - ui::space::s));
  title()->setObjectName(QStringLiteral("checkoutTitle"));
  title()->setTextStyle(ui::type::title.weighted(QFont::Bold).font(), ui::ColorStyle::text100);

  cloud_ = new QToolButton;
  cloud_->setObjectName(QStringLiteral("cloudOrders"));
  cloud_->setAutoRaise(true);
  cloud_->setIcon(QIcon(posIconPixmap(PosIcon::cloudDownload, ui::ColorStyle::primary, ui::metrics::icon)));
  cloud_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  cloud_->setToolTip(QStringLiteral("Retail Cloud Orders"));
  connect(cloud_, &QToolButton::clicked, this, [this] {
    auto* nav = ui::Navigator::of(this);
    if (!nav) return;
    // The navigator and the page are passed as arguments, not captured. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, which is gone once
    // this statement ends and the wait is still running.
    platform::fireAndForget(
        [](QPointer<ui::Navigator> n, QWidget* page) -> QCoro::Task<> {
          auto pushed = n->push(page);
          (void)co_await pushed;
        }(nav, ui::makeRouteOrPlaceholder(ui::routes::kRetailCloudOrders,
                                          QStringLiteral("Retail Cloud Orders"))),
        QStringLiteral("Cloud orders"));
  });
  addTrailing(cloud_);

  cds_ = new QToolButton;
  cds_->setObjectName(QStringLiteral("cds"));
  cds_->setAutoRaise(true);
  cds_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  cds_->setIcon(ui::makeIcon(ui::IconKind::monitor, ui::ColorStyle::primary));
  cds_->setFont(ui::type::bodyStrong.font());
  connect(cds_, &QToolButton::clicked, this, [this] {
    platform::fireAndForget(_openCustomerDisplay(), QStringLiteral("Customer display screen"));
  });
  addTrailing(cds_);
}

// ---- the body

QWidget* CheckoutPage::buildBody() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* form = new ui::FormColumn;
  form->setObjectName(QStringLiteral("checkoutColumn"));
  form->addSpacing(ui::space::l);
  // A braced list is evaluated from left to right, so the panels are created as well as placed in
  // this order.
  for (QWidget* p :
       {buildPaymentPanel(), buildTotalsPanel(), buildCustomerPanel(), buildNotePanel(), buildBillPanel()}) {
    form->addWidget(p);
    form->addSpacing(ui::space::l);
  }
  form->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("checkoutScroll"));
  scroll->setWidget(form);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() turns this property on for its widget, so it has to be switched off
  // after that call. Otherwise the form would paint over the page's background colour.
  form->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  // Added beside the scroll area and not inside it, so the save tile stays in view however far the
  // form is scrolled.
  column->addWidget(buildBottomBar());
  return page;
}

ui::CustomTextFromField* CheckoutPage::amountField(const QString& hint, const char* name) {
  auto* f = new ui::CustomTextFromField(hint, false);
  f->setObjectName(QString::fromLatin1(name));
  f->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  // AlignAbsolute stops the mirroring of the trailing side, so amounts are typed at the right edge
  // in right-to-left languages too.
  if (f->lineEdit()) f->lineEdit()->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter | Qt::AlignAbsolute);
  return f;
}

// Connects a text field to one string of the state, named by a member pointer, and rebuilds on
// each change. The text is stored as typed. Fields with a mode also become the leading write-off
// field when edited, so code that fills a field must block its signals; otherwise writing the
// derived field would make that one the leader.
void CheckoutPage::bindField(ui::CustomTextFromField* field, QString CheckoutState::*slot,
                             std::optional<WriteOffMode> mode) {
  connect(field, &ui::CustomTextFromField::textChanged, this, [this, slot, mode](const QString& text) {
    (*state_).*slot = text;
    if (mode) state_->writeOffMode = *mode;
    rebuild();
  });
}

QWidget* CheckoutPage::buildPaymentPanel() {
  QVBoxLayout* c = nullptr;
  Card* card = panel(&c);
  card->setObjectName(QStringLiteral("paymentPanel"));
  auto* heading = checkoutLabel(QStringLiteral("Payment details"));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  c->addWidget(heading);

  auto* pill = new Card(nullptr, ui::ColorStyle::background200, ui::Palette::divider);
  pill->setObjectName(QStringLiteral("statusToggle"));
  auto* ph = new QHBoxLayout(pill);
  ph->setContentsMargins(ui::space::xxs, ui::space::xxs, ui::space::xxs, ui::space::xxs);
  ph->setSpacing(0);
  // The action passes the English status word, which is the value stored and compared throughout.
  // The visible wording is set by rebuild() in the current language.
  paid_ = new ToggleOption([this] { _selectStatus(QStringLiteral("Paid")); });
  paid_->setObjectName(QStringLiteral("statusPaid"));
  credit_ = new ToggleOption([this] { _selectStatus(QStringLiteral("Credit")); });
  credit_->setObjectName(QStringLiteral("statusCredit"));
  ph->addWidget(paid_);
  ph->addWidget(credit_);
  c->addWidget(pill);

  methods_ = new QWidget;
  methods_->setObjectName(QStringLiteral("paymentMethods"));
  auto* mc = new QVBoxLayout(methods_);
  mc->setContentsMargins(0, ui::space::s, 0, 0);
  mc->setSpacing(ui::space::s);
  auto* caption = checkoutLabel(QStringLiteral("Payment Method"));
  caption->setTextStyle(ui::type::label.font(), ui::ColorStyle::text200);
  mc->addWidget(caption);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(ui::space::s);
  struct Method {
    const char* name;
    int width;
    PosIcon icon;
  };
  // These names are the stored payment methods and must match the words compared elsewhere: open()
  // selects by them, and rebuild() shows the split fields for "Split". The second value is the
  // width of the picture in units.
  for (const Method& m : {Method{"Cash", 80, PosIcon::money}, Method{"Card", 80, PosIcon::creditCard},
                          Method{"Split", 90, PosIcon::split}}) {
    const QString name = QString::fromLatin1(m.name);
    auto* b = new MethodButton(name, m.width, m.icon, [this, name] { _selectMethod(name); });
    methodButtons_.append(b);
    buttons->addWidget(b);
  }
  mc->addLayout(buttons);
  c->addWidget(methods_);

  splitBox_ = new QWidget;
  splitBox_->setObjectName(QStringLiteral("splitFields"));
  auto* sc = new QVBoxLayout(splitBox_);
  sc->setContentsMargins(0, ui::space::s, 0, 0);
  sc->setSpacing(ui::space::s);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(ui::space::s);
  splitCash_ = amountField(QStringLiteral("0.00"), "splitCash");
  splitCard_ = amountField(QStringLiteral("0.00"), "splitCard");
  splitCredit_ = amountField(QStringLiteral("0.00"), "splitCredit");
  auto labelled = [](ui::Text* label, QWidget* field) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(ui::FormColumn::kLabelGap);
    label->setTextStyle(ui::type::label.font(), ui::ColorStyle::text200);
    v->addWidget(label);
    v->addWidget(field);
    return w;
  };
  fields->addWidget(labelled(new ui::Text(QStringLiteral("Cash")), splitCash_));
  fields->addWidget(labelled(new ui::Text(QStringLiteral("Card")), splitCard_));
  fields->addWidget(labelled(checkoutLabel(QStringLiteral("Credit")), splitCredit_));
  sc->addLayout(fields);
  splitLine_ = new ui::Text;
  splitLine_->setObjectName(QStringLiteral("splitBalance"));
  splitLine_->setTextStyle(ui::type::bodyStrong.font());
  sc->addWidget(splitLine_);
  c->addWidget(splitBox_);
  // No mode is passed for the split amounts: they change the balance line but have no say in which
  // write-off field leads.
  bindField(splitCash_, &CheckoutState::cash, std::nullopt);
  bindField(splitCard_, &CheckoutState::card, std::nullopt);
  bindField(splitCredit_, &CheckoutState::credit, std::nullopt);

  creditNotice_ = new Card(nullptr, ui::Palette::checkoutNoticeFill, ui::Palette::checkoutNoticeFill);
  creditNotice_->setObjectName(QStringLiteral("creditNotice"));
  auto* nh = new QHBoxLayout(creditNotice_);
  nh->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  creditNoticeText_ = new ui::Text;
  creditNoticeText_->setSoftWrap(true);
  creditNoticeText_->setTextStyle(ui::type::bodyStrong.font(), ui::Palette::checkoutNoticeText);
  nh->addWidget(creditNoticeText_);
  c->addWidget(creditNotice_);
  return card;
}

QWidget* CheckoutPage::buildTotalsPanel() {
  QVBoxLayout* c = nullptr;
  Card* card = panel(&c);
  card->setObjectName(QStringLiteral("totalsPanel"));
  auto* heading = checkoutLabel(QStringLiteral("Total summary"));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  c->addWidget(heading);

  auto label = [this](const QString& english) {
    auto* t = checkoutLabel(english);
    t->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
    return t;
  };
  taxable_ = value();
  taxable_->setObjectName(QStringLiteral("taxableAmount"));
  c->addWidget(row(label(QStringLiteral("Taxable Amount")), taxable_));

  taxLabel_ = new ui::Text;
  taxLabel_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  tax_ = value();
  tax_->setObjectName(QStringLiteral("taxAmount"));
  // The whole row is kept in a member, so that rebuild() can hide the label together with its
  // value when there is no tax. The round-off, phone and address rows are kept for the same
  // reason.
  taxRow_ = row(taxLabel_, tax_);
  c->addWidget(taxRow_);

  serviceCharge_ = amountField(QStringLiteral("0.00"), "serviceCharge");
  serviceCharge_->setFixedWidth(160);
  c->addWidget(row(label(QStringLiteral("Service Charge")), serviceCharge_));
  bindField(serviceCharge_, &CheckoutState::serviceCharge, std::nullopt);

  writeOffAmount_ = amountField(QStringLiteral("0.00"), "writeOffAmount");
  writeOffAmount_->setFixedWidth(120);
  writeOffPercent_ = amountField(_checkoutText(QStringLiteral("Discount %")), "writeOffPercent");
  writeOffPercent_->setFixedWidth(120);
  auto* percentSign = new QLabel(QStringLiteral("%"));
  percentSign->setFont(ui::type::body.font());
  writeOffPercent_->setSuffix(percentSign);
  auto* pair = new QWidget;
  auto* ph = new QHBoxLayout(pair);
  ph->setContentsMargins(0, 0, 0, 0);
  ph->setSpacing(ui::space::s);
  ph->addWidget(writeOffAmount_);
  ph->addWidget(writeOffPercent_);
  c->addWidget(row(label(QStringLiteral("Write-off Discount")), pair));
  // The field edited last sets the mode and is taken as the user's figure; rebuild() then derives
  // the text of the other one. Typing a percentage therefore overwrites the amount, and typing an
  // amount overwrites the percentage.
  bindField(writeOffAmount_, &CheckoutState::writeOffAmount, WriteOffMode::amount);
  bindField(writeOffPercent_, &CheckoutState::writeOffPercent, WriteOffMode::percent);

  auto* roundLabel = new QWidget;
  auto* rl = new QHBoxLayout(roundLabel);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(ui::space::xs);
  rl->addWidget(label(QStringLiteral("Round off")));
  auto* plusMinus = checkoutLabel(QStringLiteral("(+/-)"));
  plusMinus->setTextStyle(ui::type::caption.font(), ui::Palette::textMuted);
  rl->addWidget(plusMinus);
  rl->addStretch(1);
  roundOff_ = value();
  roundOff_->setObjectName(QStringLiteral("roundOff"));
  roundRow_ = row(roundLabel, roundOff_);
  c->addWidget(roundRow_);

  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFixedHeight(1);
  c->addWidget(rule);
  auto* finalLabel = checkoutLabel(QStringLiteral("Final Total"));
  finalLabel->setTextStyle(ui::type::title.font(), ui::ColorStyle::text100);
  finalTotal_ = value(ui::type::display, ui::ColorStyle::primary);
  finalTotal_->setObjectName(QStringLiteral("finalTotal"));
  c->addWidget(row(finalLabel, finalTotal_));
  return card;
}

QWidget* CheckoutPage::buildCustomerPanel() {
  QVBoxLayout* c = nullptr;
  Card* card = panel(&c);
  card->setObjectName(QStringLiteral("customerPanel"));
  auto* head = new QHBoxLayout;
  head->setSpacing(ui::space::s);
  auto* heading = checkoutLabel(QStringLiteral("Customer details"));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  head->addWidget(heading, 1);
  auto* addNew = new QToolButton;
  addNew->setObjectName(QStringLiteral("addNewCustomer"));
  addNew->setAutoRaise(true);
  addNew->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addNew->setIcon(QIcon(posIconPixmap(PosIcon::personAdd, ui::ColorStyle::primary, 20)));
  addNew->setFont(ui::type::bodyStrong.font());
  connect(addNew, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_addNewCheckoutCustomer(), QStringLiteral("Add customer")); });
  head->addWidget(addNew);
  auto* edit = new ui::CustomButton(QStringLiteral("Edit"), [this] {
    platform::fireAndForget(_pickCustomer(), QStringLiteral("Customer picker"));
  });
  edit->setObjectName(QStringLiteral("editCustomer"));
  head->addWidget(edit);
  c->addLayout(head);
  addNew_ = addNew;

  auto label = [this](const QString& english) {
    auto* t = checkoutLabel(english);
    t->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
    return t;
  };
  customerName_ = value();
  customerName_->setObjectName(QStringLiteral("customerName"));
  c->addWidget(row(label(QStringLiteral("Customer Name")), customerName_));
  phone_ = value();
  phone_->setObjectName(QStringLiteral("customerPhone"));
  phoneRow_ = row(label(QStringLiteral("Phone Number")), phone_);
  c->addWidget(phoneRow_);
  address_ = value();
  address_->setObjectName(QStringLiteral("customerAddress"));
  address_->setWordWrap(true);
  addressRow_ = row(label(QStringLiteral("Address")), address_);
  c->addWidget(addressRow_);
  auto* table = value();
  table->setObjectName(QStringLiteral("tableName"));
  // Filled once, as the table comes from the inputs and rebuild() does not touch this row. Without
  // a table the row stays hidden.
  table->setText(inputs_.tableName.value_or(QString()));
  tableRow_ = row(label(QStringLiteral("Table No.")), table);
  tableRow_->setVisible(inputs_.tableName.has_value());
  c->addWidget(tableRow_);
  return card;
}

QWidget* CheckoutPage::buildNotePanel() {
  QVBoxLayout* c = nullptr;
  Card* card = panel(&c);
  card->setObjectName(QStringLiteral("notePanel"));
  auto* heading = checkoutLabel(QStringLiteral("Bill Note (Optional)"));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  c->addWidget(heading);
  note_ = new ui::CustomTextFromField(QStringLiteral("Enter a note to print on the invoice"), false);
  note_->setObjectName(QStringLiteral("billNote"));
  note_->setMinLines(2);
  note_->setMaxLines(3);
  c->addWidget(note_);
  connect(note_, &ui::CustomTextFromField::textChanged, this, [this](const QString& text) {
    // QString counts UTF-16 units, so a character outside the basic plane uses two of the 500. For
    // 501 units the nested call gets 500, passes this test and stores the text, which is why the
    // outer call returns without storing its longer copy.
    if (text.size() > 500) {
      note_->setText(text.left(500));  // comes back here with the cut text
      return;
    }
    state_->billNote = text;
    rebuild();
  });
  return card;
}

QWidget* CheckoutPage::buildBillPanel() {
  QVBoxLayout* c = nullptr;
  Card* card = panel(&c);
  card->setObjectName(QStringLiteral("billPanel"));
  auto label = [this](const QString& english) {
    auto* t = checkoutLabel(english);
    t->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
    return t;
  };
  // A new bill shows a translated phrase, so it goes through checkoutLabel() and follows the
  // language. An existing bill shows its id as plain data, which must not be translated.
  if (inputs_.id.isEmpty()) {
    billNo_ = checkoutLabel(QStringLiteral("New Bill"));
    billNo_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    billNo_->setObjectName(QStringLiteral("billNo"));
    c->addWidget(row(label(QStringLiteral("Bill No.")), billNo_));
  } else {
    auto* id = value();
    id->setObjectName(QStringLiteral("billNo"));
    id->setText(inputs_.id);
    c->addWidget(row(label(QStringLiteral("Bill No.")), id));
  }
  auto* date = value();
  date->setObjectName(QStringLiteral("billDate"));
  // The date is the moment the page was created, not the moment of saving. Qt wants milliseconds,
  // hence the division: 2,500,000 microseconds become 2,500 ms.
  date->setText(
      QDateTime::fromMSecsSinceEpoch(state_->openedAtMicros / 1000).toString(QStringLiteral("dd/MM/yyyy")));
  c->addWidget(row(label(QStringLiteral("Date")), date));
  return card;
}

QWidget* CheckoutPage::buildBottomBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("checkoutBottomBar"));
  bar->setFixedHeight(180);
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  auto* inner = new QWidget;
  inner->setMaximumWidth(ui::metrics::formColumn);
  auto* ih = new QHBoxLayout(inner);
  ih->setContentsMargins(0, 0, 0, 0);
  // The tile and the spinner share one place in the bar, and refreshBottom() shows one or the
  // other.
  tile_ = new SaveTile([this] { platform::fireAndForget(_complete(), QStringLiteral("Checkout")); });
  ih->addWidget(tile_);
  auto* spinner = new Spinner(48);
  spinner->setObjectName(QStringLiteral("checkoutSpinner"));
  spinner_ = spinner;
  ih->addWidget(spinner_, 0, Qt::AlignCenter);
  spinner_->hide();
  h->addWidget(inner);

  // The save picture, once: a failed read is tried again once.
  QPointer<SaveTile> tile(tile_);
  platform::fireAndForget(
      [](QPointer<SaveTile> t) -> QCoro::Task<> {
        QByteArray bytes;
        QString error;
        // Makes at most two reads. A success clears the message of an earlier failure and leaves
        // the loop, so a message that is still set afterwards means that the second read failed as
        // well.
        for (int attempt = 0; attempt < 2; ++attempt) {
          try {
            auto loading = platform::orbayProtectedAssets().load(kSavePicture);
            bytes = co_await loading;
            error.clear();
            break;
          } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            if (attempt == 0) qWarning().noquote() << "Checkout protected Save image: " + error;
          }
        }
        if (!t) co_return;
        if (!error.isEmpty()) {
          qWarning().noquote() << "Checkout Save image missing: " + error;
          t->setPicture({});
          co_return;
        }
        QImage image;
        // Bytes that arrive but do not form a picture end in the same failed state as a failed
        // read. The tile keeps working either way, since its label and action do not depend on the
        // picture.
        if (!image.loadFromData(bytes)) {
          qWarning().noquote() << "Checkout Save image decoding failed: " +
                                      QStringLiteral("the picture could not be decoded");
          t->setPicture({});
          co_return;
        }
        t->setPicture(image);
      }(tile),
      QStringLiteral("Checkout save picture"));
  return bar;
}

// ---- opening

void CheckoutPage::showEvent(QShowEvent* event) {
  PageScaffold::showEvent(event);
  // A page can be shown several times, for example after being hidden. Only the first show applies
  // the opening values, so later ones keep what the cashier has entered.
  if (!opened_) open();
}

void CheckoutPage::open() {
  // Set before the rebuild() below, which starts an automatic completion only on an open page.
  opened_ = true;
  CheckoutState& s = *state_;
  entered_ = platform::RetailWindow::enter();
  // The first match decides the method: a verified cloud payment means Card even if automatic cash
  // was asked for, and automatic cash comes before automatic card. With none of them the state
  // keeps the method it already had.
  s.paymentStatus = QStringLiteral("Paid");
  if (s.hasVerifiedCloudPayment())
    s.paymentMethod = QStringLiteral("Card");
  else if (inputs_.autoCash)
    s.paymentMethod = QStringLiteral("Cash");
  else if (inputs_.autoCard)
    s.paymentMethod = QStringLiteral("Card");
  // Blank inputs are skipped, so the state's own defaults remain for those customer fields.
  if (!inputs_.customerName.trimmed().isEmpty()) s.customerName = inputs_.customerName;
  if (!inputs_.customerPhone.trimmed().isEmpty()) s.customerPhone = inputs_.customerPhone;
  if (!inputs_.customerAddress.trimmed().isEmpty()) s.customerAddress = inputs_.customerAddress;
  // An incoming write-off is entered as an amount, which matches the mode set below. Zero or less
  // leaves the field empty.
  s.writeOffAmount = inputs_.writeOff > 0 ? core::fixed2(inputs_.writeOff) : QString();
  s.billNote = inputs_.note;
  // Comes after the choice of method and so overrides it: a retained sum turns the payment into a
  // split, with that sum as the credit part.
  if (inputs_.retention > 0) {
    s.paymentMethod = QStringLiteral("Split");
    s.credit = core::fixed2(inputs_.retention);
  }
  s.writeOffPercent.clear();
  s.writeOffMode = WriteOffMode::amount;
  s.serviceCharge.clear();
  for (auto [field, text] : {std::pair{writeOffAmount_, s.writeOffAmount}, std::pair{note_, s.billNote},
                             std::pair{splitCredit_, s.credit}, std::pair{writeOffPercent_, QString()},
                             std::pair{serviceCharge_, QString()}}) {
    // The state already holds these texts, so the change handlers must stay silent. If they ran,
    // each field would rebuild a half-filled page, and the percent field could switch the
    // write-off mode set above. The blocker lasts for one turn of the loop.
    const QSignalBlocker quiet(field);
    field->setText(text);
  }
  // Shows the page at once with what is known. The loads started below run independently, and each
  // brings its own result in with another rebuild().
  rebuild();
  platform::fireAndForget(loadCompany(), QStringLiteral("Checkout company profile"));
  if (!s.id.isEmpty()) platform::fireAndForget(loadBill(), QStringLiteral("Checkout running bill"));
  platform::fireAndForget(checkSecondScreen(), QStringLiteral("Checkout second screen"));
}

QCoro::Task<> CheckoutPage::loadCompany() {
  QPointer<CheckoutPage> self(this);
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await reading;
  if (!self) co_return;
  // The profile is taken only if neither failed flag is set and a value is present; otherwise
  // company_ keeps its former content.
  if (!profile.failed && !profile.value.failed && profile.value.value) company_ = *profile.value.value;
  // Set after a failed read too: it tells that loading has ended, not that a profile was found.
  companyLoaded_ = true;
  rebuild();
}

QCoro::Task<> CheckoutPage::loadBill() {
  QPointer<CheckoutPage> self(this);
  auto loading = loadStoredBill(this, state_);
  co_await loading;
  if (!self) co_return;
  // The note comes from the state, so writing it back through the field's handler would only cause
  // an extra rebuild. The blocker lasts until the coroutine ends.
  const QSignalBlocker quiet(note_);
  note_->setText(state_->billNote);
  rebuild();
}

QCoro::Task<> CheckoutPage::checkSecondScreen() {
  QPointer<CheckoutPage> self(this);
  SecondaryDisplayService* service = SecondaryDisplayService::current();
  // A failure of the second screen is logged and goes no further, so the checkout carries on with
  // one display.
  try {
    std::optional<std::vector<SecondaryDisplayInfo>> displays;
    if (service) {
      auto listing = service->displays();
      displays = co_await listing;
    }
    if (!self) co_return;
    // No service leaves the list unset and is handled like a list with a single display. From here
    // on there are at least two entries, which the index 1 below relies on.
    if (!displays || displays->size() < 2) {
      qInfo().noquote() << "No secondary display found. Running in single-screen mode.";
      co_return;
    }
    secondDisplayId_ = (*displays)[1].id;
    // Recorded before the wait for showRoute(), so a page closed meanwhile still sends the idle
    // message from its destructor. After that wait nothing of the page is used, so no further
    // check is needed.
    secondScreenOpen_ = true;
    rebuild();
    auto showing = service->showRoute(secondDisplayId_, QString::fromLatin1(kCustomerDisplayRoute));
    co_await showing;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Secondary Display Error: " + QString::fromUtf8(e.what());
  }
}

// ---- the rebuild

void CheckoutPage::rebuild() {
  // Brings the page in line with the state: totals first, then the widgets that depend on them. It
  // writes to no input field directly, only later and with signals blocked, so the change handlers
  // can call it without calling themselves again.
  CheckoutState& s = *state_;
  totals_ = computeTotals(s.cart, s.totalsInput());
  const CheckoutTotals& t = totals_;

  // The other write-off field follows after the frame, while the mode holds.
  {
    const WriteOffMode mode = s.writeOffMode;
    const QString text = t.otherWriteOffField;
    QPointer<CheckoutPage> self(this);
    QTimer::singleShot(0, this, [self, mode, text] {
      // Skips a late result: if the user has turned to the other field since, the mode differs and
      // this text would overwrite what is being typed.
      if (!self || self->state_->writeOffMode != mode) return;
      // The field that is not leading: in percent mode the amount follows, in amount mode the
      // percentage does.
      ui::CustomTextFromField* field =
          mode == WriteOffMode::percent ? self->writeOffAmount_ : self->writeOffPercent_;
      // An unchanged text is not set again, which would needlessly disturb the cursor and the
      // selection.
      if (field->text() == text) return;
      // With the signals blocked the handler of bindField() does not run, so the mode stays as it
      // is, and the matching string of the state has to be written by hand below.
      const QSignalBlocker quiet(field);
      field->setText(text);
      (mode == WriteOffMode::percent ? self->state_->writeOffAmount : self->state_->writeOffPercent) = text;
    });
  }

  // The status can also be "Unpaid". Then neither option is highlighted, and both the payment
  // methods and the credit notice are hidden.
  const bool paid = s.paymentStatus == QLatin1String("Paid");
  const bool credit = s.paymentStatus == QLatin1String("Credit");
  paid_->setState(_checkoutText(QStringLiteral("Paid")), paid, false);
  credit_->setState(_checkoutText(QStringLiteral("Credit")), credit, !creditEligible());
  methods_->setVisible(paid);
  for (MethodButton* b : methodButtons_)
    b->setState(_checkoutText(b->method()), b->method() == s.paymentMethod);
  // Both tests are needed: the method stays "Split" when the status changes to Credit, and the
  // split fields must disappear then.
  const bool split = paid && s.paymentMethod == QLatin1String("Split");
  splitBox_->setVisible(split);
  if (split) {
    // What the three parts leave open. For a total of 100, cash 60 and card 30 give 10 and show as
    // pending; cash 80 and card 30 give -10 and show as an excess of 10; cash 70 and card 30 give
    // 0 and count as matched.
    const double remaining =
        static_cast<double>(t.finalTotal) - (amountOf(s.cash) + amountOf(s.card) + amountOf(s.credit));
    // The amount is passed without its sign, as the wording already says whether it is missing or
    // too much.
    const i18n::TranslationValues args{{QStringLiteral("arg0"), currencySymbol()},
                                       {QStringLiteral("arg1"), core::fixed2(std::abs(remaining))}};
    if (remaining > 0) {
      splitLine_->setText(_checkoutText(QStringLiteral("Pending: @arg0@arg1")), args);
      splitLine_->setColor(ui::Palette::checkoutPending);
    } else if (remaining == 0) {
      splitLine_->setText(_checkoutText(QStringLiteral("Amounts perfectly matched!")));
      splitLine_->setColor(ui::Palette::checkoutMatched);
    } else {
      splitLine_->setText(_checkoutText(QStringLiteral("Excess (Change to Give): @arg0@arg1")), args);
      splitLine_->setColor(ui::Palette::checkoutExcess);
    }
  }
  creditNotice_->setVisible(credit);
  if (credit)
    creditNoticeText_->setText(QStringLiteral("@arg0@arg1 will be added to @arg2's sundry debtor ledger."),
                               {{QStringLiteral("arg0"), currencySymbol()},
                                {QStringLiteral("arg1"), QString::number(t.finalTotal)},
                                {QStringLiteral("arg2"), s.customerName}});

  taxable_->setText(money(t.taxableTotal));
  taxRow_->setVisible(t.taxTotal > 0);
  // Trimmed and in lower case, so " VAT " and "Vat" match as well. The three VAT spellings share
  // one translated label; another name is put into the pattern, so "GST" reads "GST Amount" and a
  // blank name "TAX Amount".
  const QString taxKey = taxName().trimmed().toLower();
  if (taxKey == QLatin1String("vat") || taxKey == QLatin1String("vat tax") ||
      taxKey == QLatin1String("value added tax"))
    taxLabel_->setText(_checkoutText(QStringLiteral("VAT Amount")));
  else
    taxLabel_->setText(QStringLiteral("@arg0 Amount"), {{QStringLiteral("arg0"), taxName()}});
  tax_->setText(money(t.taxTotal));
  roundRow_->setVisible(t.roundOff != 0);
  // A negative value is put together by hand so that the sign stands before the currency symbol:
  // -0.25 reads as a minus and a space, the symbol, then 0.25. A value of zero hides the row
  // above.
  roundOff_->setText(t.roundOff >= 0
                         ? money(t.roundOff)
                         : QStringLiteral("- ") + currencySymbol() + core::fixed2(std::abs(t.roundOff)));
  finalTotal_->setText(currencySymbol() + QString::number(t.finalTotal));

  customerName_->setText(s.customerName);
  // For a walk-in customer the phone and address rows stay hidden even if the state holds texts
  // for them.
  const bool known = !store::isWalkInCustomer(s.customerName);
  phoneRow_->setVisible(known && !s.customerPhone.trimmed().isEmpty());
  phone_->setText(s.customerPhone);
  addressRow_->setVisible(known && !s.customerAddress.trimmed().isEmpty());
  address_->setText(s.customerAddress);

  // The tile names what saving will do. Only a bill that is neither paid nor on credit depends on
  // the id: without one it is a new sale, with one it updates the running bill.
  QString action;
  if (paid)
    action = QStringLiteral("Save");
  else if (credit)
    action = QStringLiteral("Confirm Credit & Complete");
  else
    action = s.id.isEmpty() ? QStringLiteral("Complete Sale") : QStringLiteral("Update Running Bill");
  tile_->setLabel(ui::translate(action));
  refreshBottom();

  // Sent on each rebuild, so the display follows the total while amounts are being typed.
  SerialCustomerDisplay::update(this, static_cast<double>(t.finalTotal));

  // A verified cloud payment completes by itself only if the inputs ask for it as well. The test
  // is repeated on each rebuild, so a state that changes later is still noticed.
  const bool automatic =
      inputs_.autoCash || inputs_.autoCard || (inputs_.autoCompleteCloudPaid && s.hasVerifiedCloudPayment());
  if (opened_ && automatic && !autoDone_) {
    // Set before the timer is queued, so further rebuilds cannot start a second automatic run. The
    // timer lets the current call, such as open(), finish first, and a page hidden by then is not
    // completed.
    autoDone_ = true;
    QPointer<CheckoutPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->isVisible()) platform::fireAndForget(self->_complete(), QStringLiteral("Checkout"));
    });
  }
}

// Copies the busy flag to the bar, so exactly one of tile and spinner is shown and a busy page
// offers no tile to tap. It is called by rebuild(), by the watch timer and at the end of
// _complete().
void CheckoutPage::refreshBottom() {
  const bool busy = state_->busy;
  tile_->setVisible(!busy);
  spinner_->setVisible(busy);
}

// ---- the controls

void CheckoutPage::_selectStatus(const QString& status) {
  // A refused choice leaves the state as it was and only tells the cashier why.
  if (status == QLatin1String("Credit") && !creditEligible()) {
    ui::showSnackBar(this, QStringLiteral("Credit requires non-Cash customer and a valid phone number."),
                     true);
    return;
  }
  state_->paymentStatus = status;
  rebuild();
}

void CheckoutPage::_selectMethod(const QString& method) {
  // Once the cloud payment is verified, taps on the methods have no effect and the method set by
  // open() stands.
  if (state_->hasVerifiedCloudPayment()) return;
  state_->paymentMethod = method;
  rebuild();
}

// Changes the state only. Callers first correct a status that no longer suits the customer, then
// call rebuild().
void CheckoutPage::applyCustomer(const QString& name, const QString& phone, const QString& address) {
  state_->customerName = name;
  state_->customerPhone = phone;
  state_->customerAddress = address;
}

QCoro::Task<> CheckoutPage::_pickCustomer() {
  QPointer<CheckoutPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  QWidget* picker = ui::makeRouteOrPlaceholder(ui::routes::kCustomerPicker, QStringLiteral("Customers"),
                                               Record{{"selectionMode", true}});
  auto pushed = nav->push(picker);
  const QVariant result = co_await pushed;
  // Leaving the picker without a choice gives a value that is not a Record, and the present
  // customer is kept.
  if (!self || !result.canConvert<Record>()) co_return;
  const Record customer = result.value<Record>();
  if (!customer.is_object()) co_return;
  // A missing or null name turns into the walk-in customer instead of an empty name.
  const Record* name = store::find(customer, "name");
  applyCustomer(name && !name->is_null() ? store::text(customer, "name") : kWalkIn,
                store::text(customer, "phone"), store::text(customer, "address"));
  // The new customer may not qualify for credit, for instance a walk-in one. A dine-in order then
  // falls back to Unpaid, so it can go on as a running bill, and other orders fall back to Paid.
  if (state_->paymentStatus == QLatin1String("Credit") && !creditEligible())
    state_->paymentStatus =
        state_->orderType == core::OrderType::dineIn ? QStringLiteral("Unpaid") : QStringLiteral("Paid");
  rebuild();
}

// Asks for name, phone and address in a dialog and puts them into the checkout state. This method
// itself stores no customer record.
QCoro::Task<> CheckoutPage::_addNewCheckoutCustomer() {
  QPointer<CheckoutPage> self(this);
  struct Entered {
    QString name, phone, address;
  };
  // Shared between the save handler and this coroutine. The texts are copied out before the dialog
  // closes, so nothing has to be read from its fields after the wait.
  auto entered = std::make_shared<Entered>();
  auto* body = new ui::FormColumn(nullptr, 420);
  auto* name = body->addTextField(_checkoutText(QStringLiteral("Customer Name")), QString());
  name->setObjectName(QStringLiteral("newCustomerName"));
  auto* phone = body->addTextField(_checkoutText(QStringLiteral("Phone Number")), QString());
  phone->setObjectName(QStringLiteral("newCustomerPhone"));
  phone->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  auto* address = body->addTextField(_checkoutText(QStringLiteral("Address")), QString());
  address->setObjectName(QStringLiteral("newCustomerAddress"));
  address->setKeyboardType(ui::CustomTextFromField::KeyboardType::streetAddress);
  address->setMinLines(2);
  address->setMaxLines(2);

  QPushButton* cancel = ui::DialogBox::textAction(_checkoutText(QStringLiteral("Cancel")), QDialog::Rejected,
                                                  ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* save = ui::DialogBox::textAction(_checkoutText(QStringLiteral("Save")));
  save->setObjectName(QStringLiteral("save"));
  auto* dialog =
      new ui::DialogBox(_checkoutText(QStringLiteral("Add New Customer")), QString(), {cancel, save}, this);
  dialog->setObjectName(QStringLiteral("addCustomerDialog"));
  dialog->addBody(body);
  // A blank name shows a message and leaves the dialog open; phone and address may be empty. With
  // the dialog as context, the connection ends together with it.
  connect(save, &QPushButton::clicked, dialog, [dialog, name, phone, address, entered] {
    if (name->text().trimmed().isEmpty()) {
      ui::showSnackBar(dialog, _checkoutText(QStringLiteral("Customer name is required")));
      return;
    }
    *entered = {name->text().trimmed(), phone->text().trimmed(), address->text().trimmed()};
    dialog->accept();
  });
  // Postponed by one turn of the event loop, because the dialog is only shown further down. If the
  // field is destroyed before that, Qt drops the call.
  QTimer::singleShot(0, name, [name] {
    if (name->editor()) name->editor()->setFocus();
  });
  auto showing = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await showing;
  if (!self || answer != QDialog::Accepted) co_return;
  applyCustomer(entered->name, entered->phone, entered->address);
  // Without a phone credit is not possible. Unlike the picker, this falls back to Paid for each
  // order type.
  if (state_->paymentStatus == QLatin1String("Credit") && entered->phone.isEmpty())
    state_->paymentStatus = QStringLiteral("Paid");
  rebuild();
}

QCoro::Task<> CheckoutPage::_openCustomerDisplay() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // The figures are those of the last rebuild(), so the customer's screen shows the same totals as
  // this page.
  CustomerDisplayData snapshot;
  snapshot.account = company_;
  snapshot.cart = state_->cart;
  snapshot.linePrices = totals_.linePricing;
  snapshot.taxableTotal = totals_.taxableTotal;
  snapshot.taxTotal = totals_.taxTotal;
  snapshot.serviceCharge = totals_.serviceCharge;
  snapshot.writeOffAmount = totals_.writeOffAmount;
  snapshot.roundOff = totals_.roundOff;
  snapshot.finalTotal = totals_.finalTotal;
  auto pushed = nav->push(new CustomerDisplayScreen(std::move(snapshot)));
  (void)co_await pushed;
}

QCoro::Task<> CheckoutPage::_complete() {
  QPointer<CheckoutPage> self(this);
  // The tile and the automatic start both lead here, and a call during a busy run does nothing.
  if (state_->busy) co_return;
  ++completionRuns_;
  completing_ = true;
  // Started before the flow, so the tile gives way to the spinner as soon as a tick finds the
  // state busy.
  busyWatch_->start();
  auto running = completeCheckout(this, state_);
  const std::optional<CheckoutResult> result = co_await running;
  if (!self) co_return;
  completing_ = false;
  busyWatch_->stop();
  // The timer has stopped, so the bar needs one last look at the flag.
  refreshBottom();
  // Without a result the page stays open with its state unchanged by this method, and the cashier
  // can go on from there.
  if (!result) co_return;
  const Record answer{{"status", result->status.toStdString()}, {"order", result->order}};
  // Removes this very page rather than whatever is on top, and passes the status and the order to
  // whoever pushed it.
  if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, QVariant::fromValue(answer));
}

}  // namespace pos
