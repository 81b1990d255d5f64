#include "platform/PathsTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// The native path without the separators that end it ("/" stays).
std::string Trimmed(std::string_view systemPath) {
  std::string native = NativePath(systemPath);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// The folder that holds `native` ("." for a bare name, "/" for a top-level one).
std::string ParentOf(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  std::string parent = native.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

bool IsFolder(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last error of a failed look-up of `native`: a missing last component is "no such file",
// a missing or non-folder parent "no such path".
void SetLookupError(const std::string& native, int err) {
  if (err == ENOENT) {
    SetLastErrorCode(IsFolder(ParentOf(native)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND, err);
  } else if (err == ENOTDIR) {
    SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
  } else if (err == ENAMETOOLONG) {
    SetLastErrorCode(ERROR_INVALID_NAME, err);
  } else {
    SetLastErrorFromErrno(err);
  }
}

}  // namespace

bool PathExists(std::string_view systemPath) {
  const std::string native = Trimmed(systemPath);
  struct stat st {};
  if (!native.empty() && stat(native.c_str(), &st) == 0) return true;
  SetLookupError(native, native.empty() ? ENOENT : errno);
  return false;
}

bool CreateDirectoryTree(std::string_view systemPath) {
  const std::string native = Trimmed(systemPath);
  struct stat st {};
  if (!native.empty() && stat(native.c_str(), &st) == 0) {
    SetLastErrorCode(ERROR_ALREADY_EXISTS, EEXIST);
    return false;
  }
  if (native.empty()) {
    SetLastErrorCode(ERROR_PATH_NOT_FOUND, ENOENT);
    return false;
  }
  // Each folder from the top down; those that exist already are passed over.
  size_t at = native.front() == '/' ? 1 : 0;
  while (true) {
    const size_t slash = native.find('/', at);
    const std::string step = native.substr(0, slash);
    if (!step.empty() && step.back() != '/' && mkdir(step.c_str(), 0777) != 0) {
      const int err = errno;
      if (err != EEXIST || !IsFolder(step)) {
        if (err == EEXIST) {
          SetLastErrorCode(ERROR_PATH_NOT_FOUND, ENOTDIR);
        } else if (err == ENOENT || err == ENOTDIR) {
          SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
        } else if (err == ENAMETOOLONG) {
          SetLastErrorCode(ERROR_INVALID_NAME, err);
        } else {
          SetLastErrorFromErrno(err);
        }
        return false;
      }
    }
    if (slash == std::string::npos) return true;
    at = slash + 1;
  }
}

}  // namespace platform
