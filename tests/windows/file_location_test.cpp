// "Open file location" starts the explorer with "/select," and the saved
// file as two arguments of their own: a path with blanks, commas or quotes
// must reach it whole, as Windows splits a command line back into
// arguments.

#include <tests/windows/harness.h>

#include <app/catalog_pages/file_location.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> splitBack(const std::wstring& commandLine) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
  std::vector<std::wstring> out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

}  // namespace

WIN_TEST(file_location_selects_the_file_in_the_explorer) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"C:/Users/Sam/Documents/categories-items-Ab12Cd34.xlsx",
       "C:\\Users\\Sam\\Documents\\categories-items-Ab12Cd34.xlsx"},
      {"C:\\Data\\My Shop, Ltd\\menu.xlsx", "C:\\Data\\My Shop, Ltd\\menu.xlsx"},
      {"D:/\xd9\x82\xd8\xa7\xd8\xa6\xd9\x85\xd8\xa9 & list/x.xlsx",
       "D:\\\xd9\x82\xd8\xa7\xd8\xa6\xd9\x85\xd8\xa9 & list\\x.xlsx"},
  };
  for (const Case& c : cases) {
    wintest::Row row(c.path);
    const catalog_pages::os::FileLocationLaunch launch = catalog_pages::os::fileLocationLaunch(c.path);
    CHECK_EQ(launch.program, std::string("explorer.exe"));
    CHECK(launch.folder.empty());
    CHECK_EQ(launch.arguments.size(), size_t(2));
    if (launch.arguments.size() != 2) continue;
    CHECK_EQ(launch.arguments[0], std::string("/select,"));
    CHECK_EQ(launch.arguments[1], std::string(c.expected));
    std::wstring line = L"explorer.exe";
    for (const std::string& a : launch.arguments) line += L" " + wintest::quoteArgument(wintest::wide(a));
    const std::vector<std::wstring> back = splitBack(line);
    CHECK_EQ(back.size(), size_t(3));
    if (back.size() == 3) CHECK_EQ(wintest::utf8(back[2]), std::string(c.expected));
  }
}
