#pragma once
// Which of the 57 rights one staff user holds, switch by switch; written
// only by "Save Permissions".

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QMap>

namespace ui {
class SwitchButton;
}

namespace users {


// A text of the page in the interface language (six of them follow it).
QString rightsPageText(const QString& english);

class RetailUserRightsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit RetailUserRightsPage(QString staffId, QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> save();
  void selectAll() { setEvery(true); }
  void clearAll() { setEvery(false); }

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const store::Record& rights() const { return rights_; }
  QString userName() const { return name_; }
  ui::SwitchButton* switchFor(const QString& key) const { return switches_.value(key); }

 Q_SIGNALS:
  void loadFinished();
  void saveFinished(bool saved);

 private:
  void build();
  void setEvery(bool on);
  void close(const QVariant& result);

  QString id_;
  bool loading_ = true;
  bool saving_ = false;
  QString name_;
  store::Record rights_ = store::Record::object();
  QMap<QString, ui::SwitchButton*> switches_;
};

}  // namespace users
