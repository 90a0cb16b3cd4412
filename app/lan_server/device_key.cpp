/*
 * Makes, stores and checks the key a device sends to the guarded routes. Loading takes the key
 * from the secure store, or generates and stores one, and puts it with its state in memory.
 * Requests are then matched against that copy alone, so nothing matches until a load or renewal
 * has succeeded. Key and state are shared between threads under one lock, which is not held during
 * store calls.
 */
#include <app/lan_server/device_key.h>

#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>

#include <QDebug>
#include <QRandomGenerator>

#include <mutex>

namespace lan_server {

namespace {

std::mutex g_keyLock;
QByteArray g_key;  // normalized
DeviceKey::State g_state = DeviceKey::State::NotLoaded;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool wellFormed(const QByteArray& key) {
  if (key.size() != 26) return false;
  for (char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'))) return false;
  return true;
}

// Key and state change under one lock, so a reader never sees Ready beside a key from another
// state.
void keep(const QByteArray& key, DeviceKey::State state) {
  std::lock_guard lock(g_keyLock);
  g_key = key;
  g_state = state;
}

}  // namespace

QString DeviceKey::generate() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QByteArray bytes;
  for (quint32 w : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((w >> shift) & 0xFF));
  QString out;
  quint32 buffer = 0;
  int bits = 0;
  for (char byte : bytes) {
    // The cast stops a negative char from spreading sign bits over the bits still waiting. Older
    // bits fall off the top of the buffer, harmlessly: at most 12 are pending.
    buffer = (buffer << 8) | quint8(byte);
    bits += 8;
    while (bits >= 5) {
      out += QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // The 3 bits left are padded with two zeros, so the last character has an index divisible by 4:
  // bits 111 give 28, which is '4'.
  if (bits > 0) out += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]);
  return out;  // 128 bits: 25 whole characters and one of 3 bits
}

QByteArray DeviceKey::normalized(QByteArrayView text) {
  QByteArray out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '-') continue;
    out.append(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
  }
  return out;
}

DeviceKey::State DeviceKey::load() {
  const engine::SecureResult read = platform::SecureStore::readBlocking(kDeviceKeyName);
  if (!read.ok) {
    qDebug().noquote() << "LAN server: the device key could not be read from the secure store:" << read.error;
    keep({}, State::Unavailable);
    return State::Unavailable;
  }
  QByteArray key = normalized(read.value.toLatin1());
  // A stored value that is missing or malformed even after normalizing falls through and is
  // overwritten by a new key.
  if (read.found && wellFormed(key)) {
    keep(key, State::Ready);
    return State::Ready;
  }
  const QString made = generate();
  const engine::SecureResult written = platform::SecureStore::writeBlocking(kDeviceKeyName, made);
  if (!written.ok) {
    qDebug().noquote() << "LAN server: the device key could not be stored in the secure store:"
                       << written.error;
    keep({}, State::Unavailable);
    return State::Unavailable;
  }
  keep(made.toLatin1(), State::Ready);
  return State::Ready;
}

QString DeviceKey::renew() {
  const QString made = generate();
  const engine::SecureResult written = platform::SecureStore::writeBlocking(kDeviceKeyName, made);
  if (!written.ok) {
    qDebug().noquote() << "LAN server: a new device key could not be stored:" << written.error;
    return {};
  }
  // Reached only after the store has accepted the key, so memory and store change together or not
  // at all.
  keep(made.toLatin1(), State::Ready);
  qDebug().noquote() << "LAN server: a new device key was made; devices paired before need it";
  return made;
}

DeviceKey::State DeviceKey::state() {
  std::lock_guard lock(g_keyLock);
  return g_state;
}

QString DeviceKey::current() {
  std::lock_guard lock(g_keyLock);
  return g_state == State::Ready ? QString::fromLatin1(g_key) : QString();
}

QString DeviceKey::grouped(const QString& key) {
  QString out;
  // The last group may be short: 26 characters give six groups of four and one of two.
  for (int i = 0; i < key.size(); i += 4) {
    if (i > 0) out += QLatin1Char(' ');
    out += key.mid(i, 4);
  }
  return out;
}

bool DeviceKey::matches(const QByteArray& authorization) {
  QByteArrayView given(authorization);
  while (!given.isEmpty() && (given.front() == ' ' || given.front() == '\t')) given = given.sliced(1);
  // The length is tested first, so that neither the comparison nor sliced(7) runs past the end.
  if (given.size() < 7 || qstrnicmp(given.data(), "bearer ", 7) != 0) return false;
  const QByteArray offered = normalized(given.sliced(7));
  QByteArray key;
  {
    std::lock_guard lock(g_keyLock);
    if (g_state != State::Ready) return false;
    key = g_key;
  }
  // Every character of the key is compared whatever the first difference,
  // so the time taken tells nothing of how much of a guess was right.
  unsigned difference = unsigned(offered.size() ^ key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    // A short offer is padded with 0. Extra characters of a long one are not visited, but the
    // sizes already differ: 27 ^ 26 leaves 1.
    const char theirs = i < offered.size() ? offered[i] : 0;
    difference |= unsigned(quint8(theirs) ^ quint8(key[i]));
  }
  return difference == 0;
}

void DeviceKey::resetForTesting() { keep({}, State::NotLoaded); }

bool unpairedDevicesAllowed() { return platform::Preferences::getBool(kAllowUnpairedPreference, false); }

}  // namespace lan_server
