#pragma once
// The saved quotations, newest first: a tap opens one in the editor, a long
// press deletes it after asking, and "New Quotation" starts one. The list is
// a list view over a model, so thousands of quotations cost no widget each.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPoint>
#include <QPointer>

#include <optional>

class QListView;
class QStackedWidget;
class QTimer;

namespace ui {
class CardList;
class PrimaryButton;
class Text;
}  // namespace ui

namespace quotations {

class QuotationListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, AmountRole };
  using QAbstractListModel::QAbstractListModel;

  void setQuotations(store::RecordList rows);
  void setCurrency(const QString& currency) { currency_ = currency; }
  const store::RecordList& rows() const { return rows_; }
  const store::Record& at(int row) const { return rows_[std::size_t(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  store::RecordList rows_;
  QString currency_;
};

class QuotationsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit QuotationsPage(store::Record account, QWidget* parent = nullptr);

  QString currency() const;
  QuotationListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  ui::PrimaryButton* newButton() const { return new_; }
  ui::Text* message() const { return message_; }
  bool isLoading() const { return loading_; }

  QCoro::Task<> _reload();
  QCoro::Task<> _openEditor(std::optional<store::Record> quotation);
  // A row's quotation read whole, then opened in the editor.
  QCoro::Task<> _openStored(QString id);
  // Asks, then deletes the row's quotation.
  QCoro::Task<> _confirmDelete(store::Record quotation);
  static constexpr int kLongPressMs = 550;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeNewButton();
  void showList();
  void showMessage(const QString& text);

  store::Record account_;
  bool loading_ = true;
  std::uint64_t loadSerial_ = 0;
  QuotationListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  ui::CardList* states_ = nullptr;
  ui::Text* message_ = nullptr;
  ui::PrimaryButton* new_ = nullptr;
  QTimer* press_ = nullptr;
  int pressedRow_ = -1;
  bool longPressed_ = false;
};

}  // namespace quotations
