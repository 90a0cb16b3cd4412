/*
 * Paints the cards of a ledger's entries and builds the widgets around them: period totals, the
 * balance bar, the history heading and the switch between the list and its empty text. The
 * delegate asks its callback for an entry at each paint and keeps none itself. Button places are
 * computed from the row's rectangle alone, so a page can find the button under a tap with the same
 * numbers that painted it. The make and add functions create widgets, and the show functions later
 * fill or switch them.
 */
#include <app/ui/ledger_entries.h>

#include <app/core/number_text.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/theme.h>

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kRowButton = 32;

// The inset leaves space::xs above and below each card, so neighbouring cards stand twice that
// apart.
QRect entryCard(const QRect& rect) { return rect.adjusted(space::m, space::xs, -space::m, -space::xs); }

}  // namespace

QRect ledgerEntryButton(const QRect& rowRect, bool rtl, int n) {
  const QRect card = entryCard(rowRect);
  const int y = card.bottom() - space::s - kRowButton;
  const int end = rtl ? card.left() + space::m : card.right() - space::m - kRowButton;
  // Buttons run from the card's end inward, so the step changes sign with the direction. With
  // space::s at 8 a step is 40: button 1 lies 40 left of button 0, or 40 right of it in right to
  // left.
  const int step = rtl ? kRowButton + space::s : -(kRowButton + space::s);
  return {end + n * step, y, kRowButton, kRowButton};
}

LedgerEntryDelegate::LedgerEntryDelegate(Describe describe, QObject* parent)
    : QStyledItemDelegate(parent), describe_(std::move(describe)) {}

// The height is the same for each entry whatever its texts, so a page must keep `details` short
// enough to fit the card.
QSize LedgerEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {320, kLedgerEntryHeight};
}

void LedgerEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // The callback must not be empty, and it gets only the row number, so it has to look the entry
  // up in the order the view shows.
  const LedgerEntryCard entry = describe_(index.row());
  const bool rtl = option.direction == Qt::RightToLeft;
  const QRect card = entryCard(option.rect);
  // The view paints its rows with one painter; without the save and the restore at the end, pen,
  // font and antialiasing would carry over to the next row.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(card, radius::xl, radius::xl);
  p->fillPath(shape, ColorStyle::background100);
  p->setPen(QPen(Palette::divider, metrics::hairline));
  p->drawPath(shape);

  const QRect inner = card.adjusted(space::l, space::s, -space::l, -space::s);
  const QFont strong = type::bodyStrong.font();
  const QFont small = type::caption.font();
  // Laid out from the left, then mirrored as a whole in right to left.
  auto place = [&](const QRect& r) {
    // Mirrors within `inner`, keeping the size. If inner runs from 10 to 209, a piece from 10 to
    // 59 lands at 10 + 209 - 59 = 160 and ends at 209.
    return rtl ? QRect(inner.left() + inner.right() - r.right(), r.top(), r.width(), r.height()) : r;
  };
  // The side is already chosen for the direction; AlignAbsolute stops the painter from swapping
  // left and right a second time.
  const Qt::Alignment startSide =
      (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;

  // The date, then the voucher's badge.
  p->setFont(strong);
  p->setPen(ColorStyle::text100);
  const QRect row(inner.left(), inner.top(), inner.width() / 2, 20);
  p->drawText(place(row), startSide, core::leftToRight(entry.date));
  // Measured in the caption font, the one set below before the voucher is drawn; the two must stay
  // the same for the text to fit its pill.
  const int badgeWidth = QFontMetrics(small).horizontalAdvance(entry.voucher) + 2 * space::s;
  const QRect badgeBox = place(QRect(inner.left(), row.bottom() + space::xs, badgeWidth, 18));
  QPainterPath pill;
  // A radius of 9 is half the height of 18, which makes the ends fully round.
  pill.addRoundedRect(badgeBox, 9, 9);
  p->fillPath(pill, withOpacity(entry.badge, 0.12));
  p->setFont(small);
  p->setPen(entry.badge);
  p->drawText(badgeBox, Qt::AlignCenter, entry.voucher);

  p->setPen(ColorStyle::text200);
  QRect text(inner.left(), badgeBox.bottom() + space::xs, inner.width() * 3 / 5, 17);
  for (const QString& l : entry.details) {
    p->drawText(place(text), startSide, QFontMetrics(small).elidedText(l, Qt::ElideRight, text.width()));
    text.translate(0, 17);
  }

  // The amounts at the end.
  QRect amount(inner.left() + inner.width() / 2, inner.top(), inner.width() / 2, 20);
  const Qt::Alignment endSide = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute;
  p->setFont(strong);
  if (!entry.debit.isEmpty()) {
    p->setPen(Palette::ledgerDebit);
    p->drawText(place(amount), endSide, entry.debit);
    // The place moves down only after a debit was drawn, so a credit on its own takes the top
    // line.
    amount.translate(0, 20);
  }
  if (!entry.credit.isEmpty()) {
    p->setPen(Palette::ledgerCredit);
    p->drawText(place(amount), endSide, entry.credit);
  }
  // Each icon is painted 4 inside its square, 24 of 32, while ledgerEntryButton still gives the
  // whole square as the place to tap.
  for (std::size_t i = 0; i < entry.buttons.size(); ++i)
    paintIcon(*p, entry.buttons[i].icon,
              QRectF(ledgerEntryButton(option.rect, rtl, static_cast<int>(i))).adjusted(4, 4, -4, -4),
              entry.buttons[i].color);
  p->restore();
}

// The text has no parent yet; the layout it is added to gives it one.
Text* styledText(const QString& text, const TextStyle& style, const QColor& color) {
  auto* t = new Text(text);
  t->setTextStyle(style.font(), color);
  return t;
}

// `amount` must point to a variable of the caller: it receives the empty amount text, which the
// page fills later. With nameAmount, a card named "total" gets an amount named "totalAmount".
QWidget* ledgerPeriodCard(const QString& title, Text** amount, const QColor& color, const char* name,
                          bool nameAmount) {
  auto* card = new QWidget;
  card->setObjectName(QString::fromLatin1(name));
  // A plain child widget does not paint its palette's window colour by itself; without this the
  // tint set below would not show.
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, withOpacity(color, 0.1));
  card->setPalette(pal);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(space::m, space::m, space::m, space::m);
  auto* t = styledText(title, type::label, color);
  t->setSoftWrap(true);
  t->setTextAlign(Qt::AlignCenter);
  column->addWidget(t);
  *amount = styledText(QString(), type::title, color);
  if (nameAmount) (*amount)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Amount"));
  (*amount)->setTextAlign(Qt::AlignCenter);
  column->addWidget(*amount);
  return card;
}

QProgressBar* makeLedgerBusyRing() {
  auto* ring = new QProgressBar;
  ring->setObjectName(QStringLiteral("pdfBusy"));
  // An empty range makes the bar run without showing progress.
  ring->setRange(0, 0);
  ring->setTextVisible(false);
  ring->setFixedSize(metrics::barButton, 6);
  ring->setVisible(false);
  return ring;
}

LedgerBalanceBar makeLedgerBalanceBar(bool nameTexts) {
  LedgerBalanceBar b;
  b.bar = new QWidget;
  b.bar->setObjectName(QStringLiteral("closingBalance"));
  b.bar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(b.bar);
  row->setContentsMargins(space::l, space::m, space::l, space::m);
  b.label = styledText(QString(), type::bodyStrong, ColorStyle::background100);
  b.amount = styledText(QString(), type::title, ColorStyle::background100);
  if (nameTexts) {
    b.label->setObjectName(QStringLiteral("closingLabel"));
    b.amount->setObjectName(QStringLiteral("closingAmount"));
  }
  row->addWidget(b.label, 1);
  row->addWidget(b.amount);
  return b;
}

// Sets both texts and the bar's colour together; it can be called again whenever the balance
// changes.
void showLedgerBalance(const LedgerBalanceBar& balance, const QString& label, const QString& amount,
                       bool due) {
  balance.label->setText(label);
  balance.amount->setText(amount);
  QPalette pal = balance.bar->palette();
  pal.setColor(QPalette::Window, due ? Palette::ledgerDue : Palette::ledgerCredit);
  balance.bar->setPalette(pal);
}

// Both clicks are connected through `context`, so they stop reaching the callbacks once it is
// destroyed. Neither callback may be empty, as calling an empty std::function throws. Call
// showLedgerFilter once afterwards: until then the chip has no icon, and neither the clear button
// nor the filter line has been hidden.
LedgerHistoryHeading addLedgerHistoryHeading(QVBoxLayout* column, const LedgerHistoryTexts& texts,
                                             QObject* context, std::function<void()> onFilter,
                                             std::function<void()> onClear) {
  LedgerHistoryHeading h;
  auto* heading = new QHBoxLayout;
  heading->addWidget(styledText(texts.title, type::bodyLarge, ColorStyle::text100), 1);
  h.filter = new QToolButton;
  h.filter->setObjectName(QStringLiteral("filter"));
  h.filter->setText(texts.filter);
  h.filter->setAutoRaise(true);
  h.filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  h.filter->setCursor(Qt::PointingHandCursor);
  QObject::connect(h.filter, &QToolButton::clicked, context,
                   [onFilter = std::move(onFilter)] { onFilter(); });
  heading->addWidget(h.filter);
  h.clear = new QToolButton;
  h.clear->setObjectName(QStringLiteral("clearFilter"));
  h.clear->setAutoRaise(true);
  h.clear->setIcon(makeIcon(IconKind::close, Palette::ledgerDebit));
  h.clear->setToolTip(texts.clearFilter);
  QObject::connect(h.clear, &QToolButton::clicked, context, [onClear = std::move(onClear)] { onClear(); });
  heading->addWidget(h.clear);
  column->addLayout(heading);
  h.filterLine = styledText(QString(), type::body, Palette::ledgerFilter);
  h.filterLine->setObjectName(QStringLiteral("filterLine"));
  column->addWidget(h.filterLine);
  return h;
}

void showLedgerFilter(const LedgerHistoryHeading& heading, bool on, const QString& line) {
  setVariant(heading.filter, "ledgerFilter", on ? "on" : "off");
  heading.filter->setIcon(makeIcon(IconKind::search, on ? Palette::ledgerFilter : Palette::textMuted));
  heading.clear->setVisible(on);
  heading.filterLine->setVisible(on);
  // When the filter is off, the old line stays in the hidden text and is replaced the next time
  // one is shown.
  if (on) heading.filterLine->setText(line);
}

// The order is fixed: the list is page 0 and the text page 1, and showLedgerEntries picks by these
// numbers.
QStackedWidget* makeLedgerEntryStates(QListView* list, const QString& noneText) {
  auto* none = styledText(noneText, type::body, Palette::textDisabled);
  none->setObjectName(QStringLiteral("noEntries"));
  none->setTextAlign(Qt::AlignCenter);
  auto* states = new QStackedWidget;
  states->addWidget(list);
  states->addWidget(none);
  states->setMinimumHeight(240);
  return states;
}

void showLedgerEntries(QStackedWidget* states, bool any) { states->setCurrentIndex(any ? 0 : 1); }

}  // namespace ui
