#pragma once
// The users page: the primary users (account records) and the staff users,
// with a search; it leads to adding, editing and the rights of staff users.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <optional>

class QGridLayout;
class QToolButton;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace users {

// Both lists as read together.
struct _UsersData {
  store::RecordList accounts;
  store::RecordList staff;
};

// The truth rule of the page: absent gives `fallback`; true, 1 and any
// value whose text lower-cased is "true" give true; anything else false.
bool usersPageTruth(const store::Record& r, std::string_view key, bool fallback);
// A text of the page's own table in the interface language.
QString usersPageText(const QString& english);

class WaitersPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit WaitersPage(store::Record viewer, QWidget* parent = nullptr);

  QCoro::Task<> reload();
  void setSearch(const QString& text);
  bool primaryViewer() const { return primary_; }
  QToolButton* addButton() const { return add_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  // The records shown, in order: the matching accounts (for a primary
  // viewer), then the matching staff records.
  store::RecordList shownAccounts() const;
  store::RecordList shownStaff() const;
  QWidget* cardsArea() const { return cards_; }

  QCoro::Task<> openAndReload(QWidget* page);

 Q_SIGNALS:
  void reloaded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  store::Record viewer_;
  bool primary_ = true;
  bool loading_ = false;
  std::optional<_UsersData> data_;
  QString error_;
  ui::CustomTextFromField* search_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QWidget* cards_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int columns_ = 0;
};

}  // namespace users
