#include <app/startup/root_screen.h>

#include <app/core/number_text.h>
#include <app/startup/background_services.h>
#include <app/startup/route_table.h>
#include <app/startup/startup_trace.h>

#include <app/platform/tasks.h>

#include <app/i18n/translations.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/platform/retail_window.h>
#include <app/store/account.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/fonts.h>

#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/login_page.h>

#include <engine/plugin_registry.h>

#include <QApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <future>

namespace startup {

namespace {

engine::WindowManagerPlugin* windowManager() {
  return engine::plugins().get<engine::WindowManagerPlugin>("window_manager");
}

}  // namespace

// ---- SplashView

namespace {

const QString kSplashAnimation = QStringLiteral("assets/images/splesh.gif");

}  // namespace

SplashView::Pictures SplashView::decodePictures() {
  // An image reader reads a GIF's first frame: the frame the movie shows
  // before it plays. The logo is read at the size a full box draws it at:
  // the JPEG reader decodes it at half its size directly instead of in full
  // and then scaled, and a frame at the start frame's size copies it as is.
  return {platform::assetImage(kSplashAnimation),
          platform::assetImage(QStringLiteral("assets/images/logo com9.jpg"),
                               QSize(int(kBoxWidth), int(kLogoHeight)))};
}

SplashView::SplashView(QWidget* parent)
    : SplashView(std::async(std::launch::deferred, &SplashView::decodePictures), parent) {}

SplashView::SplashView(std::future<Pictures> pictures, QWidget* parent)
    : QWidget(parent), pending_(std::move(pictures)) {
  ui::paintWhiteBackground(this);
  // The first frame is drawn from the still until the movie has read one
  // of its own: its reader decodes nothing here.
  movie_ = platform::assetMovie(kSplashAnimation, this);
  // The movie's first frame is the still already drawn: the splash is drawn
  // again (about 4 ms, while the start waits for the first screen) only for
  // the frames after it.
  if (movie_)
    connect(movie_, &QMovie::frameChanged, this, [this](int frame) {
      if (frame > 0 || movieDrawn_) update();
    });
}

void SplashView::takePictures() {
  if (!pending_.valid()) return;
  Pictures pictures = pending_.get();
  still_ = std::move(pictures.firstFrame);
  logo_ = std::move(pictures.logo);
}

bool SplashView::hasPictures() {
  takePictures();
  return (movie_ || !still_.isNull()) && !logo_.isNull();
}

void SplashView::settle() {
  settled_ = true;
  if (movie_ && movie_->state() == QMovie::Running) movie_->setPaused(true);
}

bool SplashView::animating() const { return movie_ && movie_->state() == QMovie::Running; }

int SplashView::animationFrame() const { return movie_ ? movie_->currentFrameNumber() : -1; }

void SplashView::holdWhen(std::function<bool()> due) { firstScreenDue_ = std::move(due); }

void SplashView::startAnimation() {
  if (firstScreenDue_ && firstScreenDue_()) return;
  if (movie_ && !settled_ && isVisible() && movie_->state() == QMovie::NotRunning) movie_->start();
}

void SplashView::showEvent(QShowEvent*) {
  takePictures();
  // The movie starts once the first frame is out: that frame shows the
  // still, which is the movie's first picture, and the movie's start reads
  // that picture again on this thread.
  if (drawn_) startAnimation();
}

void SplashView::hideEvent(QHideEvent*) {
  if (movie_) movie_->stop();
}

void SplashView::paintEvent(QPaintEvent*) {
  takePictures();
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), ui::ColorStyle::background100);
  // The box of the host's start frame, scaled down to fit, never up.
  const qreal s = std::min({1.0, width() / kBoxWidth, height() / kBoxHeight});
  const QRectF box((width() - kBoxWidth * s) / 2, (height() - kBoxHeight * s) / 2, kBoxWidth * s,
                   kBoxHeight * s);
  p.setClipRect(box);
  auto fitTopCentre = [&](const QImage& img, const QRectF& area) {
    if (img.isNull()) return;
    const QSizeF size = QSizeF(img.size()).scaled(area.size(), Qt::KeepAspectRatio);
    p.drawImage(
        QRectF(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height()),
        img);
  };
  const QImage moving = movie_ ? movie_->currentImage() : QImage();
  if (!moving.isNull()) movieDrawn_ = true;
  fitTopCentre(moving.isNull() ? still_ : moving,
               QRectF(box.left(), box.top(), box.width(), kAnimationHeight * s));
  fitTopCentre(logo_, QRectF(box.left(), box.top() + kLogoTop * s, box.width(), kLogoHeight * s));
  if (!drawn_) {
    drawn_ = true;
    QTimer::singleShot(0, this, [this] { startAnimation(); });
  }
}

// ---- DatabaseErrorPage

DatabaseErrorPage::DatabaseErrorPage(const QString& error, store::StorageProblem storage, QWidget* parent)
    : DatabaseErrorPage(error, Problem::Unreadable, storage, parent) {}

DatabaseErrorPage::DatabaseErrorPage(const QString& error, Problem problem, QWidget* parent)
    : DatabaseErrorPage(error, problem, store::StorageProblem::Other, parent) {}

DatabaseErrorPage::DatabaseErrorPage(const QString& error, Problem problem, store::StorageProblem storage,
                                     QWidget* parent)
    : QWidget(parent), error_(error), problem_(problem), storage_(storage) {
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 48, 48, 48);
  column->addStretch(1);
  auto* title = new ui::Text(this->title(), this);
  title->setFont(ui::type::headline.font());
  title->setColor(ui::ColorStyle::error);
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addSpacing(12);
  auto* detail = new QLabel(message(), this);  // already translated, with the path in it
  detail->setObjectName(QStringLiteral("databaseError"));
  detail->setFont(ui::type::body.font());
  QPalette dp = detail->palette();
  dp.setColor(QPalette::WindowText, ui::ColorStyle::text200);
  detail->setPalette(dp);
  detail->setWordWrap(true);
  detail->setAlignment(Qt::AlignCenter);
  detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(detail);
  if (problem_ == Problem::Unreadable && !ui::storageProblemText(storage_).isEmpty()) {
    column->addSpacing(8);
    const QString path = core::leftToRight(QDir::toNativeSeparators(platform::databaseFilePath()));
    auto* file = new QLabel(
        ui::translate(QStringLiteral("Database file: @file"), {{QStringLiteral("file"), path}}), this);
    file->setObjectName(QStringLiteral("databaseFile"));
    file->setFont(ui::type::caption.font());
    QPalette fp = file->palette();
    fp.setColor(QPalette::WindowText, ui::Palette::textMuted);
    file->setPalette(fp);
    file->setWordWrap(true);
    file->setAlignment(Qt::AlignCenter);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(file);
  }
  column->addSpacing(24);
  auto* retry = new ui::PrimaryButton(
      ui::ColorStyle::primary, 44, QStringLiteral("Retry"), [this] { Q_EMIT retryRequested(); }, this);
  retry->setObjectName(QStringLiteral("retry"));
  retry->setCornerRadius(10);
  retry->setMinimumWidth(180);
  column->addWidget(retry, 0, Qt::AlignHCenter);
  column->addStretch(2);
}

QString DatabaseErrorPage::title() const {
  return problem_ == Problem::FolderNotWritable
             ? QStringLiteral("The data of this installation cannot be saved")
             : QStringLiteral("The data of this installation could not be read");
}

QString DatabaseErrorPage::message() const {
  if (problem_ == Problem::FolderNotWritable)
    return ui::translate(
        QStringLiteral(
            "This user may not write in the folder @folder, where this installation keeps its data. "
            "Nothing was changed. Give this user the right to change that folder, or start the "
            "program as a user who has it, then press Retry."),
        {{QStringLiteral("folder"), core::leftToRight(platform::databasesPath())}});
  // A file that cannot be used at all is told as what to do about it.
  const QString plain = ui::storageProblemText(storage_);
  if (!plain.isEmpty()) return plain;
  return ui::translate(
      QStringLiteral("The database @file exists but its accounts cannot be read: @error. Nothing was "
                     "changed; close other programs that use the file and try again, or restore a "
                     "backup."),
      {{QStringLiteral("file"), core::leftToRight(platform::databaseFilePath())},
       {QStringLiteral("error"), ui::failureText(error_)}});
}

// ---- MyApp

MyApp::MyApp(QWidget* parent) : QWidget(parent), services_(std::make_unique<BackgroundServices>()) {
  // Damage found by the open's check of the whole file is told once the
  // first screen is decided.
  QPointer<MyApp> self(this);
  store::Database::setDamageHandler([self](const store::DatabaseError& e) {
    const QString error = QString::fromUtf8(e.what());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, error] {
          if (self) self->showDamage(error);
        },
        Qt::QueuedConnection);
  });
  // Off the UI thread, as every table read of a page, and at once: the file
  // opens while the theme and the splash are made, and the splash keeps
  // drawing after that.
  accountRead_ = ui::runInBackground([] { return readAccounts(); });
  // The splash's pictures (and the image readers' plug-ins) are decoded on
  // a worker while the root is made and the language set on this thread.
  std::future<SplashView::Pictures> splashPictures =
      std::async(std::launch::async, &SplashView::decodePictures);
  registerRoutes();
  BackgroundServices::wireAnnouncements();
  traceMark(QStringLiteral("routes"));
  // The fonts wait for the toolkit's list of the system's faces, still
  // being made on a worker now (10-25 ms on a quiet machine, more on a busy
  // one): they are installed before the first screen that draws text is
  // made, and the login's first frame draws none (LoginPage installs them
  // with its keypad or form).
  ui::applyThemeWithoutFonts();
  ui::paintWhiteBackground(this);
  traceMark(QStringLiteral("theme"));

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  splash_ = new SplashView(std::move(splashPictures), this);
  // The accounts choose the first screen: once they are in, it comes next.
  splash_->holdWhen([this] { return accountRead_.isFinished(); });
  traceMark(QStringLiteral("splash made"));
  nav_ = new ui::Navigator(this);
  ui::Navigator::setRoot(nav_);
  stack_->addWidget(splash_);
  stack_->addWidget(nav_);
  stack_->setCurrentWidget(splash_);

  if (auto* wm = windowManager()) {
    wm->addListener(this);
    wm->setPreventClose(true);
    listeningTo_ = wm;
  }
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    seenActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    stateConnection_ =
        connect(gui, &QGuiApplication::applicationStateChanged, this, &MyApp::onApplicationStateChanged);
  }
  // From the event loop, never inside this constructor: the read may have
  // ended already, and the first screen is made only once the start-up has
  // set the language.
  QTimer::singleShot(0, this, [this] { start(); });
}

MyApp::~MyApp() {
  store::Database::setDamageHandler(nullptr);
  disconnect(stateConnection_);
  // The host may already have dropped its plug-ins; only a listener
  // registration on the plug-in still registered is removed.
  if (auto* wm = windowManager(); wm && wm == listeningTo_) wm->removeListener(this);
}

QCoro::Task<> MyApp::start() {
  QPointer<MyApp> self(this);
  std::optional<store::RecordList> accounts = co_await _initializeApp();
  if (!self) co_return;
  if (accounts) {
    accounts_ = std::move(accounts);
  } else {
    accounts_ = store::RecordList{};
  }
  showFirstScreen();
}

MyApp::AccountRead MyApp::readAccounts() {
  AccountRead read;
  if (!platform::databaseFolderWritable()) {
    // Whatever the tables hold, nothing done from here on could be kept.
    read.unreadable = Unreadable{platform::DataFolderNotWritable(platform::databasesPath()).text(),
                                 store::StorageProblem::ReadOnly, true};
    qWarning().noquote() << "Accounts not read: " + read.unreadable->error;
    return read;
  }
  const bool existed = QFileInfo(platform::databaseFilePath()).isFile();
  // Every connection parses the whole schema at its first statement (its 25
  // key triggers, about 4 ms, more on a busy machine). The accounts of a
  // file that needs no writer first are read on the connection that has
  // just checked it, and the writer opens behind the read. Otherwise they
  // are read on the writer, which the open has just left with the schema
  // parsed, and nothing writes before the first screen. A file that does
  // not open fails inside the read, as on a reader.
  auto r = []() -> store::StoreResult<store::RecordList> {
    try {
      if (std::optional<store::RecordList> first = store::Account::getAllBeforeWriting())
        return {std::move(*first)};
      store::Database::open();
    } catch (const std::exception&) {
      return store::Account::getAllChecked();
    }
    return store::Database::write([](SQLite::Database&) { return store::Account::getAllChecked(); });
  }();
  if (r.failed) {
    qWarning().noquote() << "Account fetch error or DB not created yet: " + r.error;
    // A file that cannot be kept is said at once, not found out mid-sale,
    // even when there is no data yet.
    using store::StorageProblem;
    const bool cannotKeep = r.problem == StorageProblem::ReadOnly || r.problem == StorageProblem::DiskFull ||
                            r.problem == StorageProblem::Busy || r.problem == StorageProblem::Damaged ||
                            r.problem == StorageProblem::Newer;
    if (existed || cannotKeep) read.unreadable = Unreadable{r.error, r.problem};
    return read;
  }
  read.accounts = std::move(r.value);
  return read;
}

QCoro::Task<std::optional<store::RecordList>> MyApp::_initializeApp() {
  QPointer<MyApp> self(this);
  // The background services (LAN server, e-invoice queue, cloud receiver)
  // are not needed to show the login: they start once it has been drawn
  // (startServicesAfterFirstFrame).

  // Begun by the constructor.
  QFuture<store::StoreResult<AccountRead>> work = accountRead_;
  store::StoreResult<AccountRead> out = co_await work;
  if (!self) co_return std::nullopt;
  AccountRead read = std::move(out.value);
  if (out.failed) read.unreadable = Unreadable{out.error, out.problem};
  traceMark(QStringLiteral("accounts read"));
  if (read.unreadable) {
    unreadable_ = read.unreadable;
    co_return std::nullopt;
  }
  if (!read.accounts.empty()) startAccountServices();
  co_return std::move(read.accounts);
}

DatabaseErrorPage* MyApp::makeErrorPage(const Unreadable& why) {
  auto* error = why.folderNotWritable
                    ? new DatabaseErrorPage(why.error, DatabaseErrorPage::Problem::FolderNotWritable)
                    : new DatabaseErrorPage(why.error, why.problem);
  // A file refused at its open is opened and checked afresh; one found
  // damaged stays refused until a restore replaces it.
  connect(error, &DatabaseErrorPage::retryRequested, this, [this] { retryFirstScreen(); });
  return error;
}

void MyApp::showDamage(const QString& error) {
  qWarning().noquote() << "The database was found damaged: " + error;
  unreadable_ = Unreadable{error, store::StorageProblem::Damaged};
  if (!handled_) return;  // the first screen will be the error page
  ui::Fonts::install();
  DatabaseErrorPage* page = makeErrorPage(*unreadable_);
  nav_->replaceAll(platform::orbayEmbeddedAssetChild(page));
  // The first screen may have gone before its frame settled: the splash
  // gives way to the error page now.
  if (!revealed_) {
    revealed_ = true;
    stack_->setCurrentWidget(nav_);
    startServicesAfterFirstFrame(page);
    Q_EMIT firstScreenShown(page);
  }
}

namespace {

// The background services start by then however long the first screen
// takes to be drawn (or when it is never drawn).
constexpr int kServicesLongestWaitMs = 1000;

// Runs `then` on the turn of the event loop after `page` was first drawn, so
// the frame is out before the work begins; or after a while when the page
// is never drawn (a window that is not on show, a page replaced at once).
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QObject* owner, QWidget* page, std::function<void()> then)
      : QObject(owner), then_(std::move(then)) {
    page->installEventFilter(this);
    QTimer::singleShot(kServicesLongestWaitMs, this, [this] { fire(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { fire(); });
    }
    return false;
  }

 private:
  void fire() {
    if (!then_) return;
    auto then = std::move(then_);
    then_ = nullptr;
    then();
    deleteLater();
  }
  std::function<void()> then_;
};

}  // namespace

void MyApp::startServicesAfterFirstFrame(QWidget* page) {
  QPointer<MyApp> self(this);
  auto start = [self] {
    // Whatever the first screen was, every later one may draw text.
    ui::Fonts::install();
    // The language files the first frame did not need.
    i18n::BulkTranslations::loadRestInBackground();
    if (self) platform::fireAndForget(self->startBackgroundServices(), QStringLiteral("Background services"));
  };
  auto* login = qobject_cast<users::LoginPage*>(page);
  if (login && !login->loaded() && !login->loadFailed()) {
    // The login's first frame is its loading view; its keypad or form is
    // built and drawn in the turns after it. These threads would share a
    // two-core till's cores with that work, so they wait for its frame
    // (starting twice is harmless: a start that never sees it goes ahead).
    connect(
        login, &users::LoginPage::loadFinished, this,
        [this, login, start] { new AfterFirstPaint(this, login, start); }, Qt::SingleShotConnection);
    QTimer::singleShot(kServicesLongestWaitMs, this, start);
    return;
  }
  if (page)
    new AfterFirstPaint(this, page, start);
  else
    QTimer::singleShot(0, this, start);
}

QCoro::Task<> MyApp::startBackgroundServices() {
  if (servicesStarting_) co_return;
  servicesStarting_ = true;
  QPointer<MyApp> self(this);
  auto launching = services_->start(platform::ServiceLife::When::AtLaunch);
  co_await launching;
  if (!self) co_return;
  traceMark(QStringLiteral("launch services"));
  if (accountServicesWanted_ && !orderReceiverStarted_) {
    orderReceiverStarted_ = true;
    auto withAccounts = services_->start(platform::ServiceLife::When::WithAccounts);
    co_await withAccounts;
    if (!self) co_return;
  }
  servicesReady_ = true;
  Q_EMIT backgroundServicesReady();
}

void MyApp::startAccountServices() {
  accountServicesWanted_ = true;
  // Before the first frame they wait for it, after the launch services.
  if (!servicesStarting_ || orderReceiverStarted_) return;
  platform::fireAndForget(services_->start(platform::ServiceLife::When::WithAccounts),
                          QStringLiteral("Background services"));
  orderReceiverStarted_ = true;
}

void MyApp::showFirstScreen() {
  if (handled_) return;
  handled_ = true;
  QWidget* page = nullptr;
  const bool needsNormalFrame = unreadable_.has_value() || accounts_->empty();
  if (unreadable_ || accounts_->empty()) ui::Fonts::install();
  if (unreadable_) {
    qWarning().noquote() << (unreadable_->folderNotWritable
                                 ? "First screen: the database folder cannot be written"
                                 : "First screen: the database cannot be read");
    page = makeErrorPage(*unreadable_);
  } else if (accounts_->empty()) {
    qDebug().noquote() << "First screen: the first-run wizard";
    page = new users::CreateAccount1Page;
  } else {
    qDebug().noquote() << "First screen: the login";
    auto* login = new users::LoginPage;
    // Its keypad or form follows the first frame once the start data are
    // in: the frame after that is the login a cashier can use.
    connect(
        login, &users::LoginPage::loadFinished, login,
        [login] { traceFirstPaint(login, QStringLiteral("login keypad")); }, Qt::SingleShotConnection);
    page = login;
  }
  // Behind the splash until the page's window frame has settled.
  nav_->replaceAll(platform::orbayEmbeddedAssetChild(page));
  splash_->settle();
  traceMark(QStringLiteral("first screen made"));
  revealFirstScreen(page, needsNormalFrame);
}

QCoro::Task<> MyApp::retryFirstScreen() {
  QPointer<MyApp> self(this);
  if (!platform::InstanceLock::held()) {
    // The start-up could not make the lock file: the folder could not be
    // written then. It is taken (and a pending restore applied) before any
    // table is read, as at a start.
    if (!platform::databaseFolderWritable()) co_return;  // still not: the page stays
    try {
      auto taking = platform::WindowsRestore::initialize();
      co_await taking;
    } catch (const std::exception& e) {
      qWarning().noquote() << "Retry: " + QString::fromUtf8(e.what());
      co_return;
    }
    if (!self) co_return;
  }
  // Off the UI thread, as at the start: a fresh file is set up by its first
  // open, and that writes.
  auto work = ui::runInBackground([] { return readAccounts(); });
  store::StoreResult<AccountRead> out = co_await work;
  if (!self) co_return;
  if (out.failed) co_return;
  AccountRead read = std::move(out.value);
  if (read.unreadable) co_return;  // still unreadable: the page stays
  unreadable_.reset();
  accounts_ = std::move(read.accounts);
  if (!accounts_->empty() && !orderReceiverStarted_) startAccountServices();
  QWidget* next = accounts_->empty() ? static_cast<QWidget*>(new users::CreateAccount1Page)
                                     : static_cast<QWidget*>(new users::LoginPage);
  nav_->replaceAll(next);
  Q_EMIT firstScreenShown(next);
}

// The splash stays in view while the first page gets its window frame, so
// the page is first laid out and drawn at the size it keeps, and the window
// changes size once: from the start frame to the page's frame.
QCoro::Task<> MyApp::revealFirstScreen(QWidget* page, bool normalFrame) {
  QPointer<MyApp> self(this);
  QPointer<QWidget> first(page);
  if (normalFrame) {
    // The maximised window with its frame, asked for at once rather than
    // after the page's first frame: the page is not on show yet, and it is
    // shown once the host has served the request.
    ++modeRequests_;
    platform::RetailWindow::send(2);
    auto served = platform::RetailWindow::afterRequests();
    co_await served;
  } else if (auto* login = qobject_cast<users::LoginPage*>(page)) {
    // The login asks for its own frame and sizes the window inside it.
    auto settled = login->windowSettled();
    co_await settled;
  }
  if (!self || revealed_) co_return;
  traceMark(QStringLiteral("first screen framed"));
  revealed_ = true;
  stack_->setCurrentWidget(nav_);
  startServicesAfterFirstFrame(first);
  // Watched after the services' start: the watch set last sees the paint
  // first, so its mark is the first thing of the turn after the frame, not
  // taken after the services' start has run in that turn.
  traceFirstPaint(first, QString::fromLatin1(first ? first->metaObject()->className() : ""));
  Q_EMIT firstScreenShown(first);
}

void MyApp::onWindowClose() { handleWindowClose(); }

QCoro::Task<> MyApp::handleWindowClose() {
  QPointer<MyApp> self(this);
  if (closeInProgress_) co_return;
  closeInProgress_ = true;
  auto done = qScopeGuard([self] {
    if (!self) return;
    self->closeInProgress_ = false;
    Q_EMIT self->windowCloseHandled();
  });
  try {
    QPointer<ui::Navigator> nav = ui::Navigator::root();
    if (!nav) co_return;
    // With a page or dialog open, closing the window acts as Back.
    if (nav->maybePop()) co_return;
    if (nav->canPop()) co_return;

    auto* cancel = ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected);
    auto* exit = ui::DialogBox::textAction(QStringLiteral("Exit"), QDialog::Accepted, ui::ColorStyle::error);
    cancel->setObjectName(QStringLiteral("cancel"));
    exit->setObjectName(QStringLiteral("exit"));
    auto* dialog = new ui::DialogBox(QStringLiteral("Exit application?"),
                                     QStringLiteral("Do you want to close the POS?"), {cancel, exit}, this);
    dialog->setObjectName(QStringLiteral("exitApplicationDialog"));
    const int answer = co_await ui::Navigator::showDialog(dialog, this);
    if (!self || answer != QDialog::Accepted) co_return;
    if (auto* wm = windowManager()) {
      wm->setPreventClose(false);
      wm->close();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "Windows back navigation: " + QString::fromUtf8(e.what());
  }
}

void MyApp::onApplicationStateChanged(Qt::ApplicationState state) {
  // Only a return to the active state after leaving it is a resume; the
  // first activation of the window is the start itself.
  if (state != Qt::ApplicationActive) {
    if (seenActive_) leftActive_ = true;
    return;
  }
  if (!seenActive_) {
    seenActive_ = true;
    return;
  }
  if (!leftActive_) return;
  leftActive_ = false;
  services_->resume();
}

}  // namespace startup
