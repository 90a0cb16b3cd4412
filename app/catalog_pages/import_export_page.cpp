/*
 * Moves the catalogue between the database and an Excel file, in coroutines that leave the heavy
 * work to a background worker. An export runs from checked reads through the workbook bytes, the
 * save dialog and a size-checked write to a confirmation dialog. An import runs from the open
 * dialog through a counted run to lastImport_, which saveFailures() turns into a text file. busy_
 * is the shared gate: all three look at it first, and setBusyState() keeps entries and overlay in
 * step. The page can be destroyed during a wait, hence the tests of self.
 */
#include <app/catalog_pages/import_export_page.h>

#include <app/catalog_pages/file_location.h>
#include <app/catalog_pages/plugin_calls.h>
#include <app/platform/data_paths.h>
#include <app/platform/durable_files.h>
#include <app/platform/tasks.h>
#include <app/store/catalog_models.h>
#include <app/store/document_model.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <memory>

namespace catalog_pages {

namespace {

// Each pair names a mark written with @ in the English text: the pair count and 12 belongs to
// "@count rows of the last import failed."
QString ioText(const QString& english, const std::vector<std::pair<QString, QString>>& values = {}) {
  return catalog::exchangeText(english, values);
}

// The label comes back without a parent; adding it to a layout that sits on a widget gives it one,
// and with that an owner.
QLabel* ioLabel(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  // Without this the label would take the mouse itself, and a click on the words of an entry would
  // not reach the TapSurface beneath.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QLabel* sign(ui::IconKind kind, const QColor& color, int size) {
  auto* l = new QLabel;
  l->setPixmap(ui::iconPixmap(kind, color, size));
  l->setFixedSize(size, size);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A card with a framed border: the information card and the two entries.
QWidget* framedRow(QWidget* host, ui::IconKind kind, const QString& title, const QString& text,
                   const ui::TextStyle& titleStyle) {
  // Constructing the layout on host installs it there, so the labels added below become children
  // of host and can be found from it by object name.
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row->setSpacing(ui::space::m);
  row->addWidget(sign(kind, ui::ColorStyle::primary, 32), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(ui::space::xs);
  auto* heading = ioLabel(title, titleStyle, ui::Palette::tileTitle);
  heading->setObjectName(QStringLiteral("title"));
  column->addWidget(heading);
  auto* body = ioLabel(text, ui::type::body, ui::Palette::tileSubtitle);
  // showFailuresEntry() looks this label up by name to put the number of failed rows in it; under
  // another name the line would keep its old text.
  body->setObjectName(QStringLiteral("subtitle"));
  column->addWidget(body);
  row->addLayout(column, 1);
  return host;
}

// A plain widget rather than a TapSurface, so it takes no action; it paints its own fill and
// border behind the labels.
class InfoCard : public QWidget {
 public:
  InfoCard() {
    framedRow(
        this, ui::IconKind::document, ioText(QStringLiteral("Export categories and items together")),
        ioText(QStringLiteral("Export creates one Excel file with Categories and Items worksheets, including "
                              "Retail, Wholesale and Purchase prices.")),
        ui::type::bodyLarge);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The border pen is one pixel wide and centred on the path. The half-pixel inset makes it fill
    // whole pixels: in a card 100 wide the sides lie at 0.5 and 99.5 and cover the first and the
    // last column, where a path at 0 and 100 would lose half its line outside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
    p.fillPath(shape, ui::Palette::chipFill);
    p.setPen(ui::Palette::tileBorder);
    // The painter has a pen but no brush at this point, so this adds the outline and leaves the
    // fill as it is.
    p.drawPath(shape);
  }
};

}  // namespace

// One of the two actions: a sign, a title and a line under it.
class ExchangeEntry : public ui::TapSurface {
 public:
  // The labels let the mouse through, so the surface as a whole is the button. The title doubles
  // as its accessible name, because the text sits in child labels and not in the surface itself.
  ExchangeEntry(ui::IconKind kind, const QString& title, const QString& subtitle, ui::Action action)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)) {
    framedRow(this, kind, title, subtitle, ui::type::bodyStrong);
    setAction(std::move(action));
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  }
  // The size follows the layout that framedRow() installed. With the vertical Minimum policy this
  // height is a lower bound, so the lines of text are not squeezed.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dims the fill and border of a disabled entry. The labels are child widgets with painters of
    // their own, so this opacity does not reach them.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
    p.fillPath(shape, ui::ColorStyle::background100);
    p.setPen(ui::Palette::tileBorder);
    p.drawPath(shape);
    // The focus mark and the ripple come after the fill, which would otherwise cover them.
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }
};

// Shows a save or open dialog and waits for the answer; an empty optional is what the callers
// treat as cancelled. It throws when no dialog plugin is registered, so callers await it inside
// their try blocks. The options are taken by value because they have to live as long as the
// coroutine does.
QCoro::Task<std::optional<QString>> chooseFile(bool save, engine::FileDialogOptions options) {
  auto* dialogs = engine::plugins().get<engine::FileDialogsPlugin>("file_selector");
  if (!dialogs) throw std::runtime_error("choosing files is not available on this computer");
  // Bridges the callback style of the plugin to co_await: `done` is handed on as the dialog's
  // callback, and what it receives becomes the awaited value.
  auto asked = platform::awaitCallback<std::optional<QString>>([dialogs, save, options](auto done) {
    if (save)
      dialogs->saveFile(options, std::move(done));
    else
      dialogs->openFile(options, std::move(done));
  });
  std::optional<QString> path = co_await asked;
  co_return path;
}

CombinedCategoryItemImportExportPage::CombinedCategoryItemImportExportPage(QWidget* parent)
    : ui::PageScaffold(ioText(QStringLiteral("Import / Export Categories & Items")), parent) {
  setObjectName(QStringLiteral("CombinedCategoryItemImportExportPage"));
  addBackButton();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::m);
  auto* info = new InfoCard;
  info->setObjectName(QStringLiteral("info"));
  column->addWidget(info);
  // The task that an entry's action starts is dropped at once. A QCoro task goes on running
  // without its handle, so the run ends by itself and reports through finished().
  export_ = new ExchangeEntry(ui::IconKind::document, ioText(QStringLiteral("Export Categories + Items")),
                              ioText(QStringLiteral("Save retail categories and products to one XLSX file")),
                              [this] { exportCombined(); });
  export_->setObjectName(QStringLiteral("export"));
  column->addWidget(export_);
  import_ = new ExchangeEntry(ui::IconKind::cloudUpload, ioText(QStringLiteral("Import Categories + Items")),
                              ioText(QStringLiteral("Import all worksheets from the same Excel file")),
                              [this] { importCombined(); });
  import_->setObjectName(QStringLiteral("import"));
  column->addWidget(import_);
  saveFailures_ =
      new ExchangeEntry(ui::IconKind::document, ioText(QStringLiteral("Save the list of failed rows")),
                        QString(), [this] { saveFailures(); });
  saveFailures_->setObjectName(QStringLiteral("saveFailures"));
  // Hidden until an import ends with failed rows; showFailuresEntry() then shows it and fills in
  // the subtitle left empty here.
  saveFailures_->setVisible(false);
  column->addWidget(saveFailures_);
  // The stretch takes the spare height, which keeps the entries together at the top of the page.
  column->addStretch(1);
  setBody(content);
  setBodyFillsPage(true);
  overlay_ = new ui::BusyOverlay(this);
}

QWidget* CombinedCategoryItemImportExportPage::exportEntry() const { return export_; }
QWidget* CombinedCategoryItemImportExportPage::importEntry() const { return import_; }
QWidget* CombinedCategoryItemImportExportPage::saveFailuresEntry() const { return saveFailures_; }

// Sets the flag that the coroutines test and the state the user sees together. Each run that calls
// this with true has to call it with false on its way out while the page lives, or the entries
// stay disabled. The overlay starts without text; an import adds its row count later.
void CombinedCategoryItemImportExportPage::setBusyState(bool busy) {
  busy_ = busy;
  export_->setEnabled(!busy);
  import_->setEnabled(!busy);
  saveFailures_->setEnabled(!busy);
  if (busy)
    overlay_->show(QString());
  else
    overlay_->hide();
}

void CombinedCategoryItemImportExportPage::toast(const QString& text, bool error) {
  ui::Toast::show(this, text, error);
}

namespace {

// The counts travel with the bytes, so the confirmation names what went into this workbook even if
// the catalogue has changed while the save dialog was open.
struct Exported {
  QByteArray bytes;
  int categories = 0, products = 0;
};

// With `failure` set, the counts are only their defaults and must not replace lastImport_.
struct Imported {
  catalog::ImportCounts counts;
  std::optional<catalog::ImportError> failure;
};

}  // namespace

// The busy state is set before the first wait, so a second click during the reads returns at the
// guard. From there on, each way out with the page still alive clears the busy state and emits
// finished(); the guard itself emits nothing.
QCoro::Task<> CombinedCategoryItemImportExportPage::exportCombined() {
  if (busy_) co_return;
  QPointer<CombinedCategoryItemImportExportPage> self(this);
  setBusyState(true);
  QString error;
  try {
    auto work = ui::runInBackground([] {
      // The checked reads tell a failed read from an empty table. Throwing here prevents a
      // workbook that silently lacks its categories or products.
      auto categories = store::ProductCategory::getAllChecked();
      if (categories.failed) throw store::DatabaseError(categories.error.toStdString(), categories.problem);
      auto products = store::Product::getAllChecked();
      if (products.failed) throw store::DatabaseError(products.error.toStdString(), products.problem);
      Exported out;
      out.categories = int(categories.value.size());
      out.products = int(products.value.size());
      out.bytes = catalog::writeWorkbook(catalog::exportSheets(categories.value, products.value));
      return out;
    });
    store::StoreResult<Exported> built = co_await work;
    if (!self) co_return;
    // An exception inside the worker arrives as a failed result, not as a throw. It is thrown
    // again here so that it ends in the same error path as the page's own failures.
    if (built.failed) throw std::runtime_error(built.error.toStdString());
    if (built.value.bytes.isEmpty())
      throw core::Failure(core::FailureKind::Failed,
                          ioText(QStringLiteral("Excel file could not be generated")));

    engine::FileDialogOptions options;
    options.title = ioText(QStringLiteral("Save exported categories and items"));
    options.suggestedName =
        QStringLiteral("categories-items-") + store::getRandomString(8) + QStringLiteral(".xlsx");
    options.filters = {QStringLiteral("xlsx (*.xlsx)")};
    auto asking = chooseFile(true, options);
    std::optional<QString> chosen = co_await asking;
    if (!self) co_return;
    // Cancelling is not an error, but the busy state was set before the reads and has to be
    // cleared here too.
    if (!chosen) {
      toast(ioText(QStringLiteral("Export cancelled")));
      setBusyState(false);
      Q_EMIT finished();
      co_return;
    }
    QString path = *chosen;
    // The ending is compared without regard to case: Stock.XLSX stays as it is, while stock and
    // stock.xls become stock.xlsx and stock.xls.xlsx.
    if (!path.toLower().endsWith(QLatin1String(".xlsx"))) path += QStringLiteral(".xlsx");

    const QByteArray bytes = built.value.bytes;
    // The path and the bytes are captured by value because the page may be gone before the write
    // ends. The string_view below points into the captured bytes, which last as long as the
    // lambda.
    auto writing = ui::runInBackground([path, bytes] {
      const platform::os::FileStep step = platform::os::writeFileDurably(
          QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())));
      if (!step.ok) throw std::runtime_error(step.error);
      const QFileInfo written(path);
      // Compares sizes, not contents: 5120 bytes built need a file of 5120 bytes, and a shorter or
      // absent one gives false, which the page reports as an unverified export.
      return written.exists() && written.size() == bytes.size();
    });
    store::StoreResult<bool> wrote = co_await writing;
    if (!self) co_return;
    if (wrote.failed) throw std::runtime_error(wrote.error.toStdString());
    if (!wrote.value)
      throw core::Failure(core::FailureKind::Refused,
                          QStringLiteral("Excel export could not be verified: ") + path);
    // Set only after the size check, so a failed or cancelled export leaves the path of the
    // earlier one in place.
    exportedPath_ = path;

    // Shown in English only, as every export confirmation of the catalogue.
    const QString content = QStringLiteral(
                                "Exported %1 categories and %2 items to one Excel file with Categories and "
                                "Items sheets. Saved and verified at:\n\n%3")
                                .arg(built.value.categories)
                                .arg(built.value.products)
                                .arg(path);
    auto* open = ui::DialogBox::textAction(QString());
    open->setText(ui::translate(QStringLiteral("Open file location")));
    open->setObjectName(QStringLiteral("openLocation"));
    auto* ok = ui::DialogBox::textAction(QString(), QDialog::Accepted);
    ok->setText(ioText(QStringLiteral("OK")));
    ok->setObjectName(QStringLiteral("ok"));
    auto* box = new ui::DialogBox(ioText(QStringLiteral("Export complete")), content, {open, ok}, this);
    box->setObjectName(QStringLiteral("exportComplete"));
    // Lets the user select and copy the path from the message.
    box->contentText()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    connect(open, &QPushButton::clicked, this, [this, path] { openFileLocation(path); });
    dialog_ = box;
    // The dialog is not awaited: the busy state ends and finished() goes out without waiting for
    // the user to close it.
    auto shown = ui::Navigator::showDialog(box, this);
    Q_UNUSED(shown);
    setBusyState(false);
    Q_EMIT finished();
    co_return;
  } catch (const core::Failure& e) {
    // A core::Failure has a kind that helps to word the message; other exceptions offer nothing
    // but their text.
    error = ui::failureText(e.kind(), e.message());
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qWarning().noquote() << QStringLiteral("Combined export failed: ") + error;
  // An exception that leaves a co_await skips the test of self that follows it, so the page is
  // tested again here. The log line above needs only the local text and is written either way.
  if (!self) co_return;
  toast(ioText(QStringLiteral("Export failed: @error"), {{QStringLiteral("error"), error}}), true);
  setBusyState(false);
  Q_EMIT finished();
}

// Must run after lastImport_ has been replaced, since both the visibility and the number come from
// it: three failures show the entry with 3 in its subtitle, none hides it.
void CombinedCategoryItemImportExportPage::showFailuresEntry() {
  saveFailures_->setVisible(!lastImport_.failures.empty());
  if (auto* subtitle = saveFailures_->findChild<QLabel*>(QStringLiteral("subtitle")))
    subtitle->setText(ioText(QStringLiteral("@count rows of the last import failed."),
                             {{QStringLiteral("count"), QString::number(lastImport_.failures.size())}}));
}

// Returns without a signal while a run is busy or when there is nothing to save. Unlike the other
// two it never sets the busy state; a cancelled dialog just emits finished().
QCoro::Task<> CombinedCategoryItemImportExportPage::saveFailures() {
  if (busy_ || lastImport_.failures.empty()) co_return;
  QPointer<CombinedCategoryItemImportExportPage> self(this);
  // The list becomes text before the first wait, so the file holds the failures that were current
  // when the entry was clicked, even if lastImport_ changes meanwhile.
  const QByteArray text = catalog::failureList(lastImport_).toUtf8();
  QString error;
  try {
    engine::FileDialogOptions options;
    options.title = ioText(QStringLiteral("Save the list of failed rows"));
    options.suggestedName = QStringLiteral("import-failed-rows.txt");
    options.filters = {QStringLiteral("txt (*.txt)")};
    auto asking = chooseFile(true, options);
    std::optional<QString> chosen = co_await asking;
    if (!self) co_return;
    if (!chosen) {
      Q_EMIT finished();
      co_return;
    }
    QString path = *chosen;
    // Any suffix the user typed is kept: rows becomes rows.txt, but rows.csv stays rows.csv.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    auto writing = ui::runInBackground([path, text] {
      const platform::os::FileStep step = platform::os::writeFileDurably(
          QFile::encodeName(path).toStdString(), std::string_view(text.constData(), size_t(text.size())));
      if (!step.ok) throw std::runtime_error(step.error);
      return true;
    });
    store::StoreResult<bool> wrote = co_await writing;
    if (!self) co_return;
    if (wrote.failed) throw std::runtime_error(wrote.error.toStdString());
    toast(ioText(QStringLiteral("Failed rows saved to @path"), {{QStringLiteral("path"), path}}));
    Q_EMIT finished();
    co_return;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qWarning().noquote() << QStringLiteral("Saving the failed rows failed: ") + error;
  if (!self) co_return;
  toast(ioText(QStringLiteral("The list could not be saved: @error"),
               {{QStringLiteral("error"), ui::failureText(error)}}),
        true);
  Q_EMIT finished();
}

// Carries out what fileLocationLaunch() decided: a named program is started, otherwise the folder
// goes to the URL launcher. The path is taken by value, so it does not depend on the dialog's
// button that started this.
QCoro::Task<> CombinedCategoryItemImportExportPage::openFileLocation(QString path) {
  QPointer<CombinedCategoryItemImportExportPage> self(this);
  const os::FileLocationLaunch launch = os::fileLocationLaunch(QFile::encodeName(path).toStdString());
  QString failure;
  if (!launch.program.empty()) {
    QStringList arguments;
    // The arguments stay separate and QProcess does the quoting: /select, and C:\My Files\a.xlsx
    // reach the program as /select, "C:\My Files\a.xlsx".
    for (const std::string& a : launch.arguments) arguments << QString::fromStdString(a);
    // The program runs detached and can outlive the application. False means that it could not be
    // started; what it does afterwards is not seen here.
    if (!QProcess::startDetached(QString::fromStdString(launch.program), arguments))
      failure = QStringLiteral("The file explorer could not be started");
  } else {
    auto* launcher = engine::plugins().get<engine::UrlLauncherPlugin>("url_launcher");
    const QUrl folder = QUrl::fromLocalFile(QFile::decodeName(launch.folder.c_str()));
    if (!launcher)
      failure = QStringLiteral("Opening folders is not available on this computer");
    else if (!launcher->launch(folder))
      failure = QStringLiteral("Could not open ") + folder.toLocalFile();
  }
  if (!failure.isEmpty() && self) toast(failure, true);
  co_return;
}

// The busy state begins only once a file is chosen, so a cancelled dialog has nothing to undo.
// lastImport_ changes only at the successful end: after a failed import, the counts and the list
// of failed rows are still those of the earlier one.
QCoro::Task<> CombinedCategoryItemImportExportPage::importCombined() {
  if (busy_) co_return;
  QPointer<CombinedCategoryItemImportExportPage> self(this);
  QString error;
  try {
    engine::FileDialogOptions options;
    options.filters = {QStringLiteral("xlsx (*.xlsx)")};
    auto asking = chooseFile(false, options);
    std::optional<QString> chosen = co_await asking;
    if (!self) co_return;
    if (!chosen) {
      Q_EMIT finished();
      co_return;
    }
    setBusyState(true);
    const QString path = *chosen;
    // The worker counts rows into `rows`; the page reads them on a timer,
    // so nothing from the worker has to reach a page that may be gone.
    auto rows = std::make_shared<std::array<std::atomic<int>, 2>>();
    // The timer lives in the coroutine's frame, so a return or an exception destroys it and ends
    // the updates.
    QTimer progress;
    progress.setInterval(100);
    const auto showRows = [this, rows] {
      // The worker stores the total before the done count and this reads them in the opposite
      // order, so a new done count is never paired with a total that has not been set yet.
      const int done = (*rows)[0].load(), total = (*rows)[1].load();
      // A total of zero means that the worker has not reported a row yet, or that there are none;
      // the overlay then stays without text.
      if (total <= 0) return;
      overlay_->setText(ioText(QStringLiteral("Importing row @done of @total…"),
                               {{QStringLiteral("done"), QString::number(done)},
                                {QStringLiteral("total"), QString::number(total)}}));
      overlay_->setProgress(done, total);
    };
    // The page is the context object of the connection, so destroying the page cuts it and
    // showRows cannot run on a dead `this`.
    connect(&progress, &QTimer::timeout, this, showRows);
    progress.start();
    auto work = ui::runInBackground([path, rows] {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The file cannot be read: " + file.errorString().toStdString());
      const catalog::WorkbookData book = catalog::readWorkbook(file.readAll());
      // The import's own failures come back with their kind.
      try {
        return Imported{catalog::importWorkbook(book, platform::AppFileSystem::getResourcesDir(),
                                                [rows](int done, int total) {
                                                  (*rows)[1] = total;
                                                  (*rows)[0] = done;
                                                }),
                        {}};
      } catch (const catalog::ImportError& e) {
        // Returned as a value to keep its type across the thread. Other exceptions leave the
        // lambda and come back as a failed result with text only.
        return Imported{{}, e};
      }
    });
    store::StoreResult<Imported> out = co_await work;
    if (!self) co_return;
    progress.stop();
    if (out.failed) throw std::runtime_error(out.error.toStdString());
    if (out.value.failure) throw *out.value.failure;
    // The timer looks every 100 ms and may have missed the last rows, so the final count is shown
    // once by hand.
    showRows();
    lastImport_ = std::move(out.value.counts);
    showFailuresEntry();
    // A finished import with failed rows still counts as a success here, but its summary is shown
    // in the error style.
    toast(catalog::importToast(lastImport_), lastImport_.failed > 0);
    setBusyState(false);
    Q_EMIT finished();
    co_return;
  } catch (const core::Failure& e) {
    error = ui::failureText(e.kind(), e.message());
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qWarning().noquote() << QStringLiteral("Combined import failed: ") + error;
  if (!self) co_return;
  toast(ioText(QStringLiteral("Import failed: @error"), {{QStringLiteral("error"), error}}), true);
  setBusyState(false);
  Q_EMIT finished();
}

}  // namespace catalog_pages
