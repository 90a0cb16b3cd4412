/*
 * Builds the settings page as a list of nine tiles and opens what each one stands for: another
 * page, the language sheet or the server dialog. The tiles are made anew by rebuild(), and a
 * tile's position is the number openRow() switches on, so the two must be changed together. The
 * page holds the account record, passes it to some of the pages it opens and takes a changed one
 * back from two of them. Opening, choosing and looking up are coroutines that continue after a
 * page or dialog has closed, so what they touch afterwards is guarded by a QPointer.
 */
#include <app/dashboard_pages/setting_page.h>

#include <app/dashboard_pages/language_rows.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/printing/qr_symbol.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace dashboard {

// Returns the first suitable address in the order the system lists the interfaces, or an empty
// string if there is none.
QString pickServerAddress(const QList<NetworkInterfaceInfo>& interfaces) {
  static const char* const kNames[] = {"wlan", "ap", "swlan", "hotspot"};
  for (const NetworkInterfaceInfo& i : interfaces) {
    const QString name = i.name.toLower();
    // An interface qualifies by its type or by its name. The name test helps where the system does
    // not report the type as wireless: "wlan0" passes through "wlan" even with wifi false.
    bool kept = i.wifi;
    for (const char* n : kNames) kept = kept || name.contains(QLatin1String(n));
    if (!kept) continue;
    for (const QString& a : i.ipv4) {
      if (QHostAddress(a).isLoopback()) continue;
      // The order of the prefixes expresses no preference. An address can match only one of them,
      // and the first address that matches any is taken.
      for (const char* prefix : {"192.168.", "10.", "172.", "169.254."})
        if (a.startsWith(QLatin1String(prefix))) return a;
    }
  }
  return {};
}

QList<NetworkInterfaceInfo> listNetworkInterfaces() {
  QList<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    NetworkInterfaceInfo info{i.name(), i.type() == QNetworkInterface::Wifi, {}};
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) info.ipv4.append(e.ip().toString());
    // Interfaces without an IPv4 address are left out, since there would be nothing to pick from
    // them.
    if (!info.ipv4.isEmpty()) out.append(info);
  }
  return out;
}

// Returns either an address or a translated sentence in the same string. showAdminServerIp tells
// the two apart by trying to parse the text as an address. It touches no widget, which lets that
// dialog run it in the background.
QString SettingPage::_getLocalIpAddress() {
  const QString address = pickServerAddress(listNetworkInterfaces());
  return address.isEmpty() ? ui::translate(QStringLiteral("no_network")) : address;
}

SettingPage::SettingPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(QStringLiteral("settings"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("SettingPage"));
  setTitleCentred(true);
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  // The language row's subtitle is put together from translated pieces while the list is built, so
  // a change of language needs a new list and not just a repaint.
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { rebuild(); });
  rebuild();
}

QString SettingPage::_languageName() const {
  const QString code = i18n::AppLocale::languageCode();
  if (code == QLatin1String("ar")) return ui::translate(QStringLiteral("arabic"));
  if (code == QLatin1String("bn")) return ui::translate(QStringLiteral("bangla"));
  if (code == QLatin1String("fr")) return ui::translate(QStringLiteral("french"));
  if (code == QLatin1String("ur")) return ui::translate(QStringLiteral("urdu"));
  if (code == QLatin1String("tr")) return ui::translate(QStringLiteral("turkish"));
  // English is also the answer for an unknown code, matching the default flag in languageFlag.
  return ui::translate(QStringLiteral("english"));
}

namespace {
// A server that could not listen says so here, the one place the till
// shows it; the rest of the till works without it.
QString serverRowSubtitle() {
  const QString failure = lan_server::LocalPOSServer::startFailure();
  // In the normal case this is a translation key; on failure it is a finished sentence with the
  // reason attached. The tile is given either kind, as it is for the language row.
  if (failure.isEmpty()) return QStringLiteral("view_admin_server_ip");
  return ui::translate(QStringLiteral("lan_server_not_running")) + QStringLiteral(": ") + failure;
}
}  // namespace

void SettingPage::rebuild() {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(0);
  using K = ui::IconKind;
  struct Row {
    K icon;
    QString title;
    QString subtitle;
  };
  // The order is binding: entry 0 opens case 1 of openRow, entry 8 opens case 9. A row put in
  // between shifts the number of each row after it.
  const QList<Row> defs{
      {K::building, QStringLiteral("profile"), QStringLiteral("manage_business_profile")},
      {K::monitor, ui::orbayPosDisplayTitle(), QStringLiteral("COM / USB Serial Settings")},
      {K::usb, QStringLiteral("usb_network_printer"), QStringLiteral("configure_usb_network_receipts")},
      {K::globe, QStringLiteral("language"),
       _languageName() + QStringLiteral("  •  ") +
           ui::translate(QStringLiteral("change_application_language"))},
      {K::printer, QStringLiteral("printer_settings"), QStringLiteral("manage_printing_devices")},
      {K::qrCode, QStringLiteral("zatca_phase_2"), QStringLiteral("zatca_environment_help")},
      {K::broom, QStringLiteral("junk_clean"), QStringLiteral("run_junk_cleaner")},
      {K::padlock, QStringLiteral("login_pin_change"), QStringLiteral("change_login_pin")},
      {K::router, QStringLiteral("admin_server_ip"), serverRowSubtitle()},
  };
  // The stored pointers belong to the previous list, which setBody below replaces.
  rows_.clear();
  for (int i = 0; i < defs.size(); ++i) {
    const Row& d = defs[i];
    // The returned task may be dropped: a QCoro coroutine starts running at the call and carries
    // on without its handle. The index is captured by value because the loop variable is gone when
    // the tile is tapped.
    auto* tile = new ui::MenuTile(d.title, d.subtitle, ui::makeIcon(d.icon, ui::ColorStyle::primary),
                                  ui::ColorStyle::primary, [this, i] { (void)openRow(i + 1); });
    tile->setObjectName(QStringLiteral("settingRow") + QString::number(i + 1));
    column->addWidget(tile);
    rows_.append(tile);
  }
  // Takes up the spare height so that the tiles stay together at the top.
  column->addStretch(1);
  setBody(list);
}

QCoro::Task<> SettingPage::openRow(int row) {
  // The settings page may be closed while a coroutine waits for the page it opened. Members may be
  // used after a co_await only if self is still set.
  QPointer<SettingPage> self(this);
  auto* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto push = [nav](QWidget* page) { return nav->push(page); };
  namespace r = ui::routes;
  switch (row) {
    case 1: {
      auto pushed = push(ui::makeRouteOrPlaceholder(r::kEditCompany, QStringLiteral("profile"), account_));
      co_await pushed;
      // The tiles are built again once the profile page has closed, so that texts read during the
      // build are up to date.
      if (self) rebuild();
      break;
    }
    case 2:
      (void)push(ui::makeRouteOrPlaceholder(r::kSerialDisplaySettings, ui::orbayPosDisplayTitle()));
      break;
    case 3: {
      // The printer page hands back the record with automatic printing as
      // it left it.
      auto pushed = push(
          ui::makeRouteOrPlaceholder(r::kUsbNetworkPrinter, QStringLiteral("usb_network_printer"), account_));
      const QVariant result = co_await pushed;
      // A page that closes without a record returns a value that does not convert, and the account
      // stays as it was. Otherwise the new record is the one handed to the pages opened later.
      if (self && result.canConvert<store::Record>()) account_ = result.value<store::Record>();
      break;
    }
    case 4: {
      auto sheet = _showLanguageSelector();
      co_await sheet;
      break;
    }
    case 5:
      (void)push(
          ui::makeRouteOrPlaceholder(r::kPrinterSettings, QStringLiteral("printer_settings"), account_));
      break;
    case 6: {
      auto pushed = push(
          ui::makeRouteOrPlaceholder(r::kZatcaPhase2Settings, QStringLiteral("zatca_phase_2"), account_));
      co_await pushed;
      break;
    }
    case 7: {
      // The cleaner is a dialog over the settings; a build without it shows
      // the plain page.
      QWidget* made = ui::makeRouteOrPlaceholder(r::kJunkCleaner, QStringLiteral("junk_clean"));
      // The route may yield a dialog or an ordinary page, and only the type of the finished widget
      // tells which. A dialog is shown over this page; anything else is pushed like the other
      // pages.
      if (auto* dialog = qobject_cast<QDialog*>(made)) {
        auto shown = ui::Navigator::showDialog(dialog, this);
        co_await shown;
      } else {
        (void)push(made);
      }
      break;
    }
    case 8: {
      auto pushed =
          push(ui::makeRouteOrPlaceholder(r::kChangePin, QStringLiteral("change_login_pin"), account_));
      const QVariant result = co_await pushed;
      // Without taking the record back, the next page opened from here would still be given the
      // account from before the change.
      if (self && result.canConvert<store::Record>()) account_ = result.value<store::Record>();
      break;
    }
    case 9: {
      auto dialog = showAdminServerIp();
      co_await dialog;
      break;
    }
    default:
      break;
  }
}

QCoro::Task<> SettingPage::_showLanguageSelector() {
  QPointer<SettingPage> self(this);
  struct Lang {
    const char* code;
    const char* key;
    const char* own;
  };
  static const Lang kLangs[] = {{"en", "english", "English"}, {"ar", "arabic", "العربية"},
                                {"bn", "bangla", "বাংলা"},    {"fr", "french", "Français"},
                                {"ur", "urdu", "اردو"},       {"tr", "turkish", "Türkçe"}};
  const QString current = i18n::AppLocale::languageCode();
  // Shared between the rows' actions and this coroutine, which reads it after the sheet has
  // closed. It stays empty if the sheet is closed without a choice.
  auto chosen = std::make_shared<QString>();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("languageOptions"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(ui::space::s);
  for (const Lang& l : kLangs) {
    const QString code = QString::fromUtf8(l.code);
    // The title is the language's name in the present interface language and the subtitle its own
    // name, so a user who cannot read the current language still finds the right row. The action
    // is left empty because it needs the pointer to the row, which exists only after this call.
    auto* row = new LanguageRow(code, languageFlag(code), ui::translate(QString::fromUtf8(l.key)),
                                QString::fromUtf8(l.own), code == current,
                                {.flagInCircle = true, .framed = true}, {}, list);
    // Replaces the name the row's constructor gave itself, so "language_ar" becomes
    // "language_option_ar".
    row->setObjectName(QStringLiteral("language_option_") + code);
    row->setAction([row, code, chosen] {
      *chosen = code;
      // The sheet does not exist yet when the action is set, so the row looks for it among its
      // parents at the moment of the tap. Closing it ends the wait below.
      for (QWidget* w = row->parentWidget(); w; w = w->parentWidget())
        if (auto* d = qobject_cast<QDialog*>(w)) return d->done(QDialog::Accepted);
    });
    rows->addWidget(row);
  }
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(list);
  ui::setVariant(area->verticalScrollBar(), "thin");
  // At most 85 % of the window, scrolling beyond.
  const int windowHeight = window() ? window()->height() : 720;
  // The 200 are kept for what the sheet shows around the list. In a window 800 high the list gets
  // at most 680 - 200 = 480, and less if its rows need less.
  area->setFixedHeight(std::min(list->sizeHint().height(), int(windowHeight * 0.85) - 200));
  auto* close =
      ui::DialogBox::textAction(QStringLiteral("close"), QDialog::Rejected, ui::ColorStyle::text200);
  close->setObjectName(QStringLiteral("close"));
  auto* sheet = new ui::DialogBox(QStringLiteral("choose_language"),
                                  QStringLiteral("select_preferred_language"), {close}, this);
  sheet->setObjectName(QStringLiteral("languageSheet"));
  sheet->setLeading(roundSign(ui::IconKind::translate, 48, ui::ColorStyle::primary));
  sheet->setCentred(true);
  sheet->addBody(area);
  sheet->setCardWidth(380);
  sheet->setDismissible(true);
  auto asking = ui::Navigator::showDialog(sheet, this);
  co_await asking;
  if (chosen->isEmpty()) co_return;
  // Done before the test of self, because the language belongs to the whole application and the
  // choice holds even if this page has been closed meanwhile.
  i18n::AppLocale::change(*chosen);
  if (!self) co_return;
  rebuild();
  ui::showSnackBar(this, QStringLiteral("language_changed"));
}

namespace {

// The device key as a QR symbol, for a waiter device's camera.
class KeySymbol : public QWidget {
 public:
  // The fixed size gives the symbol its place in the layout before a key has been set.
  KeySymbol() { setFixedSize(132, 132); }
  void setKey(const QString& key) {
    symbol_ = printing::makeQrSymbol(key);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The symbol needs a light ground under its dark modules to be readable by a camera, whatever
    // lies behind the widget.
    p.fillRect(rect(), ui::ColorStyle::background100);
    printing::paintQrSymbol(p, QRectF(rect()), symbol_, ui::ColorStyle::text100, 2);
  }

 private:
  printing::QrSymbol symbol_;
};

// 32 characters in one line of the dialog's card.
QFont keyFont() {
  QFont f = ui::type::bodyLarge.font();
  f.setBold(true);
  return f;
}

// The key waiter devices pair with, its QR symbol, Copy and New key, and
// the switch that lets devices in without it.
QCoro::Task<> fillDeviceKeySection(QPointer<QLabel> box, QPointer<KeySymbol> symbol,
                                   QPointer<QWidget> actions) {
  // Only a key that has not been read yet costs a trip to the background. With the key ready, the
  // function runs through without waiting and fills the section before the dialog appears.
  if (lan_server::DeviceKey::state() != lan_server::DeviceKey::State::Ready) {
    auto loading = ui::runInBackground([] { return lan_server::DeviceKey::load(); });
    (void)co_await loading;
  }
  // The dialog may have been closed during the load, taking the three widgets with it.
  if (!box || !symbol || !actions) co_return;
  const QString key = lan_server::DeviceKey::current();
  // An empty key means that it could not be had. The box then says so, and the symbol and the
  // buttons are hidden.
  const bool ready = !key.isEmpty();
  box->setText(ready ? lan_server::DeviceKey::grouped(key)
                     : ui::translate(QStringLiteral("device_key_unavailable")));
  ui::setVariant(box, "addressBox", ready ? "primary" : "error");
  // A style sheet does not look at a changed property by itself. Unpolishing and polishing makes
  // it choose the colours again.
  box->style()->unpolish(box);
  box->style()->polish(box);
  // Set after the polish, which would otherwise put the style's own font back.
  box->setFont(keyFont());
  symbol->setVisible(ready);
  if (ready) symbol->setKey(key);
  actions->setVisible(ready);
  // The buttons were created disabled, so neither can be used before a key is there.
  for (QPushButton* b : actions->findChildren<QPushButton*>()) b->setEnabled(ready);
}

void addDeviceKeySection(QVBoxLayout* column) {
  auto* heading = new ui::Text(QStringLiteral("lan_device_key"));
  heading->setObjectName(QStringLiteral("deviceKeyHeading"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setTextStyle(ui::type::subtitle.font(), ui::ColorStyle::text100);
  column->addWidget(heading);
  auto* help = new ui::Text(QStringLiteral("lan_device_key_help"));
  help->setWordWrap(true);
  help->setAlignment(Qt::AlignCenter);
  help->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  column->addWidget(help);
  auto* box = new QLabel(ui::translate(QStringLiteral("loading")));
  box->setObjectName(QStringLiteral("deviceKeyBox"));
  box->setAlignment(Qt::AlignCenter);
  box->setWordWrap(true);
  // Letters and digits in groups, read left to right in every language.
  box->setLayoutDirection(Qt::LeftToRight);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Sized for the key from the start: the dialog takes its size when it
  // opens, before the key is read.
  box->setFont(keyFont());
  // Room for two lines, because the grouped key or the message may wrap. It is measured with the
  // font that fillDeviceKeySection sets again later; a different font there would make this height
  // wrong.
  box->setMinimumHeight(2 * QFontMetrics(keyFont()).lineSpacing() + 2 * ui::space::m + 8);
  column->addWidget(box);
  auto* symbol = new KeySymbol;
  symbol->setObjectName(QStringLiteral("deviceKeyQr"));
  column->addWidget(symbol, 0, Qt::AlignHCenter);

  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::space::s);
  auto* copy = ui::DialogBox::textAction(QStringLiteral("copy_device_key"));
  copy->setObjectName(QStringLiteral("copyKey"));
  auto* renew = ui::DialogBox::textAction(QStringLiteral("new_device_key"));
  renew->setObjectName(QStringLiteral("newKey"));
  for (QPushButton* b : {copy, renew}) {
    ui::setVariant(b, "loginOutline", "primary");
    b->setEnabled(false);
    row->addWidget(b, 1);
  }
  column->addWidget(actions);
  QObject::connect(copy, &QPushButton::clicked, copy, [copy] {
    // Reads the key at the click, so after a renewal the new one is copied. This is the plain key,
    // without the grouping shown in the box.
    QApplication::clipboard()->setText(lan_server::DeviceKey::current());
    ui::showSnackBar(copy, QStringLiteral("device_key_copied"));
  });
  // The coroutines may outlive the dialog, so they get guarded pointers and not the raw ones.
  QPointer<QLabel> boxPtr(box);
  QPointer<KeySymbol> symbolPtr(symbol);
  QPointer<QWidget> actionsPtr(actions);
  QObject::connect(renew, &QPushButton::clicked, renew, [renew, boxPtr, symbolPtr, actionsPtr] {
    // The widgets are passed as parameters and not captured. The lambda object is a temporary that
    // is gone after this statement, and its captures would go with it, while parameters are kept
    // in the coroutine's own frame.
    platform::fireAndForget(
        [](QPointer<QPushButton> button, QPointer<QLabel> b, QPointer<KeySymbol> s,
           QPointer<QWidget> a) -> QCoro::Task<> {
          // Blocks a second click while the first renewal is still running, which would otherwise
          // make two keys in a row.
          if (button) button->setEnabled(false);
          auto renewing = ui::runInBackground([] { return lan_server::DeviceKey::renew(); });
          const store::StoreResult<QString> made = co_await renewing;
          // Closing the dialog does not call the renewal off; only the display of its result is
          // dropped.
          if (!button) co_return;
          button->setEnabled(true);
          // A result that reports success but carries no key counts as a failure too.
          const bool ok = !made.failed && !made.value.isEmpty();
          ui::showSnackBar(
              button, ok ? QStringLiteral("device_key_renewed") : QStringLiteral("device_key_not_saved"));
          // On failure the box and the symbol keep showing the key they had.
          if (ok) co_await fillDeviceKeySection(b, s, a);
        }(renew, boxPtr, symbolPtr, actionsPtr),
        QStringLiteral("New device key"));
  });

  auto* switchRow = new QHBoxLayout;
  switchRow->setSpacing(ui::space::s);
  auto* label = new ui::Text(QStringLiteral("allow_unpaired_devices"));
  label->setWordWrap(true);
  label->setTextStyle(ui::type::body.font(), ui::ColorStyle::text100);
  auto* allow = new ui::SwitchButton;
  allow->setObjectName(QStringLiteral("allowUnpaired"));
  // Set before the toggled signal is connected further down, so that showing the stored state does
  // not write the preference again.
  allow->setChecked(lan_server::unpairedDevicesAllowed());
  switchRow->addWidget(label, 1);
  switchRow->addWidget(allow);
  column->addLayout(switchRow);
  auto* warning = new ui::Text(QStringLiteral("unpaired_devices_warning"));
  warning->setObjectName(QStringLiteral("unpairedWarning"));
  warning->setWordWrap(true);
  warning->setTextStyle(ui::type::caption.font(), ui::ColorStyle::error);
  // Its room is kept while it is hidden: the dialog does not grow under the
  // finger that turns the switch on.
  QSizePolicy keep = warning->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  warning->setSizePolicy(keep);
  warning->setVisible(allow->isChecked());
  column->addWidget(warning);
  QObject::connect(allow, &QAbstractButton::toggled, warning, [warning](bool on) {
    // Stored at once, with no confirming step: closing the dialog does not undo it.
    platform::Preferences::setBool(lan_server::kAllowUnpairedPreference, on);
    warning->setVisible(on);
  });

  // Started last, when all the widgets it fills exist and are in the layout.
  platform::fireAndForget(fillDeviceKeySection(boxPtr, symbolPtr, actionsPtr), QStringLiteral("Device key"));
}

}  // namespace

QCoro::Task<> SettingPage::showAdminServerIp() {
  QPointer<SettingPage> self(this);
  auto* close =
      ui::DialogBox::textAction(QStringLiteral("close"), QDialog::Rejected, ui::ColorStyle::text200);
  close->setObjectName(QStringLiteral("close"));
  auto* dialog = new ui::DialogBox(QStringLiteral("admin_server_ip"),
                                   QStringLiteral("connect_waiter_devices"), {close}, this);
  dialog->setObjectName(QStringLiteral("adminServerIpDialog"));
  dialog->setLeading(roundSign(ui::IconKind::wifi, 56, ui::ColorStyle::primary));
  dialog->setCentred(true);
  dialog->setCardWidth(400);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);
  auto* help = new ui::Text(QStringLiteral("server_ip_help"));
  help->setObjectName(QStringLiteral("serverIpHelp"));
  help->setWordWrap(true);
  help->setAlignment(Qt::AlignCenter);
  help->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  column->addWidget(help);
  auto* box = new QLabel;
  box->setObjectName(QStringLiteral("serverIpBox"));
  box->setAlignment(Qt::AlignCenter);
  {
    // Room for two lines of the no-network sentence from the start: the
    // dialog is sized when it opens, before the lookup answers.
    QFont f = ui::type::title.font();
    f.setBold(true);
    box->setMinimumHeight(2 * QFontMetrics(f).lineSpacing() + 2 * ui::space::m + 8);
  }
  box->setWordWrap(true);
  column->addWidget(box);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(ui::space::s);
  auto* copy = ui::DialogBox::textAction(QStringLiteral("copy"));
  copy->setObjectName(QStringLiteral("copy"));
  auto* share = ui::DialogBox::textAction(QStringLiteral("share"));
  share->setObjectName(QStringLiteral("share"));
  for (QPushButton* b : {copy, share}) {
    ui::setVariant(b, "loginOutline", "primary");
    // Hidden until the lookup has found an address, since there is nothing to copy or share before
    // that.
    b->setVisible(false);
    buttons->addWidget(b, 1);
  }
  column->addLayout(buttons);
  addDeviceKeySection(column);
  dialog->addBody(body);

  // The lookup answers while the dialog is up: a spinner line until then.
  box->setText(ui::translate(QStringLiteral("loading")));
  auto* boxPtr = box;
  auto show = [boxPtr, copy, share](const QString& looked) {
    const QString text = looked.isEmpty() ? ui::translate(QStringLiteral("not_connected")) : looked;
    // The lookup may return a sentence in place of an address. A sentence does not parse as an
    // address and gives a null QHostAddress, which selects the error look and keeps the buttons
    // hidden.
    const bool isAddress = !QHostAddress(text).isNull();
    boxPtr->setText(text);
    ui::setVariant(boxPtr, "addressBox", isAddress ? "primary" : "error");
    boxPtr->style()->unpolish(boxPtr);
    boxPtr->style()->polish(boxPtr);
    // After the polish, which puts the style's font back.
    QFont f = (isAddress ? ui::type::headline : ui::type::title).font();
    f.setBold(true);
    boxPtr->setFont(f);

    copy->setVisible(isAddress);
    share->setVisible(isAddress);
    // Old handlers are removed first. If show ran twice, one click would otherwise copy both the
    // old text and the new one.
    QObject::disconnect(copy, &QPushButton::clicked, nullptr, nullptr);
    QObject::disconnect(share, &QPushButton::clicked, nullptr, nullptr);
    // The text is captured by value because the parameter it comes from is gone by the time of the
    // click.
    QObject::connect(copy, &QPushButton::clicked, copy, [copy, text] {
      QApplication::clipboard()->setText(text);
      ui::showSnackBar(copy, QStringLiteral("server_ip_copied"));
    });
    QObject::connect(share, &QPushButton::clicked, share, [share, text] {
      // No share service on this computer yet: say so rather than pretend.
      (void)text;
      ui::showSnackBar(share, QStringLiteral("share_unavailable"));
    });
  };
  // One guard is enough for the box and both buttons, as they belong to the same dialog and
  // disappear together.
  QPointer<QLabel> guard(box);
  // The lookup and the dialog are both started before either is awaited. Waiting for the dialog
  // first would fill in the address only after it had been closed; waiting for the lookup first
  // would delay its opening.
  auto lookup = ui::runInBackground([] { return SettingPage::_getLocalIpAddress(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  store::StoreResult<QString> looked = co_await lookup;
  // If the dialog was closed before the answer came, the result is dropped, because show would
  // write to deleted widgets.
  if (guard) show(looked.failed ? ui::translate(QStringLiteral("no_network")) : looked.value);
  // Keeps this coroutine, and with it the caller in openRow, waiting until the dialog is closed.
  co_await asking;
}

}  // namespace dashboard
