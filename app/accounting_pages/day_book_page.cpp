/*
 * Shows the day book as three summary cards over a list with one painted card per document.
 * recompute builds a constant DayBook, and the function it returns swaps that into book_; redraw
 * then writes the totals to the cards and gives the model its row count. The model holds no row
 * data: the delegate reads book_ by row number through a pointer to the page's member. book_
 * starts as an empty book and is cleared to one, so its readers dereference it without a null
 * check. Large books no longer needed are freed on the thread pool.
 */
#include <app/accounting_pages/day_book_page.h>
#include <app/accounting_pages/running_book_view.h>

#include <app/ui/text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QAbstractListModel>
#include <QDateTime>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>
#include <utility>

namespace accounting {

namespace {

QColor dayKindColor(DayBookKind kind) {
  switch (kind) {
    case DayBookKind::sale:
      return ui::Palette::dayBookSale;
    case DayBookKind::purchase:
      return ui::Palette::dayBookPurchase;
    case DayBookKind::receipt:
      return ui::Palette::dayBookDebit;
    case DayBookKind::payment:
    case DayBookKind::expense:
      return ui::Palette::dayBookCredit;
  }
  // The switch has no default, so compilers can warn when a new kind is left out. A value outside
  // the enum ends up here.
  return ui::Palette::dayBookSale;
}

QString dayKindGlyph(DayBookKind kind) {
  switch (kind) {
    case DayBookKind::sale:
      return QStringLiteral("\u2630");
    case DayBookKind::purchase:
      return QStringLiteral("\u229E");
    case DayBookKind::receipt:
      return QStringLiteral("\u2193");
    case DayBookKind::payment:
      return QStringLiteral("\u2191");
    case DayBookKind::expense:
      return QStringLiteral("\u25F0");
  }
  // An empty string leaves the badge as a plain circle.
  return {};
}

constexpr int kDayCardHeight = 84;

// One painted card per row: a list of thousands of documents builds no
// widget per row.
class DayBookDelegate : public QStyledItemDelegate {
 public:
  // Both pointers lead to where the page's book and the currency symbol are kept, not to copies: a
  // swapped book or a new symbol is picked up at the next paint. What they point to must stay in
  // place as long as the list paints.
  DayBookDelegate(const std::shared_ptr<const DayBook>* book, const QString* currency, QObject* parent)
      : QStyledItemDelegate(parent), book_(book), currency_(currency) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The same height for every row, whatever the index; the list's setUniformItemSizes depends on
    // that.
    return {option.rect.width(), kDayCardHeight + ui::space::s};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const DayBook& book = **book_;
    // The model's count can lag behind the book: after clearFigures the book is empty, yet the
    // list keeps its old rows until redraw calls setCount.
    if (index.row() >= int(book.rows.size())) return;
    const DayBookRow& r = book.rows[size_t(index.row())];
    const bool rtl = option.direction == Qt::RightToLeft;
    const QColor color = dayKindColor(r.kind);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(option.rect).adjusted(ui::space::l, ui::space::xs, -ui::space::l, -ui::space::xs);
    p->setPen(QPen(ui::withOpacity(color, 0.3), 1));
    p->setBrush(ui::ColorStyle::background100);
    p->drawRoundedRect(card, ui::radius::l, ui::radius::l);

    const qreal badge = 40;
    const QRectF inner = card.adjusted(ui::space::m, ui::space::s, -ui::space::m, -ui::space::s);
    // Right-to-left layouts are mirrored by hand: badge at the right, amount at the left, with the
    // middle texts between them.
    const QRectF circle(rtl ? inner.right() - badge : inner.left(), inner.center().y() - badge / 2, badge,
                        badge);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::withOpacity(color, 0.1));
    p->drawEllipse(circle);
    p->setPen(color);
    p->setFont(ui::type::title.font());
    p->drawText(circle, Qt::AlignCenter, dayKindGlyph(r.kind));

    // The amount and the kind at the end side.
    const QString sign = r.isDebit ? QStringLiteral("+") : QStringLiteral("-");
    const QString amount = sign + QLatin1Char(' ') + *currency_ + amountText(r.amount);
    const QFont amountFont = ui::type::bodyLarge.font();
    const QFont smallFont = ui::type::caption.font();
    // The wider of the two texts sets the end column's width, so neither is cut and the middle
    // gets what is left.
    const qreal amountWidth = std::max(QFontMetricsF(amountFont).horizontalAdvance(amount),
                                       QFontMetricsF(smallFont).horizontalAdvance(r.type)) +
                              ui::space::s;
    const QRectF end(rtl ? inner.left() : inner.right() - amountWidth, inner.top(), amountWidth,
                     inner.height());
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; the side has
    // already been chosen here.
    const Qt::Alignment endAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    p->setFont(amountFont);
    p->setPen(r.isDebit ? ui::Palette::dayBookDebit : ui::Palette::dayBookCredit);
    // The amount sits at the bottom of the upper half and the type at the top of the lower half,
    // so the two lines meet at the card's middle. The characters 0x2066 and 0x2069 isolate the
    // amount as left-to-right text, keeping sign, symbol and digits in order among right-to-left
    // text.
    p->drawText(QRectF(end.left(), end.top(), end.width(), end.height() / 2), int(endAlign | Qt::AlignBottom),
                QChar(0x2066) + amount + QChar(0x2069));
    p->setFont(smallFont);
    p->setPen(color);
    p->drawText(QRectF(end.left(), end.center().y(), end.width(), end.height() / 2),
                int(endAlign | Qt::AlignTop), r.type);

    // The date, the particulars and the reference in the middle.
    const qreal middleStart = rtl ? end.right() + ui::space::s : circle.right() + ui::space::m;
    const qreal middleEnd = rtl ? circle.left() - ui::space::m : end.left() - ui::space::s;
    // A long amount in a narrow list can push the end before the start; the width then stays at 0
    // instead of going negative.
    const QRectF middle(middleStart, inner.top(), std::max<qreal>(0, middleEnd - middleStart),
                        inner.height());
    const Qt::Alignment startAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // The timestamp is in microseconds and Qt takes milliseconds: 90000000 becomes 90000, a minute
    // and a half after the epoch. The C locale keeps English month names in every language.
    const QString date = QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                               QStringLiteral("dd MMM yyyy, hh:mm AP"));
    const qreal third = middle.height() / 3;
    auto line = [&](int i, const QFont& font, const QColor& ink, const QString& text) {
      p->setFont(font);
      p->setPen(ink);
      const QRectF box(middle.left(), middle.top() + i * third, middle.width(), third);
      p->drawText(box, int(startAlign | Qt::AlignVCenter),
                  QFontMetrics(font).elidedText(text, Qt::ElideRight, int(box.width())));
    };
    line(0, smallFont, ui::ColorStyle::text200, QChar(0x2066) + date + QChar(0x2069));
    line(1, ui::type::bodyStrong.font(), ui::ColorStyle::text100, r.particulars);
    line(2, smallFont, ui::ColorStyle::text200, r.displayRef);
    p->restore();
  }

 private:
  const std::shared_ptr<const DayBook>* book_;
  const QString* currency_;
};

}  // namespace

// The rows by count only: the delegate reads them from the page's book.
class DayBookModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list: only the root has rows, so a valid parent has none.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // A new count lays the list out again; the same count (a new book of the
  // same length, a new currency) only repaints it.
  void setCount(int count) {
    if (count == count_) {
      // The view repaints on dataChanged and keeps its scroll position. With no rows there is no
      // valid index to name, hence the check.
      if (count_ > 0) emit dataChanged(index(0), index(count_ - 1));
      return;
    }
    // A reset makes the view drop its layout and start over, so it is kept for a real change of
    // length.
    beginResetModel();
    count_ = count;
    endResetModel();
  }

 private:
  int count_ = 0;
};

namespace {

// In the same order as `inks` and figures_: redraw writes debit to 0, credit to 1 and balance to
// 2.
const char* const kDayFigureCaptions[] = {"Total Debit", "Total Credit", "Balance"};

}  // namespace

LegacyDayBookPage::LegacyDayBookPage(QWidget* parent)
    : BookPage({.title = QStringLiteral("Day Book"),
                .rangeStartPattern = QStringLiteral("dd MMM"),
                .errorLine = QStringLiteral("DayBook Error: ")},
               parent) {
  setObjectName(QStringLiteral("LegacyDayBookPage"));
  auto* band = new QWidget;
  band->setObjectName(QStringLiteral("summaryCards"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  row->setSpacing(ui::space::s);
  const QColor inks[] = {ui::Palette::dayBookDebit, ui::Palette::dayBookCredit, ui::Palette::dayBookSale};
  for (int i = 0; i < 3; ++i) {
    auto* card = new QWidget;
    // A plain QWidget paints its palette's Window colour only with this on.
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    pal.setColor(QPalette::Window, ui::withOpacity(inks[i], 0.12));
    card->setPalette(pal);
    auto* cell = new QVBoxLayout(card);
    cell->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    auto* caption = new ui::Text(QString::fromLatin1(kDayFigureCaptions[i]));
    caption->setTextStyle(ui::type::caption.font(), inks[i]);
    auto* figure = new ui::Text;
    figure->setTextStyle(ui::type::bodyLarge.font(), inks[i]);
    cell->addWidget(caption);
    cell->addWidget(figure);
    row->addWidget(card, 1);
    figures_.push_back(figure);
    // Kept because redraw recolours this card by the sign of the balance.
    if (i == 2) balanceCard_ = card;
  }
  addAboveBody(band);

  list_ = new QListView;
  list_->setObjectName(QStringLiteral("dayBookList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  // A book of all time has a card per document: laid out in slices between
  // frames, the first ones drawn at once.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(2000);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  model_ = new DayBookModel(list_);
  list_->setModel(model_);
  // The view does not take ownership of a delegate, so list_ is given as its parent to delete it.
  list_->setItemDelegate(new DayBookDelegate(&book_, &company().currencySymbol, list_));
  setTable(list_);
  // Fills the cards from the empty book, so they show figures before the first result is in.
  redraw();
  recompute();
}

QStringList LegacyDayBookPage::figures() const { return shownFigures(figures_); }

// The same test as in redraw, so a balance of exactly zero counts as debit.
bool LegacyDayBookPage::balanceIsDebit() const { return book_->net >= 0; }

namespace {

// Lets go of a book on the thread pool: freeing a row per document of all
// time would hold up a frame.
void releaseOffThread(std::shared_ptr<const DayBook> book) {
  // A count of 1 means this parameter is the last holder. If a PDF job still shares the book, only
  // a reference is dropped here and the job frees the rows later. Books of up to 1000 rows are
  // freed on the spot.
  if (book && book.use_count() == 1 && book->rows.size() > 1000)
    (void)QtConcurrent::run([book = std::move(book)]() mutable { book.reset(); });
}

}  // namespace

LegacyDayBookPage::~LegacyDayBookPage() {
  releaseOffThread(std::exchange(book_, std::make_shared<const DayBook>()));
}

// Changes the book only; the cards and the list show the old one until redraw.
void LegacyDayBookPage::clearFigures() {
  releaseOffThread(std::exchange(book_, std::make_shared<const DayBook>()));
}

void LegacyDayBookPage::recompute() {
  // The outer function computes without touching the page; only the function it returns changes
  // book_. That one moves its result out, so it must run no more than once: a second run would
  // leave book_ null.
  compute([this](const BookPeriod& period) -> Apply {
    auto result = std::make_shared<const DayBook>(computeDayBook(period));
    return [this, result = std::move(result)]() mutable {
      releaseOffThread(std::exchange(book_, std::move(result)));
    };
  });
}

void LegacyDayBookPage::redraw() {
  const QString s = currency();
  figures_[0]->setText(s + amountText(book_->totalDebit));
  figures_[1]->setText(s + amountText(book_->totalCredit));
  // Shown without its sign, which only the colour tells: a net of -250 reads as 250 in the
  // purchase colour.
  figures_[2]->setText(s + amountText(std::abs(book_->net)));
  const QColor ink = book_->net >= 0 ? ui::Palette::dayBookSale : ui::Palette::dayBookPurchase;
  QPalette pal = balanceCard_->palette();
  pal.setColor(QPalette::Window, ui::withOpacity(ink, 0.12));
  balanceCard_->setPalette(pal);
  // Finds the caption as well as the figure, so both take the new colour.
  for (auto* t : balanceCard_->findChildren<ui::Text*>()) t->setColor(ink);
  // Needed even when the length is unchanged, as setCount then repaints the rows from the new
  // book.
  model_->setCount(int(book_->rows.size()));
}

BookPage::PdfJob LegacyDayBookPage::makePdf() const {
  PdfJob job;
  // The job holds a share of the book and its own copies of company and period, so it can run
  // while the page moves on to another book. The date is read when the job runs, not when it is
  // made.
  job.render = [book = book_, company = company(), period = period()] {
    return dayBookPdf(*book, company, period, QDate::currentDate());
  };
  job.base = QStringLiteral("DayBook_Statement_");
  job.shareText = QStringLiteral("Day Book Statement (@arg0)");
  job.shareArgs = {{"arg0", dayBookPeriodText(period())}};
  return job;
}

}  // namespace accounting
