/*
 * Turns the page's slice of records into table cells and draws the parts a plain cell cannot: the
 * header band, the action buttons and the bill cell with its e-invoice sign. The page hands its
 * rows and texts to the model through reset(), and views and delegates then read them back by view
 * row through rowAt(). cellText() makes the plain text and shownText() adds the direction marks
 * for drawing. Both delegates need this model directly behind the index, since they cast to it to
 * reach the record. A click goes out as a signal carrying the row's position in the list, not the
 * view row.
 */
#include <app/records_pages/records_table.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/records/records_rows.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace records {

using store::Record;

namespace {

QFont cellFont() { return ui::type::smallButton.weighted(QFont::Medium).font(); }

// The currency is put straight before the number with no separator. shownText() relies on this
// when it cuts the symbol off by its length.
QString money(const QString& currency, double v) { return currency + core::fixed2(v); }

// An amount: a left-to-right mark between the currency symbol and the
// number keeps the sign of "-5.00" before its digits and leaves the symbol
// where every other screen shows it (a Latin symbol at the left of the
// number, an Arabic one at its right, read first).
QString signedAmount(const QString& currency, const QString& number) {
  return currency + QChar(0x200E) + number;
}

// Column 13, the payment status, sits between the two ranges and is text. These must be the same
// columns that cellText() fills through money(), because shownText() drops the first
// currency.size() characters of each of them.
bool isMoneyColumn(int c) { return (c >= 7 && c <= 12) || (c >= 14 && c <= 16); }

}  // namespace

// The submission status is tested before the queue state, so a row marked "sandbox_failed" shows
// the failure even while its queue state is "pending". Both callers check isRemote() first, so
// other devices' rows do not get a state from here.
BillState billState(const Record& row) {
  const QString status = store::text(row, "zatcaStatus");
  const QString queue = store::text(row, "zatcaQueueStatus");
  if (status == QLatin1String("sandbox_reported"))
    return {Glyph::cloudTick, ui::Palette::liveOn, QStringLiteral("Reported to the ZATCA sandbox server")};
  if (status == QLatin1String("simulation_reported"))
    return {Glyph::cloudTick, ui::Palette::liveOn,
            QStringLiteral("Reported to the FATOORA Simulation server")};
  if (status == QLatin1String("reported") || status == QLatin1String("production_reported"))
    return {Glyph::verified, ui::Palette::liveOn, QStringLiteral("Reported to the ZATCA server")};
  // Needs both a known prefix and the suffix: "sandbox_compliance_passed" matches, while the same
  // suffix after another prefix falls through to the queue test below.
  if (status.endsWith(QLatin1String("_compliance_passed")) &&
      (status.startsWith(QLatin1String("sandbox")) || status.startsWith(QLatin1String("simulation")) ||
       status.startsWith(QLatin1String("production"))))
    return {Glyph::checklist, ui::Palette::checkoutExcess,
            QStringLiteral("Compliance validated, but not reported")};
  if (status == QLatin1String("sandbox_failed") || status == QLatin1String("simulation_failed") ||
      status == QLatin1String("production_failed") || status == QLatin1String("reporting_failed")) {
    // A missing field and a stored null both end as "Unknown error", so the tip has a reason after
    // its colon.
    const Record* error = store::find(row, "zatcaError");
    const QString why = error && !error->is_null() ? store::toQString(store::textOf(*error))
                                                   : QStringLiteral("Unknown error");
    return {Glyph::cloudCrossed, ui::Palette::messageError,
            QStringLiteral("ZATCA submission failed: ") + why};
  }
  if (queue == QLatin1String("pending") || queue == QLatin1String("sending"))
    return {Glyph::scheduled, ui::Palette::scannerGuide,
            QStringLiteral("Saved locally and queued for automatic ZATCA delivery")};
  return {Glyph::cloudOutline, ui::Palette::textDisabled, QStringLiteral("Not reported to ZATCA")};
}

// One width per column, in column order, so the list must keep kColumns entries when a column is
// added or moved. The vector is static, which keeps the returned reference valid.
const std::vector<int>& columnWidths() {
  static const std::vector<int> widths = {90,  140, 160, 230, 140, 130, 100, 110, 100,
                                          110, 100, 90,  120, 100, 100, 100, 100, 120};
  return widths;
}

// ---------------------------------------------------------------- model

void RecordsTableModel::reset(Setup setup) {
  // The setup must be swapped between these two calls: they make attached views drop their old
  // indexes and ask again for counts and cells. Setup holds a bare pointer to the rows, so that
  // list has to stay alive and in place until the next reset.
  beginResetModel();
  s_ = std::move(setup);
  endResetModel();
}

int RecordsTableModel::rowCount(const QModelIndex& parent) const {
  // The slice is half open: first 0 and last 100 give 100 rows, at positions 0 to 99. A valid
  // parent gets 0 because a table's cells have no children.
  return parent.isValid() || !s_.rows ? 0 : s_.last - s_.first;
}

int RecordsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// The shared way from a view row to its record. Null stands for no rows set, a negative row (as an
// invalid index has) or one past the slice, and the callers test for it. The upper check is
// against last alone, so last must not exceed the list's length. The pointer goes into the list
// and lasts only as long as the list is unchanged.
const Record* RecordsTableModel::rowAt(int viewRow) const {
  if (!s_.rows || viewRow < 0 || s_.first + viewRow >= s_.last) return nullptr;
  return &(*s_.rows)[std::size_t(s_.first + viewRow)];
}

QString RecordsTableModel::billText(const Record& row, bool marked) const {
  const Record* id = store::find(row, "id");
  const auto code = [marked](const QString& t) { return marked ? core::leftToRight(t) : t; };
  const QString bill =
      id && !id->is_null() ? code(store::toQString(store::textOf(*id))) : QStringLiteral("N/A");
  // A credit note gets two lines, which BillDelegate splits at the newline: id 12 for original
  // invoice 7 with "Ref: @value" gives "12" above "Ref: 7". A sale stays on one line, with the
  // device name after the id.
  if (s_.creditNotes) {
    QString ref = s_.referenceText;
    ref.replace(QLatin1String("@value"), code(store::text(row, "originalInvoiceId")));
    return bill + u'\n' + ref;
  }
  return bill + QStringLiteral(" · ") + deviceName(row);
}

QString RecordsTableModel::shownText(int viewRow, int column) const {
  const Record* r = rowAt(viewRow);
  if (!r) return {};
  const QString text = cellText(viewRow, column);
  // Dates read left to right in every language (English months).
  if (column == 2) return QChar(0x200E) + text;
  // Built anew rather than wrapped as a whole, so that the isolates enclose just the numbers and
  // not the device name or the reference words.
  if (column == 3) return billText(*r, true);
  // A phone isolated: "+966 50 123 4567" keeps its sign and spaces in order.
  if (column == 5) return store::isNullOrMissing(*r, "customerPhone") ? text : core::leftToRight(text);
  // Takes the amount apart again to put the mark in between: with currency "SAR", "SAR-5.00" loses
  // its first 3 characters and becomes "SAR", the mark, "-5.00".
  if (isMoneyColumn(column)) return signedAmount(s_.currency, text.mid(s_.currency.size()));
  return text;
}

QString RecordsTableModel::cellText(int viewRow, int column) const {
  const Record* r = rowAt(viewRow);
  if (!r) return {};
  const Record& row = *r;
  const PaymentParts parts = paymentParts(row);
  switch (column) {
    case 0:
      // The number runs on across pages: with numberFrom 100 and first 0, view row 4 reads 105.
      return QString::number(s_.numberFrom + s_.first + viewRow + 1);
    case 1:
      // The actions column has no text; ActionsDelegate paints it.
      return {};
    case 2: {
      const Record* t = store::find(row, "timestamp");
      // Timestamps are in microseconds, so the clock's milliseconds are multiplied by 1000 before
      // formatting.
      const std::int64_t micros =
          t && t->is_number_integer() ? t->get<std::int64_t>() : QDateTime::currentMSecsSinceEpoch() * 1000;
      return core::formatMicros(micros, QStringLiteral("dd MMM yyyy, hh:mm a"));
    }
    case 3:
      return billText(row);
    case 4: {
      const QString name = store::text(row, "customerName");
      return name.trimmed().isEmpty() ? QStringLiteral("Cash") : name;
    }
    case 5:
      return store::isNullOrMissing(row, "customerPhone") ? QStringLiteral("-")
                                                          : store::text(row, "customerPhone");
    case 6: {
      // Only the text shown is put in the interface language. The colour in data() compares
      // savedTaxState() itself, so it does not depend on the language.
      const QString tax = savedTaxState(row);
      return tax == QLatin1String("Unknown") ? s_.unknownText : tax;
    }
    case 7:
      return money(s_.currency, store::OrderView(row).taxableTotal());
    case 8:
      return money(s_.currency, store::OrderView(row).taxTotal());
    case 9:
      return money(s_.currency, store::OrderView(row).serviceCharge());
    case 10:
      return money(s_.currency, store::OrderView(row).writeOffAmount());
    case 11:
      return money(s_.currency, store::OrderView(row).roundOff());
    case 12:
      return money(s_.currency, store::OrderView(row).finalTotal());
    case 13:
      return store::paymentStatusOf(row);
    case 14:
      return money(s_.currency, parts.cash);
    case 15:
      return money(s_.currency, parts.transfer);
    case 16:
      return money(s_.currency, parts.card);
    case 17: {
      const QString waiter = store::text(row, "waiter");
      return waiter.trimmed().isEmpty() ? QStringLiteral("-") : waiter;
    }
  }
  return {};
}

QVariant RecordsTableModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, for which rowAt() gives null, so the view gets an empty value.
  const Record* r = rowAt(index.row());
  if (!r) return {};
  const Record& row = *r;
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return shownText(index.row(), c);
    case kRowRole:
      // The position in the whole row list, which triggered() carries to its receiver: with first
      // 100, view row 4 gives 104.
      return s_.first + index.row();
    case Qt::FontRole:
      return cellFont();
    case Qt::BackgroundRole:
      return index.row() % 2 ? ui::ColorStyle::background200 : ui::ColorStyle::background100;
    case Qt::TextAlignmentRole: {
      if (c == 0 || c == 1 || c == 6 || c == 13) return int(Qt::AlignCenter);
      if (isMoneyColumn(c)) return int(Qt::AlignRight | Qt::AlignVCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole:
      // Remote rows are told apart first, since their e-invoice state is not shared and
      // billState() would call them unreported.
      if (c == 3)
        return isRemote(row)
                   ? deviceName(row) + QStringLiteral(" · Read-only snapshot; ZATCA status not shared")
                   : billState(row).tip;
      return {};
    case Qt::ForegroundRole: {
      const PaymentParts parts = paymentParts(row);
      switch (c) {
        case 6:
          return savedTaxState(row) == QLatin1String("Tax") ? ui::Palette::statusLoggedIn
                                                            : ui::Palette::toastError;
        case 10:
          return store::OrderView(row).writeOffAmount() > 0 ? ui::Palette::toastError
                                                            : ui::ColorStyle::text200;
        case 12:
          return ui::Palette::ink;
        case 13: {
          const QString s = store::paymentStatusOf(row);
          if (s == QLatin1String("Unpaid")) return ui::Palette::toastError;
          if (s == QLatin1String("Credit")) return ui::Palette::checkoutExcess;
          if (s == QLatin1String("Paid")) return ui::Palette::information;
          return ui::ColorStyle::text200;
        }
        case 14:
          // The three payment columns light up only above zero, so the methods that were used
          // stand out in a row; a zero amount stays grey.
          return parts.cash > 0 ? ui::Palette::liveOn : ui::ColorStyle::text400;
        case 15:
          return parts.transfer > 0 ? ui::Palette::statusLoggedIn : ui::ColorStyle::text400;
        case 16:
          return parts.card > 0 ? ui::Palette::checkoutExcess : ui::ColorStyle::text400;
        default:
          return ui::ColorStyle::text200;
      }
    }
  }
  return {};
}

QVariant RecordsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // A section beyond the header list yields an empty value, so a model whose setup has not been
  // given yet can still be asked for its headers.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= s_.headers.size())
    return {};
  return s_.headers[section];
}

// ---------------------------------------------------------------- header

RecordsHeader::RecordsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setHighlightSections(false);
  // Fixed keeps the user from dragging the widths; code can still set them.
  setSectionResizeMode(QHeaderView::Fixed);
}

QSize RecordsHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // Measured with the same bold font that paintSection() draws with. Change the two together, or
  // the labels may no longer fit the band.
  s.setHeight(QFontMetrics(ui::type::body.weighted(QFont::Bold).font()).height() + 2 * ui::space::m);
  return s;
}

void RecordsHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
  painter->save();
  painter->fillRect(rect, ui::ColorStyle::text200);
  painter->setPen(ui::ColorStyle::background100);
  painter->setFont(ui::type::body.weighted(QFont::Bold).font());
  const QRect text = rect.adjusted(ui::space::m, 0, -ui::space::m, 0);
  // The role is left out because the call goes through the base model class, whose headerData()
  // defaults to the display role.
  const QString label = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
  painter->drawText(text, Qt::AlignVCenter | Qt::AlignHCenter,
                    painter->fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
  painter->restore();
}

// ---------------------------------------------------------------- actions

ActionsDelegate::ActionsDelegate(bool creditNotes, const QSet<QString>* sending, QObject* parent)
    : QStyledItemDelegate(parent), creditNotes_(creditNotes), sending_(sending) {}

// Painting, clicks and tips all call this, so the order and number of entries here decide both
// what is drawn and what is hit. An unreported sale gets send, print and delete; a reported credit
// note gets print alone.
std::vector<ActionsDelegate::Button> ActionsDelegate::buttons(const Record& row) const {
  if (isRemote(row))
    return {
        {Glyph::lock, ui::Palette::textDisabled, QStringLiteral("Remote invoice — read-only"), std::nullopt}};
  std::vector<Button> out;
  if (!zatca::ZatcaSubmissionQueue::isReported(row)) {
    // The set belongs to someone else and is read afresh at each call, so the icon follows a
    // running send at the next repaint. Just the glyph changes; the button and its action stay.
    const bool sending = sending_ && sending_->contains(store::text(row, "id"));
    out.push_back({sending ? Glyph::scheduled : Glyph::sendNow, ui::Palette::primary,
                   QStringLiteral("Send to ZATCA now"), RowAction::sendNow});
  }
  out.push_back(
      {Glyph::printer, ui::Palette::statusLoggedIn, QStringLiteral("Print Invoice"), RowAction::print});
  if (!creditNotes_)
    out.push_back({Glyph::bin, ui::Palette::messageError, QStringLiteral("Delete"), RowAction::cancel});
  return out;
}

QRect ActionsDelegate::buttonRect(const QRect& cell, int index, int count) {
  // Whole-pixel division: a 140 wide cell with 3 buttons gives 46 each, starting at 0, 46 and 92,
  // and the last 2 pixels belong to no button. The max() avoids dividing by zero for an empty
  // list.
  const int w = cell.width() / std::max(count, 1);
  return QRect(cell.left() + index * w, cell.top(), w, cell.height());
}

void ActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
  const auto* model = qobject_cast<const RecordsTableModel*>(index.model());
  const Record* row = model ? model->rowAt(index.row()) : nullptr;
  if (!row) return;
  const auto list = buttons(*row);
  const bool rtl = option.direction == Qt::RightToLeft;
  for (int i = 0; i < int(list.size()); ++i) {
    // Mirrors the order for right-to-left layouts: of 3 buttons, the first goes to slot 2.
    // hitButton() must mirror in the same way, or a click would reach a different button from the
    // one drawn.
    const int slot = rtl ? int(list.size()) - 1 - i : i;
    const QRect r = buttonRect(option.rect, slot, int(list.size()));
    // An entry without an action, the lock, is drawn a little smaller than the real buttons.
    const int size = list[std::size_t(i)].action ? 22 : 19;
    const QRectF box(r.center().x() - size / 2.0, r.center().y() - size / 2.0, size, size);
    paintGlyph(*painter, list[std::size_t(i)].glyph, box, list[std::size_t(i)].color);
  }
  painter->setPen(ui::Palette::divider);
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
}

namespace {
// Returns the index in the buttons() list, not the slot on screen, so callers can use it directly
// on the list. It is -1 when the point lies in no button.
int hitButton(const QRect& cell, QPoint pos, int count, bool rtl) {
  for (int i = 0; i < count; ++i)
    if (ActionsDelegate::buttonRect(cell, rtl ? count - 1 - i : i, count).contains(pos)) return i;
  return -1;
}
}  // namespace

bool ActionsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Acting on the release alone gives one signal per click. The check also makes the cast to
  // QMouseEvent below valid.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* m = qobject_cast<const RecordsTableModel*>(model);
  const Record* row = m ? m->rowAt(index.row()) : nullptr;
  if (!row) return false;
  const auto list = buttons(*row);
  const int i = hitButton(option.rect, static_cast<QMouseEvent*>(event)->position().toPoint(),
                          int(list.size()), option.direction == Qt::RightToLeft);
  // The lock is hit like a button but has no action, so the click counts as unhandled. The test
  // also guards the dereference of the action below.
  if (i < 0 || !list[std::size_t(i)].action) return false;
  // Nothing here reads the row or the index once the signal is out, so a connected slot may reset
  // the model.
  Q_EMIT triggered(index.data(RecordsTableModel::kRowRole).toInt(), *list[std::size_t(i)].action);
  return true;
}

bool ActionsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto* m = qobject_cast<const RecordsTableModel*>(index.model());
  const Record* row = m ? m->rowAt(index.row()) : nullptr;
  if (!row || event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const auto list = buttons(*row);
  const int i = hitButton(option.rect, event->pos(), int(list.size()), option.direction == Qt::RightToLeft);
  // Unlike editorEvent(), this does not ask for an action, so the lock shows its read-only tip
  // too.
  if (i < 0) return false;
  QToolTip::showText(event->globalPos(), ui::translate(list[std::size_t(i)].tip), view);
  return true;
}

// ---------------------------------------------------------------- bill

void BillDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  painter->save();
  painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
  const auto* model = qobject_cast<const RecordsTableModel*>(index.model());
  const Record* row = model ? model->rowAt(index.row()) : nullptr;
  if (!row) {
    // The painter is shared with the cells drawn next, so this early way out must restore it as
    // well.
    painter->restore();
    return;
  }
  const bool rtl = option.direction == Qt::RightToLeft;
  QRect area = option.rect.adjusted(ui::space::m, ui::space::s, -ui::space::m, -ui::space::s);
  if (!isRemote(*row)) {
    const int icon = 20;
    // The sign sits at the trailing edge: right in left-to-right layouts, left in right-to-left
    // ones.
    const QRect sign = rtl ? QRect(area.left(), area.center().y() - icon / 2, icon, icon)
                           : QRect(area.right() - icon, area.center().y() - icon / 2, icon, icon);
    const BillState state = billState(*row);
    paintGlyph(*painter, state.glyph, sign, state.color);
    // Takes the sign's width and a gap off the same side, so long text is cut before it reaches
    // the sign. Remote rows have no sign and keep the full width.
    area = rtl ? area.adjusted(icon + ui::space::s, 0, 0, 0) : area.adjusted(0, 0, -icon - ui::space::s, 0);
  }
  painter->setFont(cellFont());
  painter->setPen(ui::ColorStyle::text200);
  const QStringList lines = index.data(Qt::DisplayRole).toString().split(u'\n');
  // Read after setFont(), so that line height and cutting match the font being drawn.
  const QFontMetrics fm(painter->font());
  const int lineHeight = fm.height();
  // Centres the lines as one block: two lines of 16 around a centre of 40 start at 24 and 40. A
  // single line would start at 32.
  int y = area.center().y() - lineHeight * int(lines.size()) / 2;
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  for (const QString& line : lines) {
    painter->drawText(QRect(area.left(), y, area.width(), lineHeight), align,
                      fm.elidedText(line, Qt::ElideRight, area.width()));
    y += lineHeight;
  }
  painter->setPen(ui::Palette::divider);
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  painter->restore();
}

}  // namespace records
