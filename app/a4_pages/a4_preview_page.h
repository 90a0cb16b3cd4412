#pragma once
// The A4 preview: the saved invoice's pages, zoomable, printed and shared
// from the page, and the "WhatsApp" action that copies the customer's
// number and hands the PDF to the share sheet.
//
//   auto* page = new A4PreviewPage(pdf, "Invoice_INV-1.pdf", "0501234567", "A4 Invoice 2 Preview");
//   co_await ui::Navigator::of(screen)->push(page);

#include <app/a4/a4_sales_invoice2.h>
#include <app/ui/page_scaffold.h>

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace engine {
class RenderedPdf;
}

namespace a4 {

// Writes the PDF into the private temporary folder under `fileName`, hands it to
// the "share" plug-in and removes it again; fails with the reason when it
// cannot.
QCoro::Task<> sharePdf(QByteArray pdf, QString fileName);

class RetailZoomPreview : public QWidget {
  Q_OBJECT
 public:
  // The bytes of the document for a page format the preview asks for.
  using BytesCallback = std::function<QCoro::Task<QByteArray>(QPageSize)>;
  RetailZoomPreview(BytesCallback bytes, QString fileName, QWidget* parent = nullptr);
  ~RetailZoomPreview() override;

  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;

  double zoom() const { return zoom_; }
  void zoomIn();
  void zoomOut();
  void fitPage();
  void fitWidth();

  // The sizes of one layout, from the room W x H the preview has.
  static double fitPageWidthFor(double w, double h);
  static double previewWidthFor(double w, double h, double zoom);
  static double rasterDpiFor(double devicePixelRatio, double previewWidth);
  double previewWidth() const;
  double rasterDpi() const;
  // "hd-<preview width>-<dpi>": pages are drawn again only when it changes.
  QString identity() const;

  bool landscape() const { return landscape_; }
  void setLandscape(bool landscape);

  // The pages drawn for the current identity (upright).
  QList<QImage> pages() const { return cache_.value(identity()); }
  int pagesRendered() const { return rendered_; }
  // Draws the pages for the current identity now unless they are kept.
  void renderNow();
  bool isLoaded() const { return document_ != nullptr; }
  QString loadError() const { return loadError_; }

  QToolButton* printButton() const { return print_; }
  QToolButton* shareButton() const { return share_; }
  QToolButton* orientationButton() const { return orientation_; }

 Q_SIGNALS:
  void loaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  QCoro::Task<> print();
  QCoro::Task<> share();
  void relayout();
  void scheduleRender();
  void showPages();
  void placeToolbar();

  BytesCallback bytes_;
  QString fileName_;
  QByteArray pdf_;
  std::unique_ptr<engine::RenderedPdf> document_;
  QString loadError_;
  double zoom_ = 1.0;
  bool landscape_ = false;
  bool renderQueued_ = false;
  int rendered_ = 0;
  QHash<QString, QList<QImage>> cache_;

  QWidget* toolbar_ = nullptr;
  QBoxLayout* toolbarRows_ = nullptr;
  QWidget* firstRow_ = nullptr;
  QWidget* secondRow_ = nullptr;
  QToolButton* zoomOut_ = nullptr;
  QToolButton* fitPage_ = nullptr;
  QToolButton* zoomIn_ = nullptr;
  QToolButton* fitWidth_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* pagesColumn_ = nullptr;
  QList<QLabel*> pageLabels_;
  QToolButton* print_ = nullptr;
  QToolButton* share_ = nullptr;
  QToolButton* orientation_ = nullptr;
};

class A4PreviewPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  A4PreviewPage(QByteArray pdf, QString fileName, QString customerPhone, QString title,
                QWidget* parent = nullptr);

  RetailZoomPreview* preview() const { return preview_; }
  QToolButton* whatsAppButton() const { return whatsApp_; }
  QToolButton* closeButton() const { return close_; }
  QString fileName() const { return fileName_; }

  // The "WhatsApp" action: the number on the clipboard, the message, then
  // the share sheet.
  QCoro::Task<> sendToCustomer();

 private:
  QByteArray pdf_;
  QString fileName_;
  QString phone_;
  RetailZoomPreview* preview_ = nullptr;
  QToolButton* whatsApp_ = nullptr;
  QToolButton* close_ = nullptr;
};

// Pushes the A4 preview page over `context`'s navigator and waits until it
// is popped; returns at once when `context` is gone or has none.
QCoro::Task<> showA4Preview(QWidget* context, A4Document document);

}  // namespace a4
