/*
 * Runs the screen where a shop picks its Bluetooth printer, connects to it and turns automatic
 * printing on or off. The saved printer, the device list and the flags for adapter, scan and
 * connection live in the page object, and rebuild() discards the cards and draws them anew from
 * that state. After the first draw, _open() loads the saved row, asks whether Bluetooth is on,
 * starts a scan if so, and then subscribes to adapter changes. Database work runs in the
 * background through coroutines. Because the page can be destroyed while a coroutine waits, each
 * one holds a QPointer to it and tests that before touching members again.
 */
#include <app/printing_pages/printer_settings_page.h>

#include <app/printing/auto_print_setting.h>
#include <app/printing/print_invoice.h>
#include <app/printing_pages/usb_network_printer_widgets.h>
#include <app/store/printer_model.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_menu.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/users/account_record.h>

#include <QApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace printing {

namespace {

const QColor& accent() { return ui::ColorStyle::tertiary; }

// The style hint makes Qt look for another fixed-pitch face when neither named family is
// installed, so addresses keep evenly wide characters.
QFont monospaced() {
  QFont mono = ui::type::caption.font();
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::TypeWriter);
  return mono;
}

ui::Text* makeText(const QString& key, const ui::TextStyle& style, const QColor& colour) {
  auto* t = new ui::Text(key);
  t->setTextStyle(style.font(), colour);
  t->setSoftWrap(true);
  return t;
}

// One line of user data (a device name, an address) read in the language's
// direction, cut with "…" when it does not fit.
ui::Text* dataText(const QString& value, const QFont& font, const QColor& colour = ui::ColorStyle::text100) {
  auto* t = new ui::Text;
  t->setText(value);
  t->setTextStyle(font, colour);
  t->setOverflow(ui::TextOverflow::ellipsis);
  t->setMaxLines(1);
  return t;
}

// A white rounded card, or a tinted one.
class Panel : public QWidget {
 public:
  // Both colours are fixed at construction, with no setter, so a change of state shows only when
  // rebuild() makes a new panel.
  explicit Panel(QColor fill = ui::ColorStyle::background100, QColor border = ui::Palette::cardBorder)
      : fill_(std::move(fill)), border_(std::move(border)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, ui::metrics::hairline));
    p.setBrush(fill_);
    // The half-pixel inset puts a one-pixel border on pixel centres and keeps it inside the
    // widget: a 100 by 40 panel is outlined from (0.5, 0.5) to (99.5, 39.5). Without it the outer
    // half of the stroke would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
  }

 private:
  QColor fill_, border_;
};

// A small button: filled or outlined in a colour, its label painted, a
// spinner at its start while it works.
class PillButton : public ui::TapSurface {
 public:
  // The base class is initialised first, so it reads colour before that parameter is moved into
  // colour_. The constructor body therefore uses colour_ and not colour.
  PillButton(const QString& label, QColor colour, bool filled)
      : TapSurface(ui::withOpacity(colour, 0.15)),
        label_(label),
        colour_(std::move(colour)),
        filled_(filled) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::xs, ui::space::m, ui::space::xs);
    // The spinner has to stand out from what is behind it: light on a filled button, the button's
    // own colour on an outlined one.
    spinner_ = new Spinner(ui::space::l, filled ? ui::ColorStyle::background100 : colour_);
    row->addWidget(spinner_);
    row->addStretch(1);
    setMinimumHeight(ui::metrics::barButton - ui::space::xs);
    setCursor(Qt::PointingHandCursor);
  }
  void setBusy(bool busy) { spinner_->setRunning(busy); }
  // The label is kept as a translation key and looked up on each call, so painting and measuring
  // use the same text.
  QString shownLabel() const { return ui::translate(label_); }
  // Adds up the label, both side margins, the spinner and a small gap. If the label took 80 pixels
  // and m, l and xs were 12, 16 and 4, the width would be 80 + 24 + 16 + 4 = 124. Room for the
  // spinner is counted even when it is idle, so the button keeps its width when work starts. The
  // height follows minimumHeight(), so a caller that raises the minimum raises the hint too.
  QSize sizeHint() const override {
    const QFontMetrics m(ui::type::bodyStrong.font());
    return {m.horizontalAdvance(shownLabel()) + 2 * ui::space::m + ui::space::l + ui::space::xs,
            minimumHeight()};
  }
  // The label is painted and not a child widget, so the layout knows nothing of its width.
  // Returning the full hint here stops a narrow row from squeezing the text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    const QColor c = isEnabled() ? colour_ : ui::Palette::textDisabled;
    if (filled_) {
      p.fillPath(shape, c);
    } else {
      p.setPen(QPen(c, ui::metrics::hairline));
      p.drawPath(shape);
    }
    p.setFont(ui::type::bodyStrong.font());
    // Filled buttons keep the light text when disabled, since only their fill turns grey. Outlined
    // ones take the disabled colour for both border and text.
    p.setPen(filled_ ? ui::ColorStyle::background100 : c);
    p.drawText(rect(), Qt::AlignCenter, shownLabel());
    // The ripple comes last so that it lies over the fill and the label.
    paintRipple(p, shape);
  }

 private:
  QString label_;
  QColor colour_;
  bool filled_;
  Spinner* spinner_ = nullptr;
};

// The tappable upper part of the default printer's card.
class TapArea : public ui::TapSurface {
 public:
  // It paints the ripple and nothing else, so the fill and border of the card behind it stay
  // visible.
  TapArea() : TapSurface(ui::withOpacity(ui::Palette::ink, 0.06)) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), ui::radius::xl, ui::radius::xl);
    paintRipple(p, shape);
  }
};

// The round Bluetooth avatar: the rune drawn on a tinted disc.
class BluetoothAvatar : public QWidget {
 public:
  explicit BluetoothAvatar(QColor colour) : colour_(std::move(colour)) {
    // The fixed square size is what makes the ellipse drawn below a true circle.
    setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(colour_, 0.15));
    p.drawEllipse(QRectF(rect()));
    const double w = width(), h = height();
    // One unbroken line, given as fractions of the widget's size: a diagonal down to the right,
    // back to the foot of the spine, up the spine, then out and down to the left. On a 40 pixel
    // avatar the spine runs at x = 20 from y = 30 up to y = 10.
    const QPainterPath rune = ui::polylinePath({{w * 0.34, h * 0.34},
                                                {w * 0.64, h * 0.62},
                                                {w * 0.5, h * 0.75},
                                                {w * 0.5, h * 0.25},
                                                {w * 0.64, h * 0.38},
                                                {w * 0.34, h * 0.66}});
    // The line width is a fixed 2.2, so unlike the points it does not scale with the avatar.
    p.fillPath(ui::strokedPath(rune, 2.2), colour_);
  }

 private:
  QColor colour_;
};

// The round status dot of the live strip.
class Dot : public QWidget {
 public:
  explicit Dot(QColor colour) : colour_(std::move(colour)) {
    setFixedSize(ui::space::s + 2, ui::space::s + 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor colour_;
};

// The configuration sheet: a white panel rising from the bottom of the
// window with rounded top corners and a grip, over the dimmed window.
class ConfigSheet : public QDialog {
 public:
  // The translucent background lets the window show through outside the rounded corners that
  // paintEvent leaves unpainted. The grip goes in first, and callers append their rows below it
  // through the public column.
  explicit ConfigSheet(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("PrinterConfigSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    column = new QVBoxLayout(this);
    column->setContentsMargins(ui::space::xxl, 0, ui::space::xxl, ui::space::xxl);
    column->setSpacing(ui::space::l);
    column->addWidget(new ui::BottomViewGrip, 0, Qt::AlignHCenter);
  }
  QVBoxLayout* column = nullptr;

 protected:
  // Places the sheet each time it is shown, centred along the bottom edge of the parent's window.
  // With a window at (100, 50) sized 1000 by 800, a width cap of 600 and a sheet 300 high, x is
  // 100 + (1000 - 600) / 2 = 300 and y is 849 + 1 - 300 = 550. The + 1 is needed because
  // QRect::bottom() gives the last row inside the rectangle, here 849. Without a parent the
  // geometry is left alone.
  void showEvent(QShowEvent* event) override {
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect frame(host->mapToGlobal(QPoint(0, 0)), host->size());
      const int width = std::min(frame.width(), ui::metrics::listColumn);
      const int height = std::max(sizeHint().height(), minimumSizeHint().height());
      setGeometry(frame.x() + (frame.width() - width) / 2, frame.bottom() + 1 - height, width, height);
    }
    QDialog::showEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The shape is made taller than the widget by one corner radius, which pushes the lower
    // rounded corners out of sight. With a radius of 20, a sheet 300 high is drawn as a shape 320
    // high, so its bottom edge looks square.
    const QRectF r = QRectF(rect()).adjusted(0, 0, 0, ui::radius::card);
    shape.addRoundedRect(r, ui::radius::card, ui::radius::card);
    p.fillPath(shape, ui::ColorStyle::background100);
  }
};

}  // namespace

// Builds the parts that stay for the page's lifetime: the title bar buttons and the empty column.
// The refresh_ button and column_ must exist before rebuild() is called, because it uses both
// without a check.
PrinterSettingsPage::PrinterSettingsPage(store::Record account, QWidget* parent)
    : PageScaffold(QStringLiteral("Printer Settings"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("PrinterSettingsPage"));
  // Leaving the page hands account_ to the navigator, including a change to automatic printing
  // made here.
  addBackButton([this] {
    if (auto* nav = ui::Navigator::of(this)) nav->remove(this, QVariant::fromValue(account_));
  });
  setBodyColor(ui::ColorStyle::background200);

  display_ = new QToolButton;
  display_->setObjectName(QStringLiteral("customerDisplay"));
  ui::setVariant(display_, "barButton");
  display_->setIcon(ui::makeIcon(ui::IconKind::monitor, ui::ColorStyle::text100));
  display_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  display_->setToolTip(ui::orbayPosDisplayTitle());
  connect(display_, &QToolButton::clicked, this, [this] {
    if (auto* nav = ui::Navigator::of(this))
      (void)nav->push(
          ui::makeRouteOrPlaceholder(ui::routes::kSerialDisplaySettings, QStringLiteral("Customer Display")));
  });
  addTrailing(display_);
  refresh_ = new QToolButton;
  refresh_->setObjectName(QStringLiteral("rescan"));
  ui::setVariant(refresh_, "barButton");
  refresh_->setIcon(ui::makeIcon(ui::IconKind::search, ui::ColorStyle::text100));
  refresh_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  refresh_->setToolTip(ui::translate(QStringLiteral("Rescan Bluetooth")));
  // The same scan runs at opening and when Bluetooth is switched on. rebuild() disables this
  // button during a scan and while Bluetooth is off.
  connect(refresh_, &QToolButton::clicked, this, [this] { (void)_startScanDevices(); });
  addTrailing(refresh_);

  content_ = new QWidget;
  auto* outer = new QHBoxLayout(content_);
  outer->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  // The inner widget has the only non-zero stretch factor, so it takes the width first, up to its
  // maximum. In a wider window the two side stretches share the rest and keep it centred.
  auto* inner = new QWidget;
  inner->setMaximumWidth(ui::metrics::listColumn);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(ui::space::m);
  outer->addStretch(0);
  outer->addWidget(inner, 1);
  outer->addStretch(0);
  setBody(content_);
  // This first draw shows the members' initial values, since nothing has been loaded yet.
  rebuild();
  // After the first frame, as the opening steps expect.
  QTimer::singleShot(0, this, [this] { (void)_open(); });
}

PrinterSettingsPage::~PrinterSettingsPage() {
  // A negative subscription_ means that no subscription was made, for example when the page closes
  // before _open() gets that far.
  if (subscription_ >= 0) PrintInvoice::printerManager().unsubscribeState(subscription_);
}

// Reads the page's own account_ and not the database, so a change made by _setAutoPrint() shows
// here before it has been saved.
bool PrinterSettingsPage::autoPrint() const { return users::autoPrintOnSale(account_); }

// Callers pass false for good news and true for a failure.
void PrinterSettingsPage::toast(const QString& text, std::optional<bool> error) {
  ui::Toast::show(this, ui::translate(text), error);
}

// The "address" field decides whenever the row has one, and "mac" is looked at only when it does
// not. A row with address A and mac B therefore matches device A and not device B. The comparison
// is exact.
bool PrinterSettingsPage::isDefault(const BluetoothDevice& device) const {
  if (!default_) return false;
  if (store::find(*default_, "address")) return store::text(*default_, "address") == device.address;
  return store::find(*default_, "mac") && store::text(*default_, "mac") == device.address;
}

// The saved printer is loaded first, so its card can appear even when the Bluetooth query then
// fails. In that case the page shows Bluetooth as off, and still subscribes so that it can recover
// when the adapter reports that it is on.
QCoro::Task<> PrinterSettingsPage::_open() {
  QPointer<PrinterSettingsPage> self(this);
  auto loading = loadDevicesFromDatabase();
  co_await loading;
  if (!self) co_return;
  bool on = false;
  try {
    auto asking = PrintInvoice::printerManager().isBluetoothOn();
    on = co_await asking;
  } catch (const std::exception& e) {
    // No Bluetooth service on this machine: the page says Bluetooth is off.
    qWarning().noquote() << "Bluetooth state: " + QString::fromUtf8(e.what());
    // The exception can arrive after a wait, so the page has to be tested here too before its
    // members are written.
    if (!self) co_return;
    bluetoothOn_ = false;
    devices_.clear();
  }
  if (!self) co_return;
  if (on) {
    // Must be set before the scan starts, because _startScanDevices() returns at once while this
    // flag is false.
    bluetoothOn_ = true;
    (void)_startScanDevices();
  }
  _initBluetoothListener();
  opened_ = true;
  rebuild();
}

// Brings default_ and connected_ in line with the table and the live link. It runs at opening and
// again after a printer is selected or forgotten, whether or not that save worked, so the card
// shows what is really stored.
QCoro::Task<> PrinterSettingsPage::loadDevicesFromDatabase() {
  QPointer<PrinterSettingsPage> self(this);
  auto listing = ui::runInBackground([] { return store::Printer::getAllChecked(); });
  const auto printers = co_await listing;
  // There are two levels of failure: the background job itself, and the query that it ran. Either
  // one is logged and then treated like an empty table, which leaves no default printer.
  const bool failed = printers.failed || printers.value.failed;
  if (failed)
    qWarning().noquote() << "Printer settings: saved printers lookup failed: " +
                                (printers.failed ? printers.error : printers.value.error);
  const store::RecordList rows = failed ? store::RecordList() : printers.value.value;
  // Stays false if the query throws, so an unknown link state is shown as disconnected.
  bool live = false;
  try {
    auto asking = PrintInvoice::printerManager().isConnected();
    live = co_await asking;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Bluetooth connection state: " + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // The first row is the default printer. Without a row, connected_ is forced to false even if a
  // link is open, because there is no card for it to belong to.
  if (!rows.empty()) {
    default_ = rows.front();
    connected_ = live;
  } else {
    default_.reset();
    connected_ = false;
  }
  rebuild();
}

// Lists the devices already paired with the system and does not search for new ones. On failure
// the list stays empty, a toast is shown, and the page ends up with the "no paired devices" card.
QCoro::Task<> PrinterSettingsPage::_startScanDevices() {
  if (!bluetoothOn_) co_return;
  QPointer<PrinterSettingsPage> self(this);
  scanning_ = true;
  // With the list empty and scanning_ true, rebuild() shows just the heading with its running
  // spinner, so old entries cannot be tapped during the scan.
  devices_.clear();
  rebuild();
  try {
    auto listing = PrintInvoice::printerManager().pairedDevices();
    std::vector<BluetoothDevice> found = co_await listing;
    if (self) devices_ = std::move(found);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Bluetooth paired devices: " + QString::fromUtf8(e.what());
    if (self) toast(QStringLiteral("Make sure location permissions are granted for Bluetooth."), true);
  }
  if (!self) co_return;
  // Reached after success and failure alike. If it were skipped, the refresh button would stay
  // disabled and the spinner would keep turning.
  scanning_ = false;
  rebuild();
}

void PrinterSettingsPage::_initBluetoothListener() {
  // A subscription that already exists is kept, since a second one would overwrite the only handle
  // the destructor can use to unsubscribe.
  if (subscription_ >= 0) return;
  QPointer<PrinterSettingsPage> self(this);
  // The callback captures the QPointer and not a bare this, so a late call does nothing once the
  // page is gone. States other than on and off are ignored.
  subscription_ = PrintInvoice::printerManager().subscribeState([self](int state) {
    if (!self) return;
    if (state == BluetoothPrinterService::kStateOn) {
      self->bluetoothOn_ = true;
      self->rebuild();
      (void)self->_startScanDevices();
    } else if (state == BluetoothPrinterService::kStateOff) {
      self->bluetoothOn_ = false;
      self->devices_.clear();
      // The printer link cannot outlive the adapter, so it is marked as lost here. The saved
      // printer in default_ is kept.
      self->connected_ = false;
      self->rebuild();
    }
  });
}

// Connects to or disconnects from the saved printer, depending on connected_. Nothing happens
// without a saved printer, while another attempt is running, or with Bluetooth off.
QCoro::Task<> PrinterSettingsPage::_toggleLiveConnection() {
  if (!default_ || connecting_ || !bluetoothOn_) co_return;
  QPointer<PrinterSettingsPage> self(this);
  // Set before the first wait so that a second tap is turned away by the guard above. The rebuild
  // that follows also disables the button and starts its spinner.
  connecting_ = true;
  rebuild();
  // A copy, so this attempt keeps its own name and address whatever later happens to default_.
  const store::Record row = *default_;
  BluetoothPrinterService& bt = PrintInvoice::printerManager();
  try {
    if (connected_) {
      auto closing = bt.disconnect();
      co_await closing;
      if (self) {
        connected_ = false;
        toast(QStringLiteral("Disconnected. Blue light should turn off/blink."), false);
      }
    } else {
      const QString name = store::find(row, "name") ? store::text(row, "name") : QStringLiteral("Printer");
      // Falls back to "mac" by the same rule as isDefault(), so the device connected is the one
      // marked as selected in the list.
      const QString address =
          store::find(row, "address") ? store::text(row, "address") : store::text(row, "mac");
      auto connecting = bt.connect(BluetoothDevice{name, address, 0, false});
      // A failed attempt can come back as false or as an exception. Both show the same message and
      // leave connected_ as it was.
      const bool ok = co_await connecting;
      if (self) {
        if (ok) {
          connected_ = true;
          toast(QStringLiteral("Printer Connected! Blue light should be ON."), false);
        } else {
          toast(QStringLiteral("Printer Connection failure: Printer not found or not connected."), true);
        }
      }
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Bluetooth live connection: " + QString::fromUtf8(e.what());
    if (self) toast(QStringLiteral("Printer Connection failure: Printer not found or not connected."), true);
  }
  if (!self) co_return;
  // Runs on every outcome while the page exists. Otherwise the guard at the top would refuse all
  // later attempts.
  connecting_ = false;
  rebuild();
}

// Stores the device as the default printer without connecting to it. The device is taken by value
// because the coroutine goes on after its caller returns, and a rescan may clear the list in the
// meantime.
QCoro::Task<> PrinterSettingsPage::_select(BluetoothDevice device) {
  QPointer<PrinterSettingsPage> self(this);
  store::Record row{
      {"name", device.name.isEmpty() ? QStringLiteral("Printer").toStdString() : device.name.toStdString()},
      {"address", device.address.toStdString()},
      {"type", 0}};
  // The table keeps one printer: the old row goes first.
  auto saving = ui::runInBackground([row] {
    // The job answers with the name of the step that failed, "clear" or "add", and with an empty
    // string when both worked. If clearing fails, nothing is added, so a second row cannot join
    // the old one.
    const auto cleared = store::Printer::clearChecked();
    if (cleared.failed || !cleared.value) return QStringLiteral("clear");
    // The lambda is not mutable, so its captured row is const. The copy gives addChecked a record
    // that can be modified.
    store::Record copy = row;
    const auto added = store::Printer::addChecked(copy);
    if (added.failed || !added.value) return QStringLiteral("add");
    return QString();
  });
  const auto saved = co_await saving;
  if (!self) co_return;
  // The first test covers a job that did not run properly, the second a step that reported failure
  // from inside it.
  if (saved.failed || !saved.value.isEmpty()) {
    qWarning().noquote() << "Printer settings: saving the default printer failed at " +
                                (saved.failed ? saved.error : saved.value);
    toast(QStringLiteral("Could not save the default printer."), true);
  } else {
    toast(QStringLiteral("Printer set as Default!"), false);
  }
  (void)loadDevicesFromDatabase();
}

// Applies the change on screen first and saves it afterwards, undoing it if the save fails. Going
// from off to on with a failed save, account_ goes false, true, false and a toast appears. A call
// made while a save is running is ignored.
QCoro::Task<> PrinterSettingsPage::_setAutoPrint(bool on) {
  if (savingAutoPrint_) co_return;
  QPointer<PrinterSettingsPage> self(this);
  savingAutoPrint_ = true;
  // Has to be read before account_ is overwritten, as it is the value to return to.
  const bool before = autoPrint();
  account_[users::account_keys::autoPrintOnSale] = on;
  if (sheetSwitch_) sheetSwitch_->setOn(on);
  auto writing = ui::runInBackground([on] { return setAutoPrintOnSale(on); });
  const auto written = co_await writing;
  if (!self) co_return;
  savingAutoPrint_ = false;
  // Success needs both the background job to finish properly and the write itself to report true.
  if (written.ok() && written.value) co_return;
  account_[users::account_keys::autoPrintOnSale] = before;
  if (sheetSwitch_) sheetSwitch_->setOn(before);
  toast(QStringLiteral("Could not update automatic printing."), true);
}

// Closes the live link if there is one, then deletes the saved row. A disconnect that throws is
// only logged, so a printer that is out of reach can still be removed.
QCoro::Task<> PrinterSettingsPage::_forgetPrinter() {
  QPointer<PrinterSettingsPage> self(this);
  if (connected_) {
    try {
      auto closing = PrintInvoice::printerManager().disconnect();
      co_await closing;
    } catch (const std::exception& e) {
      qWarning().noquote() << "Bluetooth disconnect: " + QString::fromUtf8(e.what());
    }
  }
  // The page is not tested before this step, so the row is deleted even if the page was closed
  // during the disconnect. Nothing here uses its members.
  auto clearing = ui::runInBackground([] { return store::Printer::clearChecked(); });
  const auto cleared = co_await clearing;
  if (!self) co_return;
  // The sheet closes whether or not the deletion worked, and the toast tells the user the result.
  if (sheet_) sheet_->close();
  const bool ok = cleared.ok() && cleared.value.ok() && cleared.value.value;
  if (!ok) {
    qWarning().noquote() << "Printer settings: removing the saved printer failed: " +
                                (cleared.failed ? cleared.error : cleared.value.error);
    toast(QStringLiteral("Could not remove the saved printer."), true);
  } else {
    toast(QStringLiteral("Printer disconnected."), false);
  }
  (void)loadDevicesFromDatabase();
}

// Returns the sheet that is already open, if any, so tapping the card again does not stack a
// second one.
QDialog* PrinterSettingsPage::openConfigSheet() {
  if (sheet_) return sheet_;
  auto* sheet = new ConfigSheet(this);
  // Remembered so that _forgetPrinter() can close the sheet from outside.
  sheet_ = sheet;
  auto* title = makeText(QStringLiteral("Printer Configuration"), ui::type::title, ui::ColorStyle::text100);
  sheet->column->addWidget(title);

  auto* box = new Panel(ui::ColorStyle::background200, ui::Palette::cardBorder);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row->setSpacing(ui::space::m);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  texts->addWidget(
      makeText(QStringLiteral("Auto-Print on Checkout"), ui::type::bodyLarge, ui::ColorStyle::text100));
  texts->addWidget(
      makeText(QStringLiteral("Automatically print the receipt and kitchen tickets when a bill is closed."),
               ui::type::caption, ui::ColorStyle::text200));
  row->addLayout(texts, 1);
  auto* state = makeText(autoPrint() ? QStringLiteral("ON") : QStringLiteral("OFF"), ui::type::label,
                         ui::ColorStyle::text200);
  state->setObjectName(QStringLiteral("autoPrintState"));
  row->addWidget(state, 0, Qt::AlignVCenter);
  sheetSwitch_ = new PrinterSwitch;
  sheetSwitch_->setObjectName(QStringLiteral("autoPrintSwitch"));
  sheetSwitch_->setOn(autoPrint());
  QPointer<ui::Text> stateText(state);
  sheetSwitch_->setAction([this, stateText] {
    // The coroutine runs straight through to its first wait, so account_ already holds the new
    // value when the label is set below. If a save was still running, the call did nothing and the
    // label keeps its text.
    auto setting = _setAutoPrint(!autoPrint());
    (void)setting;
    if (stateText) stateText->setText(autoPrint() ? QStringLiteral("ON") : QStringLiteral("OFF"));
  });
  row->addWidget(sheetSwitch_, 0, Qt::AlignVCenter);
  sheet->column->addWidget(box);

  auto* forget = new PillButton(QStringLiteral("Disconnect Saved Printer"), ui::ColorStyle::error, false);
  forget->setObjectName(QStringLiteral("forgetPrinter"));
  // PillButton takes the height of its size hint from this minimum, so the button grows to the
  // height used in forms.
  forget->setMinimumHeight(ui::metrics::formButton);
  forget->setAction([this] { (void)_forgetPrinter(); });
  // All rows must be in the column before the sheet is shown, because ConfigSheet::showEvent takes
  // the height from the size hint at that moment.
  sheet->column->addWidget(forget);
  (void)ui::Navigator::showDialog(sheet, this);
  return sheet;
}

// Redraws everything in the column from the current members. Call it after changing any of the
// state shown there, as the cards do not update themselves.
void PrinterSettingsPage::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of sight at once: the new cards stand in its place now.
      w->hide();
      // Deletion has to wait for the event loop, because a tap can lead here from inside one of
      // these widgets. The Connect button, for instance, starts _toggleLiveConnection(), which
      // calls rebuild() before the button's own handler has returned.
      w->deleteLater();
    }
    // takeAt() passes ownership of the layout item but not of its widget, so the two are freed
    // separately. The stretch at the end has no widget, just the item.
    delete item;
  }
  refresh_->setEnabled(!scanning_ && bluetoothOn_);

  if (!bluetoothOn_) {
    auto* notice = new Panel(ui::Palette::bluetoothOffWash, ui::withOpacity(ui::ColorStyle::error, 0.4));
    notice->setObjectName(QStringLiteral("bluetoothOffNotice"));
    auto* lines = new QVBoxLayout(notice);
    lines->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
    lines->setSpacing(ui::space::xxs);
    lines->addWidget(
        makeText(QStringLiteral("Bluetooth is off"), ui::type::bodyStrong, ui::ColorStyle::error));
    lines->addWidget(makeText(
        QStringLiteral("Turn on Bluetooth to scan and select printers. The app will update automatically."),
        ui::type::caption, ui::ColorStyle::error));
    column_->addWidget(notice);
  }

  column_->addWidget(makeText(QStringLiteral("DEFAULT PRINTER"), ui::type::caption.weighted(QFont::Bold),
                              ui::ColorStyle::text200));
  column_->addWidget(defaultCard());

  auto* heading = new QWidget;
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, ui::space::s, 0, 0);
  headingRow->addWidget(makeText(QStringLiteral("AVAILABLE BLUETOOTH DEVICES"),
                                 ui::type::caption.weighted(QFont::Bold), ui::ColorStyle::text200),
                        1);
  auto* spin = new Spinner(ui::space::l, accent());
  spin->setObjectName(QStringLiteral("scanSpinner"));
  headingRow->addWidget(spin);
  // The spinner is new after each rebuild, so its running state has to be set again from
  // scanning_.
  spin->setRunning(scanning_);
  column_->addWidget(heading);

  auto emptyCard = [this](const QString& title, const QString& line, const char* name) {
    auto* card = new Panel;
    card->setObjectName(QString::fromLatin1(name));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(ui::space::xl, ui::space::xl, ui::space::xl, ui::space::xl);
    lines->setSpacing(ui::space::xs);
    auto* t = makeText(title, ui::type::bodyStrong, ui::ColorStyle::text100);
    t->setTextAlign(Qt::AlignHCenter);
    lines->addWidget(t);
    if (!line.isEmpty()) {
      auto* l = makeText(line, ui::type::caption, ui::ColorStyle::text200);
      l->setTextAlign(Qt::AlignHCenter);
      lines->addWidget(l);
    }
    column_->addWidget(card);
  };
  // Bluetooth being off comes first, whatever the list holds. With Bluetooth on, no devices and a
  // scan running, the last branch loops over nothing and no card appears. With no devices and no
  // scan the hint card appears, and three devices give three cards.
  if (!bluetoothOn_) {
    emptyCard(QStringLiteral("Turn on Bluetooth to see devices."), QString(), "bluetoothOffCard");
  } else if (devices_.empty() && !scanning_) {
    emptyCard(
        QStringLiteral("No Paired Devices Found"),
        QStringLiteral("Please pair your thermal printer in your Android Bluetooth settings first, then "
                       "refresh here."),
        "noDevicesCard");
  } else {
    for (const BluetoothDevice& d : devices_) column_->addWidget(deviceCard(d));
  }
  // Takes up the spare height so that the cards stay together at the top.
  column_->addStretch(1);
}

// Returns a plain notice when no printer is saved. Otherwise the card has two parts: an upper area
// that opens the configuration sheet, and a strip that shows and switches the live link.
QWidget* PrinterSettingsPage::defaultCard() {
  if (!default_) {
    auto* box = new Panel(ui::Palette::hover, ui::Palette::divider);
    box->setObjectName(QStringLiteral("noDefaultPrinter"));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
    lines->setSpacing(ui::space::xxs);
    lines->addWidget(
        makeText(QStringLiteral("No default printer set"), ui::type::bodyStrong, ui::ColorStyle::text100));
    lines->addWidget(makeText(QStringLiteral("Select a device below to set as default"), ui::type::caption,
                              ui::ColorStyle::text200));
    return box;
  }
  // This reference is good only while the card is being built, since a later load may replace or
  // reset default_. The actions below capture the page and not the row.
  const store::Record& row = *default_;
  auto* card = new Panel;
  card->setObjectName(QStringLiteral("defaultPrinterCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* upper = new TapArea;
  upper->setObjectName(QStringLiteral("configurePrinter"));
  auto* top = new QHBoxLayout(upper);
  top->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  top->setSpacing(ui::space::m);
  auto* sign = new QLabel;
  sign->setPixmap(ui::iconPixmap(ui::IconKind::printer, accent(), ui::metrics::icon + ui::space::s));
  top->addWidget(sign, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  auto* name =
      dataText(store::find(row, "name") ? store::text(row, "name") : QStringLiteral("Unknown Printer"),
               ui::type::bodyLarge.font());
  name->setObjectName(QStringLiteral("defaultName"));
  texts->addWidget(name);
  auto* address =
      dataText(store::find(row, "address") ? store::text(row, "address") : store::text(row, "mac"),
               monospaced(), ui::ColorStyle::text200);
  address->setObjectName(QStringLiteral("defaultAddress"));
  texts->addWidget(address);
  top->addLayout(texts, 1);
  auto* gear = new QVBoxLayout;
  gear->setSpacing(ui::space::xxs);
  auto* gearSign = new QLabel;
  gearSign->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::text200, ui::metrics::icon));
  gear->addWidget(gearSign, 0, Qt::AlignHCenter);
  gear->addWidget(makeText(QStringLiteral("Tap to configure"), ui::type::caption, ui::ColorStyle::text200));
  top->addLayout(gear);
  upper->setAction([this] { openConfigSheet(); });
  column->addWidget(upper);

  auto* strip =
      new Panel(connected_ ? ui::Palette::liveWash : ui::ColorStyle::background200, ui::Palette::cardBorder);
  strip->setObjectName(QStringLiteral("liveStrip"));
  auto* line = new QHBoxLayout(strip);
  line->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  line->setSpacing(ui::space::s);
  line->addWidget(new Dot(connected_ ? ui::Palette::liveOn : ui::Palette::liveOff), 0, Qt::AlignVCenter);
  auto* status =
      makeText(connected_ ? QStringLiteral("Live: Connected") : QStringLiteral("Live: Disconnected"),
               ui::type::label, connected_ ? ui::Palette::liveOn : ui::ColorStyle::text200);
  status->setObjectName(QStringLiteral("liveStatus"));
  line->addWidget(status, 1);
  auto* toggle = new PillButton(connected_ ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                                connected_ ? ui::ColorStyle::error : accent(), true);
  toggle->setObjectName(QStringLiteral("liveToggle"));
  toggle->setBusy(connecting_);
  // Mirrors the guard in _toggleLiveConnection(). As that method rebuilds when it starts and when
  // it ends, the button is replaced by a busy, disabled one and later by a usable one.
  toggle->setEnabled(!connecting_ && bluetoothOn_);
  toggle->setAction([this] { (void)_toggleLiveConnection(); });
  line->addWidget(toggle);
  column->addWidget(strip);
  return card;
}

QWidget* PrinterSettingsPage::deviceCard(const BluetoothDevice& device) {
  const bool chosen = isDefault(device);
  auto* card = new Panel(ui::ColorStyle::background100, chosen ? accent() : ui::Palette::cardBorder);
  card->setObjectName(QStringLiteral("deviceCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row->setSpacing(ui::space::m);
  row->addWidget(new BluetoothAvatar(chosen ? accent() : ui::ColorStyle::text200), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  texts->addWidget(dataText(device.name.isEmpty() ? QStringLiteral("Unknown Device") : device.name,
                            ui::type::bodyStrong.font()));
  texts->addWidget(dataText(device.address, monospaced(), ui::ColorStyle::text200));
  row->addLayout(texts, 1);
  // The current default gets a mark in place of the button, so it cannot be selected again from
  // the list.
  if (chosen) {
    auto* selected = makeText(QStringLiteral("Selected"), ui::type::bodyStrong, ui::Palette::liveOn);
    selected->setObjectName(QStringLiteral("selectedMark"));
    row->addWidget(selected, 0, Qt::AlignVCenter);
  } else {
    auto* select = new PillButton(QStringLiteral("Select"), accent(), false);
    select->setObjectName(QStringLiteral("selectDevice"));
    // The device is captured by value because the reference points into devices_, which the next
    // scan clears while this button may still exist.
    select->setAction([this, device] { (void)_select(device); });
    row->addWidget(select, 0, Qt::AlignVCenter);
  }
  return card;
}

}  // namespace printing
