#pragma once
// Process preparation that differs per platform (console, COM, command line).

#include <memory>
#include <string>
#include <vector>

namespace host {

// Attaches to the parent's console when there is one (Windows) and sends
// standard output and error there, unless the parent redirected them; a no-op
// on platforms where standard streams are always inherited.
void attachConsole();

// Initialises COM for the UI thread as a single-threaded apartment for the
// life of the object (Windows); a no-op elsewhere.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_ = false;
};

// Starts reading the system's font configuration on a thread of its own, so
// that it runs while the toolkit starts and the application library loads;
// the first text the login lays out would otherwise wait for it on the UI
// thread. A no-op where the toolkit does not use fontconfig (Windows).
void startFontConfiguration();

// The libraries a shared library names as needed (its DT_NEEDED entries), in
// its own order; nothing when the file cannot be read as a shared library of
// this machine's word size. Always nothing on Windows.
std::vector<std::string> neededLibraries(const std::string& library);

// Loads the libraries that a shared library needs, on a thread of its own,
// so that the engine's load of it on the UI thread finds them loaded and
// bound. The system's libraries are bound whole when they load (Debian
// builds them with -z now): for the application library that is the dozen
// libraries it alone links, several milliseconds of the start, which now
// run while the toolkit starts. Only the needed libraries: the library's
// own static objects are made where the engine loads it. The object waits
// for the thread's end when it goes. A no-op on Windows.
class LibraryLookAhead {
 public:
  explicit LibraryLookAhead(const std::string& library);
  ~LibraryLookAhead();
  LibraryLookAhead(const LibraryLookAhead&) = delete;
  LibraryLookAhead& operator=(const LibraryLookAhead&) = delete;

  // The application library of the running executable, where the engine
  // loads it from; empty on Windows.
  static std::string applicationLibrary();

 private:
  struct Loading;
  std::unique_ptr<Loading> loading_;
};

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> entryArguments(int argc, char** argv);

}  // namespace host
