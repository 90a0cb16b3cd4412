/*
 * Shows the records summary as a sheet over the lower part of the page's window, and prints or
 * shares it. chooseSummaryScope asks for a device scope where one applies and sets it on the page;
 * showSummaryBottomSheet then takes a snapshot of the page's data and opens a SummarySheet on it.
 * The sheet computes its facts once, builds its widgets from them and afterwards changes just its
 * buttons. Printing and sharing are coroutines that may outlive the sheet, so they test a QPointer
 * before touching it again. Accepting the sheet with the scope button leads back to the scope
 * dialog.
 */
#include <app/records_pages/summary_sheet.h>

#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/printing/print_invoice.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/controls_icons.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace records {

namespace {

// Serves both as the corner radius and as the panel's top margin, so that scrolled content stays
// below the curve of the corners.
constexpr int kSheetRadius = 20;
// Tall enough for the sign above the label.
constexpr int kActionHeight = ui::metrics::formButton + ui::space::m;
std::function<void(SummarySheet*)> sheetObserver;

// Without the page's own table the application's lookup stands in.
QString say(const RecordsText& recordsText, const QString& text) {
  return recordsText ? recordsText(text) : ui::translate(text);
}

// One labelled amount with a thin rule under it.
class SummaryLine : public QWidget {
 public:
  SummaryLine(const QString& label, const QString& value, bool bold, const QColor& color) {
    setObjectName(QStringLiteral("summaryRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, ui::space::s, 0, ui::space::s);
    row->setSpacing(ui::space::m);
    auto* l = new ui::Text(label);
    l->setTextStyle(ui::type::smallButton.weighted(bold ? QFont::Bold : QFont::Medium).font(),
                    ui::ColorStyle::text100);
    l->setWordWrap(true);
    auto* v = new ui::Text(value);
    v->setObjectName(QStringLiteral("summaryValue"));
    v->setTextStyle(ui::type::smallButton.weighted(bold ? QFont::Bold : QFont::DemiBold).font(), color);
    v->setTextAlign(Qt::AlignTrailing | Qt::AlignVCenter);
    // The label takes the spare width and wraps, while the value keeps the width it asks for, so a
    // long label grows in height instead of pushing the amount out.
    row->addWidget(l, 1);
    row->addWidget(v, 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - ui::metrics::hairline, width(), ui::metrics::hairline),
               ui::Palette::divider);
  }
};

class Rule : public QWidget {
 public:
  Rule() { setFixedHeight(ui::space::m); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, height() / 2.0, width(), ui::metrics::hairline), ui::Palette::divider);
  }
};

ui::Text* panelTitle(const QString& text) {
  auto* t = new ui::Text(text);
  t->setTextStyle(ui::type::bodyLarge.weighted(QFont::Bold).font(), ui::ColorStyle::text100);
  t->setWordWrap(true);
  return t;
}

}  // namespace

void setSummarySheetObserverForTesting(std::function<void(SummarySheet*)> observer) {
  sheetObserver = std::move(observer);
}

// The callbacks used here are optional: without a scope the input says "This device", and without
// filters or rows those fields keep their defaults. The figures are not set here;
// showSummaryBottomSheet fills them when the host reads them separately.
SummaryInput summaryInput(const SummaryHost& host, const QString& currencySymbol, const QString& taxName) {
  SummaryInput in;
  in.account = host.account;
  in.company = host.company;
  in.creditNotes = host.creditNotes;
  in.deviceScope = host.deviceScope ? host.deviceScope() : QStringLiteral("This device");
  if (host.filters) in.filters = host.filters();
  in.currencySymbol = currencySymbol;
  in.taxName = taxName;
  // A copy: rows that arrive while the sheet is open change nothing on it.
  if (host.filteredRows) in.rows = host.filteredRows();
  in.recordsText = host.recordsText;
  return in;
}

SummarySheet::SummarySheet(SummaryInput input, QDateTime openedAt, QPointer<QWidget> page, QWidget* window)
    : QDialog(window), input_(std::move(input)), page_(std::move(page)), window_(window) {
  setObjectName(QStringLiteral("SummarySheet"));
  // QDialog starts out as a top-level window; the plain widget flag makes it a child drawn inside
  // the page's window, where cover() can lay it over the content.
  setWindowFlags(Qt::Widget);
  // Keeps clicks on the dimmed area from travelling on to the parent widget.
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_TranslucentBackground);
  // The order matters: build() reads the facts, and cover() places the panel that build() makes.
  facts_ = makeSummaryFacts(input_, openedAt);
  build();
  cover();
}

// Runs once, from the constructor. The figures are written into labels here and not updated later,
// so a new scope or new rows need a new sheet.
void SummarySheet::build() {
  const RecordsText& rt = input_.recordsText;
  const SummaryFigures& f = facts_.figures;
  const auto money = [this](double v) { return summaryMoney(input_.currencySymbol, v); };

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("summaryPanel"));
  auto* outer = new QVBoxLayout(panel_);
  outer->setContentsMargins(0, kSheetRadius, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so long texts wrap and the horizontal bar switched
  // off below is not needed.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::xxl);
  column->setSpacing(ui::space::s);
  scroll_->setWidget(content);

  // 1. title row
  auto* titleRow = new QHBoxLayout;
  auto* mark = new QLabel;
  mark->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::primary, ui::metrics::icon));
  auto* title = new ui::Text(say(rt, QStringLiteral("Summary Overview")));
  title->setObjectName(QStringLiteral("summaryTitle"));
  title->setTextStyle(ui::type::title.weighted(QFont::Bold).font(), ui::ColorStyle::primary);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("closeSummary"));
  close->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200));
  close->setAutoRaise(true);
  ui::setVariant(close, "barButton");
  // Rejecting does not emit accepted, so closing this way does not bring up the scope dialog
  // again.
  connect(close, &QToolButton::clicked, this, [this] { reject(); });
  titleRow->addWidget(mark);
  titleRow->addWidget(title, 1);
  titleRow->addWidget(close);
  column->addLayout(titleRow);

  // 2-4. the actions
  share_ = new ui::PrimaryButton(ui::ColorStyle::information, kActionHeight);
  share_->setObjectName(QStringLiteral("shareSummaryPdf"));
  share_->setButtonIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::background100));
  // Discarding the task does not stop the work: the coroutine runs on and reports its failures
  // itself.
  share_->setAction([this] { (void)sharePdf(); });
  column->addWidget(share_);
  print_ = new ui::PrimaryButton(ui::ColorStyle::primary, kActionHeight);
  print_->setObjectName(QStringLiteral("printSummary"));
  print_->setButtonIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::background100));
  print_->setAction([this] { (void)print(); });
  column->addWidget(print_);
  // For credit notes scope_ stays null, so code that uses it must test it first.
  if (!input_.creditNotes) {
    scope_ = new ui::PrimaryButton(ui::Palette::sellRecordsFill, kActionHeight);
    scope_->setObjectName(QStringLiteral("summaryScope"));
    scope_->setButtonIcon(ui::makeIcon(ui::IconKind::monitor, ui::ColorStyle::background100));
    scope_->setLabel(say(rt, QStringLiteral("Device scope")) + QStringLiteral(": ") + facts_.deviceLabel);
    scope_->setAction([this] {
      // Set before accept(), because the accepted handler in showSummaryBottomSheet reads it at
      // once.
      askedScope_ = true;
      accept();
    });
    column->addWidget(scope_);
    if (input_.deviceScope != QLatin1String("This device")) {
      auto* note = new ui::Text(say(rt, QString::fromUtf8(kRemoteNote)));
      note->setObjectName(QStringLiteral("remoteNote"));
      note->setTextStyle(ui::type::micro.font(), ui::ColorStyle::text200);
      note->setWordWrap(true);
      column->addWidget(note);
    }
  }
  refreshButtons();

  // 6. amounts
  column->addWidget(new Rule);
  column->addWidget(panelTitle(say(rt, QStringLiteral("Amount Summary"))));
  const QColor normal = ui::ColorStyle::text100;
  const auto line = [column](const QString& label, const QString& value, bool bold = false,
                             QColor color = ui::ColorStyle::text100) {
    column->addWidget(new SummaryLine(label, value, bold, color));
  };
  line(QStringLiteral("Total Bill:"), QString::number(f.bills), true, ui::ColorStyle::primary);
  line(QStringLiteral("Total Taxable Amount:"), money(f.taxable));
  line(facts_.taxLineLabel, money(f.tax));
  line(QStringLiteral("Total Service Charge:"), money(f.serviceCharge));
  line(QStringLiteral("Total Write-Off Amount:"), money(f.writeOff));
  line(QStringLiteral("Total Round Off Amount:"), money(f.roundOff));
  column->addWidget(new Rule);
  line(QStringLiteral("Total Final Amount:"), money(f.finalTotal), true, normal);

  // 7. payments
  column->addSpacing(ui::space::m);
  column->addWidget(panelTitle(say(rt, QStringLiteral("Payment Summary"))));
  line(QStringLiteral("Total Paid Amount:"), money(f.paid));
  line(QStringLiteral("Total Unpaid Amount:"), money(f.unpaid));
  line(QStringLiteral("Total Credit Amount:"), money(f.credit));
  column->addWidget(new Rule);
  line(QStringLiteral("Total Account:"), money(f.account()), true, normal);
  column->addWidget(new Rule);
  auto* methods = new ui::Text(say(rt, QStringLiteral("Method Breakdown (Paid Only)")));
  methods->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  column->addWidget(methods);
  line(QStringLiteral("By Cash:"), money(f.cash));
  line(QStringLiteral("By Transfer:"), money(f.transfer));
  line(QStringLiteral("By Card:"), money(f.card));

  // 8. products
  column->addSpacing(ui::space::m);
  column->addWidget(panelTitle(say(rt, QStringLiteral("Product Sales (Paid Only)"))));
  const auto productRow = [column](const QString& name, const QString& qty, const QString& sales, bool head) {
    auto* row = new QWidget;
    row->setObjectName(head ? QStringLiteral("productHeader") : QStringLiteral("productRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, ui::space::xs, 0, ui::space::xs);
    const QFont font = ui::type::smallButton.weighted(head ? QFont::Bold : QFont::Normal).font();
    // With the Ignored policy below, a cell's own text width plays no part, so the columns line up
    // from row to row. Apart from spacing, 300 pixels split 5:2:3 into 150, 60 and 90.
    int stretch[] = {5, 2, 3};
    const QString texts[] = {name, qty, sales};
    for (int i = 0; i < 3; ++i) {
      auto* t = new ui::Text(texts[i]);
      t->setTextStyle(font, ui::ColorStyle::text100);
      t->setWordWrap(i == 0);
      t->setTextAlign((i == 0 ? Qt::AlignLeading : Qt::AlignTrailing) | Qt::AlignVCenter);
      t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      h->addWidget(t, stretch[i]);
    }
    column->addWidget(row);
  };
  productRow(say(rt, QStringLiteral("Product")), say(rt, QStringLiteral("Quantity")),
             say(rt, QStringLiteral("Sales Amount")), true);
  column->addWidget(new Rule);
  if (f.products.empty()) {
    auto* none = new ui::Text(say(rt, QStringLiteral("No paid product sales")));
    none->setObjectName(QStringLiteral("noProducts"));
    none->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
    column->addWidget(none);
  }
  for (const SummaryProduct& p : f.products)
    productRow(p.name, summaryQuantity(p.qty), money(p.sales), false);
  column->addStretch(1);
}

// Must follow each change of printing_ or sharing_. Printing and sharing block just their own
// button and may overlap, but the scope button waits for both, since it closes the sheet.
void SummarySheet::refreshButtons() {
  share_->setEnabled(!sharing_);
  share_->setLabel(sharing_ ? QStringLiteral("loading")
                            : say(input_.recordsText, QStringLiteral("Share PDF")));
  print_->setEnabled(!printing_);
  print_->setLabel(printing_ ? QStringLiteral("loading") : QStringLiteral("kot_print"));
  if (scope_) scope_->setEnabled(!printing_ && !sharing_);
}

// Lays the sheet over the whole window and the panel over its lower 90 percent: a window 1000 high
// gives a panel of 900 starting at y 100. The fraction is cut off and y is taken from the cut
// height, so the panel still ends at the bottom edge. Does nothing once the window is gone or
// before build() has made the panel.
void SummarySheet::cover() {
  if (!window_ || !panel_) return;
  setGeometry(window_->rect());
  const int h = int(height() * kHeightShare);
  panel_->setGeometry(0, height() - h, width(), h);
  raise();
}

bool SummarySheet::event(QEvent* e) {
  // Covering during a resize sets the geometry again, but an unchanged geometry sends no new
  // resize event, so this settles by itself.
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange || e->type() == QEvent::Resize) cover();
  return QDialog::event(e);
}

void SummarySheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::withOpacity(ui::Palette::ink, 0.54));
  const QRectF sheet(panel_->geometry());
  QPainterPath shape;
  // The rounded shape reaches one radius below the panel and the clip cuts that part off, so the
  // top corners are round and the bottom edge stays square.
  shape.addRoundedRect(sheet.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
  p.save();
  p.setClipRect(sheet);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.restore();
}

void SummarySheet::mousePressEvent(QMouseEvent* e) {
  // A tap on the dimmed window dismisses the sheet.
  if (!panel_->geometry().contains(e->position().toPoint())) reject();
  e->accept();
}

// Prints the ticket prepared in the facts; a second call while one runs returns at once. The sheet
// may be closed during printing, so the ticket and the page are copied out first, and the members
// are touched again only after self has been tested.
QCoro::Task<> SummarySheet::print() {
  if (printing_) co_return;
  QPointer<SummarySheet> self(this);
  printing_ = true;
  refreshButtons();
  const printing::SummaryReceipt ticket = facts_.ticket;
  QPointer<QWidget> page = page_;
  try {
    auto printing = printing::PrintInvoice::printSummaryOverview(ticket);
    const QString result = co_await printing;
    const bool ok = result == QLatin1String(printing::kPrintedSuccessfully);
    // The log keeps the actual reason; the toast gives one general printer message for a bad
    // result and for an exception alike.
    if (!ok) qWarning().noquote() << QStringLiteral("Summary printing failed: ") + result;
    if (page) {
      if (ok)
        ui::Toast::show(page, ui::translate(result), false);
      else
        ui::Toast::show(page, ui::translate(QStringLiteral("Please connect to the printer.")), true);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Summary printing failed: ") + QString::fromUtf8(e.what());
    if (page) ui::Toast::show(page, ui::translate(QStringLiteral("Please connect to the printer.")), true);
  }
  // Without this test the lines below would write to a sheet that was deleted while the printer
  // worked.
  if (!self) co_return;
  printing_ = false;
  refreshButtons();
}

// Runs up to the share call without a pause, so the members are read while the sheet still exists;
// after the await it uses just the outcome. What it throws is turned into a toast by sharePdf().
QCoro::Task<> SummarySheet::shareSummaryPdf() {
  // One moment serves both the rows and the file name, so the two cannot disagree.
  const QDateTime now = QDateTime::currentDateTime();
  const printing::PdfFace face = summaryPdfFace();
  const QString language = summaryLanguage();
  const Qt::LayoutDirection direction = (language == QLatin1String("ar") || language == QLatin1String("ur"))
                                            ? Qt::RightToLeft
                                            : Qt::LeftToRight;
  const QByteArray pdf = summaryPdf(summaryPdfRows(input_, facts_, now), face, direction);
  const QString path = summaryPdfPath(now);
  platform::writePrivateFile(path, pdf);
  // Lives in the coroutine's frame, so it spans the wait for the share call and ends on a return
  // and on a throw alike. It must stay a named local; a temporary would end on this line.
  const platform::WorkFile workFile(path);  // shared or not
  auto* share = engine::plugins().get<engine::SharePlugin>("share");
  if (!share) throw std::runtime_error("sharing is not available on this computer");
  const QString text = say(input_.recordsText, QStringLiteral("Summary Overview"));
  auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
      [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
  const engine::SharePlugin::Outcome outcome = co_await sharing;
  if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
}

QCoro::Task<> SummarySheet::sharePdf() {
  if (sharing_) co_return;
  QPointer<SummarySheet> self(this);
  QPointer<QWidget> page = page_;
  sharing_ = true;
  refreshButtons();
  QString failure;
  try {
    auto sharing = shareSummaryPdf();
    co_await sharing;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The toast needs just the page, so a failure is still shown when the sheet has been closed.
  if (!failure.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Summary PDF share failed: ") + failure;
    if (page) ui::Toast::show(page, ui::translate(QStringLiteral("Failed to share PDF: ")) + failure, true);
  }
  if (!self) co_return;
  sharing_ = false;
  refreshButtons();
}

// The options answer 1 and up in the order of deviceScopes(), and cancel answers 0: the second
// scope answers 2 and gives scopes[1].
QCoro::Task<std::optional<QString>> askDeviceScope(QWidget* context, QString current,
                                                   RecordsText recordsText) {
  auto* cancel = ui::DialogBox::textAction(say(recordsText, QStringLiteral("Cancel")), 0);
  auto* box = new ui::DialogBox(say(recordsText, QStringLiteral("Select device")), QString(), {cancel},
                                context ? context->window() : nullptr);
  box->setObjectName(QStringLiteral("deviceScopeDialog"));
  box->setDismissible(true);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QStringList scopes = deviceScopes();
  for (int i = 0; i < scopes.size(); ++i) {
    // A filled circle marks the current scope; a current value outside the list leaves the options
    // unmarked.
    const QString mark = scopes[i] == current ? QStringLiteral("◉  ") : QStringLiteral("○  ");
    auto* option = ui::DialogBox::textAction(mark + summaryDeviceLabel(scopes[i], recordsText), i + 1,
                                             ui::ColorStyle::text100, box);
    option->setObjectName(QStringLiteral("scope_") + scopes[i]);
    column->addWidget(option, 0, Qt::AlignLeading);
  }
  box->addBody(list);
  // textAction closes only dialogs it was given: the cancel button too.
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { box->done(0); });
  auto asking = ui::Navigator::showDialog(box, context);
  const int answer = co_await asking;
  if (answer < 1 || answer > scopes.size()) co_return std::nullopt;
  co_return scopes[answer - 1];
}

QCoro::Task<> chooseSummaryScope(SummaryHost host, QString currencySymbol, QString taxName) {
  const auto loading = [&host] { return host.isLoading && host.isLoading(); };
  if (!host.page || loading()) co_return;
  if (!host.creditNotes) {
    const QString current = host.deviceScope ? host.deviceScope() : QStringLiteral("This device");
    auto asking = askDeviceScope(host.page, current, host.recordsText);
    const std::optional<QString> scope = co_await asking;
    // The dialog can stay open for a while, so the page and its loading state are tested again
    // before anything is changed.
    if (!scope || !host.page || loading()) co_return;
    // Must come before the sheet opens, because the sheet takes the page's scope and rows as they
    // are at that moment.
    if (host.setDeviceScope) host.setDeviceScope(*scope);
  }
  auto showing = showSummaryBottomSheet(host, currencySymbol, taxName);
  co_await showing;
}

QCoro::Task<> showSummaryBottomSheet(SummaryHost host, QString currencySymbol, QString taxName) {
  if (!host.page) co_return;
  SummaryInput in = summaryInput(host, currencySymbol, taxName);
  if (host.readFigures) {
    auto reading = host.readFigures();
    in.figures = co_await reading;
    if (!in.figures || !host.page) co_return;
  }
  QWidget* window = host.page->window();
  auto* sheet = new SummarySheet(std::move(in), QDateTime::currentDateTime(), host.page, window);
  if (sheetObserver) sheetObserver(sheet);
  // Shared because the answer is read after the dialog has closed, when the sheet itself may
  // already be deleted. The handler copies it out while the sheet still exists, and the sheet as
  // context object ends the connection with it.
  auto rescope = std::make_shared<bool>(false);
  QObject::connect(sheet, &QDialog::accepted, sheet, [sheet, rescope] { *rescope = sheet->askedForScope(); });
  auto showing = ui::Navigator::showDialog(sheet, host.page);
  co_await showing;
  if (*rescope && host.page) {
    // Starts over with the same host, whose callbacks are asked afresh, so the next sheet is built
    // for the new scope. Each round is awaited inside the one before, until the sheet is closed
    // another way or the scope dialog is cancelled.
    auto again = chooseSummaryScope(host, currencySymbol, taxName);
    co_await again;
  }
}

}  // namespace records
