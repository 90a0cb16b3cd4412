#include <app/users_pages/login_page.h>

#include <app/users/login_keyboard.h>
#include <app/users/login_logic.h>
#include <app/users/login_texts.h>
#include <app/users_pages/login_widgets.h>
#include <app/users_pages/pin_reset_page.h>

#include <app/platform/app_exit.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/retail_window.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/routes.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/fonts.h>

#include <engine/plugin_registry.h>

#include <QAction>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <stdexcept>
#include <utility>
#include <vector>

namespace users {

// The compaction's end, awaited by the restore and by the root's reveal: set
// once, its waiters resumed from the event queue. Posted behind the host's
// application of the window changes of the compaction's turn, so a waiter
// finds the window on screen at its login size.
struct LoginPage::Completion {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  void complete() {
    if (done) return;
    done = true;
    for (std::coroutine_handle<> h : std::exchange(waiters, {}))
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
};

struct LoginPage::Awaiter {
  std::shared_ptr<Completion> c;
  bool await_ready() const noexcept { return !c || c->done; }
  void await_suspend(std::coroutine_handle<> h) { c->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

namespace {

engine::WindowManagerPlugin* windowManager() {
  return engine::plugins().get<engine::WindowManagerPlugin>("window_manager");
}

// The login's pictures.
const QString kLogoPicture = QStringLiteral("assets/images/logo com3.jpg");
const QString kSubmitPicture = QStringLiteral("assets/images/touch.png");
const QString kForgotPicture = QStringLiteral("assets/images/forgot.png");
const QString kExitPicture = QStringLiteral("assets/images/power2.png");

// The loading view's bar, of a fixed size: its size hint would measure a
// digit's width, and that first text measure of the process loads the font
// engine (2-3 ms) before the login's first frame, which shows no text.
class LoadingBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSizeHint() const override { return minimumSize(); }
};

QLabel* label(const QString& text, QWidget* parent, const QColor& color = ui::ColorStyle::text100) {
  auto* l = new QLabel(text, parent);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

}  // namespace

LoginPage::LoginPage(QWidget* parent) : QWidget(parent), compaction_(std::make_shared<Completion>()) {
  setObjectName(QStringLiteral("LoginPage"));
  setFocusPolicy(Qt::StrongFocus);
  ui::paintWhiteBackground(this);

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  rebuild();
  frame_ = new _LoginGreenFramePainter(this);

  // The compact login frame of the host and the compaction of the window
  // inside it, asked for together before the screen's first frame rather
  // than after it: the window changes size once, and the screen is never
  // drawn in the frame before (the root's splash covers that turn).
  platform::RetailWindow::send(1);
  // The keypad is made once the start data is read: its pictures are
  // decoded meanwhile, not on this thread after the read. They start once
  // the border of the first frame is drawn (_compactWindowsLogin): on two
  // cores, four decoders beside it would hold that frame back.
  // Desktop systems have no system bars to hide for the immersive mode.
  loadCompanies();
  _compactWindowsLogin();
}

LoginPage::~LoginPage() {
  // The compaction may still be waited for by nobody; let it end cleanly.
  compaction_->complete();
  if (userName_ && !userName_->parent()) delete userName_;
  if (password_ && !password_->parent()) delete password_;
}

// Made with the first form that shows them, and kept across rebuilds: the
// keypad never does, and the first text laid out in the process loads the
// font engine (about 4 ms), which the keypad's first frame does not need.
void LoginPage::makeCredentialFields() {
  if (userName_) return;
  userName_ = new QLineEdit(QStringLiteral("admin"));
  userName_->setObjectName(QStringLiteral("loginUserName"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("loginPassword"));
  password_->setMaxLength(4);
  password_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), password_));
  password_->setEchoMode(passwordShown_ ? QLineEdit::Normal : QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(userName_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { _submitCredentials(); });
  eye_ = password_->addAction(loginIcon(passwordShown_ ? LoginIcon::EyeOff : LoginIcon::Eye, kLoginGreen),
                              QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("showPassword"));
  connect(eye_, &QAction::triggered, this, [this] { togglePasswordShown(); });
  userName_->addAction(loginIcon(LoginIcon::Person, kLoginGreen), QLineEdit::LeadingPosition);
}

void LoginPage::decodeKeypadPictures() {
  platform::orbayProtectedAssets().decodeAhead({kLogoPicture, kSubmitPicture, kForgotPicture, kExitPicture});
}

void LoginPage::onPopRefused() { _exitApp(); }

bool LoginPage::isCurrentRoute() const {
  for (auto* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<ui::Navigator*>(w)) return nav->isCurrent(this);
  }
  return true;
}

void LoginPage::toast(const QString& key, const QString& error) {
  QString text = _localizedLoginText(key);
  // A reason the texts know is shown in the language; any other as given.
  if (!error.isEmpty()) text.replace(QStringLiteral("@error"), _localizedLoginText(error));
  ui::Toast::show(this, text);
}

// ---- start data

QCoro::Task<> LoginPage::loadCompanies() {
  QPointer<LoginPage> self(this);
  auto work = ui::runInBackground([] { return readLoginStart(); });
  store::StoreResult<LoginStart> out = co_await work;
  if (!self) co_return;
  auto apply = [this, out] {
    if (out.failed) {
      qWarning().noquote() << "Login settings could not be loaded: " + out.error;
      loadFailed_ = true;
    } else {
      primaryEmail_ = out.value.primaryEmail;
      credentialMode_ = out.value.credentialMode;
      loaded_ = true;
      loadFailed_ = false;
    }
    rebuild();
    Q_EMIT loadFinished();
  };
  // The first frame of a login on its way to the screen is its loading
  // view, drawn in a few ms; the keypad or form (their pictures, the fonts,
  // the layout of their texts: 10-15 ms) follows it, however soon the data
  // is in.
  if (!drawn_ && window() != this && window()->isVisible()) {
    afterFirstFrame_ = std::move(apply);
    co_return;
  }
  apply();
}

void LoginPage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (drawn_) return;
  drawn_ = true;
  if (afterFirstFrame_)
    QTimer::singleShot(0, this, [this] {
      if (auto then = std::exchange(afterFirstFrame_, nullptr)) then();
    });
}

// ---- keypad

void LoginPage::_onNumPress(int digit) {
  if (busy_ || digit < 0 || digit > 9) return;
  if (pin_.size() >= 4) {
    toast(QStringLiteral("*Not allowed to enter above 4 digits"));
    pin_.clear();
    if (dots_) dots_->setCount(0);
    return;
  }
  pin_.append(QChar(u'0' + digit));
  if (dots_) dots_->setCount(int(pin_.size()));
  if (pin_.size() == 4) _login();  // the fourth digit is the submit
}

void LoginPage::_onBackspace() {
  if (pin_.isEmpty()) return;
  pin_.chop(1);
  if (dots_) dots_->setCount(int(pin_.size()));
}

void LoginPage::keyPressEvent(QKeyEvent* event) {
  const auto blocked = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (!loaded_ || credentialMode_ || !isCurrentRoute() || (event->modifiers() & blocked)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {  // main row and numeric pad alike
    if (!busy_) _onNumPress(key - Qt::Key_0);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!busy_ && pin_.size() == 4) _login();
  } else if (key == Qt::Key_Backspace) {
    if (!busy_) _onBackspace();
  } else if (key == Qt::Key_Delete) {
    if (!busy_) {
      pin_.clear();
      if (dots_) dots_->setCount(0);
    }
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

// ---- one attempt

QCoro::Task<> LoginPage::_login() {
  if (busy_) co_return;
  busy_ = true;
  refreshBusy();
  QPointer<LoginPage> self(this);

  QString code = credentialMode_ ? (password_ ? password_->text() : QString()) : pin_;
  if (code.isEmpty()) {
    busy_ = false;
    refreshBusy();
    toast(QStringLiteral("*Please enter your PIN"));
    Q_EMIT loginFinished(false);
    co_return;
  }
  code = code.trimmed();

  const bool credentials = credentialMode_;
  const QString email = primaryEmail_;
  const QString name = userName_ ? userName_->text() : QString();
  auto work = ui::runInBackground([credentials, email, name, code] {
    return credentials ? _credentialAccount(name, code) : keypadAccount(email, code);
  });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;

  if (out.failed) {
    busy_ = false;
    refreshBusy();
    if (credentials) {
      toast(QStringLiteral("Login unavailable"));
    } else {
      qWarning().noquote() << "Login error: " + out.error;  // the PIN stays as typed
    }
    Q_EMIT loginFinished(false);
    co_return;
  }
  if (!out.value) {
    busy_ = false;
    pin_.clear();
    if (dots_) dots_->setCount(0);
    if (credentials) {
      toast(QStringLiteral("Invalid username or password"));
      password_->clear();
    } else {
      toast(QStringLiteral("*Invalid PIN. Please try again."));
    }
    refreshBusy();
    if (credentials) password_->setFocus();
    Q_EMIT loginFinished(false);
    co_return;
  }

  co_await _restoreCompactLogin();
  if (!self) co_return;
  auto* nav = ui::Navigator::of(this);
  QWidget* dashboard = nav ? ui::Routes::make(ui::routes::kDashboard, *out.value) : nullptr;
  if (!dashboard) {
    if (!nav) qWarning().noquote() << "Login: no navigator to open the dashboard in";
    busy_ = false;
    refreshBusy();
    Q_EMIT loginFinished(false);
    co_return;
  }
  // Busy stays set: this screen is replaced and goes away.
  Q_EMIT loginFinished(true);
  nav->replaceAll(dashboard);
}

void LoginPage::_submitCredentials() {
  if (busy_) return;
  if (!userName_ || userName_->text().trimmed().isEmpty() || password_->text().size() != 4) {
    toast(QStringLiteral("Enter username and four-digit password"));
    return;
  }
  _login();
}

void LoginPage::togglePasswordShown() {
  passwordShown_ = !passwordShown_;
  if (!password_) return;
  password_->setEchoMode(passwordShown_ ? QLineEdit::Normal : QLineEdit::Password);
  eye_->setIcon(loginIcon(passwordShown_ ? LoginIcon::EyeOff : LoginIcon::Eye, kLoginGreen));
}

void LoginPage::_openWindowsLoginKeyboard() {
  if (password_) password_->setFocus();
  std::string error;
  if (!startOnScreenKeyboard(&error)) {
    qDebug().noquote() << "On-screen keyboard: " + QString::fromStdString(error);
    toast(QStringLiteral("Could not open keyboard"));
  }
}

void LoginPage::openForgotPin() {
  if (auto* nav = ui::Navigator::of(this)) nav->push(new ForgotPinPage);
}

// ---- window

QCoro::Task<> LoginPage::_compactWindowsLogin() {
  QPointer<LoginPage> self(this);
  auto completion = compaction_;
  auto done = qScopeGuard([completion, self] {
    completion->complete();
    if (self) Q_EMIT self->compactionFinished();
  });
  try {
    if (auto* wm = windowManager())
      wm->ensureInitialized();
    else
      throw std::runtime_error("no window manager");
    // Behind the mode-1 request in the event queue, not a fixed 180 ms: the
    // host applies its requests in the order they were posted, so once this
    // resumes the bounds are those of the compact frame. The new size then
    // joins the compact frame in the host's one change of the window, which
    // a wait on a clock would split into two jumps with a frame drawn
    // between them.
    auto served = platform::RetailWindow::afterRequests();
    co_await served;
    if (!self) co_return;
    auto* wm = windowManager();
    if (!wm) throw std::runtime_error("no window manager");
    const QRectF bounds = wm->getBounds();
    if (!self) co_return;
    savedBounds_ = bounds;
    const qreal s =
        std::clamp(std::min(bounds.width() / kCompactWidth, bounds.height() / kCompactHeight), 0.1, 1.0);
    const QSizeF compact(kCompactWidth * s, kCompactHeight * s);
    wm->setBounds(QRectF(bounds.topLeft(), compact));
    wm->center();
    // The page fills the window: its border for that size is drawn while
    // the window takes it and the page is laid out.
    if (frame_ &&
        frame_->prepare(QSize(int(std::lround(compact.width())), int(std::lround(compact.height()))),
                        devicePixelRatioF(), &decodeKeypadPictures))
      co_return;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Compact login window: " + QString::fromUtf8(e.what());
  }
  decodeKeypadPictures();
}

QCoro::Task<> LoginPage::windowSettled() {
  // Touches nothing of the screen after the wait: it may be gone by then.
  Awaiter waiting{compaction_};
  co_await waiting;
}

QCoro::Task<> LoginPage::_restoreCompactLogin() {
  QPointer<LoginPage> self(this);
  // A login typed before the compaction has run waits for it (a named
  // awaiter: see app/ui_base/background_work.h).
  Awaiter waiting{compaction_};
  co_await waiting;
  if (!self) co_return;
  try {
    if (savedBounds_) {
      auto* wm = windowManager();
      if (!wm) throw std::runtime_error("no window manager");
      wm->setBounds(*savedBounds_);
      savedBounds_.reset();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Restore login window: " + QString::fromUtf8(e.what());
  }
}

// ---- exit

QCoro::Task<std::optional<bool>> LoginPage::_confirmExit() {
  auto* no =
      ui::DialogBox::textAction(_localizedLoginText(QStringLiteral("No, Close")), 1, ui::ColorStyle::error);
  auto* yes =
      ui::DialogBox::textAction(_localizedLoginText(QStringLiteral("Yes, Quick Backup")), 2, kLoginGreen);
  no->setObjectName(QStringLiteral("noClose"));
  yes->setObjectName(QStringLiteral("yesQuickBackup"));
  yes->setIcon(loginIcon(LoginIcon::Backup, kLoginGreen, 20));
  auto* dialog = new ui::DialogBox(
      _localizedLoginText(QStringLiteral("Close Application?")),
      _localizedLoginText(QStringLiteral("Would you like to create a Quick Backup before closing?")),
      {no, yes}, this);
  dialog->setObjectName(QStringLiteral("closeApplicationDialog"));
  const int answer = co_await ui::Navigator::showDialog(dialog, this);
  if (answer == 1) co_return false;
  if (answer == 2) co_return true;
  co_return std::nullopt;
}

QCoro::Task<> LoginPage::_exitApp() {
  if (exiting_) co_return;
  exiting_ = true;
  QPointer<LoginPage> self(this);
  auto done = qScopeGuard([self] {
    if (!self) return;
    self->exiting_ = false;
    Q_EMIT self->exitFlowFinished();
  });
  const std::optional<bool> answer = co_await _confirmExit();
  if (!self || !answer) co_return;
  if (!*answer) {
    platform::endProcess(0);
    co_return;
  }
  // The backup screen in its return mode makes one quick backup and pops
  // whether the archive was saved: saved ends the program, anything else
  // keeps the login.
  auto* nav = ui::Navigator::of(this);
  QWidget* page = nav ? ui::Routes::make(ui::routes::kBackupRestore, {{"quickBackupAndPop", true}}) : nullptr;
  if (!page) {
    toast(QStringLiteral("Quick backup could not be started: @error"),
          QStringLiteral("backup and restore is not available in this version"));
    co_return;
  }
  auto pushed = nav->push(page);
  const QVariant saved = co_await pushed;
  if (!self) co_return;
  if (saved.toBool()) platform::endProcess(0);
}

// ---- views

void LoginPage::rebuild() {
  QWidget* next = nullptr;
  busyControls_.clear();
  dots_ = nullptr;
  // The first text of the login: the fonts are installed with it, not
  // before the first frame (which draws none; see MyApp).
  if (loaded_) ui::Fonts::install();
  if (!loaded_)
    next = buildLoading();
  else if (credentialMode_)
    next = buildCredentialForm();
  else
    next = buildKeypad();
  stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  if (view_) {
    // The fields live on; only the old view goes.
    if (userName_ && userName_->parentWidget() && view_->isAncestorOf(userName_))
      userName_->setParent(nullptr);
    if (password_ && password_->parentWidget() && view_->isAncestorOf(password_))
      password_->setParent(nullptr);
    stack_->removeWidget(view_);
    view_->deleteLater();
  }
  view_ = next;
  if (frame_) frame_->raise();
  refreshBusy();
  // The form may be ready before the page is shown; whoever focuses the
  // page then (the navigator does) focuses the password.
  setFocusProxy(loaded_ && credentialMode_ ? password_ : nullptr);
  if (loaded_ && credentialMode_)
    password_->setFocus();
  else if (loaded_)
    setFocus();
}

void LoginPage::refreshBusy() {
  for (QWidget* w : busyControls_) {
    if (w) w->setEnabled(!busy_);
  }
}

QWidget* LoginPage::buildLoading() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  if (loadFailed_) {
    auto* retry = new QPushButton(_localizedLoginText(QStringLiteral("Retry")), page);
    retry->setObjectName(QStringLiteral("loginRetry"));
    retry->setMinimumSize(160, 44);
    ui::setVariant(retry, "loginFilled");
    connect(retry, &QPushButton::clicked, this, [this] { loadCompanies(); });
    column->addWidget(retry, 0, Qt::AlignCenter);
  } else {
    auto* progress = new LoadingBar(page);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(180, 6);
    column->addWidget(progress, 0, Qt::AlignCenter);
  }
  column->addStretch(1);
  return page;
}

QWidget* LoginPage::buildKeypad() {
  auto* board = new DesignBoard(QSizeF(1280, 720));
  board->setObjectName(QStringLiteral("loginKeypad"));

  auto* title = label(_localizedLoginText(QStringLiteral("Login Page")), board, ui::Palette::loginGreen);
  title->setAlignment(Qt::AlignCenter);
  board->place(title, QRectF(0, 22, 1280, 64), ui::type::loginTitle);

  // Left four tenths (right ones, right to left): dots, keys, forgot PIN
  // and exit. The keys keep the telephone's order in every language.
  dots_ = new PinDots;
  dots_->setCount(int(pin_.size()));
  board->place(dots_, QRectF(96, 118, 320, 44));

  const qreal keyW = 118, keyH = 84, gap = 16;
  const qreal left = (512 - (3 * keyW + 2 * gap)) / 2, top = 184;
  const DesignBoard::Group keypad = board->fixedOrderGroup();
  auto placeKey = [&](KeypadKey* key, int row, int col) {
    board->place(key, QRectF(left + col * (keyW + gap), top + row * (keyH + gap), keyW, keyH),
                 ui::type::keypad, keypad);
    busyControls_ << key;
  };
  for (int d = 1; d <= 9; ++d) {
    auto* key = new KeypadKey(KeypadKey::Face::Digit, QString::number(d));
    key->setObjectName(QStringLiteral("key%1").arg(d));
    connect(key, &QPushButton::clicked, this, [this, d] { _onNumPress(d); });
    placeKey(key, (d - 1) / 3, (d - 1) % 3);
  }
  auto* back = new KeypadKey(KeypadKey::Face::Backspace, {});
  back->setObjectName(QStringLiteral("keyBackspace"));
  connect(back, &QPushButton::clicked, this, [this] { _onBackspace(); });
  placeKey(back, 3, 0);
  auto* zero = new KeypadKey(KeypadKey::Face::Digit, QStringLiteral("0"));
  zero->setObjectName(QStringLiteral("key0"));
  connect(zero, &QPushButton::clicked, this, [this] { _onNumPress(0); });
  placeKey(zero, 3, 1);
  auto* submit = new KeypadKey(KeypadKey::Face::Picture, kSubmitPicture);
  submit->setObjectName(QStringLiteral("keySubmit"));
  connect(submit, &QPushButton::clicked, this, [this] { _login(); });
  placeKey(submit, 3, 2);

  auto* forgot = new PictureButton(kForgotPicture);
  forgot->setObjectName(QStringLiteral("forgotPin"));
  connect(forgot, &QPushButton::clicked, this, [this] { openForgotPin(); });
  board->place(forgot, QRectF(150, 600, 132, 72));
  auto* power = new PictureButton(kExitPicture);
  power->setObjectName(QStringLiteral("exitApp"));
  power->setToolTip(QStringLiteral("Exit App"));  // the same in every language
  connect(power, &QPushButton::clicked, this, [this] { _exitApp(); });
  board->place(power, QRectF(298, 600, 72, 72));

  // Right six tenths (left ones, right to left): the animation in a circle
  // above the logo.
  const qreal paneX = 512, paneW = 768, h = 720;
  const qreal logoH = std::clamp(0.38 * h, 88.0, 174.0);
  const qreal circle = std::clamp(0.51 * h, 132.0, 310.0);
  const qreal logoTop = h - 24 - logoH;
  auto* logo = new AssetPicture(kLogoPicture);
  logo->setObjectName(QStringLiteral("loginLogo"));
  board->place(logo, QRectF(paneX, logoTop, paneW, logoH));
  auto* animation = new AssetPicture(QStringLiteral("assets/images/splesh.gif"));
  animation->setObjectName(QStringLiteral("loginAnimation"));
  animation->setCircle(true);
  board->place(animation, QRectF(paneX + (paneW - circle) / 2, logoTop - 4 - circle, circle, circle));
  return board;
}

QWidget* LoginPage::buildCredentialForm() {
  makeCredentialFields();
  auto* board = new DesignBoard(QSizeF(1100, 620));
  board->setObjectName(QStringLiteral("loginCredentials"));

  auto* header =
      label(_localizedLoginText(QStringLiteral("Tillwise POS Login")), board, ui::ColorStyle::background100);
  header->setAlignment(Qt::AlignCenter);
  ui::paintBackground(header, ui::Palette::loginGreen);
  board->place(header, QRectF(0, 0, 1100, 84), ui::type::loginHeader);

  // The pictures on the left, the form on the right (mirrored right to
  // left, with the fields' texts and signs).
  auto* animation = new AssetPicture(QStringLiteral("assets/images/splesh.gif"));
  animation->setObjectName(QStringLiteral("loginAnimation"));
  animation->setCircle(true);
  board->place(animation, QRectF(110, 130, 240, 240));
  auto* logo = new AssetPicture(kLogoPicture);
  logo->setObjectName(QStringLiteral("loginLogo"));
  board->place(logo, QRectF(40, 400, 380, 104));

  const qreal x = 500, w = 540;
  board->place(label(_localizedLoginText(QStringLiteral("Username")), board), QRectF(x, 112, w, 30),
               ui::type::loginLabel);
  ui::setVariant(userName_, "loginField");
  ui::alignLineEdit(userName_);
  board->place(userName_, QRectF(x, 144, w, 58), ui::type::loginField);
  busyControls_ << userName_;

  board->place(label(_localizedLoginText(QStringLiteral("Password")), board), QRectF(x, 216, w, 30),
               ui::type::loginLabel);
  ui::setVariant(password_, "loginField");
  ui::alignLineEdit(password_);
  board->place(password_, QRectF(x, 248, w, 58), ui::type::loginField);
  busyControls_ << password_;

  auto* login = new QPushButton(_localizedLoginText(QStringLiteral("Login")));
  login->setObjectName(QStringLiteral("loginButton"));
  ui::setVariant(login, "loginFilled");
  login->setCursor(Qt::PointingHandCursor);
  connect(login, &QPushButton::clicked, this, [this] { _submitCredentials(); });
  board->place(login, QRectF(x, 332, w, 58), ui::type::loginField);
  busyControls_ << login;

  auto* exit = new QPushButton(_localizedLoginText(QStringLiteral("Exit")));
  exit->setObjectName(QStringLiteral("exitButton"));
  ui::setVariant(exit, "loginOutline", "error");
  exit->setCursor(Qt::PointingHandCursor);
  connect(exit, &QPushButton::clicked, this, [this] { _exitApp(); });
  board->place(exit, QRectF(x, 404, w, 58), ui::type::loginField);
  busyControls_ << exit;

  auto* keyboard = new IconTextButton(_localizedLoginText(QStringLiteral("Keyboard")));
  keyboard->setObjectName(QStringLiteral("keyboardButton"));
  keyboard->setToolTip(_localizedLoginText(QStringLiteral("Keyboard")));
  keyboard->setIcon(loginIcon(LoginIcon::Keyboard, ui::Palette::loginGreen));
  ui::setVariant(keyboard, "loginOutline", "login");
  keyboard->setCursor(Qt::PointingHandCursor);
  connect(keyboard, &QPushButton::clicked, this, [this] { _openWindowsLoginKeyboard(); });
  board->place(keyboard, QRectF(x, 488, 260, 52), ui::type::loginSmallButton);
  busyControls_ << keyboard;

  auto* forgot = new PictureButton(kForgotPicture);
  forgot->setObjectName(QStringLiteral("forgotPin"));
  connect(forgot, &QPushButton::clicked, this, [this] { openForgotPin(); });
  board->place(forgot, QRectF(x + 280, 488, 120, 52));
  return board;
}

}  // namespace users
