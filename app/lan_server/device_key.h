#pragma once
// The key that pairs a waiter device with this till. Guests' phones need
// none; the routes that read the shop's records or write, cancel and print
// do. It is made once (128 random bits), kept in the secure store, and held
// in memory so a request never waits for the secret service.

#include <QByteArray>
#include <QString>

namespace lan_server {

inline constexpr const char* kDeviceKeyName = "orbay_lan_device_key";
// The preference that opens the device routes to any device, as before
// pairing existed.
inline constexpr const char* kAllowUnpairedPreference = "orbay_lan_allow_unpaired";

class DeviceKey {
 public:
  DeviceKey() = delete;

  enum class State { NotLoaded, Ready, Unavailable };

  // Reads the key from the secure store, making and storing one when there
  // is none. Blocking: call it on a worker thread. Ready, or Unavailable
  // when the secure store cannot be read or written (the reason is logged).
  static State load();
  // A new key replaces the stored one; the old one fails from now on.
  // Blocking, on a worker. The new key, or empty when it could not be stored
  // (the old key then stays in force).
  static QString renew();

  static State state();
  // The key as stored (26 characters of RFC 4648 base 32), empty unless
  // Ready. For the pairing dialog only; never logged.
  static QString current();
  // The key in groups of four, as the dialog shows it.
  static QString grouped(const QString& key);

  // Whether an Authorization header carries the key: "Bearer " and the key,
  // letter case, blanks and hyphens ignored. Constant time over the key.
  static bool matches(const QByteArray& authorization);

  // 128 random bits as 26 base-32 characters.
  static QString generate();
  // Upper case, blanks and hyphens removed.
  static QByteArray normalized(QByteArrayView text);

  // Tests: forget the loaded key.
  static void resetForTesting();
};

// Whether the device routes answer without the key (the preference).
bool unpairedDevicesAllowed();

}  // namespace lan_server
