#pragma once
// Paths as the system holds them (Windows form, drives, '\') and the native paths they map to.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Both '\' and '/' separate. "X:" maps to $KAV2_DRIVE_X, else to the home folder; a path that
// starts with '\' and no drive is on drive C:. A path starting with '/' is native absolute;
// anything else is relative to the working folder.
std::string NativePath(std::string_view systemPath);

// The folder of the running program, ending in '/': $KAV2_APPDIR when set, else the folder of
// /proc/self/exe.
std::string ProgramDirectory();

// Files in `folder` (system form) whose names are `prefix` followed by anything and ending in
// "." + ext, the prefix compared literally, the extension without case; sorted by name.
// Returns the file names only. An unreadable folder gives an empty list and sets the last error.
std::vector<std::string> FindFiles(std::string_view folder, std::string_view prefix,
                                   std::string_view ext);

// ASCII-only helpers: the system upper-cases and compares fixed words without the locale.
std::string AsciiUpper(std::string_view s);
bool AsciiIEquals(std::string_view a, std::string_view b);

struct DiskSpace {
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
};
using DiskQuery = std::function<bool(const std::string& nativeRoot, DiskSpace& out)>;
// Free and total space of the file system holding a drive root (system form, e.g. "C:\").
// FALSE result sets the last error.
bool GetDiskSpace(std::string_view root, DiskSpace& out);
void SetDiskQueryForTesting(DiskQuery query);

bool FileExists(std::string_view systemPath);
bool DirectoryExists(std::string_view systemPath);
// Creates one folder; sets last error 183 when it exists, 3 when its parent does not.
bool CreateDirectory(std::string_view systemPath);

// Whether a file or folder of that name exists, links followed. When not, the last error is
// 2 when only the last part of the name is missing, 3 when a folder on the way is missing or
// is no folder, 123 when the name is too long, else the system's code.
bool PathExists(std::string_view systemPath);
// Creates the folder with every missing folder on the way. False with last error 183 when the
// name already exists (as a folder or a file); otherwise the code of the creation that failed.
bool CreateDirectoryTree(std::string_view systemPath);

}  // namespace platform
