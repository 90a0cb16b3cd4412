// The libraries a shared library needs, read from its file and loaded ahead
// of it on a thread of their own.

#include <host/process_setup.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace {

// Links OpenSSL's crypto library, libzip and libxlsxwriter.
const std::string kModule = ORBAY_BIN_DIR "/data/crypto_zip.so";
// The order counts: the first test compares its filtered list with this one as a sequence, so
// sorting these names would make it fail.
const std::vector<std::string> kItsOwn = {"libcrypto.so.3", "libzip.so.4", "libxlsxwriter.so.4"};

// RTLD_NOLOAD makes dlopen() answer a handle only for a library that is already in the process, so
// asking loads nothing. A handle that is answered adds a reference, which dlclose() gives back.
bool loaded(const std::string& library) {
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(NeededLibraries, AreTheOnesTheLibraryNamesInItsOrder) {
  const std::vector<std::string> needed = host::neededLibraries(kModule);
  ASSERT_FALSE(needed.empty());
  std::vector<std::string> own;
  // Other libraries may stand before, between or after the three; only the relative order of the
  // three is kept for the comparison.
  for (const std::string& name : needed)
    if (std::find(kItsOwn.begin(), kItsOwn.end(), name) != kItsOwn.end()) own.push_back(name);
  EXPECT_EQ(own, kItsOwn);
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libQt6Core.so.6"), needed.end());
}

TEST(NeededLibraries, AFileThatIsNoSoundLibraryNamesNone) {
  QFile module(QString::fromStdString(kModule));
  ASSERT_TRUE(module.open(QIODevice::ReadOnly));
  const QByteArray whole = module.readAll();
  // The cut cases below take the header alone and 2048 bytes, so the real file must be longer than
  // both for them to be cuts at all.
  ASSERT_GT(whole.size(), 4096);
  ElfW(Ehdr) header;
  std::memcpy(&header, whole.constData(), sizeof header);

  // Each broken file is the whole library with one header field changed, so a refusal can come
  // only from that field. Writing through data() detaches the copy and leaves the shared bytes of
  // "whole" as they were.
  auto withHeader = [&](auto change) {
    QByteArray copy = whole;
    ElfW(Ehdr) h = header;
    change(h);
    std::memcpy(copy.data(), &h, sizeof h);
    return copy;
  };
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", "not a library at all\n"},
      {"the header alone", whole.left(sizeof header)},
      {"cut inside its segments", whole.left(2048)},
      {"segments beyond the end", withHeader([](ElfW(Ehdr) & h) { h.e_phoff = 0x7fffffff0; })},
      {"segments of another size", withHeader([](ElfW(Ehdr) & h) { h.e_phentsize = 12; })},
      {"another word size", withHeader([](ElfW(Ehdr) & h) { h.e_ident[EI_CLASS] = ELFCLASS32; })},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    // The cases share one path, so Truncate is needed: a short case must not keep the tail of a
    // longer one before it.
    const QString path = dir.filePath(QStringLiteral("case.so"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.bytes);
    // Closing flushes the bytes before the file is read again by its path.
    out.close();
    EXPECT_TRUE(host::neededLibraries(path.toStdString()).empty()) << c.what;
  }
  EXPECT_TRUE(host::neededLibraries(dir.filePath(QStringLiteral("missing.so")).toStdString()).empty());
}

TEST(LibraryLookAhead, LoadsWhatTheLibraryNeedsButNotTheLibrary) {
  // Not linked by this program (OpenSSL's crypto library may be, under
  // another library).
  const std::vector<std::string> notYet = {"libzip.so.4", "libxlsxwriter.so.4"};
  // Without this check a library loaded earlier in the process would let the expectations below
  // pass with no work done by the look-ahead.
  for (const std::string& name : notYet) ASSERT_FALSE(loaded(name)) << name << " is loaded already";
  { host::LibraryLookAhead ahead(kModule); }  // waits for its thread
  // Asked after the look-ahead is destroyed: what it loaded has to stay loaded.
  for (const std::string& name : kItsOwn) EXPECT_TRUE(loaded(name)) << name;
  EXPECT_FALSE(loaded(kModule)) << "its static objects are made where the engine loads it";
}

TEST(LibraryLookAhead, AMissingLibraryLoadsNothing) {
  // There is nothing to compare here: the test passes when both objects, for a missing path and an
  // empty one, are made and destroyed without a crash or a hang.
  host::LibraryLookAhead ahead(ORBAY_BIN_DIR "/data/no_such_module.so");
  host::LibraryLookAhead none("");
}

}  // namespace
