#pragma once
// The counter's live list of the orders guests placed from the tables' web
// menu: re-read every 5 s off the UI thread, one card per waiting order,
// made only as the list scrolls to it, and on show only near the view.
// ACCEPT claims the order against the other devices and carries it into the
// checkout; reject deletes it after a question.

#include <app/lan_server/qr_acceptance.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QLayout;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace ui {
class Text;
}

namespace lan_server {

class QrCardRun;

class QROrdersPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit QROrdersPage(store::Record account, QWidget* parent = nullptr);
  ~QROrdersPage() override;

  const store::RecordList& orders() const { return orders_; }
  // The cards made since the page opened: a poll makes cards only for the
  // orders that are new or changed.
  int cardsBuilt() const { return built_; }
  bool loading() const { return loading_; }
  const QSet<QString>& idsInProgress() const { return inProgress_; }
  // The cards made so far (the list makes more as it scrolls).
  int cardsMade() const;

  QCoro::Task<> _fetchAllOrders();
  QCoro::Task<> _acceptOrder(store::Record order);
  QCoro::Task<> _deleteOrder(store::Record order);

  // The refresh period (5 s); tests shorten it before the page is made.
  static void setRefreshIntervalForTesting(int ms);
  // Every made card on show in the column, as it was before the cards far
  // from the view were left out: what a test compares the list with.
  void setWholeColumnForTesting(bool whole);
  // The cards made at once: at the first read, per step of scrolling, and
  // per turn of the UI thread when a poll brings more new or changed orders.
  // Those a step of scrolling asks for once the list shows cards are made
  // one a turn.
  static constexpr int kCardBatch = 4;

 private:
  // A card on the list, with what it was made from. A stale one is still
  // to be made: its order is new or changed, and the order's old card (if
  // any) stands in until then.
  struct MadeCard {
    QString id;
    std::size_t print = 0;  // of the order's text
    bool busy = false;
    bool stale = false;
    bool shownBusy = false;  // as the card on show was made
    QWidget* card = nullptr;
    QLayout* column = nullptr;  // the card's, which knows its sizes
  };

  bool eventFilter(QObject* watched, QEvent* event) override;
  void redraw();
  void makeMoreCards();
  void makeStaleCards(int perTurn);
  void makeStaleCards();  // as many a turn as the last call said
  void placeCards();
  void roomChanged();
  void dropCard(QWidget* card);
  QWidget* makeCard(const store::Record& order);

  store::Record account_;
  store::RecordList orders_;
  std::vector<std::size_t> prints_;  // one per order, read with it
  std::vector<QString> ids_;         // likewise
  std::vector<MadeCard> cards_;      // the first orders' cards, in order
  int built_ = 0;
  bool makingMore_ = false;  // the next few stale cards are due
  int perTurn_ = kCardBatch;
  bool loading_ = true;
  QSet<QString> inProgress_;
  // An older read never replaces a newer one: a claimed order must not
  // come back with its buttons live.
  std::uint64_t readsStarted_ = 0;
  std::uint64_t readShown_ = 0;

  QTimer* timer_ = nullptr;
  ui::Text* count_ = nullptr;
  QStackedWidget* states_ = nullptr;
  QWidget* listHost_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  // The room of the made cards before and after those on show, the first
  // and the second to last rows of the column.
  QrCardRun* before_ = nullptr;
  QrCardRun* after_ = nullptr;
  bool wholeColumn_ = false;
};

}  // namespace lan_server
