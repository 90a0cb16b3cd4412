#pragma once
// The rows of a list page that searches its records: the records as read
// (sorted) and those the search shows, with the texts the search compares,
// folded once per read (on the worker that read them). A query matches a
// record when it stands inside one of the record's newline-separated texts.
// The currency symbol is the one its cards show amounts with.

#include <app/store/record.h>

#include <QAbstractListModel>

#include <vector>

namespace ui {

class SearchedRecordsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setQuery(const QString& query);
  void setCurrencySymbol(const QString& symbol);
  const std::vector<store::Record>& all() const { return all_; }
  const store::Record& shownAt(int row) const { return all_[shown_[static_cast<std::size_t>(row)]]; }
  int rowCount(const QModelIndex& parent = {}) const override;

 protected:
  void setRecords(std::vector<store::Record> sorted, std::vector<QString> texts);
  const QString& symbol() const { return symbol_; }

 private:
  void refilter();
  std::vector<store::Record> all_;
  std::vector<QString> folded_;  // in lower case, the searched texts joined by a newline
  std::vector<std::size_t> shown_;
  QString query_;
  QString symbol_ = QStringLiteral("₹");
};

}  // namespace ui
