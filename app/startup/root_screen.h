#pragma once

#include <app/store/database.h>
#include <app/store/document_model.h>
#include <app/store/record.h>

#include <engine/plugins.h>

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QMovie;
class QStackedLayout;

namespace ui {
class Navigator;
}

namespace startup {

class BackgroundServices;

// The white start-up picture: the splash animation with the logo beneath, in
// a 500 x 575 box that shrinks to fit a smaller window and never grows.
class SplashView : public QWidget {
  Q_OBJECT
 public:
  // The still pictures: the animation's first frame and the logo.
  struct Pictures {
    QImage firstFrame;
    QImage logo;
  };
  // Thread-safe: decodes from the asset bundle only.
  static Pictures decodePictures();

  explicit SplashView(QWidget* parent = nullptr);
  // With the still pictures being decoded on a worker: they are taken when
  // the splash is first shown or drawn, so the root is made meanwhile.
  SplashView(std::future<Pictures> pictures, QWidget* parent = nullptr);
  bool hasPictures();
  // Holds the animation on the picture it shows: the first screen has been
  // made, and the frames it would still decode would only delay that
  // screen's first frame.
  void settle();
  // The animation does not start while `due` answers true: the first
  // screen's data is in, and that screen replaces the still at once. Its
  // start decodes the first frame again on this thread (several ms), which
  // the first screen would wait for.
  void holdWhen(std::function<bool()> due);
  bool animating() const;
  // The animation's frame on show: -1 before it starts.
  int animationFrame() const;
  static constexpr qreal kBoxWidth = 500, kBoxHeight = 575;
  static constexpr qreal kAnimationHeight = 470, kLogoTop = 420, kLogoHeight = 180;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void takePictures();
  void startAnimation();

  QMovie* movie_ = nullptr;
  std::future<Pictures> pending_;
  QImage still_;
  QImage logo_;
  bool drawn_ = false;
  bool settled_ = false;
  std::function<bool()> firstScreenDue_;
  bool movieDrawn_ = false;
};

// Shown in place of the first-run wizard when the database exists but its
// accounts cannot be read: the wizard would make a second shop over data
// that is only unreadable, not missing. Also shown when the file cannot be
// used at all (read-only, damaged, of a newer program, a full disk), before
// any screen that writes, when the check of the whole file finds damage, and
// when this user may not write in the database folder: nothing the wizard or
// the login did could be kept there.
class DatabaseErrorPage : public QWidget {
  Q_OBJECT
 public:
  enum class Problem { Unreadable, FolderNotWritable };
  explicit DatabaseErrorPage(const QString& error,
                             store::StorageProblem storage = store::StorageProblem::Other,
                             QWidget* parent = nullptr);
  DatabaseErrorPage(const QString& error, Problem problem, QWidget* parent = nullptr);
  Problem problem() const { return problem_; }
  QString title() const;
  QString message() const;
 Q_SIGNALS:
  void retryRequested();

 private:
  QString error_;
  Problem problem_;
  store::StorageProblem storage_;
  DatabaseErrorPage(const QString& error, Problem problem, store::StorageProblem storage, QWidget* parent);
};

// The root of every route for the life of the process: shows the splash until
// the accounts are read, then the login (an account exists) or the first-run
// wizard (none), and starts the background services once that first screen
// has been drawn. It also confirms closing
// the main window and catches up when the application becomes active again.
class MyApp : public QWidget, public engine::WindowListener {
  Q_OBJECT
 public:
  explicit MyApp(QWidget* parent = nullptr);
  ~MyApp() override;

  // The window manager's close request while closing is intercepted.
  void onWindowClose() override;

  ui::Navigator* navigator() const { return nav_; }
  bool startupFinished() const { return accounts_.has_value(); }
  bool orderReceiverStarted() const { return orderReceiverStarted_; }
  // The background services have been started (after the first screen's
  // first frame) and the start of each has ended.
  bool backgroundServicesStarted() const { return servicesReady_; }
  // Their start has begun (it ends with backgroundServicesReady).
  bool backgroundServicesBegun() const { return servicesStarting_; }
  bool closeInProgress() const { return closeInProgress_; }
  // Times window mode 2 was asked for (first run only).
  int windowModeRequests() const { return modeRequests_; }

 Q_SIGNALS:
  // The first screen (login, wizard or the database error) is on show.
  void firstScreenShown(QWidget* page);
  // A window-close request has been handled to its end.
  void windowCloseHandled();
  // backgroundServicesStarted() has become true.
  void backgroundServicesReady();

 private:
  QCoro::Task<> start();
  // The start-up jobs; nullopt when the database exists but its accounts
  // cannot be read.
  QCoro::Task<std::optional<store::RecordList>> _initializeApp();
  struct Unreadable {
    QString error;
    store::StorageProblem problem = store::StorageProblem::Other;
    bool folderNotWritable = false;  // this user may not write in the database folder
  };
  struct AccountRead {
    store::RecordList accounts;
    std::optional<Unreadable> unreadable;  // when the data exists but cannot be read, or cannot be kept
  };
  // Thread-safe: reads the table and looks at the file only.
  static AccountRead readAccounts();
  void showFirstScreen();
  DatabaseErrorPage* makeErrorPage(const Unreadable& why);
  // The check of the whole file found damage: the error page replaces what
  // is on show.
  void showDamage(const QString& error);
  // Retry on the error page: the instance lock (and a pending restore) first
  // when the start-up could not take it, then the accounts again.
  QCoro::Task<> retryFirstScreen();
  QCoro::Task<> revealFirstScreen(QWidget* page, bool normalFrame);
  // The services the login does not need start once the first screen has
  // been drawn; those that need an account follow the others.
  void startServicesAfterFirstFrame(QWidget* page);
  QCoro::Task<> startBackgroundServices();
  void startAccountServices();
  QCoro::Task<> handleWindowClose();
  void onApplicationStateChanged(Qt::ApplicationState state);

  std::unique_ptr<BackgroundServices> services_;
  QStackedLayout* stack_ = nullptr;
  SplashView* splash_ = nullptr;
  ui::Navigator* nav_ = nullptr;
  std::optional<store::RecordList> accounts_;
  // The start's read of the accounts, begun before the rest of the root is
  // made: opening the file (and a fresh file's schema) takes as long as the
  // theme and the splash together.
  QFuture<store::StoreResult<AccountRead>> accountRead_;
  std::optional<Unreadable> unreadable_;
  bool handled_ = false;
  bool revealed_ = false;  // the splash has given way to the first screen
  bool closeInProgress_ = false;
  bool orderReceiverStarted_ = false;
  bool servicesStarting_ = false;
  bool servicesReady_ = false;
  bool accountServicesWanted_ = false;
  bool seenActive_ = false;
  bool leftActive_ = false;
  int modeRequests_ = 0;
  QMetaObject::Connection stateConnection_;
  engine::WindowManagerPlugin* listeningTo_ = nullptr;
};

}  // namespace startup
