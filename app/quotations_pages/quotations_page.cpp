/*
 * Fills a list of saved quotations from a background read and turns mouse presses on it into
 * opening or deleting. QuotationListModel gives out finished texts by role, and
 * QuotationRowDelegate paints them. The page's coroutines await the store, the editor or a dialog,
 * then check a QPointer to the page before touching it again, because it can be gone by then. A
 * delete, or an editor that closes with true, ends in _reload, which replaces all rows at once.
 */
#include <app/quotations_pages/quotations_page.h>

#include <app/platform/tasks.h>
#include <app/quotations/quotation_record.h>
#include <app/quotations/quotation_texts.h>
#include <app/quotations_pages/quotation_editor_page.h>
#include <app/store/quotation.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QCoroFuture>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quotations {

using store::Record;

namespace {
// A number, a date or a Latin name inside a right-to-left row reads as typed.
QString isolate(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }
const QString kBullet = QStringLiteral("  •  ");
}  // namespace

// ---------------------------------------------------------------- the model

void QuotationListModel::setQuotations(store::RecordList rows) {
  // The reset pair tells attached views to drop their indexes and read everything again. Row
  // numbers remembered from before may then mean another quotation, or none.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int QuotationListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: rows have no children, so a valid parent answers 0, as Qt expects of a list
  // model.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant QuotationListModel::data(const QModelIndex& index, int role) const {
  // at() does no bounds check of its own, so an index beyond the current rows has to stop here.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Record& q = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole: {
      const QString number =
          store::isNullOrMissing(q, "number") ? store::text(q, "id") : store::text(q, "number");
      const QString customer = store::isNullOrMissing(q, "customerName")
                                   ? _qt(QString::fromLatin1(kWalkInCustomer))
                                   : store::text(q, "customerName");
      return isolate(number) + kBullet + isolate(customer);
    }
    case SubtitleRole: {
      QString subtitle = _qt(QStringLiteral("Completed")) + kBullet;
      // Keeps the part before the "T" of the stored time: "2024-05-01T10:30:00" shows as
      // 2024-05-01.
      if (!store::isNullOrMissing(q, "createdAt"))
        subtitle += isolate(store::text(q, "createdAt").section(QLatin1Char('T'), 0, 0));
      return subtitle;
    }
    case AmountRole:
      // The currency and the figure are isolated together, so in a right-to-left row they keep
      // their order as one piece.
      return isolate(currency_ + money(_number(q, "total")));
    default:
      return {};
  }
}

namespace {

// One row: the title over the subtitle at the start, the total at the end,
// a divider under it; mirrored for right to left.
class QuotationRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The same height for each row, whatever its texts; paint() fits its two lines into it, and a
  // longer title is elided instead of wrapped.
  static constexpr int kHeight = 68;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, kHeight}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The painter is shared with the rest of the view, so the font, pen and direction set below
    // must be undone by the restore() at the end.
    p->save();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(row, ui::Palette::hover);
    const QRect inner = row.adjusted(ui::space::l, ui::space::s, -ui::space::l, -ui::space::s);
    const QFont amountFont = ui::type::bodyStrong.font();
    const QString amount = index.data(QuotationListModel::AmountRole).toString();
    // The total is measured first and gets the width it needs; the title and subtitle share what
    // remains.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + ui::space::s;
    const QRect amountBox(rtl ? inner.left() : inner.right() - amountWidth, inner.top(), amountWidth,
                          inner.height());
    const QRect textBox(rtl ? amountBox.right() + ui::space::m : inner.left(), inner.top(),
                        inner.width() - amountWidth - ui::space::m, inner.height());
    // AlignAbsolute keeps the painter from mirroring left and right once more, since its layout
    // direction is set below and rtl has already chosen the side here.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    const QFont titleFont = ui::type::bodyLarge.font();
    const QFont subFont = ui::type::caption.font();
    p->setLayoutDirection(option.direction);
    p->setFont(titleFont);
    p->setPen(ui::ColorStyle::text100);
    // The title sits at the bottom of the upper part and the subtitle at the top of the lower one.
    // With a text box 50 high, the title gets 50 / 2 + 2 = 27, the subtitle starts at 26 + 4 = 30
    // and gets 25 - 6 = 19, ending inside the box.
    const QRect titleLine(textBox.left(), textBox.top(), textBox.width(), textBox.height() / 2 + 2);
    p->drawText(titleLine, int(start) | Qt::AlignBottom,
                QFontMetrics(titleFont).elidedText(index.data(QuotationListModel::TitleRole).toString(),
                                                   Qt::ElideRight, titleLine.width()));
    p->setFont(subFont);
    p->setPen(ui::ColorStyle::text200);
    const QRect subLine(textBox.left(), titleLine.bottom() + 4, textBox.width(), textBox.height() / 2 - 6);
    p->drawText(subLine, int(start) | Qt::AlignTop, index.data(QuotationListModel::SubtitleRole).toString());
    p->setFont(amountFont);
    p->setPen(ui::ColorStyle::text100);
    p->drawText(amountBox, int(end) | Qt::AlignVCenter, amount);
    p->setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    p->restore();
  }
};

}  // namespace

// ---------------------------------------------------------------- the page

QuotationsPage::QuotationsPage(Record account, QWidget* parent)
    : ui::PageScaffold(_qt(QStringLiteral("Quotations")), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("QuotationsPage"));
  setLayoutDirection(_qtDirection());
  addBackButton();

  model_ = new QuotationListModel(this);
  // setCurrency sends no change signal, so it is called while the model is still empty; rows
  // already on screen would keep the old currency until repainted.
  model_->setCurrency(currency());
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("quotationList"));
  ui::setUpCardListView(list_, model_, new QuotationRowDelegate(list_), true);
  // Mouse events of an item view arrive at its viewport, so the filter goes there and not on the
  // list.
  list_->viewport()->installEventFilter(this);

  press_ = new QTimer(this);
  press_->setSingleShot(true);
  press_->setInterval(kLongPressMs);
  // Runs when a press has lasted kLongPressMs. A reload may have shortened the list meanwhile, so
  // the row is checked again. The record is copied into the coroutine's parameter, and a later
  // reset of the model can't pull it away while the dialog is open.
  connect(press_, &QTimer::timeout, this, [this] {
    if (pressedRow_ < 0 || pressedRow_ >= model_->rowCount()) return;
    longPressed_ = true;
    platform::fireAndForget(_confirmDelete(model_->at(pressedRow_)), QStringLiteral("Quotation delete"));
  });

  auto* messageBox = new QWidget;
  auto* mb = new QVBoxLayout(messageBox);
  message_ = new ui::Text;
  message_->setObjectName(QStringLiteral("quotationsMessage"));
  message_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  message_->setTextAlign(Qt::AlignCenter);
  message_->setSoftWrap(true);
  mb->addStretch();
  mb->addWidget(message_);
  mb->addStretch();
  states_ = new ui::CardList(list_, messageBox);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);

  new_ = ui::makeCornerButton(
      this, _qt(QStringLiteral("New Quotation")),
      [this] { platform::fireAndForget(_openEditor(std::nullopt), QStringLiteral("New quotation")); },
      "newQuotation");
  new_->setButtonIcon(ui::usersIcon(ui::UsersSign::add, ui::ColorStyle::background100));

  platform::fireAndForget(_reload(), QStringLiteral("Quotations read"));
}

QString QuotationsPage::currency() const { return pageCurrency(account_); }

void QuotationsPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  // The button is positioned by hand over the page, so a new size means placing it again.
  placeNewButton();
}

void QuotationsPage::placeNewButton() { ui::placeCornerButton(this, new_, 200); }

// Chooses by the model's row count, so call it after setQuotations.
void QuotationsPage::showList() {
  if (model_->rowCount() == 0)
    showMessage(_qt(QStringLiteral("No quotations yet. Tap New Quotation.")));
  else
    states_->showRows();
}

// Serves both the empty list and a failed read; the text goes in before the message is shown.
void QuotationsPage::showMessage(const QString& text) {
  message_->setText(text);
  states_->showEmpty();
}

// Reads the list in the background and shows rows, the empty hint or the failure. Overlapping
// calls are sorted out by loadSerial_: if call 1 finishes after call 2 has started, it finds 1 !=
// 2 and leaves without touching the page, and loading_ stays true until call 2 ends.
QCoro::Task<> QuotationsPage::_reload() {
  QPointer<QuotationsPage> self(this);
  loading_ = true;
  states_->showLoading();
  const std::uint64_t serial = ++loadSerial_;
  // Only what the rows show: a tap reads its quotation whole.
  auto reading = ui::runInBackground([] { return store::Quotation::listed(); });
  store::StoreResult<store::RecordList> read = co_await reading;
  // self is tested first because loadSerial_ is a member and can't be read once the page is
  // destroyed.
  if (!self || serial != loadSerial_) co_return;
  loading_ = false;
  if (read.failed) {
    qWarning().noquote() << QStringLiteral("Could not load quotations: ") + read.error;
    // Old rows are dropped on failure, so the message doesn't stand for a list that is still in
    // the model.
    model_->setQuotations({});
    showMessage(_qt(QStringLiteral("Could not load quotations")) + QStringLiteral(": ") +
                ui::failureText(read.error, read.problem));
    co_return;
  }
  model_->setQuotations(std::move(read.value));
  showList();
}

// Pushes the editor and sleeps until it closes. Without a navigator nothing opens.
QCoro::Task<> QuotationsPage::_openEditor(std::optional<Record> quotation) {
  QPointer<QuotationsPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(new QuotationEditorPage(account_, std::move(quotation)));
  const QVariant result = co_await pushed;
  // A page closed without a result gives an empty QVariant, which reads as false, so leaving
  // without completing skips the reload.
  if (!self || !result.toBool()) co_return;
  auto reading = _reload();
  co_await reading;
}

// Takes the id by value because the coroutine outlives the call from the event filter, where the
// text is a temporary.
QCoro::Task<> QuotationsPage::_openStored(QString id) {
  QPointer<QuotationsPage> self(this);
  auto reading = ui::runInBackground([id] { return store::Quotation::get(id); });
  store::StoreResult<std::optional<Record>> read = co_await reading;
  if (!self) co_return;
  if (read.failed) {
    qWarning().noquote() << QStringLiteral("Could not load quotations: ") + read.error;
    ui::MessageBar::show(this, _qt(QStringLiteral("Could not load quotations")) + QStringLiteral(": ") +
                                   ui::failureText(read.error, read.problem));
    co_return;
  }
  // Deleted meanwhile (a sale made from it): the list shows what is left.
  if (!read.value) {
    auto reloading = _reload();
    co_await reloading;
    co_return;
  }
  auto opening = _openEditor(std::move(*read.value));
  co_await opening;
}

// Asks, deletes in the background, then reads the list afresh instead of removing the row, so the
// page shows what the store holds. Closing the dialog in a way other than Accepted changes
// nothing.
QCoro::Task<> QuotationsPage::_confirmDelete(Record quotation) {
  QPointer<QuotationsPage> self(this);
  auto* cancel =
      ui::DialogBox::textAction(_qt(QStringLiteral("Cancel")), QDialog::Rejected, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancelDelete"));
  auto* remove =
      ui::DialogBox::textAction(_qt(QStringLiteral("Delete")), QDialog::Accepted, ui::ColorStyle::error);
  remove->setObjectName(QStringLiteral("confirmDelete"));
  auto* dialog =
      new ui::DialogBox(_qt(QStringLiteral("Delete quotation?")), QString(), {cancel, remove}, this);
  dialog->setObjectName(QStringLiteral("deleteQuotationDialog"));
  dialog->setLayoutDirection(_qtDirection());
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted) co_return;
  const QString id = store::text(quotation, "id");
  // The lambda captures only the id, so the background work touches neither the page nor the
  // model. Its true merely gives the result a value; done.failed is what decides.
  auto deleting = ui::runInBackground([id] {
    store::Quotation::remove(id);
    return true;
  });
  store::StoreResult<bool> done = co_await deleting;
  if (!self) co_return;
  if (done.failed) {
    // The row stays, and the bar says why nothing was deleted.
    qWarning().noquote() << QStringLiteral("Could not delete quotation: ") + done.error;
    ui::MessageBar::show(this, ui::translate(QStringLiteral("Could not delete quotation")) +
                                   QStringLiteral(": ") + ui::failureText(done.error, done.problem));
    co_return;
  }
  auto reading = _reload();
  co_await reading;
}

// Tells a tap from a long press with the press_ timer. A press starts it; a release at 300 ms
// finds it still running and opens the row, while at 550 ms it fires and asks about deleting.
// These events are consumed, so the list view's own press and click handling doesn't run.
bool QuotationsPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(e->position().toPoint());
        // A press beside the rows stores -1 and leaves the timer stopped, so its release does
        // nothing.
        pressedRow_ = index.isValid() ? index.row() : -1;
        longPressed_ = false;
        if (pressedRow_ >= 0) press_->start();
        return true;
      }
      case QEvent::MouseButtonRelease: {
        // Must be read before stop(), after which isActive() is false and no release would count
        // as a tap.
        const bool wasTap = press_->isActive();
        press_->stop();
        const int row = pressedRow_;
        pressedRow_ = -1;
        if (wasTap && !longPressed_ && row >= 0 && row < model_->rowCount())
          platform::fireAndForget(_openStored(store::text(model_->at(row), "id")),
                                  QStringLiteral("Open quotation"));
        return true;
      }
      case QEvent::MouseButtonDblClick:
        // Qt sends the second press of a double click as this event. Swallowing it leaves
        // pressedRow_ at -1, so the second release can't open the quotation twice.
        return true;
      default:
        break;
    }
  }
  return ui::PageScaffold::eventFilter(watched, event);
}

}  // namespace quotations
