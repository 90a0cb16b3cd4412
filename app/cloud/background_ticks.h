#pragma once
// The cloud link's two ticks that the dashboard drives while it is the
// screen on top: the automatic catalogue publisher and the invoice exchange
// between the store's devices. Neither has a store link to work with in this
// build: while its preference is off a tick does nothing; while it is on it
// says in its status that no store link is configured.

#include <QString>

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

class InvoiceExchangeService {
 public:
  static inline const QString kAutoPreference = QStringLiteral("invoice_exchange_auto_v5b2");

  // At most once per 30 s and only while the automatic exchange is on.
  // Never raises.
  static void tick();
  static QString status();
  // Runs that passed the preference and the 30 s spacing.
  static int runs();
  static void resetForTests();
};

}  // namespace cloud
