/*
 * Shows a payment receipt as a card on screen and lets the user print it on a Bluetooth printer or
 * share it as a PDF. Card, paper and PDF all draw on facts_, which is first filled without the
 * company profile and then rebuilt once a background read delivers it. Printing and sharing are
 * coroutines guarded by the same busy flag, so one cannot start while the other runs. The page may
 * be closed during a wait, so its coroutines hold a QPointer to it and test that before they touch
 * members again.
 */
#include <app/printing_pages/receipt_preview_screen.h>

#include <app/core/number_text.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/printing/print_invoice.h>
#include <app/printing_pages/usb_network_printer_widgets.h>
#include <app/store/printer_model.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/users/account_record.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <stdexcept>

namespace printing {

namespace {

// Not const because setConnectWaitForTesting overwrites it. The value is shared by all screens in
// the process, so a changed wait stays in force until it is set again.
int connectWaitMs = 1000;
constexpr int kCardWidth = 320;
const QString kRule(32, QLatin1Char('-'));

// The timer lives in the coroutine frame, so it exists until the wait is over. The event loop
// keeps running meanwhile, which a blocking sleep would not allow.
QCoro::Task<> pause(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  auto waiting = qCoro(timer).waitForTimeout();
  co_await waiting;
}

// The white receipt card.
class ReceiptCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::ColorStyle::background100);
    p.drawRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
  }
};

// A row of grey dashes 5 wide and 1 high, a tenth of the width in number,
// spread evenly.
class DashedLine : public QWidget {
 public:
  DashedLine() { setFixedHeight(ui::space::m); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A width of 288 gives 28 dashes with a step of about 10.29, and the first dash starts at
    // about 2.64, half the gap. Below a width of 10 the count is 0, and the method leaves before
    // dividing by it.
    const int count = width() / 10;
    if (count <= 0) return;
    const double step = double(width()) / count;
    for (int i = 0; i < count; ++i)
      p.fillRect(QRectF(i * step + (step - 5) / 2, height() / 2.0, 5, 1), ui::Palette::textMuted);
  }
};

// The dim layer over the card while a print or share runs.
class Scrim : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(ui::Palette::ink, 0.3));
    // The same corner radius as the card, so the dim layer does not show outside the card's
    // rounded corners.
    p.drawRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
  }
};

// A plain white bar with a rule above it, under the body.
class BottomBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::ColorStyle::background100);
    // Drawn after the white fill, which would otherwise cover it.
    p.fillRect(QRectF(0, 0, width(), ui::metrics::hairline), ui::Palette::divider);
  }
};

QLabel* valueLabel(const QString& text, const QFont& font) {
  auto* label = new QLabel(text);
  label->setFont(font);
  label->setWordWrap(true);
  // The end edge of the screen, whatever the value's own direction: a label
  // aligns a Latin value in an Arabic screen by the value's direction.
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // AlignAbsolute stops Qt from mirroring left and right itself. Without it the side chosen here
  // would be swapped again in a right-to-left label.
  label->setAlignment((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

ui::Text* keyText(const QString& key, const QFont& font, Qt::Alignment align = Qt::AlignLeading) {
  auto* t = new ui::Text(key);
  t->setTextStyle(font, ui::ColorStyle::text100);
  t->setTextAlign(align | Qt::AlignVCenter);
  return t;
}

}  // namespace

void ReceiptPreviewScreen::setConnectWaitForTesting(int ms) { connectWaitMs = ms; }

ReceiptPreviewScreen::ReceiptPreviewScreen(store::Record customer, store::Record entry, QWidget* parent)
    : PageScaffold(QStringLiteral("Print Preview"), parent),
      customer_(std::move(customer)),
      entry_(std::move(entry)) {
  setObjectName(QStringLiteral("ReceiptPreviewScreen"));
  addBackButton();
  setTitleCentred(true);
  setBodyColor(ui::ColorStyle::background200);
  // Reads the members, since the constructor's parameters have been moved from by now. With no
  // profile yet, the card starts with whatever the facts give for a missing company.
  facts_ = PaymentReceiptFacts::from(std::nullopt, customer_, entry_);

  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(ui::space::l, ui::space::xxl, ui::space::l, ui::space::xxl);
  card_ = new ReceiptCard;
  card_->setObjectName(QStringLiteral("receiptCard"));
  card_->setFixedWidth(kCardWidth);
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(ui::space::l);
  shadow->setOffset(0, ui::space::xxs);
  shadow->setColor(ui::withOpacity(ui::Palette::ink, 0.12));
  card_->setGraphicsEffect(shadow);
  cardColumn_ = new QVBoxLayout(card_);
  cardColumn_->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  cardColumn_->setSpacing(ui::space::xs);
  // Equal stretches on both sides keep the fixed-width card in the middle, and the top alignment
  // lets it keep its own height instead of filling the holder.
  centre->addStretch(1);
  centre->addWidget(card_, 0, Qt::AlignTop);
  centre->addStretch(1);
  setBody(holder);

  // A child of the card but not an item of its column. Emptying the column in rebuildCard
  // therefore leaves it alone, and setBusyState has to size it by hand. The spinner is its child
  // and is shown and hidden with it.
  scrim_ = new Scrim(card_);
  scrim_->hide();
  spinner_ = new Spinner(ui::space::huge, ui::ColorStyle::background100, scrim_);

  auto* bar = new BottomBar;
  bar->setObjectName(QStringLiteral("bottomBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row->setSpacing(ui::space::m);
  // Tall enough for the sign above the label.
  const int buttonHeight = ui::metrics::formButton + ui::space::m;
  share_ = new ui::PrimaryButton(ui::ColorStyle::information, buttonHeight);
  share_->setObjectName(QStringLiteral("shareReceipt"));
  share_->setLabel(QStringLiteral("Share PDF"));
  share_->setButtonIcon(ui::makeIcon(ui::IconKind::cloudUpload, ui::ColorStyle::background100));
  // Dropping the task does not cancel it: a QCoro task starts at once and runs on without its
  // handle. Nobody awaits the result, so the coroutine reports its own failures.
  share_->setAction([this] { (void)_shareReceipt(); });
  print_ = new ui::PrimaryButton(ui::ColorStyle::primary, buttonHeight);
  print_->setObjectName(QStringLiteral("printReceipt"));
  print_->setLabel(QStringLiteral("Print Receipt"));
  print_->setButtonIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::background100));
  print_->setAction([this] { (void)_printReceipt(); });
  row->addWidget(share_, 1);
  row->addWidget(print_, 1);
  layout()->addWidget(bar);

  rebuildCard();
  // Runs from the event loop, after the constructor has returned. With this as the context object,
  // the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, [this] { (void)_fetchCompanyDetails(); });
}

ReceiptPreviewScreen::~ReceiptPreviewScreen() = default;

// Empties the column and fills it again from facts_, so facts_ must be set before the call.
// Pointers to the old labels must not be kept across it.
void ReceiptPreviewScreen::rebuildCard() {
  // Taking an item out of a layout does not remove its widget, which stays a child of the card.
  // Hiding it at once keeps old and new labels from showing together until the event loop deletes
  // the old ones.
  auto drop = [](QWidget* w) {
    w->hide();
    w->deleteLater();
  };
  // Handles one level of nesting, which is what the rows below use: a horizontal layout holding
  // widgets or a stretch. A row with a further layout inside would need this loop to go deeper.
  // Spacings have neither widget nor layout, and just their item is deleted.
  while (QLayoutItem* item = cardColumn_->takeAt(0)) {
    if (QWidget* w = item->widget()) drop(w);
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) drop(w);
        delete inner;
      }
    }
    delete item;
  }
  const QFont body = ui::type::body.font();
  const QFont bodyBold = ui::type::bodyStrong.font();
  QFont big = ui::type::body.weighted(QFont::Bold).font();
  // The label at the start edge, the value at the end edge; the layout
  // mirrors both in a right-to-left language.
  // A value longer than what is left of the line (an 80-letter name) wraps
  // onto more lines at the end edge instead of being cut.
  auto row = [this](QWidget* left, QLabel* right) {
    auto* line = new QHBoxLayout;
    line->setSpacing(ui::space::s);
    line->addWidget(left, 0);
    line->addWidget(right, 1);
    cardColumn_->addLayout(line);
  };

  auto* company = valueLabel(facts_.companyName, ui::type::bodyLarge.weighted(QFont::Bold).font());
  company->setObjectName(QStringLiteral("companyName"));
  // Replaces the end-edge alignment that valueLabel has set; the address below does the same.
  company->setAlignment(Qt::AlignCenter);
  cardColumn_->addWidget(company);
  if (!facts_.companyAddress.isEmpty()) {
    auto* address = valueLabel(facts_.companyAddress, ui::type::receiptSmall.font());
    address->setObjectName(QStringLiteral("companyAddress"));
    address->setAlignment(Qt::AlignCenter);
    cardColumn_->addWidget(address);
  }
  cardColumn_->addSpacing(ui::space::m);
  cardColumn_->addWidget(keyText(QStringLiteral("RECEIPT"), big, Qt::AlignHCenter));
  cardColumn_->addWidget(new DashedLine);
  row(keyText(QStringLiteral("Receipt No:"), body), valueLabel(facts_.receiptNumber, bodyBold));
  row(keyText(QStringLiteral("Date:"), body), valueLabel(facts_.dateText, body));
  row(keyText(QStringLiteral("Customer:"), body), valueLabel(facts_.customerName, bodyBold));
  cardColumn_->addWidget(new DashedLine);
  auto* amount = valueLabel(core::fixed2(facts_.amount), big);
  amount->setObjectName(QStringLiteral("amount"));
  row(keyText(QStringLiteral("Received Amount:"), big), amount);
  QFont italic = ui::type::caption.font();
  italic.setItalic(true);
  auto* words = valueLabel(QLatin1Char('(') + facts_.words + QLatin1Char(')'), italic);
  words->setObjectName(QStringLiteral("amountWords"));
  words->setWordWrap(false);
  auto* wordsLine = new QHBoxLayout;
  // The stretch takes the free width and pushes the words to the end edge, under the amount.
  wordsLine->addStretch(1);
  wordsLine->addWidget(words, 0);
  cardColumn_->addLayout(wordsLine);
  row(keyText(QStringLiteral("Payment Mode:"), body), valueLabel(facts_.mode, body));
  if (!facts_.receivedBy.isEmpty())
    row(keyText(QStringLiteral("Received By:"), body), valueLabel(facts_.receivedBy, body));
  cardColumn_->addWidget(new DashedLine);
  cardColumn_->addSpacing(ui::space::l);
  cardColumn_->addWidget(keyText(QStringLiteral("Thank You!"), big, Qt::AlignHCenter));
  cardColumn_->addWidget(
      keyText(QStringLiteral("Visit Again"), ui::type::receiptFine.font(), Qt::AlignHCenter));
  // Labels just added to the card are stacked above older children, so the scrim has to be brought
  // back to the top or they would show undimmed.
  scrim_->raise();
}

void ReceiptPreviewScreen::setBusyState(bool busy) {
  busy_ = busy;
  share_->setEnabled(!busy);
  print_->setEnabled(!busy);
  // Fitted on each call because the card's height changes with its content, for instance when the
  // company address arrives. The spinner is then centred from the new size: one 40 wide on a scrim
  // 320 wide goes to x = 140.
  scrim_->setGeometry(card_->rect());
  spinner_->move((scrim_->width() - spinner_->width()) / 2, (scrim_->height() - spinner_->height()) / 2);
  scrim_->setVisible(busy);
  spinner_->setRunning(busy);
  if (busy) scrim_->raise();
}

QCoro::Task<> ReceiptPreviewScreen::_fetchCompanyDetails() {
  // The page can be destroyed while the read is running. After the co_await, no member may be used
  // before this pointer has been tested.
  QPointer<ReceiptPreviewScreen> self(this);
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto profile = co_await reading;
  if (!self) co_return;
  // A failed read leaves the start values.
  if (profile.failed || profile.value.failed || !profile.value.value) co_return;
  // Must come before rebuildCard, which draws from facts_. A PDF made before this point still
  // carries the start values.
  facts_ = PaymentReceiptFacts::from(profile.value.value, customer_, entry_);
  rebuildCard();
}

// Uses a live connection if there is one, and otherwise tries to connect to the saved printer.
// Each way of failing sets one toast text, shown at the end, so the steps between need no exits of
// their own.
QCoro::Task<> ReceiptPreviewScreen::_printReceipt() {
  // The buttons are disabled while busy, but this also holds for direct calls. The flag is set
  // before the first co_await, so a second call cannot slip in between.
  if (busy_) co_return;
  QPointer<ReceiptPreviewScreen> self(this);
  setBusyState(true);
  QString toast;
  try {
    BluetoothPrinterService& bt = PrintInvoice::printerManager();
    auto asking = bt.isConnected();
    bool connected = co_await asking;
    if (!connected) {
      // The read can fail in two places, in the background run or in the store. Both become an
      // exception carrying the matching message, which the outer catch logs while the user sees
      // its general toast.
      auto listing = ui::runInBackground([] { return store::Printer::getAllChecked(); });
      const auto printers = co_await listing;
      if (printers.failed || printers.value.failed)
        throw std::runtime_error((printers.failed ? printers.error : printers.value.error).toStdString());
      const store::RecordList& rows = printers.value.value;
      if (rows.empty()) {
        toast = QStringLiteral("No Bluetooth Printer Configured! Save one in Settings.");
      } else {
        // Just the first saved row counts. Its mac is read when no address is found, and an empty
        // text from either one ends with the missing-address toast.
        const store::Record& first = rows.front();
        const QString address =
            store::find(first, "address") ? store::text(first, "address") : store::text(first, "mac");
        if (address.isEmpty()) {
          toast = QStringLiteral("Printer address is missing. Save it again in Settings.");
        } else {
          auto pairing = bt.pairedDevices();
          const std::vector<BluetoothDevice> paired = co_await pairing;
          // The addresses must be equal character for character, including upper and lower case.
          const auto device =
              std::find_if(paired.begin(), paired.end(),
                           [&address](const BluetoothDevice& d) { return d.address == address; });
          if (device == paired.end()) {
            toast =
                QStringLiteral("Saved printer is not paired! Please pair it in Phone Bluetooth Settings.");
          } else {
            // This inner try keeps a refused connect away from the outer catch, so the user gets
            // the connection toast and not the hardware error one. The pause is skipped when
            // connect throws, and the second isConnected call decides in both cases.
            try {
              auto connecting = bt.connect(*device);
              co_await connecting;
              auto waiting = pause(connectWaitMs);
              co_await waiting;
            } catch (const std::exception& e) {
              // A refused connect shows as "not connected" just below.
              qWarning().noquote() << "Payment receipt connect: " + QString::fromUtf8(e.what());
            }
            auto again = bt.isConnected();
            connected = co_await again;
            if (!connected)
              toast = QStringLiteral("Printer Connection Failed! Is the printer turned on and nearby?");
          }
        }
      }
    }
    // The receipt data belongs to the page, so nothing is sent if the page was closed while
    // connecting.
    if (connected && self) {
      // A local copy, because during the sending the page may close or _fetchCompanyDetails may
      // replace facts_.
      const PaymentReceiptFacts f = facts_;
      // A customer record without a name prints as "Customer", while the card shows customerName
      // from the facts as it is.
      const QString customer = store::find(customer_, "name") ? f.customerName : QStringLiteral("Customer");
      // QCoro tasks start when they are created, so the lines are begun in the order of the calls
      // below, before the first one is awaited. That order is the layout of the paper and follows
      // the card's, so a row changed in rebuildCard needs the same change here.
      std::vector<QCoro::Task<>> sent;
      sent.push_back(bt.printNewLine());
      sent.push_back(bt.printCustom(f.companyName, 2, 1));
      if (!f.companyAddress.isEmpty()) sent.push_back(bt.printCustom(f.companyAddress, 0, 1));
      sent.push_back(bt.printNewLine());
      sent.push_back(bt.printCustom(QStringLiteral("RECEIPT"), 1, 1));
      sent.push_back(bt.printCustom(kRule, 0, 1));
      sent.push_back(bt.printLeftRight(QStringLiteral("Receipt No:"), f.receiptNumber, 0));
      sent.push_back(bt.printLeftRight(QStringLiteral("Date:"), f.dateText, 0));
      sent.push_back(bt.printLeftRight(QStringLiteral("Customer:"), customer, 0));
      sent.push_back(bt.printCustom(kRule, 0, 1));
      sent.push_back(bt.printLeftRight(QStringLiteral("Received Amount:"), core::fixed2(f.amount), 1));
      sent.push_back(bt.printCustom(QLatin1Char('(') + f.words + QLatin1Char(')'), 0, 2));
      sent.push_back(bt.printLeftRight(QStringLiteral("Payment Mode:"), f.mode, 0));
      if (!f.receivedBy.isEmpty())
        sent.push_back(bt.printLeftRight(QStringLiteral("Received By:"), f.receivedBy, 0));
      sent.push_back(bt.printCustom(kRule, 0, 1));
      sent.push_back(bt.printCustom(QStringLiteral("Thank You!"), 1, 1));
      sent.push_back(bt.printCustom(QStringLiteral("Visit Again"), 0, 1));
      for (int i = 0; i < 3; ++i) sent.push_back(bt.printNewLine());
      // Waits for the lines in turn. The first one that throws leaves the loop for the outer
      // catch, so the success text is set once all of them have finished without an error.
      for (QCoro::Task<>& task : sent) co_await task;
      toast = QStringLiteral("Receipt Printed Successfully!");
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Payment receipt printing failed: " + QString::fromUtf8(e.what());
    toast = QStringLiteral("Hardware Print Error Occurred");
  }
  // Reached after success, failure and a caught exception alike. On a page that is still open the
  // busy state is therefore always lifted below.
  if (!self) co_return;
  if (!toast.isEmpty()) ui::Toast::show(this, ui::translate(toast));
  setBusyState(false);
}

// Takes facts_ as they are at the moment of the call, so the PDF matches the card then on screen.
QByteArray ReceiptPreviewScreen::_generateReceiptPdf() const { return paymentReceiptPdf(facts_); }

// Builds the PDF's path from the entry and returns nullopt when the temporary folder does not
// exist, as canonicalFilePath is then empty, or when the file would not lie directly in that
// folder.
std::optional<QString> ReceiptPreviewScreen::_sharePath(const store::Record& entry) {
  const QString folder = QFileInfo(platform::privateTempFolder()).canonicalFilePath();
  if (folder.isEmpty()) return std::nullopt;
  const QString path = QDir::cleanPath(folder + QLatin1Char('/') + PaymentReceiptFacts::fileStem(entry) +
                                       QStringLiteral(".pdf"));
  // With the folder /tmp/a, a stem of "../x" cleans to /tmp/x.pdf, whose parent /tmp differs, so
  // it is refused. A stem of "b/c" is refused too, as its parent is /tmp/a/b. The test compares
  // text and works before the file exists.
  if (QFileInfo(path).absolutePath() != folder) return std::nullopt;
  return path;
}

QCoro::Task<> ReceiptPreviewScreen::_shareReceipt() {
  if (busy_) co_return;
  QPointer<ReceiptPreviewScreen> self(this);
  setBusyState(true);
  bool failed = false;
  try {
    const QByteArray pdf = _generateReceiptPdf();
    const std::optional<QString> path = _sharePath(entry_);
    if (!path) throw std::runtime_error("the file would leave the temporary folder");
    platform::writePrivateFile(*path, pdf);
    // Lives until the try block is left, so it outlasts the wait for the share outcome below. Keep
    // that co_await inside this block.
    const platform::WorkFile workFile(*path);  // shared or not
    // Nothing has been awaited so far, so the page's members can still be used without a test.
    // From the co_await on, this block works with locals alone.
    sharedFile_ = *path;
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) throw std::runtime_error("sharing is not available on this computer");
    const QString title = ui::translate(QStringLiteral("Payment Receipt from @arg0"),
                                        {{"arg0", store::text(customer_, "name")}});
    const QString sharedPath = *path;
    // Turns the plugin's callback into something to await: the coroutine resumes when done is
    // called with the outcome. The lambda captures its values by copy and does not depend on the
    // page.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, sharedPath, title](auto done) { share->shareFile(sharedPath, title, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    // An error reported by the plugin and a thrown exception lead to the same toast, with the
    // details in the log. A share without an error shows no message here.
    if (!outcome.error.isEmpty()) {
      qWarning().noquote() << "Payment receipt share: " + outcome.error;
      failed = true;
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Payment receipt share failed: " + QString::fromUtf8(e.what());
    failed = true;
  }
  if (!self) co_return;
  if (failed) ui::Toast::show(this, ui::translate(QStringLiteral("Error generating share file")));
  setBusyState(false);
}

}  // namespace printing
