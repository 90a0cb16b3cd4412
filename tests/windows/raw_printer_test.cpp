// Raw spooler jobs by printer name: the list of printers reads, and a name
// the list does not hold fails to open with the printer driver's sentence.

#include <tests/windows/harness.h>

#include <host/plugins/raw_printer.h>

namespace {

WIN_TEST(raw_printer_list_reads) {
  std::vector<std::string> names;
  std::string error;
  CHECK(host::raw_printer::listPrinters(names, error));
  CHECK_EQ(error, std::string());
}

WIN_TEST(raw_printer_unknown_name_fails_to_open) {
  for (const std::string& name : {std::string("No Such Receipt Printer"),
                                  std::string("\xD8\xB7\xD8\xA7\xD8\xA8\xD8\xB9\xD8\xA9"), std::string()}) {
    wintest::Row row(name);
    std::string error;
    const auto job = host::raw_printer::open(name, "Orbay receipt", error);
    CHECK(job == nullptr);
    CHECK_EQ(error, "Failed to open printer " + name);
  }
}

}  // namespace
