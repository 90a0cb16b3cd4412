#pragma once
// The pending cloud-order badge of the selling screen's header. It counts
// the cloud orders waiting for this store; with no cloud link set up on
// this device there is nothing to count and it shows nothing.

#include <app/store/record.h>

#include <QWidget>

namespace pos {

class OrbayPosCloudBadge : public QWidget {
  Q_OBJECT
 public:
  explicit OrbayPosCloudBadge(store::Record account, QWidget* parent = nullptr);
  // Whether a cloud link (a store slug) is set up.
  static bool linkConfigured();
  QSize sizeHint() const override { return {0, 0}; }

 private:
  store::Record account_;
};

}  // namespace pos
