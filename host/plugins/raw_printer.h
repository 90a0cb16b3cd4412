#pragma once
// Raw jobs on the system's printers, by printer name: the bytes reach the
// printer as they are, untouched by any driver (the Windows spooler's "RAW"
// data type, a CUPS job of type application/vnd.cups-raw). Plain C++ with
// no Qt, so the Windows form builds against the Windows API alone. Every
// call blocks: run them off the UI thread. Texts are UTF-8.

#include <memory>
#include <string>
#include <vector>

namespace host::raw_printer {

// One open raw job.
class Job {
 public:
  virtual ~Job() = default;
  // false, with `error` set, when the spooler refused the bytes.
  virtual bool write(const char* data, std::size_t size, std::string& error) = 0;
  // Ends the job (the spooler then sends it); false with `error` on failure.
  virtual bool finish(std::string& error) = 0;
};

// The printers of the system's list, in its order; false with `error` when
// the list cannot be read.
bool listPrinters(std::vector<std::string>& names, std::string& error);

// A raw job on the printer of that name, or null with `error` set
// ("Failed to open printer <name>").
std::unique_ptr<Job> open(const std::string& printerName, const std::string& jobTitle, std::string& error);

}  // namespace host::raw_printer
