#include "flightdata/KRDFileHandle.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Error.h"

namespace {

// pread until n bytes or the end of the file; false only when the system call fails.
bool ReadAt(int fd, int64_t offset, unsigned char* out, size_t n, size_t& got) {
  got = 0;
  while (got < n) {
    const ssize_t r =
        ::pread(fd, out + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      platform::SetLastErrorFromErrno(errno);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool CKRDFileHandle::Open(std::string_view path) {
  Close();
  if (!m_File.Open(path, platform::OpenMode::Read)) return false;
  return true;
}

void CKRDFileHandle::Close() {
  m_File.Close();
  m_pBuffer.reset();
  m_nBufferLength = 0;
  m_nBufferStart = 0;
  m_nPointer = 0;
}

bool CKRDFileHandle::Seek(int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    base = m_nPointer;
  } else if (origin == SEEK_END) {
    base = Size();
    if (base < 0) return false;
  } else if (origin != SEEK_SET) {
    platform::SetLastErrorFromErrno(EINVAL);
    return false;
  }
  // Positions are 64-bit throughout, so a damaged word count can move the pointer far past the
  // end of the file but never wrap it back into the file.
  if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset)) {
    platform::SetLastErrorFromErrno(EINVAL);
    return false;
  }
  m_nPointer = base + offset;
  return true;
}

int64_t CKRDFileHandle::Size() const {
  if (!m_File.IsOpen()) {
    platform::SetLastErrorFromErrno(EBADF);
    return -1;
  }
  return m_File.Size();
}

bool CKRDFileHandle::Fill(int64_t start, size_t bytes) {
  if (!m_pBuffer) m_pBuffer = std::make_unique<unsigned char[]>(kBufferBytes);
  m_nBufferLength = 0;
  m_nBufferStart = start;
  m_nFillBytes = bytes;
  size_t got = 0;
  if (!ReadAt(m_File.Descriptor(), start, m_pBuffer.get(), bytes, got)) return false;
  m_nBufferLength = got;
  return true;
}

bool CKRDFileHandle::Read(void* buffer, size_t n, size_t& got) {
  got = 0;
  if (!m_File.IsOpen()) {
    platform::SetLastErrorFromErrno(EBADF);
    return false;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < n) {
    const size_t want = n - got;
    const int64_t bufferEnd = m_nBufferStart + static_cast<int64_t>(m_nBufferLength);
    if (m_nBufferLength > 0 && m_nPointer >= m_nBufferStart && m_nPointer < bufferEnd) {
      const auto offset = static_cast<size_t>(m_nPointer - m_nBufferStart);
      const size_t k = std::min(want, m_nBufferLength - offset);
      std::memcpy(out + got, m_pBuffer.get() + offset, k);
      got += k;
      m_nPointer += static_cast<int64_t>(k);
      continue;
    }
    if (want >= kBufferBytes) {
      // A large read (a whole data block) goes straight into the caller's memory.
      size_t direct = 0;
      const bool ok = ReadAt(m_File.Descriptor(), m_nPointer, out + got, want, direct);
      got += direct;
      m_nPointer += static_cast<int64_t>(direct);
      return ok;
    }
    // Reading on from the buffered bytes, or just before them (a backward scan), fills twice
    // as much as the last time; a read anywhere else fills a little from the pointer on. A
    // backward fill keeps the bytes that lead up to the pointer.
    const int64_t bufferStart = m_nBufferStart;
    const bool onward = m_nBufferLength > 0 && m_nPointer == bufferEnd;
    const bool backward = m_nBufferLength > 0 && m_nPointer < bufferStart &&
                          bufferStart - m_nPointer < static_cast<int64_t>(kBufferBytes);
    size_t bytes = std::max(want, kFirstFillBytes);
    if (onward || backward) bytes = std::max(want, std::min(kBufferBytes, 2 * m_nFillBytes));
    bytes = std::min(bytes, kBufferBytes);
    int64_t start = m_nPointer;
    if (backward) {
      start = std::max<int64_t>(
          0, m_nPointer + static_cast<int64_t>(want) - static_cast<int64_t>(bytes));
    }
    if (!Fill(start, bytes)) return false;
    if (m_nPointer >= m_nBufferStart + static_cast<int64_t>(m_nBufferLength)) break;  // end
  }
  return true;
}

bool CKRDFileHandle::ReadWord(DWORD& word) {
  const int64_t bufferEnd = m_nBufferStart + static_cast<int64_t>(m_nBufferLength);
  if (m_nPointer >= m_nBufferStart && m_nPointer + 4 <= bufferEnd) {
    std::memcpy(&word, m_pBuffer.get() + (m_nPointer - m_nBufferStart), 4);
    m_nPointer += 4;
    return true;
  }
  size_t got = 0;
  const int64_t before = m_nPointer;
  if (!Read(&word, 4, got)) return false;
  if (got != 4) {
    // A word cut off by the end of the file is no word: the pointer stays before it.
    m_nPointer = before;
    return false;
  }
  return true;
}
