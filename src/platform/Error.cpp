/*
 * Keeps two values per thread, the code that callers see and the errno behind it, and turns a code
 * into text. The two setters in the namespace store both together, while SetLastError clears the
 * errno, so ErrorText then has to work back from the code through ErrnoForCode.
 */
#include "platform/Error.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local DWORD t_lastCode = 0;
thread_local int t_lastErrno = 0;

int ErrnoForCode(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_NAME:
      return ENAMETOOLONG;
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    default:
      return static_cast<int>(code);
  }
}
}  // namespace

DWORD GetLastError() { return t_lastCode; }

void SetLastError(DWORD code) {
  t_lastCode = code;
  t_lastErrno = 0;
}

namespace platform {

DWORD SetLastErrorFromErrno(int err) {
  DWORD code;
  switch (err) {
    case 0: code = 0; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_FILE_EXISTS; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    default: code = static_cast<DWORD>(err); break;
  }
  t_lastCode = code;
  t_lastErrno = err;
  return code;
}

void SetLastErrorCode(DWORD code, int err) {
  t_lastCode = code;
  t_lastErrno = err;
}

int LastErrno() { return t_lastErrno; }

std::string ErrorText(DWORD code) {
  if (code == 0) return {};
  // Several errnos share one code: EROFS and EACCES both become 5. The stored errno keeps the
  // exact text, but it belongs to the last code alone, so another code goes through the table,
  // where 5 gives EACCES.
  const int err = (code == t_lastCode && t_lastErrno != 0) ? t_lastErrno : ErrnoForCode(code);
  const char* text = strerrordesc_np(err);
  return text ? std::string(text) : std::string();
}

}  // namespace platform
