/*
 * Shows a finished A4 PDF as page images and offers printing, sharing and sending it on. The page
 * hands its bytes to the preview through a callback; the preview opens them once, then every zoom
 * or resize goes through relayout, which either shows kept images or queues one drawing for the
 * next turn of the event loop. Images are kept upright by size, and the canvas turns them for
 * landscape. Both share actions end in sharePdf, which reports failure by exception. Coroutines
 * here can outlive their widget, so they hold a QPointer and test it after waiting before they
 * touch members.
 */
#include <app/a4_pages/a4_preview_page.h>

#include <app/a4/a4_sales_invoice2.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/controls_icons.h>

#include <engine/plugin_registry.h>

#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace a4 {

namespace {

// The 210 mm of an A4 page divided by 25.4 mm per inch; rasterDpiFor divides by it to turn a width
// on screen into dots per inch.
constexpr double kA4WidthInches = 8.267716535433072;
constexpr int kPageGap = 12;

enum class Sign { zoomIn, zoomOut, send, share, rotate };

// The signs the preview draws itself, on the grid of the kit's icons.
QIcon signIcon(Sign sign, const QColor& colour) {
  // The pixmap has twice the pixels and a device pixel ratio of 2, so the painter still works in
  // logical units and the coordinates below need no scaling.
  const int size = ui::metrics::icon;
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  switch (sign) {
    case Sign::zoomIn:
    case Sign::zoomOut: {
      QPainterPath ring;
      ring.addEllipse(QPointF(10, 10), 6, 6);
      path = ui::strokedPath(ring, 2) + ui::strokedPath(ui::polylinePath({{14.5, 14.5}, {20, 20}}), 2.4);
      path += ui::strokedPath(ui::polylinePath({{7, 10}, {13, 10}}), 1.8);
      // Both zoom signs share the ring, handle and horizontal bar; the upright bar added here is
      // what turns the minus into a plus.
      if (sign == Sign::zoomIn) path += ui::strokedPath(ui::polylinePath({{10, 7}, {10, 13}}), 1.8);
      break;
    }
    case Sign::send:
      path.moveTo(3, 20);
      path.lineTo(21, 12);
      path.lineTo(3, 4);
      path.lineTo(3, 10);
      path.lineTo(15, 12);
      path.lineTo(3, 14);
      path.closeSubpath();
      break;
    case Sign::share: {
      QPainterPath dots;
      dots.addEllipse(QPointF(18, 5), 3, 3);
      dots.addEllipse(QPointF(6, 12), 3, 3);
      dots.addEllipse(QPointF(18, 19), 3, 3);
      path = dots + ui::strokedPath(ui::polylinePath({{18, 5}, {6, 12}, {18, 19}}), 1.6);
      break;
    }
    case Sign::rotate: {
      QPainterPath page;
      page.addRoundedRect(QRectF(4, 7, 16, 11), 1.5, 1.5);
      path = ui::strokedPath(page, 1.8);
      break;
    }
  }
  p.fillPath(path, colour);
  p.end();
  return QIcon(pixmap);
}

// Takes the untranslated text, since it translates it itself. The button shows no words, so the
// same text also serves as its accessible name.
QToolButton* iconButton(Sign sign, const QString& tooltip) {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setIcon(signIcon(sign, ui::ColorStyle::text100));
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setToolTip(ui::translate(tooltip));
  b->setAccessibleName(ui::translate(tooltip));
  return b;
}

QToolButton* textButton(const QString& label) {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setText(ui::translate(label));
  ui::setVariant(b, "textAction");
  return b;
}

// The pages of the document drawn one under the other, centred, on the
// backdrop of lists.
class PagesCanvas : public QWidget {
 public:
  // Every page gets the same width and a height in its own proportion. At width 400, two upright
  // A4 pages are about 565.7 high each, so the canvas is 12 + 2 × (565.7 + 12), rounded up to
  // 1168. Turning a page swaps its sides before the height is taken, so in landscape each is only
  // about 282.8 high.
  void setPages(QList<QImage> pages, double width, bool landscape) {
    pages_.clear();
    for (const QImage& page : pages) pages_ << (landscape ? page.transformed(QTransform().rotate(90)) : page);
    width_ = width;
    double height = kPageGap;
    for (const QImage& page : pages_) height += pageHeight(page) + kPageGap;
    // With no pages the sum is a single gap of 12, and the lower bound makes the canvas 24 high.
    setFixedHeight(int(std::ceil(std::max(height, double(kPageGap) * 2))));
    update();
  }
  // Repeats the height arithmetic of setPages, so the two must change together. The rectangles
  // come in the order of pages_, and paintEvent pairs them by index.
  QList<QRectF> pageRects() const {
    QList<QRectF> rects;
    double y = kPageGap;
    for (const QImage& page : pages_) {
      const double h = pageHeight(page);
      rects << QRectF((width() - width_) / 2, y, width_, h);
      y += h + kPageGap;
    }
    return rects;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::ColorStyle::background200);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QRectF> rects = pageRects();
    for (qsizetype i = 0; i < pages_.size(); ++i) {
      // The rectangle is one unit larger on each side and the image is drawn over it, which leaves
      // a thin outline around the page.
      p.fillRect(rects[i].adjusted(-1, -1, 1, 1), ui::Palette::divider);
      p.drawImage(rects[i], pages_[i]);
    }
  }

 private:
  // An image without width, such as a null one, counts as height 0 instead of dividing by zero; it
  // then takes up only its gap.
  double pageHeight(const QImage& page) const {
    return page.width() > 0 ? width_ * page.height() / page.width() : 0;
  }
  QList<QImage> pages_;
  double width_ = 0;
};

QString temporaryPath(const QString& fileName) {
  // The canonical path is empty when the folder does not exist, hence the test below. It also has
  // links resolved, which gives the later comparison one fixed spelling of the folder.
  const QString folder = QFileInfo(platform::privateTempFolder()).canonicalFilePath();
  if (folder.isEmpty()) throw std::runtime_error("there is no temporary folder");
  // Cleaning resolves ".." before the folder is compared: in /tmp/a, the name "../x.pdf" becomes
  // /tmp/x.pdf, whose folder is /tmp, and is refused. A name with a subfolder is refused as well.
  const QString path = QDir::cleanPath(folder + QLatin1Char('/') + fileName);
  // The name is made of safe characters; this keeps any other one inside.
  if (QFileInfo(path).absolutePath() != folder)
    throw std::runtime_error("the file would leave the temporary folder");
  return path;
}

}  // namespace

// The plug-in is looked up before the file is written, so a computer without sharing gets the
// exception and no file. The arguments are taken by value because the coroutine needs them after
// the caller has moved on.
QCoro::Task<> sharePdf(QByteArray pdf, QString fileName) {
  auto* share = engine::plugins().get<engine::SharePlugin>("share");
  if (!share) throw std::runtime_error("Sharing is not available on this computer");
  const QString path = temporaryPath(fileName);
  platform::writePrivateFile(path, pdf);
  // Lives in the coroutine across the co_await below, so the file's keeper is not destroyed before
  // the share outcome has arrived.
  const platform::WorkFile workFile(path);  // shared or not
  auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
      [share, path, fileName](auto done) { share->shareFile(path, fileName, std::move(done)); });
  const engine::SharePlugin::Outcome outcome = co_await sharing;
  // A failure reported by the plug-in becomes an exception like the earlier ones, so callers need
  // a single catch for all of them.
  if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
}

// ---------------------------------------------------------------- preview

RetailZoomPreview::RetailZoomPreview(BytesCallback bytes, QString fileName, QWidget* parent)
    : QWidget(parent), bytes_(std::move(bytes)), fileName_(std::move(fileName)) {
  setObjectName(QStringLiteral("RetailZoomPreview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  toolbar_ = new QWidget;
  toolbarRows_ = new QVBoxLayout(toolbar_);
  toolbarRows_->setContentsMargins(ui::space::s, ui::space::xs, ui::space::s, ui::space::xs);
  toolbarRows_->setSpacing(0);
  firstRow_ = new QWidget;
  secondRow_ = new QWidget;
  // Both rows must have a QHBoxLayout, because placeToolbar casts their layouts to that type when
  // it moves buttons between them.
  for (QWidget* row : {firstRow_, secondRow_}) {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(ui::space::xs);
    h->setAlignment(Qt::AlignHCenter);
    toolbarRows_->addWidget(row);
  }
  zoomOut_ = iconButton(Sign::zoomOut, QStringLiteral("Zoom out"));
  zoomOut_->setObjectName(QStringLiteral("zoomOut"));
  fitPage_ = textButton(QStringLiteral("Fit page"));
  fitPage_->setObjectName(QStringLiteral("fitPage"));
  zoomIn_ = iconButton(Sign::zoomIn, QStringLiteral("Zoom in"));
  zoomIn_->setObjectName(QStringLiteral("zoomIn"));
  fitWidth_ = textButton(QStringLiteral("Fit width"));
  fitWidth_->setObjectName(QStringLiteral("fitWidth"));
  connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomOut(); });
  connect(fitPage_, &QToolButton::clicked, this, [this] { fitPage(); });
  connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomIn(); });
  connect(fitWidth_, &QToolButton::clicked, this, [this] { fitWidth(); });
  column->addWidget(toolbar_);
  placeToolbar();

  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  // The canvas follows the width of the viewport, in which pageRects centres the pages, while its
  // height stays the one fixed by setPages.
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column_ = new PagesCanvas;
  scroll_->setWidget(column_);
  column->addWidget(scroll_, 1);

  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("previewActions"));
  auto* bar = new QHBoxLayout(actions);
  bar->setContentsMargins(ui::space::s, ui::space::xs, ui::space::s, ui::space::xs);
  bar->setSpacing(ui::space::s);
  bar->addStretch();
  // The button is made only when the plug-in says it can print; otherwise print_ stays null, and
  // so does the result of printButton().
  auto* printing = engine::plugins().get<engine::PrintingPlugin>("printing");
  if (printing && printing->canPrint()) {
    print_ = textButton(QStringLiteral("Print"));
    print_->setIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::primary));
    print_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    print_->setObjectName(QStringLiteral("print"));
    connect(print_, &QToolButton::clicked, this, [this] { platform::fireAndForget(print(), "A4 print"); });
    bar->addWidget(print_);
  }
  if (engine::plugins().get<engine::SharePlugin>("share")) {
    share_ = textButton(QStringLiteral("Share"));
    share_->setIcon(signIcon(Sign::share, ui::ColorStyle::primary));
    share_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    share_->setObjectName(QStringLiteral("share"));
    connect(share_, &QToolButton::clicked, this, [this] { platform::fireAndForget(share(), "A4 share"); });
    bar->addWidget(share_);
  }
  orientation_ = textButton(QStringLiteral("Landscape"));
  orientation_->setIcon(signIcon(Sign::rotate, ui::ColorStyle::primary));
  orientation_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  orientation_->setObjectName(QStringLiteral("orientation"));
  orientation_->setCheckable(true);
  // Listens to toggled rather than clicked, so a change made by setChecked arrives here too;
  // setLandscape stops the echo by comparing with its current state.
  connect(orientation_, &QToolButton::toggled, this, [this](bool on) { setLandscape(on); });
  bar->addWidget(orientation_);
  bar->addStretch();
  column->addWidget(actions);

  // Comes last because a QCoro task starts running at once: when the bytes are ready, load can
  // reach the canvas before this constructor returns. Someone connecting to loaded() afterwards
  // should also look at isLoaded() and loadError().
  platform::fireAndForget(load(), "A4 preview");
}

RetailZoomPreview::~RetailZoomPreview() = default;

QCoro::Task<> RetailZoomPreview::load() {
  QPointer<RetailZoomPreview> self(this);
  auto asking = bytes_(QPageSize(QPageSize::A4));
  const QByteArray pdf = co_await asking;
  if (!self) co_return;
  // Stored before the renderer is looked up, so printing and sharing have the bytes even when the
  // pages cannot be drawn.
  pdf_ = pdf;
  auto* render = engine::plugins().get<engine::PdfRenderPlugin>("pdf_render");
  if (!render) {
    loadError_ = QStringLiteral("PDF pages cannot be drawn on this computer");
  } else {
    QString error;
    document_ = render->open(pdf_, &error);
    if (!document_) loadError_ = error;
  }
  if (!loadError_.isEmpty()) qWarning().noquote() << "A4 preview: " + loadError_;
  relayout();
  // Sent after a failed opening as well, so a receiver has to ask isLoaded() whether there are
  // pages.
  Q_EMIT loaded();
}

// The width at which an upright A4 page fits the height left after taking off 100, held between
// 100 and the room's width. For 800 x 940 it is 840 × 210 / 297, about 593.9; in a room 500 wide
// it is 500. The upper bound is never below 100, because std::clamp needs its bounds in order.
double RetailZoomPreview::fitPageWidthFor(double w, double h) {
  return std::clamp((h - 100) * 210 / 297, 100.0, std::max(w, 100.0));
}

// Zoom multiplies the fitted width, but the page never grows wider than the room. In 800 x 940,
// zoom 1.25 gives about 742.4, while 1.5625 would give 928 and is held at 800, so further steps
// change nothing on screen.
double RetailZoomPreview::previewWidthFor(double w, double h, double zoom) {
  return std::clamp(fitPageWidthFor(w, h) * zoom, 100.0, std::max(w, 100.0));
}

// Asks for 1.5 times the device pixels the page covers, within 180 to 360 dpi. At ratio 1 and
// width 594 the sum is about 108 and becomes 180; at ratio 2 and width 800 it is about 290 and
// stands; at ratio 3 it would be 435 and becomes 360.
double RetailZoomPreview::rasterDpiFor(double devicePixelRatio, double previewWidth) {
  return std::clamp(devicePixelRatio * previewWidth * 1.5 / kA4WidthInches, 180.0, 360.0);
}

// Measures the whole preview widget, toolbar and action bar included, not just the scroll area.
double RetailZoomPreview::previewWidth() const { return previewWidthFor(width(), height(), zoom_); }

double RetailZoomPreview::rasterDpi() const { return rasterDpiFor(devicePixelRatioF(), previewWidth()); }

// Key of the image cache, for instance "hd-594-180". Rounding lets widths that differ by a
// fraction share images. Orientation is left out because the kept images are upright in both
// cases.
QString RetailZoomPreview::identity() const {
  return QStringLiteral("hd-%1-%2").arg(std::lround(previewWidth())).arg(std::lround(rasterDpi()));
}

// From 1.0 the seventh step is cut from about 4.77 to 4.0. Steps are therefore not always undone
// exactly: one step out from 4.0 gives 3.2, not the earlier 3.81.
void RetailZoomPreview::zoomIn() {
  zoom_ = std::clamp(zoom_ * kZoomStep, kMinZoom, kMaxZoom);
  relayout();
}

void RetailZoomPreview::zoomOut() {
  zoom_ = std::clamp(zoom_ / kZoomStep, kMinZoom, kMaxZoom);
  relayout();
}

void RetailZoomPreview::fitPage() {
  zoom_ = 1.0;
  relayout();
}

// Sets a ratio rather than a lasting mode: in 800 x 940 it is 800 / 593.9, about 1.35, and a later
// resize keeps that ratio even if the page no longer fills the width.
void RetailZoomPreview::fitWidth() {
  // Not bounded: the preview width stays within the room all the same.
  zoom_ = width() / fitPageWidthFor(width(), height());
  relayout();
}

// The state is stored before the button is set, since setChecked calls back into this method and
// the first line then ends the second call. Nothing is drawn from the PDF again; the kept images
// are only turned.
void RetailZoomPreview::setLandscape(bool landscape) {
  if (landscape_ == landscape) return;
  landscape_ = landscape;
  if (orientation_ && orientation_->isChecked() != landscape) orientation_->setChecked(landscape);
  showPages();
}

void RetailZoomPreview::renderNow() {
  // Cleared first, so a direct call also cancels the work of a timer still waiting, and a new size
  // can be queued afterwards.
  renderQueued_ = false;
  if (!document_) return;
  const QString key = identity();
  if (!cache_.contains(key)) {
    const double dpi = rasterDpi();
    QList<QImage> pages;
    for (int page = 0; page < document_->pageCount(); ++page) {
      const QSizeF points = document_->pageSize(page);
      // Page sizes come in points, 72 to the inch. A page of 595 x 842 points at 180 dpi becomes
      // 1488 x 2105 pixels.
      const QSize pixels(int(std::lround(points.width() / 72.0 * dpi)),
                         int(std::lround(points.height() / 72.0 * dpi)));
      pages << document_->render(page, pixels, ui::Palette::documentPaper);
      // Counts pages actually drawn from the PDF; showing a kept size leaves it unchanged.
      ++rendered_;
    }
    // A few sizes are kept for going back and forth between zoom steps.
    if (cache_.size() >= 4) cache_.clear();
    // A fifth size empties the cache and then goes in alone. Inserting after the clearing matters,
    // because showPages reads this very entry next.
    cache_.insert(key, pages);
  }
  showPages();
}

// A size not drawn yet yields an empty list, and the canvas then shows only its backdrop. The cast
// holds because the constructor always puts a PagesCanvas in column_; that class is known only in
// here, so the member is a plain QWidget.
void RetailZoomPreview::showPages() {
  static_cast<PagesCanvas*>(column_)->setPages(cache_.value(identity()), previewWidth(), landscape_);
}

// Gathers a burst of resizes or zoom steps into one drawing, made for the size in force when the
// timer fires. Giving the timer this widget as context drops the call if the widget is destroyed
// first.
void RetailZoomPreview::scheduleRender() {
  if (renderQueued_) return;
  renderQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (renderQueued_) renderNow();
  });
}

// Without a document there is nothing to lay out, so resizes before loading end here. For a size
// not yet kept, the former pages stay on the canvas until the queued drawing is done.
void RetailZoomPreview::relayout() {
  if (!document_) return;
  if (cache_.contains(identity()))
    showPages();
  else
    scheduleRender();
}

// Moves the last two buttons to a second row when the four do not fit side by side. If they need
// 300 with their gaps and each side margin is 8, the row breaks below a width of 316.
void RetailZoomPreview::placeToolbar() {
  auto* first = static_cast<QHBoxLayout*>(firstRow_->layout());
  auto* second = static_cast<QHBoxLayout*>(secondRow_->layout());
  int needed = 0;
  for (QToolButton* b : {zoomOut_, fitPage_, zoomIn_, fitWidth_})
    needed += b->sizeHint().width() + ui::space::xs;
  const bool wrap = width() > 0 && width() < needed + 2 * ui::space::s;
  // The buttons are taken out of both rows, since either may hold them and removing an absent one
  // does nothing. Adding them again in a fixed sequence keeps their order whichever way the row
  // changed.
  for (QToolButton* b : {zoomOut_, fitPage_, zoomIn_, fitWidth_}) {
    first->removeWidget(b);
    second->removeWidget(b);
  }
  first->addWidget(zoomOut_);
  first->addWidget(fitPage_);
  (wrap ? second : first)->addWidget(zoomIn_);
  (wrap ? second : first)->addWidget(fitWidth_);
  // An empty second row is hidden so that it takes no height from the pages.
  secondRow_->setVisible(wrap);
}

void RetailZoomPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToolbar();
  relayout();
}

void RetailZoomPreview::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    zoomOut_->setToolTip(ui::translate(QStringLiteral("Zoom out")));
    zoomIn_->setToolTip(ui::translate(QStringLiteral("Zoom in")));
  }
}

QCoro::Task<> RetailZoomPreview::print() {
  QPointer<RetailZoomPreview> self(this);
  auto* printing = engine::plugins().get<engine::PrintingPlugin>("printing");
  if (!printing) co_return;
  // The callback captures these copies, so the job's bytes and name do not depend on the preview
  // staying open. Both types share their data, so copying is cheap.
  const QByteArray pdf = pdf_;
  const QString job = fileName_;
  auto printingJob = platform::awaitCallback<engine::PrintingPlugin::Outcome>(
      [printing, pdf, job, this](auto done) { printing->printPdf(pdf, job, this, std::move(done)); });
  const engine::PrintingPlugin::Outcome outcome = co_await printingJob;
  if (!self || outcome.error.isEmpty()) co_return;
  qWarning().noquote() << "A4 print: " + outcome.error;
  ui::Toast::show(this, ui::translate(QStringLiteral("Invoice could not be printed: @arg0"),
                                      {{QStringLiteral("arg0"), ui::translate(outcome.error)}}));
}

QCoro::Task<> RetailZoomPreview::share() {
  QPointer<RetailZoomPreview> self(this);
  // The message is carried out of the try block so that one test of self guards the toast, whether
  // sharing succeeded, failed at once or failed after a wait.
  QString error;
  try {
    auto sharing = sharePdf(pdf_, fileName_);
    co_await sharing;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || error.isEmpty()) co_return;
  ui::Toast::show(this, ui::translate(QStringLiteral("Invoice could not be shared: @arg0"),
                                      {{QStringLiteral("arg0"), ui::translate(error)}}));
}

// ------------------------------------------------------------------ page

A4PreviewPage::A4PreviewPage(QByteArray pdf, QString fileName, QString customerPhone, QString title,
                             QWidget* parent)
    : ui::PageScaffold(title, parent),
      pdf_(std::move(pdf)),
      fileName_(std::move(fileName)),
      phone_(std::move(customerPhone)) {
  setObjectName(QStringLiteral("A4PreviewPage"));
  addBackButton();
  whatsApp_ = textButton(QStringLiteral("WhatsApp"));
  whatsApp_->setObjectName(QStringLiteral("whatsApp"));
  whatsApp_->setIcon(signIcon(Sign::send, ui::ColorStyle::primary));
  whatsApp_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(whatsApp_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(sendToCustomer(), "A4 WhatsApp share"); });
  addTrailing(whatsApp_);
  close_ = new QToolButton;
  close_->setObjectName(QStringLiteral("closePreview"));
  close_->setAutoRaise(true);
  close_->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text100));
  close_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  close_->setToolTip(ui::translate(QStringLiteral("Close preview")));
  // The navigator is looked up at the click, when the page has been placed in one, and is told to
  // remove this very page.
  connect(close_, &QToolButton::clicked, this, [this] {
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this);
  });
  addTrailing(close_);

  // The callback owns its own copy and so does not refer back to the page. It ignores the
  // requested format, because the document is already made.
  const QByteArray bytes = pdf_;
  preview_ =
      new RetailZoomPreview([bytes](QPageSize) -> QCoro::Task<QByteArray> { co_return bytes; }, fileName_);
  setBodyFillsPage(true);
  setBody(preview_);
}

QCoro::Task<> A4PreviewPage::sendToCustomer() {
  QPointer<A4PreviewPage> self(this);
  QString error;
  try {
    // Without a number the clipboard keeps what it had, and the PDF is still offered for sharing.
    if (!phone_.isEmpty()) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) throw std::runtime_error("there is no clipboard");
      clipboard->setText(phone_);
    }
    if (!self) co_return;
    // Shown before sharing begins, because it tells the user which recipient to choose there.
    ui::Toast::show(
        this, phone_.isEmpty()
                  ? ui::translate(
                        QStringLiteral("No customer phone on this invoice. Choose WhatsApp and select the "
                                       "recipient manually."))
                  : ui::translate(QStringLiteral("Customer number @arg0 copied. Choose WhatsApp and "
                                                 "select the recipient to send the PDF."),
                                  {{QStringLiteral("arg0"), phone_}}));
    auto sharing = sharePdf(pdf_, fileName_);
    co_await sharing;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || error.isEmpty()) co_return;
  ui::Toast::show(this, ui::translate(QStringLiteral("Invoice could not be shared: @arg0"),
                                      {{QStringLiteral("arg0"), ui::translate(error)}}));
}

QCoro::Task<> showA4Preview(QWidget* context, A4Document document) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : nullptr;
  if (!navigator) co_return;
  // Made only once a navigator is found, so no page is left without an owner on the early return.
  // The document's parts can be moved out because the coroutine has its own copy.
  auto* page = new A4PreviewPage(std::move(document.pdf), std::move(document.fileName),
                                 std::move(document.customerPhone), std::move(document.title));
  auto pushing = navigator->push(page);
  co_await pushing;
}

}  // namespace a4
