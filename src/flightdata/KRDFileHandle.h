#pragma once
// One raw-data file opened for reading, with a file pointer of its own and a read buffer filled
// by positioned reads. The reader looks at a file one word at a time (flags, record fields,
// searches forward and backward); the buffer turns that into large reads without changing any
// position or result. The file is never mapped: a recording may shrink or grow while it is
// open, and a read past its end simply returns fewer bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/File.h"
#include "platform/Types.h"

class CKRDFileHandle {
 public:
  static constexpr size_t kBufferBytes = 64 * 1024;
  // A read at a new place fills only this much: walking a file's records reads one record
  // head per data block and must not pay for the block's words. Reading on from there, forward
  // or backward, doubles the fill up to kBufferBytes.
  static constexpr size_t kFirstFillBytes = 1024;

  CKRDFileHandle() = default;
  CKRDFileHandle(const CKRDFileHandle&) = delete;
  CKRDFileHandle& operator=(const CKRDFileHandle&) = delete;

  // Opens an existing file (system form of the path) for reading; others may read it too.
  bool Open(std::string_view path);
  void Close();
  bool IsOpen() const { return m_File.IsOpen(); }

  // The file pointer. It may stand beyond the end of the file; it can never be negative.
  int64_t Tell() const { return m_nPointer; }
  // origin: SEEK_SET, SEEK_CUR or SEEK_END. Fails, with the thread's last error set and the
  // pointer unchanged, when the new position would lie before the start of the file.
  bool Seek(int64_t offset, int origin);
  // Reads up to n bytes at the pointer and moves it by the bytes read; fewer bytes (none at
  // all) at the end of the file. False with the last error set when the system read fails.
  bool Read(void* buffer, size_t n, size_t& got);
  // One whole word at the pointer; false at the end of the file or on a failed read.
  bool ReadWord(DWORD& word);
  // The file's current size; -1 with the last error set on failure.
  int64_t Size() const;
  // Forgets the buffered bytes, so that the next read sees the file as it is now.
  void DropBuffer() { m_nBufferLength = 0; }

 private:
  bool Fill(int64_t start, size_t bytes);

  platform::File m_File;
  int64_t m_nPointer = 0;
  std::unique_ptr<unsigned char[]> m_pBuffer;
  int64_t m_nBufferStart = 0;
  size_t m_nBufferLength = 0;
  size_t m_nFillBytes = 0;  // what the last fill asked for
};
