#include <host/plugins/raw_printer.h>

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace host::raw_printer {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text) {
  if (!text || !*text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

class SpoolerJob : public Job {
 public:
  explicit SpoolerJob(HANDLE printer) : printer_(printer) {}
  ~SpoolerJob() override {
    if (pageOpen_) EndPagePrinter(printer_);
    if (docOpen_) EndDocPrinter(printer_);
    ClosePrinter(printer_);
  }

  bool start(const std::string& title) {
    std::wstring name = wide(title);
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{};
    info.pDocName = name.data();
    info.pOutputFile = nullptr;
    info.pDatatype = raw;
    if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return false;
    docOpen_ = true;
    if (!StartPagePrinter(printer_)) return false;
    pageOpen_ = true;
    return true;
  }

  bool write(const char* data, std::size_t size, std::string& error) override {
    std::size_t sent = 0;
    while (sent < size) {
      DWORD written = 0;
      const DWORD chunk = DWORD(size - sent > 0x10000000 ? 0x10000000 : size - sent);
      if (!WritePrinter(printer_, const_cast<char*>(data + sent), chunk, &written) || written == 0) {
        error = "USB spooler write failed";
        return false;
      }
      sent += written;
    }
    return true;
  }

  bool finish(std::string& error) override {
    bool ok = true;
    if (pageOpen_ && !EndPagePrinter(printer_)) ok = false;
    pageOpen_ = false;
    if (docOpen_ && !EndDocPrinter(printer_)) ok = false;
    docOpen_ = false;
    if (!ok) error = "USB spooler write failed";
    return ok;
  }

 private:
  HANDLE printer_;
  bool docOpen_ = false;
  bool pageOpen_ = false;
};

}  // namespace

bool listPrinters(std::vector<std::string>& names, std::string& error) {
  names.clear();
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return true;  // no printer at all
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
    error = "Cannot read the list of printers";
    return false;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.push_back(narrow(info[i].pPrinterName));
  return true;
}

std::unique_ptr<Job> open(const std::string& printerName, const std::string& jobTitle, std::string& error) {
  std::wstring name = wide(printerName);
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterW(name.data(), &printer, nullptr) || !printer) {
    error = "Failed to open printer " + printerName;
    return nullptr;
  }
  auto job = std::make_unique<SpoolerJob>(printer);
  if (!job->start(jobTitle)) {
    error = "Failed to open printer " + printerName;
    return nullptr;
  }
  return job;
}

}  // namespace host::raw_printer
