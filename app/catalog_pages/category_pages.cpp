/*
 * Shows the product categories as tiles and lets one be created, edited or deleted at a time. The
 * list reads the store on a background thread and builds a new body from each result; opening a
 * form pushes it on the navigator, and the list reloads once that push has ended. Both forms share
 * one layout whose save() holds the saving_ flag around the subclass's runSave(). Widgets are
 * touched on the UI thread alone: workers get copies, and a coroutine tests a QPointer to its page
 * after a wait, since the page can be destroyed meanwhile.
 */
#include <app/catalog_pages/category_pages.h>

#include <app/catalog/category_record.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/picture_steps.h>
#include <app/platform/asset_bundle.h>
#include <app/ui/product_cards.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/ui_base/background_work.h>
#include <app/ui/confirm_delete.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui/users_widgets.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace catalog_pages {

namespace t = catalog::category_text;

namespace {

// A widget that is its own window fails the first test and gives its own size. While both sizes
// are empty the screen's free area stands in, and without a screen 1280 x 800, so the sizes worked
// out from it never start from zero.
QSizeF windowOf(const QWidget* w) {
  if (w->window() && w->window() != w && !w->window()->size().isEmpty()) return w->window()->size();
  if (!w->size().isEmpty()) return w->size();
  return w->screen() ? QSizeF(w->screen()->availableSize()) : QSizeF(1280, 800);
}

}  // namespace

// ------------------------------------------------------------------ the list

ProductCategoriesPage::ProductCategoriesPage(QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Product Categories"), parent) {
  setObjectName(QStringLiteral("ProductCategoriesPage"));
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  add_ = makeFloatingAdd(this, ui::ColorStyle::primary, QStringLiteral("Add Product Category"),
                         [this] { openAddCategory(); });
  add_->setObjectName(QStringLiteral("addCategory"));
  // Queued, so the first read starts from the event loop after the constructor has returned and
  // the creator has had time to connect to loaded().
  QMetaObject::invokeMethod(
      this, [this] { reload(); }, Qt::QueuedConnection);
}

QStringList ProductCategoriesPage::shownNames() const { return names_; }

QCoro::Task<> ProductCategoriesPage::reload() {
  QPointer<ProductCategoriesPage> self(this);
  setBusy(true);
  auto work = ui::runInBackground([] {
    auto all = store::ProductCategory::getAllChecked();
    // The lambda returns a plain list, so a failed read can leave it only as an exception; the
    // text and the problem kind travel with it to the failure message built below.
    if (all.failed) throw store::DatabaseError(all.error.toStdString(), all.problem);
    return catalog::sortedCategories(std::move(all.value));
  });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  setBusy(false);
  if (out.failed)
    showMessage(ui::translate(QString::fromUtf8(t::loadFailed)) + ui::failureText(out.error, out.problem));
  else
    showCategories(out.value);
  // The body has just been replaced, so the floating button is lifted above the new one.
  add_->raise();
  // Sent after a failed read too; shownNames() is empty then, as it is for a store without
  // categories.
  Q_EMIT loaded();
}

void ProductCategoriesPage::showMessage(const QString& text) {
  // The tiles are about to go, so their names go first and shownNames() keeps matching the screen.
  names_.clear();
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* line = new ui::Text(text);
  line->setObjectName(QStringLiteral("loadFailed"));
  line->setTextStyle(ui::type::lead.font(), ui::ColorStyle::error);
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignCenter);
  column->addStretch();
  column->addWidget(line);
  column->addStretch();
  setBody(box);
}

void ProductCategoriesPage::showCategories(const store::RecordList& categories) {
  names_.clear();
  const QSizeF window = windowOf(this);
  if (categories.empty()) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // The shorter side decides, so the picture fits either orientation: a 1280 x 800 window gives
    // 0.4 * 800 = 320, hence a box of 320 x 240.
    const int side = int(0.4 * std::min(window.width(), window.height()));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("emptyList"));
    picture->setPixmap(
        platform::assetPixmap(QStringLiteral("assets/images/2748558.png"), QSize(side, side * 3 / 4)));
    picture->setAlignment(Qt::AlignCenter);
    // In a portrait window the fixed gap comes on top of the two equal stretches and moves the
    // picture below the middle: a width of 600 adds 300 above it.
    if (window.height() > window.width()) column->addSpacing(int(window.width() / 2));
    column->addStretch();
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addStretch();
    setBody(box);
    return;
  }
  auto* flow = new TileFlow(nullptr, ui::space::l);
  for (const store::Record& c : categories) {
    const QString id = store::text(c, "id");
    const QString name = store::text(c, "name");
    const store::Record* image = store::find(c, "image");
    // An image that is absent or not a string, such as a null, becomes nullopt instead of an empty
    // path. The click handler holds its own copy of the id because the records do not outlive this
    // reload.
    auto* tile = new ui::ProductCategoryCard(
        name, image && image->is_string() ? std::optional<QString>(store::text(c, "image")) : std::nullopt,
        [this, id] { openCategory(id); });
    tile->setObjectName(QStringLiteral("category_") + id);
    // Measured once from the page, as the tiles are not yet inside any window whose size they
    // could ask for.
    tile->setWindowSize(window);
    flow->add(tile);
    names_ << name;
  }
  setBody(flow);
}

// Waits until the pushed form is done, then reloads whether or not anything was saved. Without a
// navigator nothing opens.
QCoro::Task<> ProductCategoriesPage::openAddCategory() {
  QPointer<ProductCategoriesPage> self(this);
  auto* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(new AddProductCategoryPage);
  co_await pushed;
  if (!self) co_return;
  auto again = reload();
  co_await again;
}

QCoro::Task<> ProductCategoriesPage::openCategory(QString id) {
  QPointer<ProductCategoriesPage> self(this);
  auto* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(new EditProductCategoryPage(id));
  co_await pushed;
  if (!self) co_return;
  auto again = reload();
  co_await again;
}

// ------------------------------------------------------------------ the forms

CategoryFormPage::CategoryFormPage(const QString& title, const QString& button, QWidget* parent)
    : ui::PageScaffold(title, parent) {
  addBackButton();
  ui::FormColumn* f = form();
  // The callback handed to the row clears the picture, while a tap on the row asks for a new one.
  upload_ = new ui::UploadButton(QStringLiteral("+ Upload Picture"), QStringLiteral("Product Category Image"),
                                 QString(), ui::ColorStyle::tertiary, [this] { setPicture(std::nullopt); });
  upload_->setObjectName(QStringLiteral("pictureRow"));
  upload_->setCursor(Qt::PointingHandCursor);
  onPictureRowTap(upload_, [this] { choosePictureSource(); });
  f->addWidget(upload_);

  name_ = new ui::CustomTextFromField(QStringLiteral("eg. Starters"), false);
  name_->setObjectName(QStringLiteral("name"));
  search_ = new QToolButton;
  search_->setObjectName(QStringLiteral("pictureSearch"));
  search_->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
  search_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  search_->setIcon(ui::usersIcon(ui::UsersSign::search, ui::ColorStyle::primary));
  search_->setToolTip(ui::translate(QStringLiteral("Auto-fetch image in background")));
  search_->setCursor(Qt::PointingHandCursor);
  ui::setVariant(search_, "barButton", "onLight");
  connect(search_, &QToolButton::clicked, this, [this] { fetchImageInBackground(); });
  auto* row = new QWidget;
  auto* r = new QHBoxLayout(row);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(ui::space::s);
  r->addWidget(name_, 1);
  r->addWidget(search_);
  f->addWidget(row);
  // save() is bound here and not runSave(), which is pure virtual at this level and must run under
  // the saving_ flag.
  setBottomButton(button, [this] { save(); });
}

// The one place that writes picture_. The row is updated in the same step, so what is shown is
// what runSave() will store; no picture is passed to the row as an empty path.
void CategoryFormPage::setPicture(std::optional<QString> path) {
  picture_ = std::move(path);
  upload_->setImagePath(picture_.value_or(QString()));
}

// Translates the message itself, so callers pass the untranslated words. Texts already put
// together from translated parts and a failure reason go straight to the toast instead.
void CategoryFormPage::tell(const QString& message, std::optional<bool> error) {
  ui::Toast::show(this, ui::translate(message), error);
}

// Callers do this last, after their signal, because removal can end the page's life.
void CategoryFormPage::close() {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, true);
}

// The flag is released by a scope guard, so it also falls when runSave() ends early or throws. The
// guard goes through the QPointer because a successful runSave() closes the page before control
// comes back here.
QCoro::Task<> CategoryFormPage::save() {
  if (saving_) co_return;
  QPointer<CategoryFormPage> self(this);
  saving_ = true;
  auto release = qScopeGuard([self] {
    if (self) self->saving_ = false;
  });
  auto run = runSave();
  co_await run;
}

QCoro::Task<> CategoryFormPage::choosePictureSource() {
  QPointer<CategoryFormPage> self(this);
  auto asking = askFormPicture(this, [self](const QString& path) {
    if (self) self->setPicture(path);
  });
  co_await asking;
  // The value is false whether or not a picture was picked; picture() tells the result.
  if (self) Q_EMIT attemptFinished(false);
}

QCoro::Task<> CategoryFormPage::fetchImageInBackground() {
  // Separate from saving_: a search does not hold up a save, which works with the picture set at
  // the moment it starts.
  if (fetching_) co_return;
  QPointer<CategoryFormPage> self(this);
  const QString name = name_->text().trimmed();
  // Refused before fetching_ is set, so the button stays usable. A name of blanks alone counts as
  // empty after trimming.
  if (name.isEmpty()) {
    tell(QStringLiteral("Please enter image name"));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  fetching_ = true;
  search_->setEnabled(false);
  search_->setToolTip(ui::translate(QStringLiteral("Searching…")));
  auto search = searchFormPicture(this, name);
  const std::optional<QString> found = co_await search;
  if (!self) co_return;
  fetching_ = false;
  search_->setEnabled(true);
  search_->setToolTip(ui::translate(QStringLiteral("Auto-fetch image in background")));
  // A search without a result leaves the earlier picture in place.
  if (found) setPicture(*found);
  Q_EMIT attemptFinished(bool(found));
}

// --------------------------------------------------------------- creation

AddProductCategoryPage::AddProductCategoryPage(std::optional<store::Record>, QWidget* parent)
    : CategoryFormPage(QStringLiteral("Add Product Category"), QStringLiteral("Save"), parent) {
  setObjectName(QStringLiteral("AddProductCategoryPage"));
}

QCoro::Task<> AddProductCategoryPage::runSave() {
  QPointer<AddProductCategoryPage> self(this);
  // Copied on the UI thread before the work starts; the worker must not read the field or the
  // page.
  const QString name = name_->text();
  const std::optional<QString> image = picture_;
  auto work = ui::runInBackground([name, image] { return catalog::createCategory(name, image); });
  store::StoreResult<catalog::CategoryOutcome> out = co_await work;
  if (!self) co_return;
  // Two ways to fail: `failed` means the work itself broke and carries a reason, while `done`
  // false is an answer from the catalogue with its own message. Both leave the form open with what
  // was typed.
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QString::fromUtf8(t::createFailed)) + QStringLiteral(": ") +
                        ui::failureText(out.error, out.problem),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // Relies on createCategory() setting a message for every outcome that has not failed. `done` is
  // inverted because the second argument marks an error.
  tell(*out.value.message, !out.value.done);
  Q_EMIT attemptFinished(out.value.done);
  if (out.value.done) close();
}

// ---------------------------------------------------------------- editing

EditProductCategoryPage::EditProductCategoryPage(QString categoryId, QWidget* parent)
    : CategoryFormPage(QStringLiteral("Edit Product Category"), QStringLiteral("Update"), parent),
      id_(std::move(categoryId)) {
  setObjectName(QStringLiteral("EditProductCategoryPage"));
  delete_ = ui::barButton(ui::UsersSign::remove, ui::translate(QStringLiteral("Delete")));
  delete_->setObjectName(QStringLiteral("delete"));
  delete_->setIcon(ui::usersIcon(ui::UsersSign::remove, ui::ColorStyle::error));
  connect(delete_, &QToolButton::clicked, this, [this] { askDelete(); });
  addTrailing(delete_);
  // Queued like the list's first read, so the form appears before its fields are filled.
  QMetaObject::invokeMethod(
      this, [this] { loadData(); }, Qt::QueuedConnection);
}

QCoro::Task<> EditProductCategoryPage::loadData() {
  QPointer<EditProductCategoryPage> self(this);
  const QString id = id_;
  auto work = ui::runInBackground([id] { return store::ProductCategory::get(id); });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  // After a failed read or for an id without a record, loaded_ and the fields stay as they were.
  // loadFinished() comes in each case, so productCategory() tells whether a record was read.
  if (!out.failed && out.value) {
    loaded_ = out.value;
    const store::Record* image = store::find(*loaded_, "image");
    setPicture(image && image->is_string() ? std::optional<QString>(store::text(*loaded_, "image"))
                                           : std::nullopt);
    name_->setText(store::text(*loaded_, "name"));
  }
  Q_EMIT loadFinished();
}

QCoro::Task<> EditProductCategoryPage::runSave() {
  QPointer<EditProductCategoryPage> self(this);
  const QString id = id_, name = name_->text();
  const std::optional<QString> image = picture_;
  // The record as it was read goes along with the new values; it is nullopt when loadData() has
  // stored none.
  const std::optional<store::Record> loaded = loaded_;
  auto work = ui::runInBackground(
      [id, loaded, name, image] { return catalog::updateCategory(id, loaded, name, image); });
  store::StoreResult<catalog::CategoryOutcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QString::fromUtf8(t::updateFailed)) + QStringLiteral(": ") +
                        ui::failureText(out.error, out.problem),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // The cart is changed only when the outcome names both sides of a rename, for example from
  // "Starters" to "Snacks". It happens before close(), while the page still exists.
  const catalog::CategoryOutcome& o = out.value;
  // The open cart belongs to the UI thread: its lines follow here.
  if (o.renamedFrom && o.renamedTo)
    catalog::renameCategoryInCart(store::Cart::cart(), *o.renamedFrom, *o.renamedTo);
  tell(*o.message, !o.done);
  Q_EMIT attemptFinished(o.done);
  if (o.done) close();
}

// saving_ is not held while the question is open; deleteConfirmed() tests it once the answer is
// yes.
QCoro::Task<> EditProductCategoryPage::askDelete() {
  QPointer<EditProductCategoryPage> self(this);
  auto asking = ui::confirmDelete(this);
  const bool yes = co_await asking;
  if (!self || !yes) co_return;
  auto run = deleteConfirmed();
  co_await run;
}

// Shares saving_ with save(), so a deletion and a save of the same form exclude each other:
// whichever comes second returns at once without a signal.
QCoro::Task<> EditProductCategoryPage::deleteConfirmed() {
  if (saving_) co_return;
  QPointer<EditProductCategoryPage> self(this);
  saving_ = true;
  auto release = qScopeGuard([self] {
    if (self) self->saving_ = false;
  });
  const QString id = id_;
  auto work = ui::runInBackground([id] { return catalog::deleteCategory(id); });
  store::StoreResult<catalog::CategoryOutcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    // Nothing proves the category is unused: it stays.
    ui::Toast::show(this,
                    ui::translate(QStringLiteral("Can't delete! The records could not be checked: @reason"),
                                  {{QStringLiteral("reason"), ui::failureText(out.error, out.problem)}}),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  tell(*out.value.message, !out.value.done);
  Q_EMIT attemptFinished(out.value.done);
  if (out.value.done) close();
}

}  // namespace catalog_pages
