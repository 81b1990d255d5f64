#pragma once
// A file handle owned by value (RAII over a POSIX descriptor). Every failure returns false and
// sets the thread's last error.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class OpenMode {
  Read,           // existing file, read only
  ReadWrite,      // existing file, read and write
  CreateNew,      // new file, fails with 80 when it exists
  CreateAlways,   // new or truncated file
  OpenAlways,     // existing or new file, read and write, not truncated
  Append,         // existing or new file, writes go to its end
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // `path` is in system form and goes through NativePath.
  bool Open(std::string_view path, OpenMode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Reads up to n bytes; `got` is what was read (less at the end of the file).
  bool Read(void* buffer, size_t n, size_t& got);
  // Reads exactly n bytes or fails (last error 38, end of file, when short).
  bool ReadExact(void* buffer, size_t n);
  // Writes all n bytes or fails.
  bool Write(const void* buffer, size_t n);
  bool Seek(int64_t offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
  int64_t Tell() const;                    // -1 on failure
  int64_t Size() const;                    // -1 on failure
  bool Truncate(int64_t length);
  // Reserves space up to `length` bytes so that a later write cannot fail for lack of it.
  bool Reserve(int64_t length);
  bool Flush();
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::string native_;  // the native path it was opened by, for the write-failure seam
};

// Decides, for a test, whether a write of `bytes` bytes to the file opened by the native path
// `nativePath` fails: the errno to fail with (ENOSPC, EIO, ...), or 0 to let it go ahead. A
// write made to fail writes nothing. An empty function (the default) lets every write go.
using WriteFailure = std::function<int(const std::string& nativePath, size_t bytes)>;
void SetFileWriteFailureForTesting(WriteFailure failure);

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool DeleteFile(std::string_view path);
// Whole file into `out`; false and last error when it cannot be read.
bool ReadWholeFile(std::string_view path, std::string& out);

}  // namespace platform
