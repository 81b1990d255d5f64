#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace platform {
namespace {

constexpr DWORD kErrorHandleEof = 38;

// Set only by tests; a write looks at the flag alone while no failure is set.
std::atomic<bool> g_writeFailureSet{false};
std::mutex g_writeFailureLock;
WriteFailure g_writeFailure;

int InjectedWriteError(const std::string& native, size_t bytes) {
  if (!g_writeFailureSet.load(std::memory_order_acquire)) return 0;
  WriteFailure failure;
  {
    std::lock_guard lock(g_writeFailureLock);
    failure = g_writeFailure;
  }
  return failure ? failure(native, bytes) : 0;
}

// A missing folder on the way is "no such path", a missing file "no such file".
void SetOpenError(int err, const std::string& native) {
  if (err == ENOENT) {
    const auto slash = native.find_last_of('/');
    // The slash is kept so that "/f" has the parent "/" and not an empty string; a bare name has
    // the working folder as its parent. For "/a/b/f", a failing stat of "/a/b/" gives 3, otherwise
    // the code is 2.
    const std::string parent = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    struct stat st {};
    if (!parent.empty() && stat(parent.c_str(), &st) != 0) {
      SetLastErrorCode(ERROR_PATH_NOT_FOUND, err);
      return;
    }
  }
  SetLastErrorFromErrno(err);
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), native_(std::move(other.native_)) {
  other.fd_ = -1;
  other.native_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    native_ = std::move(other.native_);
    other.fd_ = -1;
    other.native_.clear();
  }
  return *this;
}

bool File::Open(std::string_view path, OpenMode mode) {
  Close();
  const std::string native = NativePath(path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::CreateAlways: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::OpenAlways: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetOpenError(errno, native);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastErrorCode(ERROR_ACCESS_DENIED, EISDIR);
    return false;
  }
  fd_ = fd;
  native_ = native;
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  native_.clear();
}

bool File::Read(void* buffer, size_t n, size_t& got) {
  got = 0;
  auto* p = static_cast<char*>(buffer);
  // One read may return less than was asked for before the end of the file, so the loop runs until
  // n bytes are in or read returns 0. Reaching the end is a success with a smaller `got`.
  while (got < n) {
    const ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool File::ReadExact(void* buffer, size_t n) {
  size_t got = 0;
  if (!Read(buffer, n, got)) return false;
  if (got != n) {
    // ENODATA is passed along for ErrorText: 38 taken as a Linux errno would be ENOSYS and give an
    // unrelated text.
    SetLastErrorCode(kErrorHandleEof, ENODATA);
    return false;
  }
  return true;
}

bool File::Write(const void* buffer, size_t n) {
  if (const int err = InjectedWriteError(native_, n); err != 0) {
    SetLastErrorFromErrno(err);
    return false;
  }
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool File::Seek(int64_t offset, int whence) {
  if (::lseek(fd_, static_cast<off_t>(offset), whence) < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

int64_t File::Tell() const {
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) SetLastErrorFromErrno(errno);
  return pos;
}

int64_t File::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return st.st_size;
}

bool File::Truncate(int64_t length) {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool File::Reserve(int64_t length) {
  const int64_t size = Size();
  if (size < 0) return false;
  if (length <= size) return true;
  // This also raises the file size to `length`, which is why a shorter request returned above. The
  // error is the return value; errno is not set.
  const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return false;
  }
  return true;
}

bool File::Flush() {
  // fsync gives EINVAL for a descriptor that cannot be synced, such as a pipe; that counts as
  // success.
  if (::fsync(fd_) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

void SetFileWriteFailureForTesting(WriteFailure failure) {
  std::lock_guard lock(g_writeFailureLock);
  g_writeFailureSet.store(static_cast<bool>(failure), std::memory_order_release);
  g_writeFailure = std::move(failure);
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  File in;
  // The source is opened first, so a missing source neither creates nor empties the target.
  if (!in.Open(from, OpenMode::Read)) return false;
  File out;
  if (!out.Open(to, failIfExists ? OpenMode::CreateNew : OpenMode::CreateAlways)) return false;
  std::vector<char> buf(1 << 16);
  for (;;) {
    size_t got = 0;
    if (!in.Read(buf.data(), buf.size(), got)) return false;
    if (got == 0) break;
    if (!out.Write(buf.data(), got)) return false;
  }
  return true;
}

bool DeleteFile(std::string_view path) {
  if (::unlink(NativePath(path).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool ReadWholeFile(std::string_view path, std::string& out) {
  File f;
  if (!f.Open(path, OpenMode::Read)) return false;
  const int64_t size = f.Size();
  if (size < 0) return false;
  out.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (!f.Read(out.data(), out.size(), got)) return false;
  // Cuts off the unread tail if the file became shorter after its size was taken.
  out.resize(got);
  return true;
}

}  // namespace platform
