// The restore's durable file steps on Windows: a flushed write, a rename that
// replaces a file and one that moves a folder, under any folder name.

#include <tests/windows/harness.h>

#include <app/platform/durable_files.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace platform::os;

std::string contentOf(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

WIN_TEST(durable_write_creates_or_replaces_the_file) {
  wintest::TempFolder dir;
  const std::wstring folder = dir / L"\u0628\u064A\u0627\u0646\u0627\u062A";
  REQUIRE(wintest::makeFolders(folder));
  const std::wstring file = folder + L"\\committed";
  CHECK(writeFileDurably(wintest::utf8(file), "first text").ok);
  CHECK(writeFileDurably(wintest::utf8(file), "complete").ok);
  CHECK_EQ(contentOf(file), std::string("complete"));
  CHECK(syncFile(wintest::utf8(file)).ok);
  CHECK(syncFolder(wintest::utf8(folder)).ok);
}

WIN_TEST(durable_rename_replaces_a_file_and_moves_a_folder) {
  wintest::TempFolder dir;
  const std::wstring live = dir / L"TillwisePOS.db";
  const std::wstring next = dir / L"TillwisePOS.db.restore_new";
  REQUIRE(writeFileDurably(wintest::utf8(live), "old").ok);
  REQUIRE(writeFileDurably(wintest::utf8(next), "new").ok);
  CHECK(renameDurably(wintest::utf8(next), wintest::utf8(live)).ok);
  CHECK_EQ(contentOf(live), std::string("new"));
  CHECK(!exists(next));

  const std::wstring stage = dir / L".restore_stage_1";
  REQUIRE(wintest::makeFolders(stage));
  REQUIRE(writeFileDurably(wintest::utf8(stage + L"\\tag"), "restore_1_").ok);
  CHECK(renameDurably(wintest::utf8(stage), wintest::utf8(dir / L".restore_pending")).ok);
  CHECK_EQ(contentOf(dir / L".restore_pending\\tag"), std::string("restore_1_"));
}

WIN_TEST(durable_steps_on_missing_files_fail_with_the_system_text) {
  wintest::TempFolder dir;
  const auto write = writeFileDurably(wintest::utf8(dir / L"missing\\file"), "x");
  CHECK(!write.ok);
  CHECK(!write.error.empty());
  const auto rename = renameDurably(wintest::utf8(dir / L"none"), wintest::utf8(dir / L"other"));
  CHECK(!rename.ok);
  CHECK(rename.error.find_first_of("\r\n") == std::string::npos);
}

}  // namespace
