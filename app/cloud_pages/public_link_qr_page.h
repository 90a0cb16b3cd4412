#pragma once
// The two public-link screens: the store's online shop and its online
// reports, each as a QR code and as text, with the link to copy and a
// one-page sheet to print. Both show the slug saved on the store-link
// screen, read once when the screen opens. Their labels come from a table
// of six languages; messages and the printed sheet stay English.

#include <app/cloud/public_links.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

class QPushButton;
class QVBoxLayout;

namespace ui {
class Text;
}

namespace cloud {

class PublicLinkQrPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit PublicLinkQrPage(PublicPage page, QWidget* parent = nullptr);

  QCoro::Task<> load();
  void copyLink();
  QCoro::Task<> printQr();

  // ---- state, for tests
  bool isLoading() const { return loading_; }
  const QString& slug() const { return slug_; }
  const QString& errorText() const { return error_; }
  // The link as shown; empty while none is shown.
  QString link() const { return link_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* printButton() const { return print_; }
  // The screen's label in the current language ("title", "heading", ...).
  QString label(const QString& use) const;

  // The English messages of the screen.
  static QString configureMessage();
  static QString copiedMessage(PublicPage page);

 private:
  void rebuild();

  PublicPage page_;
  bool loading_ = true;
  QString slug_;
  QString error_;
  QString link_;
  QWidget* card_ = nullptr;
  QVBoxLayout* cardLayout_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* print_ = nullptr;
};

class RetailOnlineQrPage : public PublicLinkQrPage {
  Q_OBJECT
 public:
  explicit RetailOnlineQrPage(QWidget* parent = nullptr) : PublicLinkQrPage(PublicPage::OnlineShop, parent) {}
};

class RetailReportQrPage : public PublicLinkQrPage {
  Q_OBJECT
 public:
  explicit RetailReportQrPage(QWidget* parent = nullptr) : PublicLinkQrPage(PublicPage::Reports, parent) {}
};

}  // namespace cloud
