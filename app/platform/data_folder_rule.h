#pragma once
// Which folder holds the database, and when two spellings name one folder.
// Plain C++ on UTF-8 texts, no Qt: the Windows build's own test program runs
// exactly these functions, and data_paths.cpp calls them on every platform.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::folder_rule {

inline constexpr std::string_view kDatabaseFile = "TillwisePOS.db";
inline constexpr std::string_view kRestorePendingFolder = ".restore_pending";
// Joined to LOCALAPPDATA.
inline constexpr std::string_view kLocalDatabaseSubfolder = "/OrbayRetail/Database";

// The path with "\" read as "/", "." and ".." resolved, duplicate and
// trailing separators removed. ".." that has nothing left to climb over is
// kept, as is the root (a leading "/"; on Windows also "C:", "C:/" and
// "//server/").
std::string normalisedPath(std::string_view path);

// Two paths name the same place: equal once normalised, with letter case
// ignored (on Windows by the file system's own rule, elsewhere for ASCII).
bool samePath(std::string_view a, std::string_view b);

// A candidate database folder holds data when it has a TillwisePOS.db file
// or a .restore_pending folder.
bool folderHoldsData(std::string_view folder);

// Whether this user may make files in the folder, as the file system (its
// rights, a read-only medium) decides it: a file is made there and removed.
// False for a folder that does not exist.
bool folderWritable(std::string_view folder);

enum class DatabaseFolder { Executable, LocalData };

struct FolderChoice {
  DatabaseFolder folder = DatabaseFolder::Executable;
  // The executable folder held no data and this user may not write there
  // (a fresh install under Program Files): the local data folder was taken
  // instead, or, without one, the executable folder was kept anyway.
  bool executableNotWritable = false;
};

// The executable folder when it holds data; else the local data folder
// (LOCALAPPDATA + "/OrbayRetail/Database") when there is one and it holds
// data; else the executable folder when this user may write there; else the
// local data folder when there is one; else the executable folder. An empty
// LOCALAPPDATA counts as none.
FolderChoice chooseDatabaseFolder(std::string_view exeFolder, const std::optional<std::string>& localAppData);

// LOCALAPPDATA + kLocalDatabaseSubfolder.
std::string localDatabaseFolder(std::string_view localAppData);

}  // namespace platform::folder_rule

namespace platform::os {

// LOCALAPPDATA as UTF-8; nullopt when unset or empty.
std::optional<std::string> localAppData();

// How many leading characters of a "/"-only path form its root, which ".."
// never climbs over and which is kept as written.
std::size_t pathRootLength(std::string_view path);

// Whether two normalised paths are one spelling apart only in letter case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Makes a new file in the folder and removes it again; false when the file
// system refuses to make it.
bool canMakeFileIn(std::string_view folder);

}  // namespace platform::os
