#pragma once
// The cloud link's tick that the dashboard drives while it is the screen on
// top: the automatic catalogue publisher. It has no store link to work with
// in this build: while its preference is off a tick does nothing; while it
// is on it says in its status that no store link is configured. (The invoice
// exchange between the store's devices is in invoice_exchange.h.)

#include <app/store/record.h>

#include <QString>

#include <QCoroTask>

#include <functional>

namespace cloud {

class CatalogBackgroundSync {
 public:
  static inline const QString kAutoPreference = QStringLiteral("orbay_retail_catalog_auto_v4");
  static inline const QString kWaitingText = QStringLiteral("Waiting for safe screen");
  static inline const QString kNoLinkText = QStringLiteral("No store link is configured");

  // One tick. `safeScreen` is asked before each step; the tick stops with
  // kWaitingText when it gives false. One run at a time; never raises.
  static void tick(const std::function<bool()>& safeScreen);
  // The last status text ("" before the first tick that did something).
  static QString status();
  static void resetForTests();
};

}  // namespace cloud
