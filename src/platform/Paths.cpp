#include "platform/Paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/Error.h"

namespace platform {
namespace {

std::mutex g_diskLock;
DiskQuery g_diskQuery;

char AsciiUpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The letter's case does not matter, and a variable that is set but empty counts as unset.
std::string DriveFolder(char letter) {
  const std::string var = std::string("KAV2_DRIVE_") + AsciiUpperChar(letter);
  if (const char* v = std::getenv(var.c_str()); v && *v) return v;
  return HomeFolder();
}

// Leaves one separator at the joint: "/mnt/c/" and "/x" give "/mnt/c/x". An empty `rest` gives the
// folder with a slash at its end.
std::string Join(std::string folder, std::string_view rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += rest;
  return folder;
}

// The native name without the separators that end it ("/" itself stays).
std::string TrimmedNative(std::string_view systemPath) {
  std::string native = NativePath(systemPath);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// The folder a native name lies in: "." for a bare name, "/" for one in the root.
std::string ParentOf(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// A folder that cannot be made for want of a folder on the way is a path not found.
void SetCreationError(int err) {
  if (err == ENOENT || err == ENOTDIR) {
    SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
  } else {
    SetLastErrorFromErrno(err);
  }
}

}  // namespace

std::string NativePath(std::string_view systemPath) {
  std::string p(systemPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':') {
    // What follows the colon is placed under the drive folder with or without a separator, so
    // "D:x" and "D:\x" name the same file.
    return Join(DriveFolder(p[0]), std::string_view(p).substr(2));
  }
  // A leading '\' without a drive is on drive C:; a leading '/' in the system's own text is a
  // native absolute path. Both are '/' now, so the original text decides.
  if (!systemPath.empty() && systemPath.front() == '\\') return Join(DriveFolder('C'), p);
  return p;
}

std::string ProgramDirectory() {
  std::string dir;
  if (const char* v = std::getenv("KAV2_APPDIR"); v && *v) {
    dir = v;
  } else {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      // readlink writes no terminating zero, so the length comes from n. Erasing after the last
      // slash turns "/opt/app/prog" into "/opt/app/".
      dir.assign(buf, static_cast<size_t>(n));
      dir.erase(dir.find_last_of('/') + 1);
    } else {
      dir = "./";
    }
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpperChar(c);
  return out;
}

bool AsciiIEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpperChar(a[i]) != AsciiUpperChar(b[i])) return false;
  }
  return true;
}

std::vector<std::string> FindFiles(std::string_view folder, std::string_view prefix,
                                   std::string_view ext) {
  std::vector<std::string> names;
  std::string native = NativePath(folder);
  if (native.empty()) native = ".";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(native.c_str()), closedir);
  if (!dir) {
    SetLastErrorFromErrno(errno);
    return names;
  }
  const std::string suffix = "." + std::string(ext);
  while (const dirent* e = readdir(dir.get())) {
    const std::string_view name(e->d_name);
    // Keeps prefix and suffix from sharing characters, and the substr calls below in range. With
    // prefix "a.d" and ext "d", the name "a.d" has 3 characters where 5 are needed, so it is
    // passed over.
    if (name.size() < prefix.size() + suffix.size()) continue;
    if (name.substr(0, prefix.size()) != prefix) continue;
    if (!AsciiIEquals(name.substr(name.size() - suffix.size()), suffix)) continue;
    const std::string full = Join(native, name);
    struct stat st {};
    // stat follows links, so a link to a regular file is listed; folders and broken links are not.
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  // readdir promises no order, so the names are sorted here, by byte value.
  std::sort(names.begin(), names.end());
  return names;
}

bool GetDiskSpace(std::string_view root, DiskSpace& out) {
  const std::string native = NativePath(root);
  {
    std::lock_guard lock(g_diskLock);
    // The lock is still held while the replacement runs, so it must not call GetDiskSpace or
    // SetDiskQueryForTesting itself.
    if (g_diskQuery) return g_diskQuery(native, out);
  }
  struct statvfs vfs {};
  if (statvfs(native.c_str(), &vfs) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // f_bavail leaves out the blocks reserved for root, and both counts are in units of f_frsize.
  // 1,000,000 blocks of 4096 bytes make 4,096,000,000, hence the 64-bit product.
  out.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  out.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * static_cast<uint64_t>(vfs.f_frsize);
  return true;
}

void SetDiskQueryForTesting(DiskQuery query) {
  std::lock_guard lock(g_diskLock);
  g_diskQuery = std::move(query);
}

bool FileExists(std::string_view systemPath) {
  struct stat st {};
  return stat(NativePath(systemPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view systemPath) {
  struct stat st {};
  return stat(NativePath(systemPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(std::string_view systemPath) {
  std::string native = NativePath(systemPath);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (mkdir(native.c_str(), 0777) == 0) return true;
  const int err = errno;
  // SetLastErrorFromErrno would give 80 for EEXIST and 2 for ENOENT; for a folder the codes are
  // 183 and 3.
  if (err == EEXIST) {
    SetLastErrorCode(ERROR_ALREADY_EXISTS, err);
  } else if (err == ENOENT) {
    SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
  } else {
    SetLastErrorFromErrno(err);
  }
  return false;
}

bool PathExists(std::string_view systemPath) {
  // A name that ends in a separator names a folder: a file of that name does not pass.
  const std::string native = NativePath(systemPath);
  struct stat st {};
  if (stat(native.c_str(), &st) == 0) return true;
  const int err = errno;
  if (err == ENOENT) {
    // The system tells a missing name from a missing folder on the way to it.
    const std::string trimmed = TrimmedNative(systemPath);
    struct stat parent {};
    const bool inFolder = !trimmed.empty() && stat(ParentOf(trimmed).c_str(), &parent) == 0 &&
                          S_ISDIR(parent.st_mode);
    SetLastErrorCode(inFolder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND, err);
  } else if (err == ENOTDIR) {
    SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
  } else {
    SetLastErrorFromErrno(err);
  }
  return false;
}

bool CreateDirectoryTree(std::string_view systemPath) {
  const std::string native = TrimmedNative(systemPath);
  // Each folder on the way that is missing is made and one that exists is passed over (a
  // folder that exists may refuse creation for want of rights, so it is looked at, not made).
  // A file in the place of a folder makes the next step fail as a bad path.
  for (size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    if (native[slash - 1] == '/') continue;
    const std::string step = native.substr(0, slash);
    if (mkdir(step.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST || (stat(step.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) continue;
    SetCreationError(err);
    return false;
  }
  if (mkdir(native.c_str(), 0777) == 0) return true;
  const int err = errno;
  if (err == EEXIST) {
    SetLastErrorCode(ERROR_ALREADY_EXISTS, err);
  } else {
    SetCreationError(err);
  }
  return false;
}

}  // namespace platform
