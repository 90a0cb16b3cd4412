/*
 * Builds the settings page for a receipt printer reached by USB or local network, and runs its
 * save, test print, removal and cash drawer test. The panel builders create the widgets once;
 * after that, handlers change the state fields and call rebuild(), which writes the whole state
 * back to the widgets. _formConfig() turns the form into a config for saving, printing and the
 * drawer check, while saved_ holds the config the page takes as stored. Slow work runs in
 * coroutines, which hold a QPointer to the page and test it after a wait before touching members.
 */
#include <app/printing_pages/usb_network_printer_page.h>

#include <app/printing/auto_print_setting.h>
#include <app/printing/printer_connection.h>
#include <app/printing_pages/usb_network_printer_widgets.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/layout_util.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/users/account_record.h>

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <coroutine>
#include <exception>
#include <memory>

namespace printing {

namespace {

// In milliseconds, so 35 s. One value serves every page in the process; _testDrawer reads it when
// a test starts and again for the text of the timeout message.
int drawerLimitMs = 35000;

QColor kError() { return ui::Palette::messageError; }
QColor kSuccess() { return ui::Palette::messageSuccess; }

// The drawer test's text, or none when the limit ran out first.
QCoro::Task<std::optional<QString>> withinLimit(QCoro::Task<QString> task, int ms) {
  // Shared by the runner, the timer and the waiting coroutine, whichever lives longest. Whoever
  // settles it first decides the outcome; the loser sees settled and changes nothing.
  struct State {
    std::optional<QString> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiter;
    // settled is set before the resume because the resumed coroutine runs right inside this call.
    // Taking the handle out with exchange means it is resumed at most once. With no waiter yet,
    // the flag alone is enough, as await_ready reads it.
    void settle() {
      settled = true;
      if (auto h = std::exchange(waiter, nullptr)) h.resume();
    }
  };
  // On the heap because the task or the timer can outlast this coroutine: after a timeout the task
  // still has to find a state to look at when it ends.
  auto state = std::make_shared<State>();
  struct Runner {
    // Both arguments are taken by value, so they live in the runner's own coroutine frame and stay
    // valid after withinLimit has returned.
    static QCoro::Task<> run(std::shared_ptr<State> s, QCoro::Task<QString> t) {
      try {
        QString v = co_await t;
        if (!s->settled) s->value = v;
      } catch (...) {
        // Kept for the waiter, which rethrows it, so a failing task looks to the caller as if it
        // had been awaited directly. A failure after the limit is dropped, like a late value.
        if (!s->settled) s->error = std::current_exception();
      }
      if (!s->settled) s->settle();
    }
  };
  auto running = Runner::run(state, std::move(task));  // keeps running when dropped
  // The timer has no context object and is not cancelled when the task wins. It then fires later,
  // finds settled true and does nothing but release its share of the state.
  QTimer::singleShot(ms, [state] {
    if (!state->settled) state->settle();
  });
  // Suspends until settle() is called. If the task had already finished while starting, settled is
  // true and the coroutine goes on without suspending, so no handle is left waiting.
  struct Awaiter {
    std::shared_ptr<State> s;
    bool await_ready() const noexcept { return s->settled; }
    void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
    void await_resume() {}
  };
  Awaiter wait{state};
  co_await wait;
  // A timeout leaves both error and value empty, so it passes this line and returns none. A
  // finished task has one of the two set.
  if (state->error) std::rethrow_exception(state->error);
  co_return state->value;
}

}  // namespace

namespace {

// A USB printer of the last scan: a radio mark, its name, its identifier.
class DeviceRow : public ui::TapSurface {
 public:
  // The selection is fixed for the life of the row; a new choice shows because rebuildUsbList()
  // makes new rows. The radio mark is no widget: the layout just leaves room for it at the start
  // side and paintEvent draws it there.
  DeviceRow(const engine::EscPosDevice& device, bool selected, QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.12), parent), selected_(selected) {
    setObjectName(QStringLiteral("usbDevice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    row->addSpacing(ui::space::xxl);  // the radio mark, on the start side
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    auto* name = new ui::Text;
    name->setText(device.name);
    name->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    auto* id = new ui::Text;
    id->setText(device.identifier);
    QFont mono = ui::type::caption.font();
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::TypeWriter);
    id->setTextStyle(mono, ui::ColorStyle::text200);
    texts->addWidget(name);
    texts->addWidget(id);
    row->addLayout(texts, 1);
    setMinimumHeight(56);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by 1 px on each side so that the 2 px outline of a selected row, which straddles the
    // path, is not clipped at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    p.fillPath(shape, selected_ ? ui::Palette::choiceWash : ui::ColorStyle::background100);
    p.setPen(QPen(selected_ ? ui::ColorStyle::primary : ui::Palette::cardBorder, selected_ ? 2.0 : 1.0));
    p.drawPath(shape);
    // The layout mirrors itself for right-to-left text but painted shapes do not, so the centre of
    // the mark is computed: 22 px from the left edge, or width() - 22. In a 300 px wide row that
    // is x = 278.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF centre(rtl ? width() - 22 : 22, height() / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(selected_ ? ui::ColorStyle::primary : ui::ColorStyle::text400, 2));
    p.drawEllipse(centre, 9, 9);
    if (selected_) {
      p.setBrush(ui::ColorStyle::primary);
      p.setPen(Qt::NoPen);
      p.drawEllipse(centre, 5, 5);
    }
    // Painted last so the ripple lies over the fill and the mark, within the rounded shape.
    paintRipple(p, shape);
  }

 private:
  bool selected_;
};

// A white rounded card with a light border.
class Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Palette::cardBorder, 1));
    p.setBrush(ui::ColorStyle::background100);
    // Half a pixel of inset puts the centre of the 1 px pen on pixel centres, which keeps the
    // border sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::card, ui::radius::card);
  }
};

// An icon in a tinted square.
QLabel* tintedSign(ui::IconKind kind, const QColor& colour, const QColor& wash) {
  // Logical size. The pixmap has 80 x 80 real pixels at ratio 2, so it stays crisp on dense
  // screens while the painter works in 40 x 40 coordinates. The 22 px icon is centred by its
  // offset: (40 - 22) / 2 = 9.
  const int side = 40;
  QPixmap pixmap(side * 2, side * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(0, 0, side, side), ui::radius::l, ui::radius::l);
    ui::paintIcon(p, kind, QRectF(9, 9, 22, 22), colour);
  }
  auto* label = new QLabel;
  label->setFixedSize(side, side);
  label->setPixmap(pixmap);
  return label;
}

// The header of a card: the sign, a bold title, a grey line under it, and
// an action at the end.
QWidget* sectionTitle(ui::IconKind kind, const QString& title, const QString& subtitle,
                      QWidget* action = nullptr) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::space::m);
  row->addWidget(tintedSign(kind, ui::ColorStyle::primary, ui::Palette::choiceWash), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  auto* t = new ui::Text(title);
  t->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  auto* s = new ui::Text(subtitle);
  s->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  // The subtitle keeps to one line and is cut with an ellipsis, so a long translation cannot make
  // the header taller.
  s->setOverflow(ui::TextOverflow::ellipsis);
  s->setMaxLines(1);
  texts->addWidget(t);
  texts->addWidget(s);
  row->addLayout(texts, 1);
  if (action) row->addWidget(action, 0, Qt::AlignVCenter);
  return box;
}

bool validIpv4(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    bool ok = false;
    const int n = part.toInt(&ok);
    if (!ok || n < 0 || n > 255) return false;
  }
  return true;
}

// Gives the number for 1 to 65535 and none otherwise, so " 9100 " yields 9100, while "0", "70000"
// and an empty field yield none. validateNetwork() uses it as a check and _formConfig() for the
// value.
std::optional<int> validPort(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < 1 || n > 65535) return std::nullopt;
  return n;
}

}  // namespace

void UsbNetworkPrinterPage::setDrawerLimitForTesting(int ms) { drawerLimitMs = ms; }

// The order matters: autoPrint_ is read before build(), since build() ends in rebuild(), which
// shows it on the switch. Loading waits for the next turn of the event loop, with the page marked
// busy until _load() clears it. The timer has the page as context, so it does not fire if the page
// is destroyed first.
UsbNetworkPrinterPage::UsbNetworkPrinterPage(store::Record account, QWidget* parent)
    : PageScaffold(QStringLiteral("usb_network_printer"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("UsbNetworkPrinterPage"));
  // The opener gets the record back with automatic printing as it now is.
  addBackButton([this] {
    // account_ is read when the button is pressed, not when it is added, so changes made by
    // _setAutoPrint() are in the record handed back.
    if (auto* nav = ui::Navigator::of(this)) nav->remove(this, QVariant::fromValue(account_));
  });
  setBodyColor(ui::ColorStyle::background200);
  autoPrint_ = users::autoPrintOnSale(account_);
  build();
  setBusy(true);
  QTimer::singleShot(0, this, [this] { (void)_load(); });
}

UsbNetworkPrinterPage::~UsbNetworkPrinterPage() = default;

// Returns the card and hands its layout back through the reference, so callers pass a null pointer
// and fill the column afterwards. The card gets its parent when the caller's result is added to
// the form.
QWidget* UsbNetworkPrinterPage::card(QVBoxLayout*& column) {
  auto* c = new Card;
  column = new QVBoxLayout(c);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::m);
  return c;
}

void UsbNetworkPrinterPage::build() {
  ui::FormColumn* f = form();
  f->columnLayout()->setSpacing(ui::space::l);
  f->addWidget(cashDrawerPanel());
  f->addWidget(heroCard());
  f->addWidget(autoPrintPanel());
  f->addWidget(connectionSelector());
  // Both panels are kept in fields and both sit in the form; rebuild() shows the one for the
  // current connection type and hides the other.
  usbPanel_ = usbPanel();
  networkPanel_ = networkPanel();
  f->addWidget(usbPanel_);
  f->addWidget(networkPanel_);
  f->addWidget(paperPanel());
  f->addWidget(fullCutPanel());
  f->addWidget(actionRow());
  auto* remove = ui::DialogBox::textAction(QStringLiteral("Remove saved USB/network printer"), -1,
                                           ui::ColorStyle::error);
  remove->setObjectName(QStringLiteral("removePrinter"));
  QObject::connect(remove, &QPushButton::clicked, this, [this] { (void)_remove(); });
  remove_ = remove;
  f->addWidget(remove_, Qt::AlignHCenter);
  f->addSpacing(ui::space::xl);
  // Has to come last: rebuild() touches widgets from all the panels above, including remove_,
  // without null checks.
  rebuild();
}

QWidget* UsbNetworkPrinterPage::cashDrawerPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  column->addWidget(sectionTitle(ui::IconKind::inventory, QStringLiteral("CASH DRAWER TEST"),
                                 QStringLiteral("Mobile drawer controls • v2")));
  drawerNote_ = new ui::Text(QStringLiteral("Save the receipt printer first to enable testing."));
  drawerNote_->setTextStyle(ui::type::caption.font(), ui::Palette::noticeText);
  drawerNote_->setWordWrap(true);
  column->addWidget(drawerNote_);
  const char* labels[] = {"TEST CASH DRAWER - PIN 2", "TEST CASH DRAWER - PIN 5"};
  // The loop variable is an index, not the pin number: 0 stands for pin 2 and 1 for pin 5. The
  // same index goes to _testDrawer() and on to the service, while labels and object names carry
  // the real pin number.
  for (int pin = 0; pin < 2; ++pin) {
    drawer_[pin] = new ui::PrimaryButton(ui::ColorStyle::primary, 44, QString::fromLatin1(labels[pin]),
                                         [this, pin] { (void)_testDrawer(pin); });
    drawer_[pin]->setObjectName(QStringLiteral("drawerPin%1").arg(pin == 0 ? 2 : 5));
    drawer_[pin]->setCornerRadius(ui::radius::l);
    column->addWidget(drawer_[pin]);
  }
  drawerProgress_ = new Spinner(24, ui::ColorStyle::primary);
  column->addWidget(drawerProgress_, 0, Qt::AlignHCenter);
  return c;
}

// Leaves the sign, title and line empty; rebuild() fills them depending on whether a printer is
// saved.
QWidget* UsbNetworkPrinterPage::heroCard() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::m);
  statusSign_ = new QLabel;
  statusSign_->setFixedSize(48, 48);
  row->addWidget(statusSign_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  statusTitle_ = new ui::Text;
  statusTitle_->setObjectName(QStringLiteral("statusTitle"));
  statusTitle_->setTextStyle(ui::type::title.font(), ui::ColorStyle::text100);
  statusLine_ = new ui::Text;
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  statusLine_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  statusLine_->setWordWrap(true);
  texts->addWidget(statusTitle_);
  texts->addWidget(statusLine_);
  row->addLayout(texts, 1);
  column->addLayout(row);
  return c;
}

QWidget* UsbNetworkPrinterPage::autoPrintPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::m);
  row->addWidget(tintedSign(ui::IconKind::printer, ui::ColorStyle::primary, ui::Palette::choiceWash), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  auto* title = new ui::Text(QStringLiteral("Auto-Print on Checkout"));
  title->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  auto* sub = new ui::Text(
      QStringLiteral("Automatically print the receipt and kitchen tickets when a bill is closed."));
  sub->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  sub->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  autoSwitch_ = new PrinterSwitch;
  autoSwitch_->setObjectName(QStringLiteral("autoPrint"));
  // Asks for the opposite of the page's own field. _setAutoPrint() sets that field and calls
  // rebuild(), so the switch follows autoPrint_, also when the change is rolled back.
  autoSwitch_->setAction([this] { (void)_setAutoPrint(!autoPrint_); });
  row->addWidget(autoSwitch_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  return c;
}

QWidget* UsbNetworkPrinterPage::connectionSelector() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  column->addWidget(sectionTitle(ui::IconKind::router, QStringLiteral("Connection type"),
                                 QStringLiteral("Choose how this device reaches the printer")));
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(ui::space::m);
  usbTile_ = new ChoiceTile(ui::IconKind::usb, QStringLiteral("USB"), QStringLiteral("USB / serial"));
  usbTile_->setObjectName(QStringLiteral("typeUsb"));
  // The type is held as the string "usb" or "network", the same values the saved config carries.
  // Comparisons on this page test for "usb" and treat anything else as network.
  usbTile_->setAction([this] { chooseConnection(QStringLiteral("usb")); });
  networkTile_ =
      new ChoiceTile(ui::IconKind::wifi, QStringLiteral("Network"), QStringLiteral("Wi-Fi / Ethernet"));
  networkTile_->setObjectName(QStringLiteral("typeNetwork"));
  networkTile_->setAction([this] { chooseConnection(QStringLiteral("network")); });
  tiles->addWidget(usbTile_, 1);
  tiles->addWidget(networkTile_, 1);
  column->addLayout(tiles);
  return c;
}

QWidget* UsbNetworkPrinterPage::usbPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  auto* refresh = new QPushButton;
  refresh->setObjectName(QStringLiteral("scanUsb"));
  ui::setVariant(refresh, "barButton");
  refresh->setIcon(ui::makeIcon(ui::IconKind::search, ui::ColorStyle::primary));
  refresh->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  refresh->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  refresh->setToolTip(ui::translate(QStringLiteral("Scan USB printers")));
  QObject::connect(refresh, &QPushButton::clicked, this, [this] { (void)_scanUsb(); });
  refresh_ = refresh;
  auto* end = new QWidget;
  auto* endRow = new QHBoxLayout(end);
  endRow->setContentsMargins(0, 0, 0, 0);
  // The spinner sits beside the button and both are controlled by scanning_: while a scan runs,
  // the button is disabled and the spinner turns.
  refreshSpinner_ = new Spinner(20, ui::ColorStyle::primary);
  endRow->addWidget(refreshSpinner_);
  endRow->addWidget(refresh);
  column->addWidget(sectionTitle(ui::IconKind::usb, QStringLiteral("USB printers"),
                                 QStringLiteral("Connected USB serial printers will appear below"), end));
  usbList_ = new QWidget;
  usbRows_ = new QVBoxLayout(usbList_);
  usbRows_->setContentsMargins(0, 0, 0, 0);
  usbRows_->setSpacing(ui::space::s);
  column->addWidget(usbList_);
  // Takes the place of the list when a scan has ended with no devices; rebuildUsbList() decides
  // which of the two is visible.
  auto* notice = new QWidget;
  notice->setObjectName(QStringLiteral("noUsbPrinter"));
  auto* noticeColumn = new QVBoxLayout(notice);
  noticeColumn->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  noticeColumn->setSpacing(ui::space::xxs);
  auto* head = new ui::Text(QStringLiteral("No USB printer found"));
  head->setTextStyle(ui::type::bodyStrong.font(), ui::Palette::noticeText);
  auto* line = new ui::Text(QStringLiteral("Power on the printer, reconnect the cable, then tap refresh."));
  line->setTextStyle(ui::type::caption.font(), ui::Palette::noticeText);
  line->setWordWrap(true);
  noticeColumn->addWidget(head);
  noticeColumn->addWidget(line);
  // A plain QWidget does not paint its palette's window colour by itself, so the wash set below
  // shows only with this flag on.
  notice->setAutoFillBackground(true);
  QPalette wash = notice->palette();
  wash.setColor(QPalette::Window, ui::Palette::noticeWash);
  notice->setPalette(wash);
  usbNotice_ = notice;
  column->addWidget(notice);
  return c;
}

QWidget* UsbNetworkPrinterPage::networkPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  column->addWidget(sectionTitle(ui::IconKind::globe, QStringLiteral("Network printer"),
                                 QStringLiteral("The printer must be on the same local network")));
  // The name field is used for USB as well, though it is visible only here: chooseUsb() and a scan
  // that finds a single printer write the device's name into it, and _formConfig() falls back on
  // it.
  name_ = new ui::CustomTextFromField(QStringLiteral("Receipt Printer"), false);
  name_->setText(QStringLiteral("Receipt Printer"));
  nameGroup_ = new ui::FormField(QStringLiteral("Printer name"), name_);
  column->addWidget(nameGroup_);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::m);
  address_ = new ui::CustomTextFromField(QStringLiteral("192.168.1.100"), false);
  address_->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  addressGroup_ = new ui::FormField(QStringLiteral("IP address"), address_);
  port_ = new ui::CustomTextFromField(QStringLiteral("9100"), false);
  port_->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  port_->setText(QStringLiteral("9100"));
  portGroup_ = new ui::FormField(QStringLiteral("Port"), port_);
  row->addWidget(addressGroup_, 2, Qt::AlignTop);
  row->addWidget(portGroup_, 1, Qt::AlignTop);
  column->addLayout(row);
  auto* hint = new ui::Text(QStringLiteral("Most ESC/POS printers use raw TCP port 9100."));
  hint->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  hint->setWordWrap(true);
  column->addWidget(hint);
  // Starts hidden so that the two panels are not both on show before rebuild() has chosen one.
  c->hide();
  return c;
}

QWidget* UsbNetworkPrinterPage::paperPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  column->addWidget(sectionTitle(ui::IconKind::document, QStringLiteral("Receipt paper"),
                                 QStringLiteral("Match the paper roll installed in your printer")));
  auto* segments = new QHBoxLayout;
  segments->setSpacing(ui::space::s);
  paper58_ = new ChoiceTile(std::nullopt, QStringLiteral("58 mm"), QString());
  paper58_->setObjectName(QStringLiteral("paper58"));
  // Widths are whole millimetres and go into the config unchanged. rebuild() marks 58 when the
  // width is 58 and 80 for any other value.
  paper58_->setAction([this] { choosePaper(58); });
  paper80_ = new ChoiceTile(std::nullopt, QStringLiteral("80 mm"), QString());
  paper80_->setObjectName(QStringLiteral("paper80"));
  paper80_->setAction([this] { choosePaper(80); });
  segments->addWidget(paper58_, 1);
  segments->addWidget(paper80_, 1);
  column->addLayout(segments);
  return c;
}

QWidget* UsbNetworkPrinterPage::fullCutPanel() {
  QVBoxLayout* column = nullptr;
  QWidget* c = card(column);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::m);
  row->addWidget(tintedSign(ui::IconKind::close, ui::ColorStyle::primary, ui::Palette::choiceWash), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  auto* title = new ui::Text(QStringLiteral("Full paper cut (Pellmar)"));
  title->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  auto* sub = new ui::Text(QStringLiteral(
      "Separate receipt and kitchen tickets. Enable only for printers that support full cut."));
  sub->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  sub->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  cutSwitch_ = new PrinterSwitch;
  cutSwitch_->setObjectName(QStringLiteral("fullCut"));
  // Changes the form only. The setting is stored with the rest of the config by _save() or
  // _test().
  cutSwitch_->setAction([this] {
    fullCut_ = !fullCut_;
    rebuild();
  });
  row->addWidget(cutSwitch_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  return c;
}

QWidget* UsbNetworkPrinterPage::actionRow() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::space::m);
  test_ = new ui::PrimaryButton(ui::Palette::information, ui::metrics::formButton,
                                QStringLiteral("Test print"), [this] { (void)_test(); });
  test_->setObjectName(QStringLiteral("testPrint"));
  save_ = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                QStringLiteral("Save printer"), [this] { (void)_save(); });
  save_->setObjectName(QStringLiteral("savePrinter"));
  for (ui::PrimaryButton* b : {test_, save_}) b->setCornerRadius(ui::radius::l);
  // The spinners are children of the buttons and in no layout, so they are placed by hand: at the
  // left padding and centred in the button's height, (height - 20) / 2 for a 20 px spinner.
  testSpinner_ = new Spinner(20, ui::ColorStyle::background100, test_);
  saveSpinner_ = new Spinner(20, ui::ColorStyle::background100, save_);
  for (Spinner* s : {testSpinner_, saveSpinner_}) s->move(ui::space::l, (ui::metrics::formButton - 20) / 2);
  row->addWidget(test_, 1);
  row->addWidget(save_, 1);
  return box;
}

// Brings all widgets in line with the fields and is called after each change of state. It must not
// be called before build() has created every panel. It starts no work itself, so handlers can call
// it as often as they need.
void UsbNetworkPrinterPage::rebuild() {
  const bool saved = saved_.has_value();
  // Saving, test printing and drawer testing exclude one another through this flag. A USB scan is
  // not part of it and blocks just the refresh button.
  const bool busy = saving_ || testing_ || drawerTesting_;
  drawerNote_->setVisible(!saved);
  for (ui::PrimaryButton* b : drawer_) b->setEnabled(saved && !busy);
  drawerProgress_->setRunning(drawerTesting_);
  if (saved) {
    statusTitle_->setText(QStringLiteral("@arg0 printer ready"),
                          {{QStringLiteral("arg0"), ui::translate(QStringLiteral("Receipt"))}});
    statusLine_->setText(saved_->name + QStringLiteral(" • ") +
                         (saved_->isUsb() ? QStringLiteral("USB")
                                          : QStringLiteral("%1:%2").arg(saved_->address).arg(saved_->port)));
    statusSign_->setPixmap(ui::iconPixmap(ui::IconKind::checkCircleRounded, ui::Palette::readyGreen, 48));
  } else {
    statusTitle_->setText(QStringLiteral("Connect a @arg0 printer"),
                          {{QStringLiteral("arg0"), ui::translate(QStringLiteral("receipt"))}});
    statusLine_->setText(QStringLiteral("Print ESC/POS receipts through USB or your local network."));
    statusSign_->setPixmap(ui::iconPixmap(ui::IconKind::usb, ui::ColorStyle::text200, 48));
  }
  autoSwitch_->setOn(autoPrint_);
  cutSwitch_->setOn(fullCut_);
  usbTile_->setSelected(connectionType_ == QLatin1String("usb"));
  networkTile_->setSelected(connectionType_ != QLatin1String("usb"));
  paper58_->setSelected(paperWidth_ == 58);
  paper80_->setSelected(paperWidth_ != 58);
  const bool usb = connectionType_ == QLatin1String("usb");
  QWidget* shown = usb ? usbPanel_ : networkPanel_;
  // isHidden() looks at the panel's own flag, not at whether the page is on screen, so a rebuild
  // that keeps the same connection type skips this block and starts no new fade.
  if (shown->isHidden()) {
    (usb ? networkPanel_ : usbPanel_)->hide();
    shown->show();
    // A 220 ms cross-fade into the other panel.
    auto* fade = new QGraphicsOpacityEffect(shown);
    // The panel takes ownership of the effect, and the animation is the effect's child. If the
    // panel is shown again during a fade, the new effect replaces the old one and deletes it along
    // with its animation.
    shown->setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", fade);
    anim->setDuration(220);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Without the effect the panel is painted directly again, instead of through an extra pixmap
    // on each repaint.
    QObject::connect(anim, &QPropertyAnimation::finished, shown,
                     [shown] { shown->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  }
  refresh_->setEnabled(!scanning_);
  refreshSpinner_->setRunning(scanning_);
  test_->setEnabled(!busy);
  save_->setEnabled(!busy);
  testSpinner_->setRunning(testing_);
  saveSpinner_->setRunning(saving_);
  remove_->setVisible(saved);
  rebuildUsbList();
}

// Drops the old rows and makes new ones from devices_. An empty list during a scan shows no
// notice, since the outcome is still open; the notice appears once scanning_ is false and nothing
// was found.
void UsbNetworkPrinterPage::rebuildUsbList() {
  ui::clearLayout(usbRows_);
  for (const engine::EscPosDevice& d : devices_) {
    auto* row = new DeviceRow(d, selected_ && *selected_ == d.identifier);
    // Copied for the action to hold, because devices_ is replaced by the next scan and a reference
    // into it would dangle.
    const QString id = d.identifier;
    row->setAction([this, id] { chooseUsb(id); });
    usbRows_->addWidget(row);
  }
  usbList_->setVisible(!devices_.empty() || scanning_);
  usbNotice_->setVisible(devices_.empty() && !scanning_);
}

void UsbNetworkPrinterPage::chooseConnection(const QString& type) {
  connectionType_ = type;
  rebuild();
  // Switching to USB scans by itself if no devices are known yet. With results from an earlier
  // scan the list is shown as it was, and a new scan needs the refresh button.
  if (type == QLatin1String("usb") && devices_.empty()) (void)_scanUsb();
}

// Also copies the device's name into the name field. An identifier that is not in devices_ is
// still selected, but leaves the name as it was.
void UsbNetworkPrinterPage::chooseUsb(const QString& identifier) {
  selected_ = identifier;
  for (const engine::EscPosDevice& d : devices_)
    if (d.identifier == identifier) {
      name_->setText(d.name);
      break;
    }
  rebuild();
}

void UsbNetworkPrinterPage::choosePaper(int widthMm) {
  paperWidth_ = widthMm;
  rebuild();
}

// Copies the saved config, if there is one, into the form, then ends the busy state and rebuilds
// before the first wait. The page can therefore be used while the USB scan is still running.
QCoro::Task<> UsbNetworkPrinterPage::_load() {
  QPointer<UsbNetworkPrinterPage> self(this);
  saved_ = UsbNetworkPrinterService::loadConfig();
  if (saved_) {
    connectionType_ = saved_->connectionType;
    name_->setText(saved_->name);
    paperWidth_ = saved_->paperWidth;
    fullCut_ = saved_->fullCut;
    if (saved_->isUsb()) {
      // For a USB printer the address field of the config holds the device identifier. Setting it
      // before the scan keeps the scan from selecting another printer just because that one is the
      // single device connected.
      selected_ = saved_->address;
    } else {
      address_->setText(saved_->address);
      port_->setText(QString::number(saved_->port));
    }
  }
  loading_ = false;
  setBusy(false);
  rebuild();
  if (connectionType_ == QLatin1String("usb")) {
    auto scanning = _scanUsb();
    co_await scanning;
  }
  (void)self;
}

// Refreshes devices_ and the spinner around the scan. If the scan fails, the devices of the
// previous one stay listed and a message says why.
QCoro::Task<> UsbNetworkPrinterPage::_scanUsb() {
  QPointer<UsbNetworkPrinterPage> self(this);
  scanning_ = true;
  rebuild();
  try {
    auto scan = scanUsbPrinters();
    std::vector<engine::EscPosDevice> found = co_await scan;
    if (self) {
      devices_ = std::move(found);
      // A single printer is selected without asking, provided nothing was selected before. With
      // two or more, the choice is left to the user.
      if (!selected_ && devices_.size() == 1) {
        selected_ = devices_.front().identifier;
        name_->setText(devices_.front().name);
      }
    }
  } catch (const PrinterError& e) {
    // A PrinterError brings its own text for the user; other exceptions get a general message, as
    // their text is not meant for display.
    if (self) _message(QString::fromUtf8(e.what()), true);
  } catch (const std::exception&) {
    if (self) _message(QStringLiteral("USB scan failed. Reconnect the printer and try again."), true);
  }
  // The page may have been destroyed during the scan. The QPointer lives in the coroutine's frame,
  // so it can still be read then, while members cannot.
  if (!self) co_return;
  scanning_ = false;
  rebuild();
}

// Checks all three fields instead of stopping at the first bad one, so the user sees every error
// at once. Fields that pass have their old error cleared.
bool UsbNetworkPrinterPage::validateNetwork() {
  bool ok = true;
  if (name_->text().trimmed().isEmpty()) {
    nameGroup_->setError(ui::translate(QStringLiteral("Enter a printer name")));
    ok = false;
  } else {
    nameGroup_->setError({});
  }
  // Shown as they stand, untranslated.
  if (!validIpv4(address_->text())) {
    addressGroup_->setError(QStringLiteral("Enter a valid IPv4 address"));
    ok = false;
  } else {
    addressGroup_->setError({});
  }
  if (!validPort(port_->text())) {
    portGroup_->setError(QStringLiteral("Invalid port"));
    ok = false;
  } else {
    portGroup_->setError({});
  }
  return ok;
}

// Returns the config the form describes, or none after telling the user what is wrong, so callers
// just stop on none. The two types differ in their checks: network fields are validated, while USB
// needs a selected device.
std::optional<UsbNetworkPrinterConfig> UsbNetworkPrinterPage::_formConfig() {
  if (connectionType_ != QLatin1String("usb")) {
    if (!validateNetwork()) return std::nullopt;
    return UsbNetworkPrinterConfig{QStringLiteral("network"),
                                   name_->text().trimmed(),
                                   address_->text().trimmed(),
                                   *validPort(port_->text()),
                                   paperWidth_,
                                   fullCut_};
  }
  if (!selected_) {
    _message(QStringLiteral("Select a connected USB printer first."), true);
    return std::nullopt;
  }
  QString name = name_->text().trimmed();
  // The name reported by the last scan wins over the name field. A selected printer that is not in
  // the list, such as a saved one that is unplugged, is still accepted and takes its name from the
  // field.
  for (const engine::EscPosDevice& d : devices_)
    if (d.identifier == *selected_) {
      name = d.name;
      break;
    }
  // Port 9100 merely fills the field for USB. Being constant, it keeps the port comparison in
  // _testDrawer() equal between two USB configs made here.
  return UsbNetworkPrinterConfig{QStringLiteral("usb"), name, *selected_, 9100, paperWidth_, fullCut_};
}

// Contains no co_await, so it runs to its end inside the click handler. That is why it needs no
// QPointer, unlike _test().
QCoro::Task<> UsbNetworkPrinterPage::_save() {
  const std::optional<UsbNetworkPrinterConfig> config = _formConfig();
  if (!config) co_return;
  saving_ = true;
  rebuild();
  UsbNetworkPrinterService::saveConfig(*config);
  saved_ = config;
  saving_ = false;
  rebuild();
  _message(config->isUsb() ? QStringLiteral("USB printer saved for receipts.")
                           : QStringLiteral("Network printer saved for receipts."));
}

QCoro::Task<> UsbNetworkPrinterPage::_test() {
  QPointer<UsbNetworkPrinterPage> self(this);
  const std::optional<UsbNetworkPrinterConfig> config = _formConfig();
  if (!config) co_return;
  testing_ = true;
  rebuild();
  // The config is stored before printing, so it stays stored even if the test print reports a
  // failure or the page is closed meanwhile. The page's own saved_ follows once the result is in.
  UsbNetworkPrinterService::saveConfig(*config);
  auto printing = UsbNetworkPrinterService::printTest(*config);
  const QString result = co_await printing;
  if (!self) co_return;
  saved_ = config;
  testing_ = false;
  rebuild();
  // The service reports its outcome as text. A result containing "success" in any letter case is
  // shown in the success colour, any other as an error.
  _message(result, !result.toLower().contains(QLatin1String("success")));
}

// Clears the stored config and saved_, which hides the remove button and disables the drawer
// tests. The form keeps its values, so the same printer can be saved again at once.
QCoro::Task<> UsbNetworkPrinterPage::_remove() {
  UsbNetworkPrinterService::clearConfig();
  saved_.reset();
  rebuild();
  _message(QStringLiteral("USB/network receipt printer removed."));
  co_return;
}

// Passes through three stages: checks and a confirmation, the kick itself under a time limit, and
// a question whether the drawer opened. The pin is stored after a yes to that last question.
QCoro::Task<> UsbNetworkPrinterPage::_testDrawer(int pinIndex) {
  QPointer<UsbNetworkPrinterPage> self(this);
  const QString n = pinIndex == 0 ? QStringLiteral("2") : QStringLiteral("5");
  if (!saved_) {
    _message(QStringLiteral("Save the receipt printer before testing the cash drawer."), true);
    co_return;
  }
  const std::optional<UsbNetworkPrinterConfig> config = _formConfig();
  if (!config) co_return;
  // testCashDrawer() is given a pin but no printer, so the form must still describe the saved one.
  // Name, paper width and cut are left out of the comparison, as they do not change which printer
  // is meant.
  if (config->connectionType != saved_->connectionType || config->address != saved_->address ||
      config->port != saved_->port) {
    _message(QStringLiteral("You changed the printer. Tap Save printer before testing the cash drawer."),
             true);
    co_return;
  }
  {
    auto* cancel =
        ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected, ui::ColorStyle::text200);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* send = ui::DialogBox::textAction(QStringLiteral("Send test"), QDialog::Accepted);
    send->setObjectName(QStringLiteral("sendTest"));
    auto* dialog = new ui::DialogBox(
        ui::translate(QStringLiteral("Test Cash Drawer - Pin @arg0"), {{QStringLiteral("arg0"), n}}),
        QStringLiteral("The connected cash drawer may open. Ensure it is clear and unlocked."),
        {cancel, send}, this);
    dialog->setObjectName(QStringLiteral("drawerConfirm"));
    auto asking = ui::Navigator::showDialog(dialog, this);
    const int answer = co_await asking;
    // Covers both a page closed during the question and an answer other than Send test.
    // drawerTesting_ is not set yet, so nothing has to be undone.
    if (!self || answer != QDialog::Accepted) co_return;
  }
  drawerTesting_ = true;
  rebuild();
  try {
    auto testing = withinLimit(UsbNetworkPrinterService::testCashDrawer(pinIndex), drawerLimitMs);
    const std::optional<QString> result = co_await testing;
    if (!self) co_return;
    // None can only mean that the limit ran out, as a finished task gives a text and a failed one
    // throws out of withinLimit(). At 35000 ms the message says 35 s.
    if (!result)
      throw PrintTimeout(
          QStringLiteral("The cash drawer test did not finish within %1 s.").arg(drawerLimitMs / 1000.0));
    const bool sent = result->startsWith(QLatin1String("Sent drawer kick"));
    _message(*result, !sent);
    // A sent command does not show that the drawer moved, so the user is asked. drawerTesting_
    // stays true meanwhile, which keeps the buttons disabled until the answer.
    if (sent) {
      auto* no = ui::DialogBox::textAction(QStringLiteral("No"), QDialog::Rejected, ui::ColorStyle::text200);
      no->setObjectName(QStringLiteral("no"));
      auto* yes = ui::DialogBox::textAction(QStringLiteral("Yes - Save pin"), QDialog::Accepted);
      yes->setObjectName(QStringLiteral("savePin"));
      auto* dialog = new ui::DialogBox(
          QStringLiteral("Did the drawer physically open?"),
          ui::translate(
              QStringLiteral("Pin @arg0 command was sent. Save this pin only if the drawer opened."),
              {{QStringLiteral("arg0"), n}}),
          {no, yes}, this);
      dialog->setObjectName(QStringLiteral("drawerOpened"));
      auto asking = ui::Navigator::showDialog(dialog, this);
      const int answer = co_await asking;
      if (self && answer == QDialog::Accepted) {
        // Stores the index, 0 or 1, while the message names the pin, 2 or 5.
        UsbNetworkPrinterService::setCashDrawerPin(pinIndex);
        _message(ui::translate(QStringLiteral("Cash drawer pin @arg0 saved for future receipts."),
                               {{QStringLiteral("arg0"), n}}));
      }
    }
  } catch (const std::exception& e) {
    if (self)
      _message(ui::translate(QStringLiteral("Cash drawer test failed: ")) + QString::fromUtf8(e.what()),
               true);
  }
  // The sent, unsent and failed paths all meet here, so the busy state ends in one place whatever
  // the outcome.
  if (!self) co_return;
  drawerTesting_ = false;
  rebuild();
}

// Shows the new value at once and writes it in the background, taking it back if the write fails.
// account_ changes along with autoPrint_, so the back button returns a record that matches the
// switch.
QCoro::Task<> UsbNetworkPrinterPage::_setAutoPrint(bool on) {
  QPointer<UsbNetworkPrinterPage> self(this);
  autoPrint_ = on;
  account_[users::account_keys::autoPrintOnSale] = on;
  rebuild();
  // The lambda captures just the bool, so the background thread does not touch the page or its
  // record.
  auto writing = ui::runInBackground([on] { return setAutoPrintOnSale(on); });
  const auto written = co_await writing;
  // Success takes both a background run without error and a true result from the write. This
  // return comes before the check of self because it uses no members.
  if (written.ok() && written.value) co_return;
  if (!self) co_return;
  autoPrint_ = !on;
  account_[users::account_keys::autoPrintOnSale] = !on;
  rebuild();
  _message(QStringLiteral("Could not update automatic printing."), true);
}

void UsbNetworkPrinterPage::_message(const QString& text, bool error) {
  // Removes the message still on show, so the newest result is seen at once and does not queue
  // behind an older one.
  ui::MessageBar::clear(this);
  ui::MessageBar::show(this, ui::translate(text), error ? kError() : kSuccess(), 4000, true);
}

}  // namespace printing
