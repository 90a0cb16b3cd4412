/*
 * Shows one public link as a QR code, its slug and its text, with buttons to copy it or print a
 * sheet. The constructor builds a fixed frame and draws the waiting state; load() then fills
 * slug_, link_ or error_, and rebuild() derives the whole card from those fields and loading_. The
 * buttons exist only after a load that left no error, and both act on link_. printQr() makes the
 * PDF on a worker thread before it turns to the printing plugin, so it works on copies and checks
 * that the page still exists.
 */
#include <app/cloud_pages/public_link_qr_page.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud_pages/cloud_icons.h>
#include <app/core/failure.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/tasks.h>
#include <app/printing/qr_symbol.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/controls_icons.h>
#include <engine/plugin_registry.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QtConcurrent>

#include <QCoroFuture>

namespace cloud {

namespace {

// The link's QR code, 230 px square on white.
class LinkQrView : public QWidget {
 public:
  // The symbol is encoded once here; paintEvent() only draws it, however often the view is
  // repainted.
  explicit LinkQrView(const QString& text) : symbol_(printing::makeQrSymbol(text)) {
    setObjectName(QStringLiteral("linkQr"));
    setFixedSize(230, 230);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::ColorStyle::background100);
    printing::paintQrSymbol(p, QRectF(rect()), symbol_, ui::Palette::receiptInk, 2);
  }

 private:
  printing::QrSymbol symbol_;
};

const i18n::ScreenTexts& texts() {
  return i18n::ScreenTexts::builtin(QStringLiteral("cloud_link_qr_texts.json"));
}

// The front half of a text key: "online_" and "heading" make "online_heading". A page other than
// OnlineShop gets the reports prefix.
QString prefixOf(PublicPage page) {
  return page == PublicPage::OnlineShop ? QStringLiteral("online_") : QStringLiteral("reports_");
}

// A text already in the user's language: shown as it is, never looked up.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

PublicLinkQrPage::PublicLinkQrPage(PublicPage page, QWidget* parent)
    : PageScaffold(QString(), parent), page_(page) {
  setObjectName(page == PublicPage::OnlineShop ? QStringLiteral("RetailOnlineQrPage")
                                               : QStringLiteral("RetailReportQrPage"));
  // The base class gets an empty title first, because label() reads page_, which is set only once
  // the base has been constructed.
  setTitle(label(QStringLiteral("title")));
  addBackButton();
  card_ = new QWidget;
  card_->setObjectName(QStringLiteral("linkCard"));
  card_->setMaximumWidth(440);
  cardLayout_ = new QVBoxLayout(card_);
  cardLayout_->setSpacing(ui::space::m);
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->addStretch();
  // The card takes the free width up to its maximum of 440; what is left goes to the two
  // stretches, which keeps it centred.
  row->addWidget(card_, 1);
  row->addStretch();
  setBody(holder);
  setCentredVertically(true);
  // loading_ is still true here, so this draws only the icon and heading. cardLayout_ must exist
  // by now.
  rebuild();
  (void)load();
}

// "copy" and "print" are one key for both pages, while "title" is looked up as "online_title" or
// "reports_title".
QString PublicLinkQrPage::label(const QString& use) const {
  const bool shared = use == QLatin1String("copy") || use == QLatin1String("print");
  return texts().text(shared ? use : prefixOf(page_) + use);
}

QString PublicLinkQrPage::configureMessage() {
  return QStringLiteral("Configure and save your Retail store ID in Retail Cloud first.");
}

QString PublicLinkQrPage::copiedMessage(PublicPage page) {
  return page == PublicPage::OnlineShop ? QStringLiteral("Vendaro link copied")
                                        : QStringLiteral("Online report link copied");
}

// Nothing in the body suspends, and a QCoro task starts at once, so the fields are filled before
// the constructor returns.
QCoro::Task<> PublicLinkQrPage::load() {
  try {
    slug_ = storeSlug();
    loading_ = false;
    if (!isPublicPageSlug(slug_)) {
      error_ = configureMessage();
    } else {
      // A failure to form the link shows its own message, without the outer handler's words about
      // reading the settings.
      try {
        link_ = publicLink(page_, slug_);
      } catch (const core::Failure& f) {
        error_ = f.message();
      }
    }
  } catch (const std::exception& e) {
    // storeSlug() may throw before loading_ is cleared above; without this line the page would
    // stay busy and hide the error.
    loading_ = false;
    error_ = QStringLiteral("Could not read Retail Cloud settings: ") + QString::fromUtf8(e.what());
  }
  rebuild();
  co_return;
}

void PublicLinkQrPage::rebuild() {
  while (QLayoutItem* item = cardLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The layout gives up only the item, not its widget. Hiding takes the old widget off the
      // screen at once, while its deletion waits for the event loop.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The old buttons are going away, so in the loading and error states both pointers stay null.
  copy_ = nullptr;
  print_ = nullptr;
  auto* icon = new QLabel(card_);
  icon->setPixmap(pagePixmap(page_, ui::ColorStyle::primary, 48));
  icon->setAlignment(Qt::AlignHCenter);
  cardLayout_->addWidget(icon);
  cardLayout_->addWidget(plainLabel(label(QStringLiteral("heading")), ui::type::title.font(), card_));
  if (loading_) {
    setBusy(true);
    return;
  }
  setBusy(false);
  if (!error_.isEmpty()) {
    auto* error = new ui::Text(error_, card_);
    error->setObjectName(QStringLiteral("linkError"));
    error->setSoftWrap(true);
    error->setTextAlign(Qt::AlignHCenter);
    error->setColor(ui::Palette::checkoutNoticeText);
    cardLayout_->addWidget(error);
    return;
  }
  cardLayout_->addWidget(new LinkQrView(link_), 0, Qt::AlignHCenter);
  QFont bold = ui::type::bodyStrong.font();
  auto* slug = plainLabel(slug_, bold, card_);
  slug->setObjectName(QStringLiteral("linkSlug"));
  cardLayout_->addWidget(slug);
  auto* link = plainLabel(link_, ui::type::body.font(), card_);
  link->setObjectName(QStringLiteral("linkText"));
  link->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A link reads left to right in every language.
  link->setLayoutDirection(Qt::LeftToRight);
  link->setWordWrap(true);
  cardLayout_->addWidget(link);
  if (page_ == PublicPage::Reports)
    cardLayout_->addWidget(plainLabel(label(QStringLiteral("note")), ui::type::caption.font(), card_));
  auto* buttons = new QWidget(card_);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  copy_ = new QPushButton(label(QStringLiteral("copy")), buttons);
  copy_->setObjectName(QStringLiteral("copyLink"));
  ui::setVariant(copy_, "loginOutline", "primary");
  connect(copy_, &QPushButton::clicked, this, [this] { copyLink(); });
  print_ = new QPushButton(label(QStringLiteral("print")), buttons);
  print_->setObjectName(QStringLiteral("printQr"));
  print_->setIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::background100));
  ui::setVariant(print_, "loginFilled", "primary");
  connect(print_, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(printQr(), QStringLiteral("Public link print")); });
  row->addWidget(copy_);
  row->addWidget(print_);
  cardLayout_->addWidget(buttons);
}

void PublicLinkQrPage::copyLink() {
  if (link_.isEmpty()) return;
  QGuiApplication::clipboard()->setText(link_);
  ui::Toast::show(this, copiedMessage(page_), false);
}

// Does nothing without a link. The page, link and slug are copied first so that the worker reads
// no member of a page that may close meanwhile.
QCoro::Task<> PublicLinkQrPage::printQr() {
  if (link_.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  const PublicPage page = page_;
  const QString link = link_;
  const QString slug = slug_;
  auto building = QtConcurrent::run([page, link, slug] { return publicLinkSheet(page, link, slug); });
  const QByteArray pdf = co_await building;
  auto* printing = engine::plugins().get<engine::PrintingPlugin>("printing");
  // The page may have been destroyed while the PDF was built; self is tested before it serves as
  // the print dialog's parent.
  if (!printing || !self) co_return;
  const QString job = publicLinkSheetTitle(page);
  auto printingJob = platform::awaitCallback<engine::PrintingPlugin::Outcome>(
      [printing, pdf, job, self](auto done) { printing->printPdf(pdf, job, self.data(), std::move(done)); });
  // A failed or closed print dialog shows nothing here.
  (void)co_await printingJob;
}

}  // namespace cloud
