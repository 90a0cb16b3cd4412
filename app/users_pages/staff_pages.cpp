/*
 * Provides one staff form and the two pages that use it, one to create a user and one to change or
 * delete one. The base class builds the fields and handles the picture, while the derived pages
 * supply the texts through say() and their own save(). A save copies the widgets into a StaffForm
 * on the UI thread, runs the checks and the write in the background, then reports with a toast and
 * attemptFinished. The page closes after success and stays open with its input after a refusal or
 * failure. Coroutines hold a QPointer to the page and test it after an await before using the page
 * again.
 */
#include <app/users_pages/staff_pages.h>

#include <app/catalog/image_fetcher.h>
#include <app/i18n/screen_texts.h>
#include <app/store/staff.h>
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
#include <app/ui/picture_choice.h>
#include <app/users/staff_users.h>
#include <app/ui/users_widgets.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace users {

QString addUserText(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("users_add_user_texts.json")).text(english);
}

namespace {

// A line of the form: a title with a line under it at the start, a switch at
// the end; the whole line toggles the switch. `tint` colours it while on.
class SwitchRow : public QWidget {
 public:
  // The toggle is created by the caller, who keeps using its pointer; adding it to the row's
  // layout makes it a child of this row. An empty line leaves out the second text, and an empty
  // tint gives a row that looks the same on and off.
  SwitchRow(const QString& title, const QString& line, ui::SwitchButton* toggle, std::optional<QColor> tint)
      : toggle_(toggle), tint_(tint) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    title_ = new ui::Text(title);
    title_->setTextStyle(ui::type::label.font(), ui::ColorStyle::text100);
    texts->addWidget(title_);
    if (!line.isEmpty()) {
      line_ = new ui::Text(line);
      line_->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
      texts->addWidget(line_);
    }
    row->addLayout(texts, 1);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QAbstractButton::toggled, this, [this] { restyle(); });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the row is ignored, so dragging away cancels the tap. toggle() emits
    // toggled, which brings the row's colours up to date through restyle().
    if (rect().contains(e->pos())) toggle_->toggle();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = tint_ && toggle_->isChecked();
    p.setPen(QPen(on ? *tint_ : ui::Palette::divider, ui::metrics::hairline));
    p.setBrush(on ? ui::withOpacity(*tint_, 0.1) : ui::ColorStyle::background100);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
  }

 private:
  // Recolours the title at once and schedules a repaint, in which paintEvent() works out the same
  // condition for the border and fill. The two conditions must stay equal, or title and frame
  // would disagree.
  void restyle() {
    const bool on = tint_ && toggle_->isChecked();
    title_->setColor(on ? *tint_ : ui::ColorStyle::text100);
    update();
  }
  ui::SwitchButton* toggle_;
  std::optional<QColor> tint_;
  ui::Text* title_ = nullptr;
  ui::Text* line_ = nullptr;
};

// Turns a mouse release on the upload row into a tap, except on the badge, which the row handles
// itself. Being a child of the row, the filter is destroyed together with it.
class PictureRowFilter : public QObject {
 public:
  PictureRowFilter(ui::UploadButton* row, std::function<void()> tap) : QObject(row), row_(row), tap_(tap) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (!row_->badgeRect().contains(m->pos())) tap_();
    }
    // Returning false lets the event travel on to the row, so its own handling, the badge
    // included, still works.
    return false;
  }

 private:
  ui::UploadButton* row_;
  std::function<void()> tap_;
};

// The field is returned without a parent; the caller must put it into a layout, which then takes
// it over. The name becomes the object name by which the widget can be found.
ui::CustomTextFromField* fieldWith(const QString& hint, ui::CustomTextFromField::KeyboardType k,
                                   const char* name) {
  auto* f = new ui::CustomTextFromField(hint, false);
  f->setKeyboardType(k);
  f->setObjectName(QString::fromLatin1(name));
  return f;
}

}  // namespace

// Does not call build(): that needs say(), which is pure virtual here and can be reached only once
// the derived constructor is running. Each derived constructor therefore calls build() itself.
StaffFormPage::StaffFormPage(const QString& title, bool editing, QWidget* parent)
    : ui::PageScaffold(title, parent), editing_(editing) {
  addBackButton();
}

// Creates the widgets that formValues(), setPicture() and searchPicture() use without a null
// check, so it must run before any of them. Labels differ by editing_, and say() picks the table
// of texts.
void StaffFormPage::build() {
  using K = ui::CustomTextFromField::KeyboardType;
  ui::FormColumn* f = form();
  // The callback clears the picture, while a tap elsewhere on the row goes through the event
  // filter below and asks for a new one.
  upload_ =
      new ui::UploadButton(say(QStringLiteral("+ Upload Picture")),
                           say(editing_ ? QStringLiteral("Waiter Image") : QStringLiteral("User Image")),
                           QString(), ui::ColorStyle::tertiary, [this] { setPicture(std::nullopt); });
  upload_->setObjectName(QStringLiteral("pictureRow"));
  upload_->setCursor(Qt::PointingHandCursor);
  upload_->installEventFilter(new PictureRowFilter(upload_, [this] { choosePictureSource(); }));
  f->addWidget(upload_);

  const QString nameLabel = say(editing_ ? QStringLiteral("Waiter Name") : QStringLiteral("User Name"));
  name_ = fieldWith(nameLabel, K::text, "name");
  search_ = new QToolButton;
  search_->setObjectName(QStringLiteral("pictureSearch"));
  search_->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
  search_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  search_->setIcon(ui::usersIcon(ui::UsersSign::search, ui::ColorStyle::primary));
  search_->setToolTip(say(QStringLiteral("Auto-fetch image in background")));
  search_->setCursor(Qt::PointingHandCursor);
  ui::setVariant(search_, "barButton", "onLight");
  connect(search_, &QToolButton::clicked, this, [this] { searchPicture(); });
  auto* nameRow = new QWidget;
  auto* nr = new QHBoxLayout(nameRow);
  nr->setContentsMargins(0, 0, 0, 0);
  nr->setSpacing(ui::space::s);
  nr->addWidget(name_, 1);
  nr->addWidget(search_);
  f->addField(nameLabel, nameRow);

  address_ = fieldWith(say(QStringLiteral("Enter Address")), K::streetAddress, "address");
  f->addField(say(QStringLiteral("Address")), address_);
  email_ = fieldWith(QStringLiteral("name@example.com"), K::emailAddress, "email");
  f->addField(say(QStringLiteral("Email ID")), email_);
  phone_ = fieldWith(say(QStringLiteral("Enter Phone Number")), K::phone, "phone");
  f->addField(say(QStringLiteral("Phone Number")), phone_);

  pin_ = new ui::CustomTextFromField(QStringLiteral("****"), true);
  pin_->setObjectName(QStringLiteral("pin"));
  pin_->setKeyboardType(K::number);
  // At most four characters, but letters are not filtered: the save says
  // what is wrong with them.
  if (pin_->lineEdit()) pin_->lineEdit()->setMaxLength(4);
  eye_ = new QToolButton;
  eye_->setObjectName(QStringLiteral("showPin"));
  eye_->setAutoRaise(true);
  eye_->setCursor(Qt::PointingHandCursor);
  eye_->setIcon(ui::usersIcon(ui::UsersSign::eye, ui::ColorStyle::text200, 20));
  connect(eye_, &QToolButton::clicked, this, [this] {
    pin_->setObscure(!pin_->obscure());
    // The limit is set again after the change so that it holds whatever setObscure() does to the
    // line edit. The icon then follows the new state: eye while the PIN is hidden, eyeOff while it
    // can be read.
    if (pin_->lineEdit()) pin_->lineEdit()->setMaxLength(4);
    eye_->setIcon(
        ui::usersIcon(pin_->obscure() ? ui::UsersSign::eye : ui::UsersSign::eyeOff, ui::ColorStyle::text200, 20));
  });
  pin_->setSuffix(eye_);
  f->addField(say(QStringLiteral("Login PIN (4 Digits)")), pin_);

  active_ = new ui::SwitchButton;
  active_->setObjectName(QStringLiteral("active"));
  // A new user starts as active; on the edit page load() replaces this with the stored state.
  active_->setChecked(true);
  f->addWidget(new SwitchRow(say(QStringLiteral("Active Account")),
                             editing_ ? QString() : say(QStringLiteral("Allow this User to log in")), active_,
                             std::nullopt));
  f->addSpacing(ui::space::m);
  setBottomButton(say(editing_ ? QStringLiteral("Update Waiter") : QStringLiteral("Save User")), [this] {
    // Keeps a second tap from starting a second save. It works because save() sets busy_ before it
    // first suspends, so the flag is already up when the next click is handled.
    if (!busy_) save();
  });
}

// Keeps picture_ and the upload row in step, so the picture should be changed only through here.
// No picture is stored as nullopt, though the row receives an empty path for it.
void StaffFormPage::setPicture(std::optional<QString> path) {
  picture_ = std::move(path);
  upload_->setImagePath(picture_.value_or(QString()));
}

// Reads the widgets and so must run on the UI thread; the result is a plain copy that a worker can
// use. Texts are passed on as typed, without trimming, and judging them is left to the checks in
// save().
StaffForm StaffFormPage::formValues() const {
  StaffForm out;
  out.image = picture_;
  out.name = name_->text();
  out.address = address_->text();
  out.email = email_->text();
  out.phone = phone_->text();
  out.pin = pin_->text();
  out.isActive = active_->isChecked();
  return out;
}

void StaffFormPage::tell(const QString& message, std::optional<bool> error) {
  ui::Toast::show(this, message, error);
}

// Hands true to the opener as the page's result, so it is called only after a successful save or
// deletion. Without a navigator it does nothing.
void StaffFormPage::close() {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, true);
}

QCoro::Task<> StaffFormPage::choosePictureSource() {
  QPointer<StaffFormPage> self(this);
  auto asking = ui::askForPicture(this,
                              {.title = say(QStringLiteral("+ Upload Picture")),
                               .photoLibrary = say("Photo Library"),
                               .camera = say("Camera")},
                              [self](const QString& path) {
                                if (self) self->setPicture(path);
                              });
  co_await asking;
  // Sent with false even when a picture was chosen: here it marks the end of the step, and
  // picture() tells what came of it.
  if (self) Q_EMIT attemptFinished(false);
}

// Looks up a picture by the typed name and applies it if one is found. fetching_ admits one search
// at a time and is separate from busy_, so a search does not block the save button.
QCoro::Task<> StaffFormPage::searchPicture() {
  if (fetching_) co_return;
  QPointer<StaffFormPage> self(this);
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    tell(say(QStringLiteral("Please enter image name")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  fetching_ = true;
  search_->setEnabled(false);
  std::optional<QString> found;
  QString error;
  try {
    auto fetch = catalog::ImageFetcherService::fetchAndSaveImage(name);
    found = co_await fetch;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    // An exception with an empty text still needs a non-empty error, because the branches below
    // recognise a failure by error not being empty.
    if (error.isEmpty()) error = QStringLiteral("error");
  }
  if (!self) co_return;
  fetching_ = false;
  search_->setEnabled(true);
  if (!error.isEmpty()) {
    // The edit page fills the reason into a translated template, while the add page appends it to
    // a fixed text, as in "Image search failed: timeout".
    tell(editing_ ? ui::translate(QStringLiteral("image_search_error"), {{QStringLiteral("error"), error}})
                  : say(QStringLiteral("Image search failed")) + QStringLiteral(": ") + error,
         true);
  } else if (!found) {
    tell(say(QStringLiteral("No matching image found. Try a different name.")));
  } else {
    setPicture(*found);
    tell(say(QStringLiteral("Image found and applied successfully!")));
  }
  // After an exception found is still empty, so both a failure and a search without a match report
  // false.
  Q_EMIT attemptFinished(bool(found));
}

// ---------------------------------------------------------------- add page

AddWaiterPage::AddWaiterPage(QWidget* parent)
    : StaffFormPage(addUserText(QStringLiteral("Add User")), false, parent) {
  setObjectName(QStringLiteral("AddWaiterPage"));
  // Called here and not in the base constructor, so that say() resolves to this class.
  build();
}

QString AddWaiterPage::say(const QString& english) const { return addUserText(english); }

// Checks the form and creates the user in a single background run. There are three endings: a
// refusal with a message, a failure, or a new record, and only the last closes the page.
QCoro::Task<> AddWaiterPage::save() {
  QPointer<AddWaiterPage> self(this);
  busy_ = true;
  // Clears busy_ on each way out, exceptions included, and skips it when the page has been
  // destroyed in the meantime.
  auto busyOff = qScopeGuard([self] {
    if (self) self->busy_ = false;
  });
  const StaffForm values = formValues();
  struct Outcome {
    std::optional<QString> message;
    bool created = false;
  };
  auto work = ui::runInBackground([values] {
    Outcome out;
    out.message = checkNewStaff(values);
    // A refusal returns before the document is built, so nothing is stored for a form that did not
    // pass.
    if (out.message) return out;
    store::Record doc = newStaffDocument(values);
    out.created = store::Waiter::add(doc).has_value();
    return out;
  });
  store::StoreResult<Outcome> result = co_await work;
  if (!self) co_return;
  // failed is tested first because the value means something only when the run succeeded. With
  // neither a message nor a created record, the store gave nothing back from add(), which is told
  // as the same failure.
  if (result.failed || (!result.value.message && !result.value.created)) {
    tell(say(QStringLiteral("Failed to create")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (result.value.message) {
    // The worker returns the message in English, and it is translated here on the UI thread.
    tell(say(*result.value.message), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  tell(say(QStringLiteral("Successfully created")), false);
  Q_EMIT attemptFinished(true);
  // Comes last, after the toast and the signal, both of which still use the page.
  close();
}

// --------------------------------------------------------------- edit page

EditWaiterPage::EditWaiterPage(QString staffId, QWidget* parent)
    : StaffFormPage(QStringLiteral("Edit Waiter"), true, parent), id_(std::move(staffId)) {
  setObjectName(QStringLiteral("EditWaiterPage"));
  QToolButton* del = ui::barButton(ui::UsersSign::remove, ui::translate(QStringLiteral("Delete")));
  del->setObjectName(QStringLiteral("delete"));
  del->setIcon(ui::usersIcon(ui::UsersSign::remove, ui::ColorStyle::error));
  connect(del, &QToolButton::clicked, this, [this] { askDelete(); });
  addTrailing(del);
  // Runs before the session row is created, so that row lands at the end of the form, below the
  // active switch.
  build();
  reset_ = new ui::SwitchButton;
  reset_->setObjectName(QStringLiteral("sessionReset"));
  resetRow_ = new SwitchRow(ui::translate(QStringLiteral("Reset Login Session")),
                            ui::translate(QStringLiteral("Unlocks account from previous device")), reset_,
                            ui::Palette::sessionReset);
  resetRow_->setObjectName(QStringLiteral("sessionResetRow"));
  form()->addWidget(resetRow_);
  // Queued so that the constructor finishes and the opener can connect to loadFinished before
  // reading starts.
  QMetaObject::invokeMethod(
      this, [this] { load(); }, Qt::QueuedConnection);
}

QString EditWaiterPage::say(const QString& english) const { return ui::translate(english); }

// Fills the form from the stored record. If the read fails or the user is missing, the fields keep
// their starting values and loaded_ stays empty, which save() later answers with nothingToSave.
// loadFinished is sent in either case. The PIN field is not filled, so formValues() carries only
// what is typed there.
QCoro::Task<> EditWaiterPage::load() {
  QPointer<EditWaiterPage> self(this);
  const QString id = id_;
  auto work = ui::runInBackground([id] { return store::Waiter::get(id); });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  if (!out.failed && out.value) {
    loaded_ = out.value;
    const store::Record& r = *loaded_;
    const store::Record* image = store::find(r, "image");
    // Only a string counts as a picture path; a missing image or a value of another type shows the
    // row without a picture.
    setPicture(image && image->is_string() ? std::optional<QString>(store::text(r, "image")) : std::nullopt);
    name_->setText(store::text(r, "name"));
    address_->setText(store::text(r, "address"));
    email_->setText(store::text(r, "email"));
    phone_->setText(store::text(r, "phone"));
    const store::Record* active = store::find(r, "isActive");
    // A record with no isActive, or with null there, counts as active. Only a value that is
    // present and not null is put to isTrue().
    active_->setChecked(!active || active->is_null() || store::isTrue(r, "isActive"));
  }
  Q_EMIT loadFinished();
}

// Checks and writes the changed user in one background run, working on copies of the form, the id,
// the loaded record and the reset switch, so edits made meanwhile do not reach the write.
QCoro::Task<> EditWaiterPage::save() {
  QPointer<EditWaiterPage> self(this);
  busy_ = true;
  auto busyOff = qScopeGuard([self] {
    if (self) self->busy_ = false;
  });
  const StaffForm values = formValues();
  const QString id = id_;
  const std::optional<store::Record> loaded = loaded_;
  const bool reset = reset_->isChecked();
  struct Outcome {
    std::optional<QString> message;
    bool written = false;
    bool nothingToSave = false;
  };
  // The checks, the renamed orders and the record in one run off the UI
  // thread; the orders and the record land together or not at all.
  auto work = ui::runInBackground([values, id, loaded, reset] {
    Outcome out;
    out.message = checkEditedStaff(id, values);
    if (out.message) return out;
    // Tested after the checks, so a bad entry is still reported when no record was loaded. Without
    // the loaded record there is nothing to pass to updateStaff() as the earlier state.
    if (!loaded) {
      out.nothingToSave = true;
      return out;
    }
    out.written = updateStaff(id, *loaded, values, reset);
    return out;
  });
  store::StoreResult<Outcome> result = co_await work;
  if (!self) co_return;
  if (result.failed) {
    // A failed run brings a reason, which is appended; when updateStaff() merely returns false
    // there is none, and the plain text further down is used.
    tell(ui::translate(QStringLiteral("Failed to update")) + QStringLiteral(": ") +
             ui::failureText(result.error, result.problem),
         true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (result.value.message) {
    tell(ui::translate(*result.value.message), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // Ends without a toast and leaves the page open; the false signal is the only sign of it.
  if (result.value.nothingToSave) {
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (!result.value.written) {
    tell(ui::translate(QStringLiteral("Failed to update")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  tell(ui::translate(QStringLiteral("Successfully updated")), false);
  Q_EMIT attemptFinished(true);
  close();
}

QCoro::Task<> EditWaiterPage::askDelete() {
  QPointer<EditWaiterPage> self(this);
  auto asking = ui::confirmDelete(this);
  const bool yes = co_await asking;
  if (!self || !yes) co_return;
  // Nothing after this await touches the page, because deleteConfirmed() may have closed it.
  auto run = deleteConfirmed();
  co_await run;
}

// Deletes without asking, so the question belongs to the caller, as in askDelete(). The order
// check and the removal share one background run, and the removal is reached only when no linked
// order was found.
QCoro::Task<> EditWaiterPage::deleteConfirmed() {
  QPointer<EditWaiterPage> self(this);
  const QString id = id_;
  // If the record was never loaded, the link check receives an empty object instead.
  const store::Record loaded = loaded_.value_or(store::Record::object());
  enum class Outcome { deleted, linked, failed };
  auto work = ui::runInBackground([id, loaded] {
    // An order table that cannot be read refuses the deletion: nothing
    // proves the user is on no order.
    if (linkedToOrders(loaded)) return Outcome::linked;
    return store::Waiter::remove(id) ? Outcome::deleted : Outcome::failed;
  });
  store::StoreResult<Outcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    tell(ui::translate(QStringLiteral("Can't delete! The order records could not be checked: @reason"),
                       {{QStringLiteral("reason"), ui::failureText(out.error, out.problem)}}),
         true);
  } else if (out.value == Outcome::linked) {
    tell(ui::translate(QStringLiteral("Can't delete! This waiter is linked to past order records.")), true);
  } else if (out.value == Outcome::failed) {
    tell(ui::translate(QStringLiteral("Failed to delete")), true);
  } else {
    tell(ui::translate(QStringLiteral("Deleted successfully")), false);
    Q_EMIT attemptFinished(true);
    close();
    // Returns here so that the shared signal at the end, which reports false for the three other
    // outcomes, is not sent after a success.
    co_return;
  }
  Q_EMIT attemptFinished(false);
}

}  // namespace users
