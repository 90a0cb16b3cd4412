#pragma once
// Process preparation that differs per platform (console, COM, command line).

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

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> entryArguments(int argc, char** argv);

}  // namespace host
