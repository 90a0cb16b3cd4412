#include <app/catalog_pages/menu_scanner_page.h>

#include <app/capture/camera.h>
#include <app/catalog/menu_text.h>
#include <app/catalog_pages/plugin_calls.h>
#include <app/platform/private_files.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/device_routes.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/users/account_record.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <optional>

namespace catalog_pages {

namespace {

QString scanText(const QString& english, const QStringList& values = {}) {
  return catalog::menuScannerText(english, values);
}

QLabel* scanLabel(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

// A reason of ours in the current language; a renderer's text as it came.
QString reasonText(const QString& reason) { return ui::translate(reason); }

struct ScanResult {
  std::vector<catalog::Detected> dishes;
  QString error;  // empty: it went well
};

using ReaderFactory = BulkMenuScannerPage::ReaderFactory;

std::unique_ptr<catalog::MenuTextReader> makeReader(const ReaderFactory& factory) {
  return factory ? factory() : catalog::makeTesseractReader();
}

ScanResult readPicture(const QString& path, const ReaderFactory& factory) {
  ScanResult out;
  try {
    auto reader = makeReader(factory);
    out.dishes = catalog::parseMenuText(reader->read(path));
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

// A whole document on the worker thread: opened, each page drawn into a new
// "menu_scan_" folder of its own, read and parsed, then closed. `progress`
// is called (on the worker) before each page; `closed` stops before the
// next page.
ScanResult readPdf(const QString& path, engine::PdfRenderPlugin* renderer, const ReaderFactory& factory,
                   const std::function<void(int, int)>& progress,
                   const std::shared_ptr<std::atomic<bool>>& closed) {
  ScanResult out;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw catalog::MenuScanError(catalog::menu_reason::unreadableFile);
    const QByteArray bytes = file.readAll();
    file.close();
    QString failure;
    std::unique_ptr<engine::RenderedPdf> document = renderer->open(bytes, &failure);
    if (!document)
      throw catalog::MenuScanError(failure.isEmpty()
                                       ? QByteArray(catalog::menu_reason::unreadableFile).toStdString()
                                       : failure.toStdString());
    const int pages = catalog::menuPagesToRead(document->pageCount());
    std::unique_ptr<catalog::MenuTextReader> reader;
    for (int n = 1; n <= pages && !closed->load(); ++n) {
      progress(n, pages);
      const QImage picture = document->render(n - 1, catalog::menuPageRenderSize(document->pageSize(n - 1)),
                                              ui::Palette::documentPaper);
      if (picture.isNull()) continue;
      // Each page in a new folder of the program's temporary folder; the
      // pictures stay there until the next start.
      QTemporaryDir folder(platform::privateTempFolder() + QStringLiteral("/menu_scan_XXXXXX"));
      folder.setAutoRemove(false);
      const QString pagePath = folder.filePath(QStringLiteral("page_%1.png").arg(n));
      if (!folder.isValid() || !picture.save(pagePath, "PNG"))
        throw catalog::MenuScanError(catalog::menu_reason::pageNotSaved);
      if (!reader) reader = makeReader(factory);
      for (catalog::Detected& d : catalog::parseMenuText(reader->read(pagePath)))
        out.dishes.push_back(std::move(d));
    }
  } catch (const std::exception& e) {
    out.dishes.clear();
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace

BulkMenuScannerPage::BulkMenuScannerPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(scanText(QStringLiteral("Bulk Menu Scanner")), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("BulkMenuScannerPage"));
  addBackButton();
  addRow_ = ui::DialogBox::textAction(QString());
  addRow_->setText(QStringLiteral("+ ") + scanText(QStringLiteral("Add row")));
  addRow_->setObjectName(QStringLiteral("addRow"));
  connect(addRow_, &QPushButton::clicked, this, [this] { addRow(); });
  addTrailing(addRow_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);

  auto* sources = new QHBoxLayout;
  sources->setSpacing(ui::space::s);
  auto source = [&](ui::PrimaryButton*& button, const QString& text, const char* name,
                    std::function<void()> run) {
    button = new ui::PrimaryButton(ui::ColorStyle::primary, 44, scanText(text), std::move(run));
    button->setObjectName(QString::fromLatin1(name));
    sources->addWidget(button, 1);
  };
  source(cameraButton_, QStringLiteral("Camera"), "camera", [this] { camera(); });
  source(imageButton_, QStringLiteral("Image"), "image", [this] { chooseImage(); });
  source(pdfButton_, QStringLiteral("PDF"), "pdf", [this] { choosePdf(); });
  column->addLayout(sources);

  column->addWidget(scanLabel(scanText(QStringLiteral("Category for imported dishes")), ui::type::caption,
                              ui::ColorStyle::text200));
  category_ = new ui::FormDropDown;
  category_->setObjectName(QStringLiteral("category"));
  category_->addItem(scanText(QStringLiteral("Uncategorized")));
  column->addWidget(category_);

  status_ = scanLabel(scanText(QStringLiteral("Take a photo or choose a menu image/PDF.")), ui::type::body,
                      ui::ColorStyle::text200);
  status_->setObjectName(QStringLiteral("status"));
  column->addWidget(status_);
  progress_ = new QProgressBar;
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(4);
  progress_->setVisible(false);
  column->addWidget(progress_);

  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::WindowText, ui::Palette::divider);
  rule->setPalette(rp);
  column->addWidget(rule);

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("rows"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  auto* rowsBox = new QWidget;
  rowColumn_ = new QVBoxLayout(rowsBox);
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowColumn_->setSpacing(ui::space::s);
  empty_ = scanLabel(scanText(QStringLiteral("Detected dishes will appear here for review.")), ui::type::body,
                     ui::ColorStyle::text200);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignCenter);
  rowColumn_->addWidget(empty_);
  rowColumn_->addStretch(1);
  list_->setWidget(rowsBox);
  column->addWidget(list_, 1);

  setBody(content);
  setBodyFillsPage(true);
  save_ = setBottomButton(QString(), [this] { save(); });
  save_->setObjectName(QStringLiteral("save"));
  refreshSaveButton();
  QMetaObject::invokeMethod(
      this, [this] { loadCategories(); }, Qt::QueuedConnection);
}

BulkMenuScannerPage::~BulkMenuScannerPage() { closed_->store(true); }

QString BulkMenuScannerPage::status() const { return status_->text(); }

void BulkMenuScannerPage::setStatus(const QString& text) {
  status_->setText(text);
  Q_EMIT statusChanged(text);
}

void BulkMenuScannerPage::message(const QString& text) {
  lastMessage_ = text;
  ui::MessageBar::show(this, text);
  Q_EMIT messageShown(text);
}

void BulkMenuScannerPage::setBusyState(bool busy) {
  busy_ = busy;
  progress_->setVisible(busy);
  for (QWidget* w :
       std::initializer_list<QWidget*>{addRow_, cameraButton_, imageButton_, pdfButton_, category_})
    w->setEnabled(!busy);
  for (const Row& r : rows_) r.box->setEnabled(!busy);
  refreshSaveButton();
}

void BulkMenuScannerPage::refreshSaveButton() {
  int ticked = 0;
  for (const Row& r : rows_) ticked += r.tick->isChecked() ? 1 : 0;
  save_->setLabel(scanText(QStringLiteral("Save selected (@arg0)"), {QString::number(ticked)}));
  save_->setEnabled(!busy_ && !rows_.empty());
}

QCoro::Task<> BulkMenuScannerPage::loadCategories() {
  QPointer<BulkMenuScannerPage> self(this);
  auto work = ui::runInBackground([] { return store::ProductCategory::getAll(); });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  if (!out.failed) {
    categories_ = std::move(out.value);
    for (const store::Record& c : categories_) {
      const QString name = store::text(c, "name");
      category_->addItem(store::find(c, "name") ? name : scanText(QStringLiteral("Category")),
                         store::text(c, "id"));
    }
  }
  Q_EMIT categoriesLoaded();
}

QCoro::Task<> BulkMenuScannerPage::camera() {
  if (busy_) co_return;
  QPointer<BulkMenuScannerPage> self(this);
  QString path;
  try {
    if (capture::availableCameras().isEmpty()) throw catalog::MenuScanError(catalog::menu_reason::noCamera);
    auto taking = ui::takePicture(this);
    const std::optional<QString> taken = co_await taking;
    if (!taken) co_return;
    // The photo as a JPEG of quality 95 in a folder of its own; the camera's
    // work file goes once it is read.
    const QImage photo(*taken);
    QFile::remove(*taken);
    if (!self) co_return;
    if (photo.isNull()) throw catalog::MenuScanError(catalog::menu_reason::unreadablePicture);
    QTemporaryDir folder(platform::privateTempFolder() + QStringLiteral("/menu_scan_XXXXXX"));
    folder.setAutoRemove(false);
    path = folder.filePath(QStringLiteral("photo.jpg"));
    if (!folder.isValid() || !photo.save(path, "JPEG", 95))
      throw catalog::MenuScanError(catalog::menu_reason::pageNotSaved);
  } catch (const std::exception& e) {
    if (self)
      message(scanText(QStringLiteral("Camera failed: @arg0"), {reasonText(QString::fromUtf8(e.what()))}));
    co_return;
  }
  auto scanning = scanImage(path);
  co_await scanning;
}

QCoro::Task<> BulkMenuScannerPage::chooseImage() {
  if (busy_) co_return;
  QPointer<BulkMenuScannerPage> self(this);
  std::optional<QString> chosen;
  try {
    engine::FileDialogOptions options;
    options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.webp *.gif *.tif *.tiff)")};
    auto asking = chooseFile(false, options);
    chosen = co_await asking;
  } catch (const std::exception& e) {
    if (self)
      message(scanText(QStringLiteral("Image selection failed: @arg0"),
                       {reasonText(QString::fromUtf8(e.what()))}));
    co_return;
  }
  if (!self || !chosen || chosen->isEmpty()) co_return;
  auto scanning = scanImage(*chosen);
  co_await scanning;
}

QCoro::Task<> BulkMenuScannerPage::scanImage(QString path) {
  QPointer<BulkMenuScannerPage> self(this);
  setBusyState(true);
  setStatus(scanText(QStringLiteral("Recognizing Arabic and English…")));
  ReaderFactory factory = readerFactory_;
  QFuture<ScanResult> work =
      QtConcurrent::run(&catalog::menuScanThread(), [path, factory] { return readPicture(path, factory); });
  ScanResult out = co_await work;
  if (!self) co_return;
  if (out.error.isEmpty())
    showReview(out.dishes);
  else
    message(scanText(QStringLiteral("OCR failed: @arg0"), {reasonText(out.error)}));
  setBusyState(false);
  Q_EMIT scanFinished();
}

QCoro::Task<> BulkMenuScannerPage::choosePdf() {
  if (busy_) co_return;
  QPointer<BulkMenuScannerPage> self(this);
  std::optional<QString> chosen;
  try {
    engine::FileDialogOptions options;
    options.filters = {QStringLiteral("pdf (*.pdf)")};
    auto asking = chooseFile(false, options);
    chosen = co_await asking;
  } catch (const std::exception& e) {
    if (self)
      message(scanText(QStringLiteral("PDF scan failed: @arg0"), {reasonText(QString::fromUtf8(e.what()))}));
    co_return;
  }
  if (!self || !chosen || chosen->isEmpty()) co_return;

  setBusyState(true);
  setStatus(scanText(QStringLiteral("Reading PDF…")));
  ScanResult out;
  auto* renderer = engine::plugins().get<engine::PdfRenderPlugin>("pdf_render");
  if (!renderer) {
    out.error = QString::fromLatin1(catalog::menu_reason::noPdfPages);
  } else {
    // Progress goes to the UI thread, and only to a page still open.
    auto progress = [self](int n, int pages) {
      QMetaObject::invokeMethod(
          qApp,
          [self, n, pages] {
            if (self)
              self->setStatus(scanText(QStringLiteral("Reading PDF page @arg0 of @arg1…"),
                                       {QString::number(n), QString::number(pages)}));
          },
          Qt::QueuedConnection);
    };
    const QString path = *chosen;
    ReaderFactory factory = readerFactory_;
    auto closed = closed_;
    QFuture<ScanResult> work = QtConcurrent::run(
        &catalog::menuScanThread(), [=] { return readPdf(path, renderer, factory, progress, closed); });
    out = co_await work;
    if (!self) co_return;
    // The last page's progress line comes before the result.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
  }
  if (out.error.isEmpty())
    showReview(out.dishes);
  else
    message(scanText(QStringLiteral("PDF scan failed: @arg0"), {reasonText(out.error)}));
  setBusyState(false);
  Q_EMIT scanFinished();
}

void BulkMenuScannerPage::showReview(const std::vector<catalog::Detected>& dishes) {
  for (const Row& r : rows_) r.box->deleteLater();
  rows_.clear();
  for (const catalog::Detected& d : dishes) {
    addRow();
    rows_.back().name->setText(d.name);
    rows_.back().price->setText(QString::number(d.price, 'f', 2));
  }
  setStatus(dishes.empty()
                ? scanText(QStringLiteral("No items detected. Try a clearer image or add a row manually."))
                : scanText(QStringLiteral("@arg0 items detected. Review names and prices before saving."),
                           {QString::number(dishes.size())}));
  refreshSaveButton();
}

void BulkMenuScannerPage::addRow() {
  Row r;
  r.box = new QWidget;
  auto* line = new QHBoxLayout(r.box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(ui::space::s);
  r.tick = new QCheckBox;
  r.tick->setObjectName(QStringLiteral("tick"));
  r.tick->setChecked(true);
  connect(r.tick, &QCheckBox::toggled, this, [this] { refreshSaveButton(); });
  line->addWidget(r.tick, 0, Qt::AlignVCenter);

  auto labelled = [](QLabel* caption, QWidget* field) {
    auto* box = new QWidget;
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(ui::space::xs);
    c->addWidget(caption);
    c->addWidget(field);
    return box;
  };
  r.nameLabel = scanLabel(QString(), ui::type::caption, ui::ColorStyle::text200);
  r.name = new ui::CustomTextFromField(QString(), false);
  r.name->setObjectName(QStringLiteral("name"));
  ui::CustomTextFromField* name = r.name;
  auto direct = [name] {
    // Arabic letters turn the field right to left, whatever the screen's
    // language; decided again at every change.
    name->setLayoutDirection(catalog::hasArabic(name->text()) ? Qt::RightToLeft : Qt::LeftToRight);
    ui::alignLineEdit(name->lineEdit());
  };
  connect(r.name, &ui::CustomTextFromField::textChanged, r.name, direct);
  direct();
  line->addWidget(labelled(r.nameLabel, r.name), 3);

  r.price = new ui::CustomTextFromField(QString(), false);
  r.price->setObjectName(QStringLiteral("price"));
  r.price->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  line->addWidget(
      labelled(scanLabel(scanText(QStringLiteral("Price")), ui::type::caption, ui::ColorStyle::text200),
               r.price),
      1);

  r.remove = ui::DialogBox::textAction(QString(), -1, ui::ColorStyle::error);
  r.remove->setText(scanText(QStringLiteral("Remove row")));
  r.remove->setObjectName(QStringLiteral("remove"));
  QWidget* box = r.box;
  connect(r.remove, &QPushButton::clicked, this, [this, box] {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].box == box) {
        removeRow(int(i));
        break;
      }
  });
  line->addWidget(r.remove, 0, Qt::AlignBottom);

  r.box->setEnabled(!busy_);
  rowColumn_->insertWidget(rowColumn_->count() - 1, r.box);
  rows_.push_back(r);
  empty_->setVisible(false);
  renumber();
  refreshSaveButton();
}

void BulkMenuScannerPage::removeRow(int index) {
  if (index < 0 || index >= rowCount()) return;
  rows_[size_t(index)].box->deleteLater();
  rows_.erase(rows_.begin() + index);
  renumber();
  refreshSaveButton();
}

void BulkMenuScannerPage::renumber() {
  for (size_t i = 0; i < rows_.size(); ++i)
    rows_[i].nameLabel->setText(scanText(QStringLiteral("Dish name @arg0"), {QString::number(i + 1)}));
  empty_->setVisible(rows_.empty());
}

std::vector<catalog::MenuRowInput> BulkMenuScannerPage::rowInputs() const {
  std::vector<catalog::MenuRowInput> out;
  for (const Row& r : rows_) out.push_back({r.name->text(), r.price->text(), r.tick->isChecked()});
  return out;
}

QCoro::Task<> BulkMenuScannerPage::save() {
  if (busy_) co_return;
  QPointer<BulkMenuScannerPage> self(this);
  const catalog::MenuSavePlan plan = catalog::planMenuSave(rowInputs());
  if (plan.valid.empty()) {
    message(catalog::noValidRowMessage(plan));
    Q_EMIT saveFinished();
    co_return;
  }
  auto* no = ui::DialogBox::textAction(QString(), QDialog::Rejected, ui::ColorStyle::text200);
  no->setText(scanText(QStringLiteral("Cancel")));
  no->setObjectName(QStringLiteral("cancel"));
  auto* yes = ui::DialogBox::textAction(QString(), QDialog::Accepted);
  yes->setText(scanText(QStringLiteral("Save all")));
  yes->setObjectName(QStringLiteral("confirm"));
  auto* box = new ui::DialogBox(
      scanText(QStringLiteral("Save menu items?")),
      scanText(QStringLiteral("Save @arg0 selected dishes into your existing dish database?"),
               {QString::number(plan.valid.size())}),
      {no, yes}, this);
  box->setObjectName(QStringLiteral("confirmSave"));
  auto asked = ui::Navigator::showDialog(box, this);
  const int answer = co_await asked;
  if (!self || answer != QDialog::Accepted) {
    if (self) Q_EMIT saveFinished();
    co_return;
  }

  setBusyState(true);
  setStatus(scanText(QStringLiteral("Saving dishes…")));
  const int total = int(plan.valid.size());
  const std::optional<QString> category = category_->currentIndex() > 0
                                              ? std::optional<QString>(category_->currentData().toString())
                                              : std::nullopt;
  int saved = 0, failed = 0;
  try {
    // The company profile's rate, whoever is signed in: a staff user's own
    // record carries none.
    auto profileRead = ui::runInBackground([] {
      auto profile = users::companyProfile();
      if (profile.failed) throw store::DatabaseError(profile.error.toStdString(), profile.problem);
      return profile.value ? users::defaultTaxRate(*profile.value) : 0.0;
    });
    store::StoreResult<double> rate = co_await profileRead;
    if (rate.failed) throw std::runtime_error(ui::failureText(rate.error, rate.problem).toStdString());
    // One record at a time; a refused write is counted and the next follows.
    // Closing the screen does not stop it.
    for (const catalog::ValidMenuRow& row : plan.valid) {
      store::Record record = catalog::menuProductRecord(row, category, rate.value);
      auto adding = ui::runInBackground([record] {
        store::Record toAdd = record;
        return store::Product::add(toAdd);
      });
      store::StoreResult<std::optional<QString>> id = co_await adding;
      if (!id.failed && id.value && !id.value->isEmpty())
        ++saved;
      else
        ++failed;
      if (self)
        setStatus(scanText(QStringLiteral("Saved @arg0 of @arg1…"),
                           {QString::number(saved), QString::number(total)}));
    }
    if (self) {
      auto* done = ui::DialogBox::textAction(QString(), QDialog::Accepted);
      done->setText(scanText(QStringLiteral("Done")));
      done->setObjectName(QStringLiteral("done"));
      auto* result = new ui::DialogBox(scanText(QStringLiteral("Bulk import complete")),
                                       catalog::menuSaveSummary(saved, failed, plan.notes), {done}, this);
      result->setObjectName(QStringLiteral("saveResult"));
      auto shown = ui::Navigator::showDialog(result, this);
      co_await shown;
      if (self)
        setStatus(scanText(QStringLiteral("Completed: @arg0 saved, @arg1 failed."),
                           {QString::number(saved), QString::number(failed)}));
    }
  } catch (const std::exception& e) {
    if (self) message(scanText(QStringLiteral("Bulk save failed: @arg0"), {QString::fromUtf8(e.what())}));
  }
  if (!self) co_return;
  setBusyState(false);
  Q_EMIT saveFinished();
}

}  // namespace catalog_pages
