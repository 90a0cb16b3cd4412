/*
 * Turns one stored purchase into voucher pages on screen and into a PDF file for sharing. Loading
 * and sharing each gather the voucher's facts from the purchase and account records, then generate
 * the PDF on a worker. Loading, started by the constructor, draws that PDF into images and hands
 * them to a widget that stacks them. Sharing generates the PDF afresh, writes it to a private
 * temporary file and gives the path to the share plug-in. The user may close the screen during a
 * wait, so both coroutines check a QPointer before they touch a member again.
 */
#include <app/purchasing_pages/purchase_voucher_screen.h>

#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/purchasing/purchase_voucher.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace purchasing {

using store::Record;

// The pages one under the other, each scaled to the view's width.
class VoucherPagesView : public QWidget {
 public:
  using QWidget::QWidget;
  // A new set of pages changes the height the widget asks for, hence updateGeometry(); update()
  // repaints even when the size stays the same.
  void setPages(QList<QImage> pages) {
    pages_ = std::move(pages);
    updateGeometry();
    update();
  }
  int count() const { return static_cast<int>(pages_.size()); }
  bool hasHeightForWidth() const override { return true; }
  // Must add up exactly as paintEvent() lays out, or the last page is cut off: one gap on top,
  // then each page's scaled height plus a gap. For w = 600 and a single 1240 by 1754 image, the
  // page is 576 wide and 814.8 high, so the result is 838.
  int heightForWidth(int w) const override {
    double h = kGap;
    for (const QImage& page : pages_)
      h += page.width() > 0 ? (w - 2 * kGap) * double(page.height()) / page.width() + kGap : 0;
    return static_cast<int>(h);
  }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    double y = kGap;
    const double w = width() - 2 * kGap;
    for (const QImage& page : pages_) {
      // An image without width would divide by zero below; heightForWidth() gives it no height
      // either, so both agree.
      if (page.width() <= 0) continue;
      const double h = w * double(page.height()) / page.width();
      p.drawImage(QRectF(kGap, y, w, h), page);
      y += h + kGap;
    }
  }

 private:
  static constexpr int kGap = 12;
  QList<QImage> pages_;
};

namespace {

// What the render worker hands back. load() takes an empty error as success.
struct RenderedPages {
  QList<QImage> pages;
  QString error;
};

}  // namespace

PurchasePrintPreviewScreen::PurchasePrintPreviewScreen(Record purchase, Record account, QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Purchase Voucher")), parent),
      purchase_(std::move(purchase)),
      account_(std::move(account)) {
  setObjectName(QStringLiteral("purchaseVoucherScreen"));
  addBackButton();
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  message_ = new ui::Text;
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  col->addWidget(message_);
  pages_ = new VoucherPagesView;
  col->addWidget(pages_);
  col->addStretch(1);
  setBody(content);
  setBodyColor(ui::ColorStyle::background200);
  ui::PrimaryButton* share = setBottomButton(ui::translate(QStringLiteral("SHARE PDF")), [this] {
    platform::fireAndForget(_sharePdf(), QStringLiteral("Purchase voucher share"));
  });
  share->setObjectName(QStringLiteral("sharePdf"));
  share->setButtonIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::background100));
  // Started last, when the label and the pages widget that the result goes into exist.
  platform::fireAndForget(load(), QStringLiteral("Purchase voucher"));
}

int PurchasePrintPreviewScreen::pageCount() const { return pages_->count(); }

QCoro::Task<> PurchasePrintPreviewScreen::load() {
  QPointer<PurchasePrintPreviewScreen> self(this);
  loading_ = true;
  const VoucherFacts facts = voucherFacts(purchase_, account_, core::nowMillis());
  auto* render = engine::plugins().get<engine::PdfRenderPlugin>("pdf_render");
  const int pixels = 1240;  // an A4 width at 150 dpi: sharp at any window size
  // The worker gets copies of the facts and never reads the screen, which may be destroyed while
  // it runs.
  auto work = ui::runInBackground([facts, render, pixels] {
    RenderedPages out;
    const QByteArray pdf = _generatePdf(facts);
    if (!render) {
      out.error = QStringLiteral("PDF pages cannot be drawn on this computer");
      return out;
    }
    QString error;
    auto document = render->open(pdf, &error);
    if (!document) {
      out.error = error;
      return out;
    }
    for (int i = 0; i < document->pageCount(); ++i) {
      const QSizeF size = document->pageSize(i);
      // The height follows the page's own proportions: 595 by 842 points gives 1240 by 1754
      // pixels. The lower bound of 1 keeps a page size without width from dividing by zero.
      const QSize px(pixels, static_cast<int>(pixels * size.height() / std::max(1.0, size.width())));
      out.pages << document->render(i, px, ui::Palette::documentPaper);
    }
    return out;
  });
  auto out = co_await work;
  if (!self) co_return;
  loading_ = false;
  // A worker that threw and a renderer that reported an error end up in the same field. The log
  // and loadError() carry the real reason, while the screen shows one fixed sentence.
  error_ = out.failed ? out.error : out.value.error;
  if (!error_.isEmpty()) {
    qWarning().noquote() << "Purchase voucher: " + error_;
    message_->setText(ui::translate(QStringLiteral("PDF pages cannot be drawn on this computer")));
    co_return;
  }
  message_->setVisible(false);
  pages_->setPages(out.value.pages);
}

QCoro::Task<> PurchasePrintPreviewScreen::_sharePdf() {
  // One share at a time: the flag is set before the first wait and cleared only after the plug-in
  // has answered.
  if (sharing_) co_return;
  QPointer<PurchasePrintPreviewScreen> self(this);
  sharing_ = true;
  const VoucherFacts facts = voucherFacts(purchase_, account_, core::nowMillis());
  // Written on a worker into the program's own temporary folder; whatever
  // the bill number holds, the name stays inside it.
  auto work = ui::runInBackground(
      [facts] { return writeVoucher(_generatePdf(facts), facts.fileName, platform::privateTempFolder()); });
  auto written = co_await work;
  // Taken over before the check on the screen, so the file has its holder even when the screen was
  // closed meanwhile. Being a local, the holder lasts until the plug-in has answered.
  const platform::WorkFile workFile(written.value);  // shared or not
  if (!self) co_return;
  QString error = written.failed ? written.error : QString();
  if (error.isEmpty()) {
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) {
      error = ui::translate(QStringLiteral("Sharing is not available on this computer"));
    } else {
      const QString path = written.value, text = facts.shareText;
      // Turns the plug-in's completion callback into something the coroutine can wait for.
      auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
          [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
      const engine::SharePlugin::Outcome outcome = co_await sharing;
      if (!self) co_return;
      error = outcome.error;
    }
  }
  sharing_ = false;
  if (!error.isEmpty())
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to share PDF: @arg0"), {{QStringLiteral("arg0"), error}}),
        true);
}

}  // namespace purchasing
