/*
 * Shows one order or credit note as a receipt on screen, with a card for its e-invoice state, and
 * lets the user print it, share it as a PDF or send it to ZATCA. The widgets in the column are a
 * plain picture of order_, account_ and isSending_: rebuild() throws them away and makes them
 * again, so a change to the order or to the flag has to be followed by a rebuild. Fresh records
 * come from the store when the queue signals a change, or from a manual send, and both go through
 * replaceOrder. The tasks outlive their callers, so they hold a QPointer to the page and test it
 * before using members after an await.
 */
#include <app/records_pages/order_confirmation.h>

#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/printing/amount_words.h>
#include <app/printing/print_invoice.h>
#include <app/printing/print_localizations.h>
#include <app/printing/qr_symbol.h>
#include <app/records/order_confirmation_pdf.h>
#include <app/records_pages/invoice_send.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/zatca/zatca_qr_service.h>
#include <app/zatca/zatca_submission_queue.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <stdexcept>

namespace records {

namespace {

// Matches whole words only, so "sandbox_compliance_passed" does not count as reported. The same
// four values are spelled out again in zatcaPresentation; a new reported status has to be added in
// both places, or the card would call it unreported while the send button is hidden.
bool reportedStatus(const QString& status) {
  return status == QLatin1String("sandbox_reported") || status == QLatin1String("simulation_reported") ||
         status == QLatin1String("reported") || status == QLatin1String("production_reported");
}

// A rounded box in a tint of a colour, bordered in a stronger one.
class TintBox : public QWidget {
 public:
  // An invalid colour as the border means no outline at all; the receipt itself is made that way.
  TintBox(QColor fill, QColor border, int radius) : fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border_.isValid() ? QPen(border_, ui::metrics::hairline) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    // The half-pixel inset keeps a one-pixel outline inside the widget: the pen is centred on the
    // path, so half of it would otherwise be cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  QColor fill_, border_;
  int radius_;
};

class Divider : public QWidget {
 public:
  // The fixed height is the space around the line as well, since the line is painted at half of
  // it. Layouts therefore need no extra spacing next to a divider.
  Divider() { setFixedHeight(ui::space::l); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, height() / 2.0, width(), ui::metrics::hairline), ui::Palette::divider);
  }
};

// The QR symbol drawn as squares on white.
class QrView : public QWidget {
 public:
  // The symbol is worked out once here and painting only draws it. A changed text needs a new
  // QrView, which rebuild() provides.
  explicit QrView(const QString& text) : symbol_(printing::makeQrSymbol(text)) {
    setObjectName(QStringLiteral("receiptQr"));
    setFixedSize(116, 116);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::ColorStyle::background100);
    printing::paintQrSymbol(p, QRectF(rect()), symbol_, ui::Palette::receiptInk, 2);
  }

 private:
  printing::QrSymbol symbol_;
};

// The state's sign in a tinted circle.
class StateSign : public QWidget {
 public:
  StateSign(QColor color, ui::IconKind kind, int size) : color_(color), kind_(kind) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(color_, 0.1));
    p.drawEllipse(QRectF(rect()));
    // A quarter off each side leaves the icon half the circle's width: at size 44 the inset is 11
    // and the icon is 22 across.
    const qreal inset = width() * 0.25;
    ui::paintIcon(p, kind_, QRectF(rect()).adjusted(inset, inset, -inset, -inset), color_);
  }

 private:
  QColor color_;
  ui::IconKind kind_;
};

// Picks the icon from the colour that zatcaPresentation chose, so the colour doubles as the kind
// of state. Sending, queued and unreported orders have no test of their own here and get the
// cloud. A new state colour gets the cloud too until it is added, and if two of these palette
// colours were made equal the earlier test would win.
ui::IconKind iconFor(const QColor& color) {
  if (color == ui::Palette::messageSuccess) return ui::IconKind::checkCircleRounded;
  if (color == ui::Palette::messageError) return ui::IconKind::warningRounded;
  if (color == ui::Palette::sessionReset) return ui::IconKind::document;
  return ui::IconKind::cloudUpload;
}

// A document number on one line, whole: its type shrinks in steps, down to
// a floor, until it fits the width.
class WholeNumber : public ui::Text {
 public:
  WholeNumber(const QString& number, const QFont& font) : ui::Text(number) {
    setObjectName(QStringLiteral("wholeNumber"));
    setTextStyle(font, ui::ColorStyle::text100);
    setWordWrap(false);
  }
  // The font the number is drawn in at `width`.
  QFont fitted(int width) const {
    // The first guess comes from the ratio of the widths, then the size goes down by 0.02 of the
    // full size per step. For a number 250 wide in a width of 200 the factor starts at 199 / 250 =
    // 0.796, so a 20 pixel font is first tried at int(15.92) = 15. Measuring again is needed
    // because glyph widths do not scale exactly with the font size.
    const double whole = QFontMetricsF(font()).horizontalAdvance(shownText());
    QFont f = font();
    if (whole <= width || whole <= 0) return f;
    for (double factor = (width - 1) / whole; factor > 0.3; factor -= 0.02) {
      // A font carries either a pixel size or a point size, and pixelSize() is -1 for the latter,
      // so the size is changed in the unit the font was set in. Sizes stop at 6 pixels or 5
      // points.
      if (font().pixelSize() > 0)
        f.setPixelSize(std::max(6, int(font().pixelSize() * factor)));
      else
        f.setPointSizeF(std::max(5.0, font().pointSizeF() * factor));
      if (QFontMetricsF(f).horizontalAdvance(shownText()) <= width) break;
    }
    return f;
  }
  bool hasHeightForWidth() const override { return true; }
  // The height follows the font that fits this width, so a shrunk number takes a lower line.
  // Painting calls fitted() with the same rule, which keeps the measured and the drawn type alike.
  int heightForWidth(int width) const override { return QFontMetrics(fitted(width)).height(); }
  // A minimum width of 0 lets the layout make this narrower than the number at full size.
  // Otherwise a long number would push the receipt wider and never be shrunk.
  QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ui::ColorStyle::text100);
    p.setFont(fitted(width()));
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shownText());
  }
};

// The bill or credit note number line of the receipt. The number is never
// split: the label and the number on one line while they fit the column,
// else the label alone here and the number whole on a line of its own
// across the receipt (`whole`), its type shrunk until it fits: the rule of
// the printed receipt and of the PDF.
class NumberLine : public ui::Text {
 public:
  // `whole` is a sibling placed elsewhere in the same receipt, and this line only shows or hides
  // it. It must live as long as this line does; both go when the receipt is replaced. It starts
  // hidden, and the first resize decides whether it is needed.
  NumberLine(const QString& key, const QString& number, const QFont& font, WholeNumber* whole)
      : ui::Text(key, {{QStringLiteral("number"), number}}), whole_(whole) {
    setObjectName(QStringLiteral("billNumber"));
    setTextStyle(font, ui::ColorStyle::text100);
    setWordWrap(false);
    whole_->hide();
  }
  // As with WholeNumber, the width may go below the text, so that the column can be too narrow and
  // fits() can say so.
  QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    ui::Text::resizeEvent(event);
    // The choice depends on this line's own width and not on whether the sibling is visible, so
    // showing the sibling does not by itself turn the answer round.
    whole_->setVisible(!fits());
  }
  void paintEvent(QPaintEvent* event) override {
    // Painting asks the same question as resizeEvent, so the number is drawn here exactly when the
    // sibling is meant to be hidden.
    if (fits()) {
      ui::Text::paintEvent(event);
      return;
    }
    QPainter p(this);
    p.setPen(ui::ColorStyle::text100);
    // The label as the key words it, without the number.
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter,
               ui::translate(sourceText(), {{QStringLiteral("number"), QString()}}).trimmed());
  }

 private:
  // shownText() is the label with the number put in, so the test is for both together on one line.
  bool fits() const { return QFontMetricsF(font()).horizontalAdvance(shownText()) <= width(); }
  WholeNumber* whole_;
};

// Replaces the alignment that text() has set and hands the same label back, so the two calls can
// be nested.
ui::Text* centred(ui::Text* t) {
  t->setTextAlign(Qt::AlignHCenter | Qt::AlignVCenter);
  return t;
}

// Makes a wrapping label without a parent; the layout it is added to gives it one. Callers pass
// only the horizontal alignment, as the vertical one is added here.
ui::Text* text(const QString& t, const ui::TextStyle& style, const QColor& color = ui::ColorStyle::text100,
               Qt::Alignment align = Qt::AlignLeading) {
  auto* label = new ui::Text(t);
  label->setTextStyle(style.font(), color);
  label->setTextAlign(align | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}

// The same label for a key with placeholders: the values go in by name, for example {"number",
// "12"} for a key that has a number in it.
ui::Text* text(const QString& key, const i18n::TranslationValues& values, const ui::TextStyle& style,
               const QColor& color = ui::ColorStyle::text100, Qt::Alignment align = Qt::AlignLeading) {
  auto* label = new ui::Text(key, values);
  label->setTextStyle(style.font(), color);
  label->setTextAlign(align | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Turns the two stored states into a title, a detail line and a colour. The order of the tests is
// the rule: a reported status beats whatever the queue says, and a live queue state beats an old
// failure. So "reported" with the queue at "sending" shows as reported, while "sandbox_failed"
// with the queue at "pending" shows as queued. An empty or unknown status falls through to the
// last return.
ZatcaPresentation zatcaPresentation(const store::Record& order) {
  const QString status = store::text(order, "zatcaStatus");
  const QString queue = store::text(order, "zatcaQueueStatus");
  const bool reported = reportedStatus(status);
  if (!reported && queue == QLatin1String("sending"))
    return {QStringLiteral("SENDING TO ZATCA"), QStringLiteral("Secure submission is in progress"),
            ui::Palette::scannerGuide};
  if (!reported && queue == QLatin1String("pending"))
    return {QStringLiteral("QUEUED FOR ZATCA"),
            QStringLiteral("Saved safely; it will send automatically when online"),
            ui::Palette::scannerGuide};
  if (status == QLatin1String("sandbox_reported"))
    return {QStringLiteral("ZATCA REPORTED"), QStringLiteral("Accepted by the ZATCA sandbox server"),
            ui::Palette::messageSuccess};
  if (status == QLatin1String("simulation_reported"))
    return {QStringLiteral("ZATCA SIMULATION REPORTED"),
            QStringLiteral("Accepted by the FATOORA Simulation server"), ui::Palette::messageSuccess};
  if (status == QLatin1String("reported") || status == QLatin1String("production_reported"))
    return {QStringLiteral("ZATCA REPORTED"), QStringLiteral("Accepted by the ZATCA server"),
            ui::Palette::messageSuccess};
  // Both ends of the status are tested: "simulation_compliance_passed" matches, while another
  // prefix with the same ending falls through to not reported. This state is not a reported one,
  // so the card keeps its send button.
  if (status.endsWith(QLatin1String("_compliance_passed")) &&
      (status.startsWith(QLatin1String("sandbox")) || status.startsWith(QLatin1String("simulation")) ||
       status.startsWith(QLatin1String("production"))))
    return {QStringLiteral("COMPLIANCE VALIDATED"), QStringLiteral("Validated for onboarding; not reported"),
            ui::Palette::sessionReset};
  // The stored error text is shown as it is when there is one; the fixed sentence stands in only
  // when it is null or missing.
  if (status == QLatin1String("sandbox_failed") || status == QLatin1String("simulation_failed") ||
      status == QLatin1String("production_failed") || status == QLatin1String("reporting_failed"))
    return {QStringLiteral("ZATCA REPORT FAILED"),
            store::isNullOrMissing(order, "zatcaError") ? QStringLiteral("Submission failed")
                                                        : store::text(order, "zatcaError"),
            ui::Palette::messageError};
  return {QStringLiteral("NOT REPORTED TO ZATCA"),
          QStringLiteral("No successful ZATCA server response is saved"), ui::Palette::textDisabled};
}

OrderConfirmation::OrderConfirmation(store::Record order, store::Record account, QWidget* parent)
    : PageScaffold(QString(), parent), order_(std::move(order)), account_(std::move(account)) {
  setObjectName(QStringLiteral("OrderConfirmation"));
  // Asks order_ and not the parameter, which has been moved from by now. The title is set only
  // here; rebuild() does not touch it.
  setTitle(_isCreditNote() ? QStringLiteral("credit_note_receipt") : QStringLiteral("print_preview"));
  setTitleCentred(true);
  addBackButton([this] { _handleBack(); });
  setBodyColor(ui::ColorStyle::background200);

  column_ = new QWidget;
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  columnLayout_->setSpacing(ui::space::m);
  // The body holds just the column that rebuild() empties and fills.
  setBody(column_);

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("previewActions"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row->setSpacing(ui::space::m);
  const int height = ui::metrics::formButton;
  print_ = new ui::PrimaryButton(ui::Palette::sellCardFill, height);
  print_->setObjectName(QStringLiteral("printOrder"));
  print_->setCornerRadius(height / 2.0);
  print_->setButtonIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::background100));
  // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
  // Nobody receives an exception from it, so printOrder handles its errors itself.
  print_->setAction([this] { (void)printOrder(); });
  share_ = new ui::PrimaryButton(ui::ColorStyle::information, height);
  share_->setObjectName(QStringLiteral("shareOrder"));
  share_->setCornerRadius(height / 2.0);
  share_->setButtonIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::background100));
  share_->setAction([this] { (void)shareOrder(); });
  row->addWidget(print_, 1);
  row->addWidget(share_, 1);
  // The bar goes into the page's own layout and not into the column, so the two buttons survive
  // each rebuild().
  layout()->addWidget(bar);

  // Needs columnLayout_ from above. The receipt is filled from the given record right away,
  // without waiting for the store.
  rebuild();
  // With `this` as the context object, Qt drops the connection when the page is destroyed. The
  // counter's value is not used; a change only means that the order should be read again.
  connect(&zatca::ZatcaSubmissionQueue::events(), &zatca::ZatcaQueueSignals::changeCounter, this,
          [this](int) { (void)_refreshZatcaState(); });
  // The first read waits for the event loop, so it starts after construction has finished. It
  // picks up whatever changed since the caller took its copy of the order.
  QTimer::singleShot(0, this, [this] { (void)_refreshZatcaState(); });
}

OrderConfirmation::~OrderConfirmation() = default;

bool OrderConfirmation::_isCreditNote() const { return isCreditNote(order_); }
QString OrderConfirmation::_documentTitle() const { return documentTitle(order_); }
QString OrderConfirmation::_zatcaStatus() const { return store::text(order_, "zatcaStatus"); }
bool OrderConfirmation::_isZatcaReported() const { return reportedStatus(_zatcaStatus()); }
// Tells whether a compliant code can be made from the two records at all. It decides only the
// caption; the symbol itself is drawn from _zatcaQrData() either way.
bool OrderConfirmation::_hasCompliantZatcaQr() const {
  return zatca::ZatcaQrService::generate(account_, order_).has_value();
}
QString OrderConfirmation::_zatcaQrData() const {
  return zatca::ZatcaQrService::generatePrintable(account_, order_);
}

// A field missing from `fresh` is gone from the order afterwards, so pass a complete record and
// not just the changed fields. `fresh` must not be order_ itself, which is cleared before the
// copying starts.
void OrderConfirmation::replaceOrder(const store::Record& fresh) {
  // The same map, emptied and filled again.
  order_.clear();
  for (const auto& [key, value] : fresh.items()) order_[key] = value;
  rebuild();
}

// Makes the whole column again from the present members. It is safe to call repeatedly, but
// pointers to widgets in the column, such as card_, receipt_ and send_, change with each call and
// must not be kept across one.
void OrderConfirmation::rebuild() {
  while (QLayoutItem* item = columnLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The old widgets are hidden at once but deleted later. A tap on the send button reaches
      // rebuild() while that button is still running its action, and deleting it here would pull
      // it from under its own call. Without the hide the old widgets could show for a moment
      // beside the new ones.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the item over to the caller. The stretch at the end of the column is an item
    // without a widget, so this has to stand outside the test above.
    delete item;
  }
  // The old button is on its way out, and addZatcaCard makes a new one only while the order is
  // unreported. For a reported order the pointer stays null.
  send_ = nullptr;
  // Worked out once and given to both the card and the badge on the receipt, so the two agree.
  const ZatcaPresentation state = zatcaPresentation(order_);
  const bool cn = _isCreditNote();
  const QString language = printing::PrintLocalizations::receiptLanguageCode();

  addZatcaCard(state);

  // The receipt.
  receipt_ = new TintBox(ui::ColorStyle::background100, QColor(), ui::radius::m);
  receipt_->setObjectName(QStringLiteral("receipt"));
  auto* r = new QVBoxLayout(receipt_);
  r->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  r->setSpacing(ui::space::xs);
  // The blocks add themselves to the layout in the order of these calls, which is the order on the
  // receipt from the heading down to the QR code.
  addReceiptHead(r, state, cn);
  addCompanyAndBill(r, cn, language);
  addItems(r);
  addTotals(r, cn, language);
  addQrCard(r, language);
  columnLayout_->addWidget(receipt_);
  // Takes the spare height below, so a short receipt keeps its own height and stays at the top.
  columnLayout_->addStretch(1);
}

// The state in large type above the receipt, with the button for a manual send. The border is the
// state's colour at a quarter of its strength.
void OrderConfirmation::addZatcaCard(const ZatcaPresentation& state) {
  // The e-invoice card.
  card_ = new TintBox(ui::ColorStyle::background100, ui::withOpacity(state.color, 0.25), ui::radius::xl);
  card_->setObjectName(QStringLiteral("zatcaCard"));
  {
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
    row->setSpacing(ui::space::m);
    row->addWidget(new StateSign(state.color, iconFor(state.color), 44), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(ui::space::xxs);
    auto* title = text(state.title, ui::type::caption.weighted(QFont::ExtraBold), state.color);
    title->setObjectName(QStringLiteral("zatcaCardTitle"));
    words->addWidget(title);
    auto* detail = text(state.detail, ui::type::micro, ui::ColorStyle::text200);
    detail->setObjectName(QStringLiteral("zatcaCardDetail"));
    // A long error text is cut to two lines here; the badge on the receipt has room for four.
    detail->setMaxLines(2);
    detail->setOverflow(ui::TextOverflow::ellipsis);
    words->addWidget(detail);
    row->addLayout(words, 1);
    // Queued, failed and merely validated orders can all be sent by hand; only a reported one has
    // no button.
    if (!_isZatcaReported()) {
      // Tall enough for the sign above the label.
      send_ = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton + ui::space::m);
      send_->setObjectName(QStringLiteral("sendNow"));
      send_->setButtonIcon(ui::makeIcon(ui::IconKind::cloudUpload, ui::ColorStyle::background100));
      // The label and the enabled state come from isSending_ at the time of building, so a refresh
      // that rebuilds in the middle of a send does not bring back an active button.
      send_->setLabel(isSending_ ? QStringLiteral("Sending") : QStringLiteral("Send now"));
      send_->setEnabled(!isSending_);
      send_->setAction([this] { (void)_sendToZatca(); });
      row->addWidget(send_, 0, Qt::AlignVCenter);
    }
  }
  columnLayout_->addWidget(card_);
}

// The top of the receipt: the heading, the e-invoice badge and, for a credit note, a box naming
// the invoice it cancels and why.
void OrderConfirmation::addReceiptHead(QVBoxLayout* r, const ZatcaPresentation& state, bool cn) {
  // 1. heading
  QFont headingFont = ui::type::body.weighted(QFont::Bold).font();
  headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  // The brackets are added after the translation, so the keys stay plain words.
  auto* heading = new ui::Text(QStringLiteral("[ ") + ui::translate(cn ? "credit_note" : "invoice") +
                               QStringLiteral(" ]"));
  heading->setObjectName(QStringLiteral("receiptHeading"));
  heading->setTextStyle(headingFont, ui::ColorStyle::text100);
  heading->setTextAlign(Qt::AlignCenter);
  r->addWidget(heading);

  // 2. badge
  {
    auto* badge =
        new TintBox(ui::withOpacity(state.color, 0.09), ui::withOpacity(state.color, 0.45), ui::radius::m);
    badge->setObjectName(QStringLiteral("zatcaBadge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
    auto* sign = new QLabel;
    sign->setPixmap(ui::iconPixmap(iconFor(state.color), state.color, ui::space::xl));
    row->addWidget(sign, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->addWidget(text(state.title, ui::type::micro.weighted(QFont::ExtraBold), state.color));
    auto* detail = text(state.detail, ui::type::receiptSmall, ui::ColorStyle::text200);
    detail->setMaxLines(4);
    detail->setOverflow(ui::TextOverflow::ellipsis);
    words->addWidget(detail);
    row->addLayout(words, 1);
    r->addWidget(badge);
  }

  // 3. credit note box
  if (cn) {
    auto* box = new TintBox(ui::withOpacity(ui::Palette::chipText, 0.08), QColor(), ui::radius::s);
    box->setObjectName(QStringLiteral("creditNoteBox"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
    // A credit note without its original's number still gets the line, with a dash in place of the
    // number.
    const QString original = store::isNullOrMissing(order_, "originalInvoiceId")
                                 ? QStringLiteral("-")
                                 : store::text(order_, "originalInvoiceId");
    col->addWidget(text(QStringLiteral("original_invoice_value"), {{"number", original}},
                        ui::type::body.weighted(QFont::Bold), ui::Palette::chipText));
    // The default reason is translated here because it goes in as a value of another key; a stored
    // reason is shown as it was entered.
    const QString reason = store::isNullOrMissing(order_, "creditNoteReason")
                               ? ui::translate(QStringLiteral("cancellation_of_invoice"))
                               : store::text(order_, "creditNoteReason");
    col->addWidget(
        text(QStringLiteral("reason_value"), {{"reason", reason}}, ui::type::caption, ui::Palette::chipText));
    r->addWidget(box);
  }
}

// The middle of the receipt: the company from account_, then number, type, date and status from
// order_, then the customer. Empty company fields leave out their line.
void OrderConfirmation::addCompanyAndBill(QVBoxLayout* r, bool cn, const QString& language) {
  // 4. company
  r->addWidget(centred(text(store::text(account_, "name"), ui::type::bodyLarge.weighted(QFont::Bold))));
  // The tax part brings its own comma for the licence part to follow. With taxName "VAT", taxNo
  // "300" and foodLicenseNo "12" the line reads "VAT: 300, FSSAI:12"; an empty taxName gives "Tax"
  // instead.
  QString taxPart, licencePart;
  if (!store::text(account_, "taxNo").isEmpty()) {
    const QString name = store::text(account_, "taxName");
    taxPart = (name.isEmpty() ? QStringLiteral("Tax") : name) + QStringLiteral(": ") +
              store::text(account_, "taxNo") + QStringLiteral(", ");
  }
  if (!store::text(account_, "foodLicenseNo").isEmpty())
    licencePart = QStringLiteral("FSSAI:") + store::text(account_, "foodLicenseNo");
  if (!(taxPart + licencePart).isEmpty()) {
    auto* taxLine = centred(text(taxPart + licencePart, ui::type::body));
    taxLine->setObjectName(QStringLiteral("taxLine"));
    r->addWidget(taxLine);
  }
  if (!store::text(account_, "address").isEmpty())
    r->addWidget(centred(text(store::text(account_, "address"), ui::type::body)));
  // Only filled fields go into the list, so a missing phone or email leaves no stray comma.
  QStringList contact;
  for (const char* key : {"phone", "email"})
    if (!store::text(account_, key).isEmpty()) contact << store::text(account_, key);
  if (!contact.isEmpty()) r->addWidget(centred(text(contact.join(QStringLiteral(", ")), ui::type::body)));

  // 5. bill block: the number and the order type, then the date and the
  // status, as the PDF has them.
  r->addWidget(new Divider);
  {
    const QFont numberFont = ui::type::body.weighted(QFont::Bold).font();
    // Made before the number line, which needs it, but added below that line's row. There it has
    // the full width, while the number line has three fifths of the row beside the order type.
    // While hidden it takes no space in the layout.
    auto* whole = new WholeNumber(store::text(order_, "id"), numberFont);
    auto* top = new QHBoxLayout;
    top->addWidget(new NumberLine(cn ? QStringLiteral("credit_note_number") : QStringLiteral("bill_number"),
                                  store::text(order_, "id"), numberFont, whole),
                   3);
    top->addWidget(
        text(printing::PrintLocalizations::value(store::text(order_, "orderTypeText"), language),
             ui::type::bodyLarge.weighted(QFont::Bold), ui::ColorStyle::text100, Qt::AlignTrailing),
        2);
    r->addLayout(top);
    r->addWidget(whole);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // The timestamp is in microseconds. The date is always formatted with "en", unlike the other
    // texts here that follow the receipt's language.
    const QString date = core::formatMicros(std::int64_t(store::num(order_, "timestamp")),
                                            QStringLiteral("dd/MM/yyyy hh:mm a"), QStringLiteral("en"));
    left->addWidget(
        text(QStringLiteral("date_value"), {{"date", date}}, ui::type::caption.weighted(QFont::Medium)));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    // A credit note says that the invoice is cancelled where a bill shows its payment status.
    if (cn) {
      right->addWidget(text(QStringLiteral("invoice_cancelled"), ui::type::body.weighted(QFont::DemiBold),
                            ui::ColorStyle::text100, Qt::AlignTrailing));
    } else {
      // A missing payment status counts as unpaid. The word is put into the receipt's language
      // before it goes into the sentence as a value.
      const QString status = store::isNullOrMissing(order_, "paymentStatus")
                                 ? QStringLiteral("Unpaid")
                                 : store::text(order_, "paymentStatus");
      right->addWidget(text(
          QStringLiteral("status_value"), {{"value", printing::PrintLocalizations::value(status, language)}},
          ui::type::body.weighted(QFont::DemiBold), ui::ColorStyle::text100, Qt::AlignTrailing));
    }
    // Trimmed for the test, so a name made of spaces counts as none.
    if (!store::text(order_, "waiter").trimmed().isEmpty())
      right->addWidget(text(QStringLiteral("waiter_value"), {{"value", store::text(order_, "waiter")}},
                            ui::type::body.weighted(QFont::DemiBold), ui::ColorStyle::text100,
                            Qt::AlignTrailing));
    row->addLayout(left, 3);
    row->addLayout(right, 2);
    r->addLayout(row);
  }

  // 6. customer
  r->addWidget(new Divider);
  r->addWidget(text(QStringLiteral("Customer Info:"), ui::type::body.weighted(QFont::Bold)));
  // Adds one row, or nothing when the field is missing or empty, so a walk-in order shows just the
  // heading. The labels are passed through text() like the others.
  const auto customerLine = [&](const char* key, const char* label, bool bold) {
    if (!store::find(order_, key) || store::text(order_, key).isEmpty()) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(ui::space::xs);
    row->addWidget(text(QString::fromUtf8(label), ui::type::label), 0);
    row->addWidget(
        text(store::text(order_, key), bold ? ui::type::body.weighted(QFont::Bold) : ui::type::body), 1);
    r->addLayout(row);
  };
  customerLine("customerName", "Name: ", false);
  customerLine("customerPhone", "Contact: ", false);
  customerLine("tableName", "Table No: ", true);
}

// The table of cart lines. Each row is a layout of its own, so the columns line up only because
// the rows share the same weights and ignore the width of their texts.
void OrderConfirmation::addItems(QVBoxLayout* r) {
  // 7-8. items
  r->addWidget(new Divider);
  // Shares of the row's width, 13 in all: with 260 pixels for the cells the columns get 20, 80,
  // 40, 60 and 60. The aligns below go by the same positions.
  const int weights[] = {1, 4, 2, 3, 3};
  const Qt::Alignment aligns[] = {Qt::AlignLeading, Qt::AlignLeading, Qt::AlignHCenter, Qt::AlignTrailing,
                                  Qt::AlignTrailing};
  const auto itemRow = [&](const std::array<QWidget*, 5>& cells) {
    auto* row = new QHBoxLayout;
    row->setSpacing(ui::space::xs);
    for (int i = 0; i < 5; ++i) {
      // Ignored makes the layout disregard the width each text would like. Otherwise a long price
      // would widen its column in that one row and put it out of line with the heads.
      cells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      row->addWidget(cells[i], weights[i], Qt::AlignTop);
    }
    r->addLayout(row);
  };
  {
    std::array<QWidget*, 5> heads{};
    const char* names[] = {"SN", "Item", "Qty", "Price", "Amount"};
    for (int i = 0; i < 5; ++i)
      heads[i] = text(QString::fromUtf8(names[i]), ui::type::body.weighted(QFont::Bold),
                      ui::ColorStyle::text100, aligns[i]);
    itemRow(heads);
  }
  r->addWidget(new Divider);
  int position = 0;
  // A missing cart, or one that is not an object, leaves a table with heads only.
  if (const store::Record* cart = store::find(order_, "cart"); cart && cart->is_object()) {
    for (const auto& [key, line] : cart->items()) {
      (void)key;
      // Skipped before counting, so the numbers have no gaps: an object, a null and another object
      // are shown as 1 and 2.
      if (!line.is_object()) continue;
      ++position;
      const LineFigures figures = lineFigures(line);
      // itemRow takes one widget per cell, so the name and the optional description are stacked in
      // a widget of their own. Its margins are 0 to keep the name level with the other cells.
      auto* item = new QWidget;
      auto* itemColumn = new QVBoxLayout(item);
      itemColumn->setContentsMargins(0, 0, 0, 0);
      itemColumn->setSpacing(0);
      itemColumn->addWidget(text(store::text(line, "name"), ui::type::label));
      if (!store::text(line, "description").isEmpty())
        itemColumn->addWidget(
            text(store::text(line, "description"), ui::type::receiptSmall, ui::Palette::textMuted));
      itemRow({text(QString::number(position), ui::type::body, ui::ColorStyle::text100, aligns[0]), item,
               text(core::Calculations::compressDoubleToString(store::num(line, "quantity")), ui::type::body,
                    ui::ColorStyle::text100, aligns[2]),
               text(core::fixed2(figures.unitPrice), ui::type::body, ui::ColorStyle::text100, aligns[3]),
               text(core::fixed2(figures.amount), ui::type::label, ui::ColorStyle::text100, aligns[4])});
    }
  }
}

// The sums below the table, read through one OrderView of the order. Taxable amount, tax and the
// final total have a line in each case; service charge, write-off and round-off appear only when
// they matter.
void OrderConfirmation::addTotals(QVBoxLayout* r, bool cn, const QString& language) {
  // 9. totals
  r->addWidget(new Divider);
  // Adds one row with the label taking the spare width and the value at the end. `values` is
  // needed only for a label with a placeholder; without it the label goes to the plain form of
  // text().
  const auto total = [&](const QString& label, const QString& value, const ui::TextStyle& style,
                         const i18n::TranslationValues& values = {}) {
    auto* row = new QHBoxLayout;
    row->addWidget(values.isEmpty() ? text(label, style) : text(label, values, style), 1);
    auto* v = text(value, style, ui::ColorStyle::text100, Qt::AlignTrailing);
    v->setObjectName(QStringLiteral("totalValue"));
    row->addWidget(v, 0);
    r->addLayout(row);
  };
  const store::OrderView view(order_);
  total(QStringLiteral("Taxable Amount"), core::fixed2(view.taxableTotal()), ui::type::body);
  // A name of spaces counts as missing and becomes "TAX".
  const QString taxName = store::text(account_, "taxName").trimmed().isEmpty()
                              ? QStringLiteral("TAX")
                              : store::text(account_, "taxName").trimmed();
  const double tax = view.taxTotal();
  // GST is shown as two equal halves, in any letter case of the name: a tax of 18 gives 9.00 and
  // 9.00. Other names get a single line, such as "VAT Amount" for "VAT".
  if (taxName.toUpper() == QLatin1String("GST")) {
    total(QStringLiteral("CGST Amount"), core::fixed2(tax / 2), ui::type::body);
    total(QStringLiteral("SGST Amount"), core::fixed2(tax / 2), ui::type::body);
  } else {
    total(QStringLiteral("@arg0 Amount"), core::fixed2(tax), ui::type::body, {{"arg0", taxName}});
  }
  if (view.serviceCharge() > 0)
    total(QStringLiteral("Service Charge (+)"), core::fixed2(view.serviceCharge()), ui::type::body);
  if (view.writeOffAmount() > 0)
    total(QStringLiteral("Write-off (-)"), QStringLiteral("- ") + core::fixed2(view.writeOffAmount()),
          ui::type::body);
  // Rounding can go either way, so the test is for not zero, where the charges above are tested
  // for more than zero.
  if (view.roundOff() != 0)
    total(QStringLiteral("Round off (+/-)"), core::fixed2(view.roundOff()), ui::type::body);
  const QString currency = store::text(account_, "currencySymbol");
  // The label is already translated here, and the currency symbol stands directly before the
  // figure, with no space added.
  total(ui::translate(cn ? "total_credit" : "grand_total"), currency + core::fixed2(view.finalTotal()),
        ui::type::bodyLarge.weighted(QFont::Bold));
  QFont wordsFont = ui::type::caption.font();
  wordsFont.setItalic(true);
  // Worded from the same finalTotal() and currency as the line above, in the receipt's language,
  // so figure and words belong to one amount.
  auto* words = new ui::Text(
      printing::CurrencyToWordsHelper::convertAmountToWords(currency, view.finalTotal(), language));
  words->setObjectName(QStringLiteral("amountWords"));
  words->setTextStyle(wordsFont, ui::ColorStyle::text200);
  words->setTextAlign(Qt::AlignTrailing | Qt::AlignVCenter);
  words->setWordWrap(true);
  r->addWidget(words);
}

// The foot of the receipt: a caption, the QR symbol, the Arabic title and the thanks.
void OrderConfirmation::addQrCard(QVBoxLayout* r, const QString& language) {
  // 10. QR card
  r->addWidget(new Divider);
  {
    const bool compliant = _hasCompliantZatcaQr();
    // The reported caption needs both a compliant code and a reported status. Without a compliant
    // code the caption is the plain one, whatever the status says.
    const QString key =
        compliant ? (_isZatcaReported() ? QStringLiteral("zatcaReported") : QStringLiteral("zatcaInvoice"))
                  : QStringLiteral("invoice");
    QFont captionFont = ui::type::caption.weighted(QFont::ExtraBold).font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    auto* caption = new ui::Text(printing::PrintLocalizations::text(key, language));
    caption->setObjectName(QStringLiteral("qrCaption"));
    caption->setTextStyle(captionFont, ui::ColorStyle::text100);
    caption->setTextAlign(Qt::AlignCenter);
    r->addWidget(caption);
    r->addWidget(centred(text(printing::PrintLocalizations::text(QStringLiteral("scanInvoice"), language),
                              ui::type::receiptSmall, ui::ColorStyle::text200)));
    r->addWidget(new QrView(_zatcaQrData()), 0, Qt::AlignHCenter);
    auto* arabic = new ui::Text(QStringLiteral("فاتورة إلكترونية مبسطة"));
    arabic->setTextStyle(ui::type::micro.weighted(QFont::DemiBold).font(), ui::ColorStyle::text100);
    arabic->setTextAlign(Qt::AlignCenter);
    // Arabic runs from right to left even when the rest of the page is laid out from left to
    // right.
    arabic->setLayoutDirection(Qt::RightToLeft);
    r->addWidget(arabic);
  }
  r->addSpacing(ui::space::s);
  r->addWidget(centred(text(QStringLiteral("Thank you!"), ui::type::body.weighted(QFont::Bold))));
}

// Reads the order again from the store and shows it. It runs once after opening and then on each
// queue signal, so several reads can be under way together.
QCoro::Task<> OrderConfirmation::_refreshZatcaState() {
  const QString id = store::text(order_, "id");
  if (id.isEmpty()) co_return;
  QPointer<OrderConfirmation> self(this);
  // Reads may finish out of order; only the newest one is shown, so a slow
  // earlier read never brings back a state the queue has moved past.
  const int ticket = ++readTicket_;
  // The work gets only a copy of the id, so it does not depend on the page, which may close while
  // the read is running.
  auto reading = ui::runInBackground([id] { return store::Order::get(id); });
  const auto out = co_await reading;
  // The page is tested first because the other two are its members. If a second read starts before
  // the first has finished, readTicket_ is 2, so the first comes back with ticket 1 and is
  // dropped.
  if (!self || isLeaving_ || ticket != readTicket_) co_return;
  // A failed read or an order that was not found keeps the receipt as it is.
  if (out.failed || !out.value) co_return;
  replaceOrder(*out.value);
}

// The manual send of this page: it locks the button, awaits sendNow, shows the fresh record and
// then a toast with the outcome. An order without an id cannot be sent.
QCoro::Task<> OrderConfirmation::_sendToZatca() {
  const QString id = store::text(order_, "id");
  if (id.isEmpty() || isSending_) co_return;
  QPointer<OrderConfirmation> self(this);
  // Set before the rebuild, which reads it to draw the button disabled. It also turns away a
  // second call that comes before the send has ended.
  isSending_ = true;
  rebuild();
  QString message;
  bool error = false;
  try {
    auto sending = sendNow(id);
    const store::Record fresh = co_await sending;
    if (!self) co_return;
    // This rebuilds while isSending_ is still true, so the button stays locked until the end. The
    // messages below are then chosen from the stored fresh record: reported first, then its error
    // text, else still queued.
    replaceOrder(fresh);
    if (_isZatcaReported())
      message = ui::translate(QStringLiteral("Invoice successfully reported to ZATCA."));
    else if (!store::isNullOrMissing(order_, "zatcaError"))
      message = store::text(order_, "zatcaError");
    else
      message = ui::translate(QStringLiteral("Invoice remains safely queued for ZATCA."));
  } catch (const std::exception& e) {
    message = failureSentence(e);
    error = true;
  }
  // Needed again after the catch, since the send may have thrown once the page was already closed.
  if (!self) co_return;
  if (!message.isEmpty()) ui::Toast::show(this, message, error ? std::optional<bool>(true) : std::nullopt);
  // Cleared before the rebuild, which would otherwise draw the button as still sending. If the
  // order is now reported, there is no button at all.
  isSending_ = false;
  rebuild();
}

// The flag makes a second tap on back do nothing, so the page is removed only once. It also tells
// a read still under way not to rebuild a page that is leaving, and the attribute keeps further
// mouse events from it.
void OrderConfirmation::_handleBack() {
  if (isLeaving_) return;
  isLeaving_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this);
}

// The sentence that printReceipt returns is shown as the outcome. On an exception the log gets the
// details and the user just a short translated message.
QCoro::Task<> OrderConfirmation::printOrder() {
  QPointer<OrderConfirmation> self(this);
  QString message;
  try {
    auto printing = printing::PrintInvoice::printReceipt(account_, order_);
    message = co_await printing;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Invoice preview printing failed: ") + QString::fromUtf8(e.what());
    message = ui::translate(QStringLiteral("Print error"));
  }
  if (self) ui::Toast::show(this, message);
}

// Writes the receipt as a PDF and then offers it. Without a customer phone the file goes straight
// to the share sheet; with one the user first chooses between the file and a WhatsApp chat.
QCoro::Task<> OrderConfirmation::shareOrder() {
  QPointer<OrderConfirmation> self(this);
  // Copies, because a refresh may refill order_ while the dialog is open. The file and the text
  // shared with it then describe the same order.
  const store::Record order = order_;
  const store::Record account = account_;
  QString path;
  try {
    const QByteArray pdf =
        orderReceiptPdf(order, account, printing::PrintLocalizations::receiptLanguageCode());
    path = orderPdfPath(order);
    platform::writePrivateFile(path, pdf);
  } catch (const std::exception& e) {
    if (self)
      ui::Toast::show(this,
                      ui::translate(QStringLiteral("Failed to share PDF receipt: @arg0"),
                                    {{"arg0", QString::fromUtf8(e.what())}}),
                      true);
    co_return;
  }
  if (!self) co_return;
  // A write that did not throw is still checked, so savedPdf_ is set only to a file that was
  // there.
  if (!QFileInfo::exists(path)) {
    ui::Toast::show(this, ui::translate(QStringLiteral("PDF file was not created properly.")), true);
    co_return;
  }
  savedPdf_ = path;
  // Holds its own copies of the path and the records and uses nothing of the page. The plugin is
  // looked up at the moment of sharing, and its absence is only logged.
  const auto shareFile = [path, order, account] {
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) {
      qWarning().noquote() << QStringLiteral("Invoice PDF share: sharing is not available on this computer");
      return;
    }
    // Not awaited: the share sheet reports nothing back.
    share->shareFile(path, shareText(order, account), [](engine::SharePlugin::Outcome out) {
      // Captures nothing, so it can run after the page has closed; errors go to the log and not to
      // a toast.
      if (!out.error.isEmpty()) qWarning().noquote() << QStringLiteral("Invoice PDF share: ") + out.error;
    });
  };
  // There is nobody to chat with, so the question is skipped.
  if (store::text(order, "customerPhone").trimmed().isEmpty()) {
    shareFile();
    co_return;
  }
  // The share options.
  auto* box = new ui::DialogBox(QStringLiteral("Share Options"), QString(), {}, window());
  box->setObjectName(QStringLiteral("shareOptions"));
  box->setDismissible(true);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, ui::space::m);
  // Adds a button with an explaining line below it. `result` is the number the dialog answers with
  // and has to match the tests after the await: 1 for the file, 2 for the chat.
  const auto choice = [&](const QString& title, const i18n::TranslationValues& values,
                          const QString& subtitle, int result, const char* name) {
    auto* button =
        ui::DialogBox::textAction(values.isEmpty() ? ui::translate(title) : ui::translate(title, values),
                                  result, ui::ColorStyle::primary, box);
    button->setObjectName(QString::fromLatin1(name));
    column->addWidget(button, 0, Qt::AlignLeading);
    column->addWidget(text(subtitle, ui::type::caption, ui::ColorStyle::text200));
  };
  choice(QStringLiteral("Share PDF File"), {}, QStringLiteral("Select WhatsApp from the system menu"), 1,
         "sharePdfFile");
  choice(QStringLiteral("WhatsApp Customer (@arg0)"), {{"arg0", store::text(order, "customerPhone")}},
         QStringLiteral("Directly open chat with bill details"), 2, "whatsAppCustomer");
  box->addBody(list);
  auto asking = ui::Navigator::showDialog(box, this);
  const int answer = co_await asking;
  if (!self) co_return;
  // An answer other than 1 or 2 shares nothing; the PDF has been written by then all the same.
  if (answer == 1) shareFile();
  if (answer == 2) {
    auto chatting = openChat();
    co_await chatting;
  }
}

// Opens a chat link made from the order and the account. The PDF is not part of it. Success is
// silent, and each failure ends as one toast.
QCoro::Task<> OrderConfirmation::openChat() {
  QPointer<OrderConfirmation> self(this);
  const std::optional<QString> base = chatBase();
  QString failure;
  if (!base) {
    failure = QStringLiteral("Could not open WhatsApp.");
  } else {
    auto* launcher = engine::plugins().get<engine::UrlLauncherPlugin>("url_launcher");
    const QUrl link = chatLink(*base, order_, account_);
    // The order matters: the launcher is tested for null before it is asked, and an invalid link
    // is never passed to it. A link that could be opened but was not gets a message of its own.
    if (!launcher || !link.isValid() || !launcher->canLaunch(link))
      failure = QStringLiteral("Could not open WhatsApp.");
    else if (!launcher->launch(link))
      failure = QStringLiteral("WhatsApp launch failed.");
  }
  if (self && !failure.isEmpty()) ui::Toast::show(this, ui::translate(failure), true);
  co_return;
}

}  // namespace records
