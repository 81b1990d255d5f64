#pragma once
// The data block in memory: the words of one DATABLOCKREC with a word cursor. The buffer is
// allocated on first use, grows only for a block larger than every block before it, and is
// kept across blocks.
//
// A block of 0 words is a valid record that holds nothing: its cursor is at once before its
// first and past its last word (AtStart and AtEnd both set), no move changes that, and no word
// is ever read from it.
#include <cstdint>
#include <memory>

#include "flightdata/KRDFormat.h"
#include "platform/Types.h"

struct KRDFILE;
class CKRDRead;

class CDataBlockBuffer {
 public:
  CDataBlockBuffer() = default;
  ~CDataBlockBuffer() = default;
  CDataBlockBuffer(const CDataBlockBuffer&) = delete;
  CDataBlockBuffer& operator=(const CDataBlockBuffer&) = delete;

  // Forgets the block; the memory, Count and Capacity stay.
  void Invalidate();
  // Makes room for nWords; false when the memory cannot be had (the buffer is then unusable).
  BOOL Allocate(int nWords);
  // Loads nWords words from f's file pointer. A block cut short by the end of its file holds
  // the whole words that are there.
  BOOL Read(KRDFILE* f, int nWords);

  void ToEnd();
  void GoToIndex(int i);
  BOOL GoToIndex(int i, uint64_t* clock);
  void SetPos(DWORD* p);
  BOOL SetPos(DWORD* p, uint64_t* clock);
  // The clock of the particle that holds the cursor's word, the cursor left on that
  // particle's first word. A particle without its own index-4 or index-9 word (cut short)
  // gives the clock of the next particle, the cursor on that particle's first word.
  BOOL GetParticleTime(uint64_t* clock);

  void Next() {
    if (m_nCount == 0) return;
    if (m_pCur >= m_pLast) {
      m_pCur = m_pLast;
      m_bAtEnd = true;
    } else {
      ++m_pCur;
      m_bAtEnd = false;
    }
    if (m_pCur > m_pStart) m_bAtStart = false;
  }
  void Previous() {
    if (m_nCount == 0) return;
    if (m_pCur <= m_pStart) {
      m_pCur = m_pStart;
      m_bAtStart = true;
    } else {
      --m_pCur;
    }
    m_bAtEnd = false;
  }
  void Rewind() {
    if (m_bValid) m_pCur = m_pStart;
  }

  // The word under the cursor; 0 when there is none (no block, or a block of 0 words).
  DWORD GetWord() const { return (m_bValid && m_nCount > 0) ? *m_pCur : 0; }
  DWORD* GetCurrentPtr() const { return m_bValid ? m_pCur : nullptr; }
  DWORD* GetStartPtr() const { return m_bValid ? m_pStart : nullptr; }
  DWORD* GetLastPtr() const { return m_bValid ? m_pLast : nullptr; }
  // Index of the cursor's word within the block.
  DWORD GetIndex() const { return m_bValid ? static_cast<DWORD>(m_pCur - m_pStart) : 0; }
  // The file offset of the word under the cursor.
  DWORD GetFileAddress() const {
    return m_nFilePos + 4u * static_cast<DWORD>(m_bValid ? (m_pCur - m_pStart) : 0);
  }
  DWORD GetFileNumber() const { return m_nFileNumber; }
  // The file record the block came from. Its number alone does not identify it: damaged files
  // of one flight may share a number (0 when their header could not be read).
  KRDFILE* GetFile() const { return m_bValid ? m_pFile : nullptr; }
  DWORD GetFilePos() const { return m_nFilePos; }
  DWORD GetCount() const { return m_nCount; }
  DWORD GetCapacity() const { return m_nCapacity; }
  BOOL IsValid() const { return m_bValid; }
  BOOL IsAtStart() const { return m_bAtStart; }
  BOOL IsAtEnd() const { return m_bAtEnd; }
  bool IsEmpty() const { return m_nCount == 0; }

 private:
  friend class CKRDRead;

  // Puts the cursor on word i of a non-empty block, clearing AtEnd (the cursor is on the word,
  // not past it).
  void PlaceOn(DWORD i);

  DWORD m_nFilePos = 0;     // file offset of the block's first data word
  DWORD m_nFileNumber = 0;  // FileNumber of the file the block came from
  KRDFILE* m_pFile = nullptr;  // and its record
  BOOL m_bValid = 0;
  DWORD m_nCount = 0;
  BOOL m_bAtStart = 0;  // the cursor is on, or was pushed before, the first word
  BOOL m_bAtEnd = 0;    // the cursor was moved past the last word (it stays on the last word)
  DWORD* m_pStart = nullptr;
  DWORD* m_pCur = nullptr;
  DWORD* m_pLast = nullptr;
  DWORD m_nCapacity = 0;
  std::unique_ptr<DWORD[]> m_pWords;
};
