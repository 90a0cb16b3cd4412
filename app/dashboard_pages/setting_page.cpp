#include <app/dashboard_pages/setting_page.h>

#include <app/dashboard_pages/language_rows.h>
#include <app/i18n/app_locale.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_dialog.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_menu.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace dashboard {

QString pickServerAddress(const QList<NetworkInterfaceInfo>& interfaces) {
  static const char* const kNames[] = {"wlan", "ap", "swlan", "hotspot"};
  for (const NetworkInterfaceInfo& i : interfaces) {
    const QString name = i.name.toLower();
    bool kept = i.wifi;
    for (const char* n : kNames) kept = kept || name.contains(QLatin1String(n));
    if (!kept) continue;
    for (const QString& a : i.ipv4) {
      if (QHostAddress(a).isLoopback()) continue;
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
    if (!info.ipv4.isEmpty()) out.append(info);
  }
  return out;
}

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
  return ui::translate(QStringLiteral("english"));
}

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
      {K::router, QStringLiteral("admin_server_ip"), QStringLiteral("view_admin_server_ip")},
  };
  rows_.clear();
  for (int i = 0; i < defs.size(); ++i) {
    const Row& d = defs[i];
    auto* tile = new ui::MenuTile(d.title, d.subtitle, ui::makeIcon(d.icon, ui::ColorStyle::primary),
                                  ui::ColorStyle::primary, [this, i] { (void)openRow(i + 1); });
    tile->setObjectName(QStringLiteral("settingRow") + QString::number(i + 1));
    column->addWidget(tile);
    rows_.append(tile);
  }
  column->addStretch(1);
  setBody(list);
}

QCoro::Task<> SettingPage::openRow(int row) {
  QPointer<SettingPage> self(this);
  auto* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto push = [nav](QWidget* page) { return nav->push(page); };
  namespace r = ui::routes;
  switch (row) {
    case 1: {
      auto pushed = push(ui::makeRouteOrPlaceholder(r::kEditCompany, QStringLiteral("profile"), account_));
      co_await pushed;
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
      if (auto* dialog = qobject_cast<QDialog*>(made)) {
        auto shown = ui::Navigator::showDialog(dialog, this);
        co_await shown;
      } else {
        (void)push(made);
      }
      break;
    }
    case 8: {
      auto pushed = push(ui::makeRouteOrPlaceholder(r::kChangePin, QStringLiteral("change_login_pin"), account_));
      const QVariant result = co_await pushed;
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
  auto chosen = std::make_shared<QString>();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("languageOptions"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(ui::space::s);
  for (const Lang& l : kLangs) {
    const QString code = QString::fromUtf8(l.code);
    auto* row = new LanguageRow(code, languageFlag(code), ui::translate(QString::fromUtf8(l.key)),
                                QString::fromUtf8(l.own), code == current,
                                {.flagInCircle = true, .framed = true}, {}, list);
    row->setObjectName(QStringLiteral("language_option_") + code);
    row->setAction([row, code, chosen] {
      *chosen = code;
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
  i18n::AppLocale::change(*chosen);
  if (!self) co_return;
  rebuild();
  ui::showSnackBar(this, QStringLiteral("language_changed"));
}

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
    b->setVisible(false);
    buttons->addWidget(b, 1);
  }
  column->addLayout(buttons);
  dialog->addBody(body);

  // The lookup answers while the dialog is up: a spinner line until then.
  box->setText(ui::translate(QStringLiteral("loading")));
  auto* boxPtr = box;
  auto show = [boxPtr, copy, share](const QString& looked) {
    const QString text = looked.isEmpty() ? ui::translate(QStringLiteral("not_connected")) : looked;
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
    QObject::disconnect(copy, &QPushButton::clicked, nullptr, nullptr);
    QObject::disconnect(share, &QPushButton::clicked, nullptr, nullptr);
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
  QPointer<QLabel> guard(box);
  auto lookup = ui::runInBackground([] { return SettingPage::_getLocalIpAddress(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  store::StoreResult<QString> looked = co_await lookup;
  if (guard) show(looked.failed ? ui::translate(QStringLiteral("no_network")) : looked.value);
  co_await asking;
}

}  // namespace dashboard
