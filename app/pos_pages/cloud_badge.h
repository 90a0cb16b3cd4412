#pragma once
// The cloud button of every selling screen's header: how many online orders
// wait for review, and, pressed, the cash-order scanner, then the cloud
// orders screen with the scanned order (or none) preselected. It samples
// the receiver's pending count on its own 3 s timer and never asks the
// cloud. A staff user sees it only with both cloud-order rights.

#include <app/store/record.h>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace pos {

class OrbayPosCloudBadge : public QWidget {
  Q_OBJECT
 public:
  // `user`: the signed-in user's record. `onFlowEnd` runs each time an open
  // flow of the badge ends.
  explicit OrbayPosCloudBadge(store::Record user, std::function<void()> onFlowEnd = {},
                              QWidget* parent = nullptr);
  ~OrbayPosCloudBadge() override;
  // Whether a cloud link (a store slug) is set up.
  static bool linkConfigured();

  bool permitted() const { return permitted_; }
  int pendingCount() const { return count_; }
  // The text of the count pill ("" when none shows).
  QString pillText() const;
  bool opening() const { return opening_; }
  // How many rights reads the refreshes made (tests, benches).
  int rightsReads() const { return rightsReads_; }

  // The 3 s tick's work; also run once when the badge is put on screen.
  QCoro::Task<> refresh();
  // The press.
  QCoro::Task<> open();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Tests only: the refresh period (3000 ms restores it).
  static void setPeriodForTesting(int ms);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<bool> isPermitted();
  void finishFlow();

  store::Record user_;
  std::function<void()> onFlowEnd_;
  QTimer* timer_ = nullptr;
  bool permitted_ = false;
  int count_ = 0;
  bool refreshing_ = false;
  bool opening_ = false;
  int rightsReads_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace pos
