#pragma once
// The thread's last error, kept as the system keeps its "Win32 code". For the cases the system
// names, the code is the Windows one (2 no such file, 3 no such path, 5 access denied, 80 the
// file exists, 123 a bad name, 161 a bad path, 183 already exists); otherwise it is the errno.
#include <string>

#include "platform/Types.h"

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;

DWORD GetLastError();
void SetLastError(DWORD code);

namespace platform {

// Records a failed call's errno as the thread's last error and returns the code stored.
DWORD SetLastErrorFromErrno(int err);
// As above, with the Windows code chosen by the caller (e.g. 183 for a folder that exists).
void SetLastErrorCode(DWORD code, int err);
// The errno behind the thread's last error (0 when it was set by SetLastError alone).
int LastErrno();
// The system's text for a code: strerror of the errno behind it, no line end; empty when the
// code has no text.
std::string ErrorText(DWORD code);

}  // namespace platform
