#include <app/platform/data_folder_rule.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform::folder_rule {

namespace {

// std::filesystem reads a char path in the system's narrow code page on
// Windows; spelled as char8_t it is read as UTF-8 everywhere.
std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string normalisedPath(std::string_view path) {
  if (path.empty()) return {};
  std::string slashed(path);
  for (char& c : slashed)
    if (c == '\\') c = '/';

  const std::size_t rootLength = os::pathRootLength(slashed);
  const std::string_view root = std::string_view(slashed).substr(0, rootLength);
  std::vector<std::string_view> segments;
  std::string_view rest = std::string_view(slashed).substr(rootLength);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." && !segments.empty() && segments.back() != "..") {
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }

  std::string out(root);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  if (out.empty()) return ".";
  // A trailing separator goes, except where it is what makes the root one:
  // "/" and, on Windows, "C:/".
  const bool driveRoot = out.size() == 3 && out[1] == ':';
  if (out.size() > 1 && out.back() == '/' && !driveRoot) out.pop_back();
  return out;
}

bool samePath(std::string_view a, std::string_view b) {
  return os::equalIgnoringCase(normalisedPath(a), normalisedPath(b));
}

bool folderHoldsData(std::string_view folder) {
  const std::string base = std::string(folder) + "/";
  std::error_code ignored;
  return std::filesystem::is_regular_file(fsPath(base + std::string(kDatabaseFile)), ignored) ||
         std::filesystem::is_directory(fsPath(base + std::string(kRestorePendingFolder)), ignored);
}

bool folderWritable(std::string_view folder) { return !folder.empty() && os::canMakeFileIn(folder); }

FolderChoice chooseDatabaseFolder(std::string_view exeFolder,
                                  const std::optional<std::string>& localAppData) {
  const bool hasLocal = localAppData && !localAppData->empty();
  if (folderHoldsData(exeFolder)) return {DatabaseFolder::Executable};
  if (hasLocal && folderHoldsData(localDatabaseFolder(*localAppData))) return {DatabaseFolder::LocalData};
  // A first start: the data begins where this user may keep it.
  if (folderWritable(exeFolder)) return {DatabaseFolder::Executable};
  return {hasLocal ? DatabaseFolder::LocalData : DatabaseFolder::Executable, true};
}

std::string localDatabaseFolder(std::string_view localAppData) {
  return std::string(localAppData) + std::string(kLocalDatabaseSubfolder);
}

}  // namespace platform::folder_rule
