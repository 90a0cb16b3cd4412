#pragma once
// The purchase voucher of one stored purchase: its A4 pages drawn through
// the "pdf_render" plug-in, with no controls of the preview's own, and the
// "SHARE PDF" button that writes the voucher to the temporary folder and
// hands it to the share sheet.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QImage>
#include <QList>

namespace ui {
class Text;
}  // namespace ui

namespace purchasing {

class VoucherPagesView;

class PurchasePrintPreviewScreen : public ui::PageScaffold {
  Q_OBJECT
 public:
  PurchasePrintPreviewScreen(store::Record purchase, store::Record account, QWidget* parent = nullptr);

  const store::Record& purchase() const { return purchase_; }
  bool isLoading() const { return loading_; }
  bool isSharing() const { return sharing_; }
  int pageCount() const;
  QString loadError() const { return error_; }

  QCoro::Task<> load();
  QCoro::Task<> _sharePdf();

 private:
  store::Record purchase_, account_;
  bool loading_ = true, sharing_ = false;
  QString error_;
  VoucherPagesView* pages_ = nullptr;
  ui::Text* message_ = nullptr;
};

}  // namespace purchasing
