/*
 * Runs the year-end close as preview, review tick, confirmation and posting, and lists the earlier
 * closes. The page's state sits in a few plain members, and redraw() copies them onto the widgets,
 * so a method changes the state first and redraws after. Preview, close and history loading are
 * coroutines that can outlive the page, so each checks a QPointer after waiting and before
 * touching a member again. busy_ keeps a preview and a close from overlapping. The JSON kept from
 * the preview is what the close is given, together with the dates in the fields.
 */
#include <app/finance_pages/finance_year_page.h>

#include <app/finance/finance_engine.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace finance {

namespace {

QLineEdit* dayField(const char* name, const QString& text) {
  auto* e = new QLineEdit(text);
  e->setObjectName(QLatin1String(name));
  e->setFont(ui::type::body.font());
  e->setMinimumHeight(36);
  ui::alignLineEdit(e);
  return e;
}

QString labelled(const QString& label, std::int64_t amount) { return label + FinanceEngine::display(amount); }

QLabel* namedText(const char* name, const ui::TextStyle& style, const QString& text = QString()) {
  QLabel* l = plainText(text, style);
  l->setObjectName(QLatin1String(name));
  return l;
}

// Only result 1, which the confirm button gives, counts as yes; Cancel's 0 or any other result
// means no.
QCoro::Task<bool> confirmLock(QWidget* context) {
  // Plain English in every language, as every text of this screen.
  const QString title = QStringLiteral("Permanently lock this fiscal period?");
  const QString text = QStringLiteral(
      "This saves a closing snapshot and locks all earlier dates. It posts a retained earnings closing "
      "journal "
      "before locking. Confirm that all source transactions, VAT, inventory, reconciliation and adjustments "
      "have "
      "been reviewed.");
  auto* box = new ui::DialogBox(
      title, text,
      {dialogButton(QStringLiteral("Cancel"), 0), dialogButton(QStringLiteral("Confirm lock"), 1)}, context);
  box->setObjectName(QStringLiteral("yearCloseConfirm"));
  box->setCardWidth(460);
  box->setDismissible(true);
  auto showing = ui::Navigator::showDialog(box, context);
  const int result = co_await showing;
  co_return result == 1;
}

}  // namespace

// Builds the widgets once; later changes go through redraw() and redrawHistory(). The actor is
// kept for the whole life of the page and passed on with the close.
FinanceYearPage::FinanceYearPage(QString actor, QWidget* parent)
    : PageScaffold(QStringLiteral("Financial Year Closing"), parent), actor_(std::move(actor)) {
  setObjectName(QStringLiteral("FinanceYearPage"));
  addBackButton();
  // The fields start with the last full calendar year: opened in 2025, they read 2024-01-01 and
  // 2024-12-31.
  const QString lastYear = QString::number(QDate::currentDate().year() - 1);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::s);
  column->addWidget(
      plainText(QStringLiteral("Fiscal closing review \u2014 nominal accounts are closed to retained "
                               "earnings. Verify all accounting exceptions before locking."),
                ui::type::body));
  column->addWidget(plainText(QStringLiteral("Start (YYYY-MM-DD)"), ui::type::label));
  startField_ = dayField("start", lastYear + QStringLiteral("-01-01"));
  column->addWidget(startField_);
  column->addWidget(plainText(QStringLiteral("End (YYYY-MM-DD)"), ui::type::label));
  endField_ = dayField("end", lastYear + QStringLiteral("-12-31"));
  column->addWidget(endField_);
  // close() reads the dates from the fields again, so an edit must drop the preview, or the
  // figures shown would belong to another period. textEdited reports typing only; a setText() from
  // code does not clear the preview.
  for (QLineEdit* field : {startField_, endField_})
    connect(field, &QLineEdit::textEdited, this, [this] {
      clearPreview();
      redraw();
    });
  previewButton_ = outlinedButton(QStringLiteral("Preview closing balances"), true);
  previewButton_->setObjectName(QStringLiteral("preview"));
  // A QCoro task starts at once and runs on when its handle is dropped, so discarding it here does
  // not cancel the work.
  connect(previewButton_, &QPushButton::clicked, this, [this] { (void)preview(); });
  column->addWidget(previewButton_, 0, Qt::AlignLeading);
  messageText_ = namedText("message", ui::type::body);
  column->addWidget(messageText_);

  previewBox_ = new QWidget;
  auto* box = new QVBoxLayout(previewBox_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(ui::space::xs);
  debitText_ = namedText("debit", ui::type::body);
  creditText_ = namedText("credit", ui::type::body);
  profitText_ = namedText("profit", ui::type::bodyStrong);
  checkText_ = namedText("check", ui::type::body);
  lockText_ = namedText("lock", ui::type::body);
  for (QLabel* l : {debitText_, creditText_, profitText_, checkText_, lockText_}) box->addWidget(l);
  auto* copyButton = outlinedButton(QStringLiteral("Copy balances for Excel"));
  copyButton->setObjectName(QStringLiteral("copy"));
  connect(copyButton, &QPushButton::clicked, this, [this] {
    // The button copies the figures of the current preview, not the texts of the labels.
    if (previewed_) copy(*previewed_);
  });
  box->addWidget(copyButton, 0, Qt::AlignLeading);
  reviewTick_ =
      new QCheckBox(QStringLiteral("I have reviewed source posting, stock costs, VAT, returns, bank "
                                   "reconciliation and all year-end adjustments.\u200E"));
  // The mark after the full stop keeps it at the end of the English
  // sentence in a right-to-left layout.
  reviewTick_->setObjectName(QStringLiteral("reviewed"));
  reviewTick_->setFont(ui::type::body.font());
  // clicked fires for the user's own click and not for setChecked(), so the setChecked() in
  // redraw() does not come back here.
  connect(reviewTick_, &QCheckBox::clicked, this, [this](bool on) {
    reviewed_ = on;
    redraw();
  });
  box->addWidget(reviewTick_);
  closeButton_ = outlinedButton(QStringLiteral("Post closing journal and lock period"), true);
  closeButton_->setObjectName(QStringLiteral("close"));
  connect(closeButton_, &QPushButton::clicked, this, [this] { (void)close(); });
  box->addWidget(closeButton_, 0, Qt::AlignLeading);
  column->addWidget(previewBox_);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addWidget(plainText(QStringLiteral("Closing history"), ui::type::title));
  auto* historyBox = new QWidget;
  historyBox->setObjectName(QStringLiteral("history"));
  historyColumn_ = new QVBoxLayout(historyBox);
  historyColumn_->setContentsMargins(0, 0, 0, 0);
  historyColumn_->setSpacing(ui::space::s);
  column->addWidget(historyBox);
  column->addStretch(1);
  setBody(page);
  // Brings the widgets in line with the empty starting state, which hides the preview box and the
  // message line before the history arrives.
  redraw();
  (void)loadHistory();
}

// The three go together: the tick vouches for one particular preview, and the JSON must belong to
// the snapshot on show. The caller redraws.
void FinanceYearPage::clearPreview() {
  previewed_.reset();
  previewedJson_.clear();
  reviewed_ = false;
}

// Sets every state-dependent widget from the members, so it can be called after any change and in
// any order. The history rows are left to redrawHistory().
void FinanceYearPage::redraw() {
  startField_->setEnabled(!busy_);
  endField_->setEnabled(!busy_);
  previewButton_->setEnabled(!busy_);
  messageText_->setText(message_);
  messageText_->setVisible(!message_.isEmpty());
  previewBox_->setVisible(previewed_.has_value());
  if (previewed_) {
    const QString check = QStringLiteral("Ledger check: ");
    const QString lock = QStringLiteral("Existing lock: ");
    debitText_->setText(labelled(QStringLiteral("Debit: "), previewed_->debit));
    creditText_->setText(labelled(QStringLiteral("Credit: "), previewed_->credit));
    profitText_->setText(labelled(QStringLiteral("Period profit: "), previewed_->profit));
    checkText_->setText(check + (previewed_->valid ? QStringLiteral("Balanced") : QStringLiteral("FAILED")));
    lockText_->setText(lock + previewed_->lockedThrough);
  }
  reviewTick_->setChecked(reviewed_);
  reviewTick_->setEnabled(!busy_);
  // Closing needs an idle page, the tick, a preview and a balanced ledger check; if one is
  // missing, the button stays disabled.
  closeButton_->setEnabled(!busy_ && reviewed_ && previewed_ && previewed_->valid);
}

void FinanceYearPage::redrawHistory() {
  // takeAt() hands over only the layout item, so the row widget is deleted separately, and its
  // labels and button go with it.
  while (QLayoutItem* item = historyColumn_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const YearCloseRecord& r : history_) {
    auto* row = new QWidget;
    // The end day makes the row findable by name, for example close:2024-12-31.
    row->setObjectName(QStringLiteral("close:") + r.endDay);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->addWidget(plainText(r.startDay + QStringLiteral(" \u2014 ") + r.endDay, ui::type::bodyStrong));
    texts->addWidget(plainText(r.actor + QStringLiteral(" \u2022 ") + r.created, ui::type::caption));
    line->addLayout(texts, 1);
    auto* copyButton = barAction(QStringLiteral("\u2398"), QStringLiteral("Copy balances for Excel"));
    copyButton->setObjectName(QStringLiteral("copyHistory"));
    // The click comes long after this loop, when history_ may have been replaced, so the handler
    // keeps its own copy of the text and not a reference to the record.
    const QString snapshot = r.snapshot;
    connect(copyButton, &QToolButton::clicked, this, [this, snapshot] {
      // A stored snapshot that cannot be parsed throws. It is caught here and shown as the
      // message, because exceptions must not pass out of a slot into Qt's event loop.
      try {
        copy(YearSnapshot::fromJson(snapshot.toStdString()));
      } catch (const std::exception& e) {
        message_ = failureText(e);
        redraw();
      }
    });
    line->addWidget(copyButton);
    historyColumn_->addWidget(row);
  }
}

// Fetches the earlier closes into a local list first. On failure the rows already shown stay and
// only the message changes. It leaves busy_ alone, so close() can await it while still busy.
QCoro::Task<> FinanceYearPage::loadHistory() {
  QPointer<FinanceYearPage> self(this);
  std::vector<YearCloseRecord> rows;
  std::optional<QString> failure;
  try {
    auto loading = FinanceYearClose::history();
    rows = co_await loading;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  // The page may have been destroyed during the wait; the results are in locals, so nothing of it
  // has been touched yet.
  if (!self) co_return;
  if (failure) {
    message_ = *failure;
  } else {
    history_ = std::move(rows);
    redrawHistory();
  }
  redraw();
}

// Reads the period's balances for the dates in the fields. The old preview and tick are dropped
// before the read begins, so a failed read leaves no earlier figures on show and nothing to close.
QCoro::Task<> FinanceYearPage::preview() {
  if (busy_) co_return;
  QPointer<FinanceYearPage> self(this);
  busy_ = true;
  clearPreview();
  redraw();
  const QString start = startField_->text().trimmed();
  const QString end = endField_->text().trimmed();
  std::optional<YearSnapshot> snapshot;
  std::optional<QString> failure;
  try {
    auto reading = FinanceYearClose::preview(start, end);
    snapshot = co_await reading;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (snapshot) {
    // The JSON has to be taken before the snapshot is moved into the member on the next line.
    previewedJson_ = snapshot->json();
    previewed_ = std::move(snapshot);
    message_ = QStringLiteral("Draft closing review");
  } else {
    // No snapshot means that the read threw and the handler filled failure, so it holds a value
    // here.
    message_ = *failure;
  }
  busy_ = false;
  redraw();
}

// Asks for confirmation, then posts the close with the previewed JSON. A failure shows its message
// and keeps the preview and the tick.
QCoro::Task<> FinanceYearPage::close() {
  if (!previewed_ || !reviewed_ || busy_) co_return;
  QPointer<FinanceYearPage> self(this);
  auto asking = confirmLock(this);
  const bool yes = co_await asking;
  // Events keep running while the dialog is open, so the conditions are tested again: the page may
  // be gone, the preview cleared or a preview started. self must be tested before the members are
  // read.
  if (!yes || !self || !previewed_ || busy_) co_return;
  busy_ = true;
  redraw();
  std::optional<QString> failure;
  try {
    auto closing = FinanceYearClose::close(startField_->text().trimmed(), endField_->text().trimmed(), actor_,
                                           previewedJson_);
    co_await closing;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (failure) {
    message_ = *failure;
    busy_ = false;
    redraw();
    co_return;
  }
  // The preview is used up, so closing again needs a new preview and a new tick. busy_ stays set
  // until the history has been reloaded, which keeps the date fields and the preview button
  // disabled until then.
  clearPreview();
  message_ = QStringLiteral("Closing snapshot saved and period locked.");
  redraw();
  co_await loadHistory();
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// Serves both the current preview and the history rows, so both give the same spreadsheet text.
void FinanceYearPage::copy(const YearSnapshot& snapshot) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(FinanceYearClose::copyText(snapshot));
  const QString copied = QStringLiteral("Closing balances copied for Excel");
  ui::MessageBar::show(this, copied);
}

}  // namespace finance
