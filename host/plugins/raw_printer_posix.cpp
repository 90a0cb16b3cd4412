#include <host/plugins/raw_printer.h>

#include <cups/cups.h>

#include <string>
#include <vector>

namespace host::raw_printer {

namespace {

// Each job keeps its own connection to the scheduler: the default one is
// per thread, and a job's steps may run on different worker threads.
class CupsJob : public Job {
 public:
  CupsJob(http_t* http, std::string printer, int id) : http_(http), printer_(std::move(printer)), id_(id) {}
  ~CupsJob() override {
    if (id_ > 0 && !finished_) cupsCancelJob2(http_, printer_.c_str(), id_, 0);
    httpClose(http_);
  }

  bool write(const char* data, std::size_t size, std::string& error) override {
    if (!started_) {
      if (cupsStartDocument(http_, printer_.c_str(), id_, "receipt", CUPS_FORMAT_RAW, 1) !=
          HTTP_STATUS_CONTINUE) {
        error = "USB spooler write failed";
        return false;
      }
      started_ = true;
    }
    if (cupsWriteRequestData(http_, data, size) != HTTP_STATUS_CONTINUE) {
      error = "USB spooler write failed";
      return false;
    }
    return true;
  }

  bool finish(std::string& error) override {
    finished_ = true;
    if (!started_) {
      // Nothing was written: no empty page for the printer.
      cupsCancelJob2(http_, printer_.c_str(), id_, 0);
      return true;
    }
    if (cupsFinishDocument(http_, printer_.c_str()) != IPP_STATUS_OK) {
      error = "USB spooler write failed";
      return false;
    }
    return true;
  }

 private:
  http_t* http_;
  std::string printer_;
  int id_;
  bool started_ = false;
  bool finished_ = false;
};

http_t* connectScheduler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
}

}  // namespace

bool listPrinters(std::vector<std::string>& names, std::string& error) {
  names.clear();
  http_t* http = connectScheduler();
  if (!http) {
    // No scheduler running: a machine without printers.
    return true;
  }
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  for (int i = 0; i < count; ++i)
    if (!dests[i].instance) names.emplace_back(dests[i].name);
  cupsFreeDests(count, dests);
  httpClose(http);
  (void)error;
  return true;
}

std::unique_ptr<Job> open(const std::string& printerName, const std::string& jobTitle, std::string& error) {
  error = "Failed to open printer " + printerName;
  if (printerName.empty()) return nullptr;
  http_t* http = connectScheduler();
  if (!http) return nullptr;
  cups_dest_t* dest = cupsGetNamedDest(http, printerName.c_str(), nullptr);
  if (!dest) {
    httpClose(http);
    return nullptr;
  }
  cupsFreeDests(1, dest);
  const int id = cupsCreateJob(http, printerName.c_str(), jobTitle.c_str(), 0, nullptr);
  if (id <= 0) {
    httpClose(http);
    return nullptr;
  }
  error.clear();
  return std::make_unique<CupsJob>(http, printerName, id);
}

}  // namespace host::raw_printer
