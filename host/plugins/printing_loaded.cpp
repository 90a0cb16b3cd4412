#include <host/plugins/printing_loaded.h>

#include <host/plugins/printing_module.h>

namespace host {

namespace {

const QString kNoPdf = QStringLiteral("PDF pages cannot be drawn on this computer");
const QString kNoPrinting = QStringLiteral("Printing is not available on this computer");

template <class Entry>
Entry entry(PrintingModule& module, const char* symbol) {
  return reinterpret_cast<Entry>(module.function(symbol));
}

class LoadedPdfRender : public engine::PdfRenderPlugin {
 public:
  explicit LoadedPdfRender(PrintingModule& module) : module_(module) {}
  std::unique_ptr<engine::RenderedPdf> open(const QByteArray& pdf, QString* error) override {
    auto make = entry<printing_module::PdfRenderEntry>(module_, printing_module::kPdfRender);
    if (!make) {
      if (error) *error = kNoPdf;
      return nullptr;
    }
    return make()->open(pdf, error);
  }

 private:
  PrintingModule& module_;
};

class LoadedPrinting : public engine::PrintingPlugin {
 public:
  explicit LoadedPrinting(PrintingModule& module) : module_(module) {}
  bool canPrint() const override {
    auto make = entry<printing_module::PrintingEntry>(module_, printing_module::kPrinting);
    return make && make()->canPrint();
  }
  void printPdf(const QByteArray& pdf, const QString& jobName, QWidget* parent, Callback done) override {
    auto make = entry<printing_module::PrintingEntry>(module_, printing_module::kPrinting);
    if (!make) {
      Outcome out;
      out.error = kNoPrinting;
      done(out);
      return;
    }
    make()->printPdf(pdf, jobName, parent, std::move(done));
  }

 private:
  PrintingModule& module_;
};

}  // namespace

PrintingModule::PrintingModule(const QString& path) : module_(path, "Printing module") {}

QString PrintingModule::programPath() { return LoadedModule::pathOf(printing_module::kFile); }

void* PrintingModule::function(const char* symbol) { return module_.function(symbol); }

std::shared_ptr<engine::PdfRenderPlugin> PrintingModule::pdfRender() {
  return std::make_shared<LoadedPdfRender>(*this);
}

std::shared_ptr<engine::PrintingPlugin> PrintingModule::printing() {
  return std::make_shared<LoadedPrinting>(*this);
}

bool PrintingModule::listPrinters(std::vector<std::string>& names, std::string& error) {
  names.clear();
  auto list = entry<printing_module::ListPrintersEntry>(*this, printing_module::kListPrinters);
  if (!list) {
    error = kNoPrinting.toStdString();
    return false;
  }
  return list(names, error);
}

std::unique_ptr<raw_printer::Job> PrintingModule::open(const std::string& printerName,
                                                       const std::string& jobTitle, std::string& error) {
  auto openRaw = entry<printing_module::OpenRawEntry>(*this, printing_module::kOpenRaw);
  if (!openRaw) {
    error = "Failed to open printer " + printerName;
    return nullptr;
  }
  return std::unique_ptr<raw_printer::Job>(openRaw(printerName, jobTitle, error));
}

}  // namespace host
