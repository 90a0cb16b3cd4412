#pragma once
// The store-link settings: the store slug ("Retail store ID") and the
// store's private token, saved through RetailCloudSync::configure and read
// back from storage before the save counts; the catalogue and report upload
// on demand; and the store's two public links, which follow the typed slug.
// A token has to be typed only when it is set or replaced: an empty token
// field keeps the saved one.

#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

class QPushButton;
class QToolButton;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace cloud {

class RetailCloudPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit RetailCloudPage(QWidget* parent = nullptr);

  QCoro::Task<> read();
  QCoro::Task<> save();
  QCoro::Task<> sync();

  // ---- state, for tests
  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  bool tokenHidden() const { return tokenHidden_; }
  ui::CustomTextFromField* slugField() const { return slug_; }
  ui::CustomTextFromField* tokenField() const { return token_; }
  QToolButton* eyeButton() const { return eye_; }
  ui::PrimaryButton* saveButton() const { return saveButton_; }
  QPushButton* syncButton() const { return syncButton_; }
  // The texts as shown.
  QString statusText() const;
  QString menuLinkText() const;
  QString reportsLinkText() const;

 private:
  void redraw();
  void setStatus(const QString& key, const QString& value = QString());

  bool loading_ = true;
  bool busy_ = false;
  bool tokenHidden_ = true;
  ui::CustomTextFromField* slug_ = nullptr;
  ui::CustomTextFromField* token_ = nullptr;
  QToolButton* eye_ = nullptr;
  ui::PrimaryButton* saveButton_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  ui::Text* menuLink_ = nullptr;
  ui::Text* reportsLink_ = nullptr;
  ui::Text* status_ = nullptr;
};

}  // namespace cloud
