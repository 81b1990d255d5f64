/*
 * Holds the build stamp and source name a class sets for itself, with stateless helpers for sizes,
 * system error text and file times. The configuration word sits apart in one process-wide atomic
 * pointer, and SetBuildInfo takes its word as an argument instead of reading that pointer. The
 * time helpers move between FILETIME and a 64-bit count by plain byte copy.
 */
#include "foundation/GenBase.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Error.h"

namespace {
// The pointer alone is stored, so the text behind it must outlive its readers; null until set.
std::atomic<const char*> g_buildConfig{nullptr};
}

void SetBuildConfiguration(const char* config) { g_buildConfig.store(config); }
const char* BuildConfiguration() { return g_buildConfig.load(); }

void CGenBase::SetBuildInfo(const char* buildDate, const char* sourceFile,
                            const char* buildConfig) {
  m_strBuildStamp = buildDate ? buildDate : "";
  if (buildConfig) {
    m_strBuildStamp += " [";
    m_strBuildStamp += buildConfig;
    m_strBuildStamp += "]";
  }
  m_strSourceFile = sourceFile ? sourceFile : "";
}

void CGenBase::GetBuildInfo(std::string& buildDate, std::string& sourceFile) const {
  buildDate = m_strBuildStamp;
  sourceFile = m_strSourceFile;
}

BOOL CGenBase::FormatFileSize(ULONGLONG bytes, std::string& text) {
  const double value = static_cast<double>(bytes);
  char buf[64];
  if (value == 0.0) {
    text = "0 Bytes";
  } else if (value < 1024.0) {
    text = "< 1 KB";
  } else if (value < 1048576.0) {
    // Halves round away from zero, as the fixed-point digit conversion does.
    const double kb = std::floor(value * 0.0009765625 + 0.5);
    std::snprintf(buf, sizeof buf, "%.0f KB", kb);
    text = buf;
  } else {
    // Rounding to tenths before splitting lets a carry reach the whole part: 2097151 bytes give 20
    // tenths, so "2.0 MB".
    const double tenths = std::floor(value * 9.5367431640625e-7 * 10.0 + 0.5);
    const double whole = std::floor(tenths / 10.0);
    const int digit = static_cast<int>(tenths - whole * 10.0);
    std::snprintf(buf, sizeof buf, "%.0f.%d MB", whole, digit);
    text = buf;
  }
  return TRUE;
}

void CGenBase::GetWin32ErrorText(std::string& text, DWORD code) {
  text = platform::ErrorText(code);
  if (text.size() > 2047) text.clear();
}

void CGenBase::GetLastErrorText(std::string& text) { GetWin32ErrorText(text, GetLastError()); }

ULONGLONG* CGenBase::FileTimeToUInt64(ULONGLONG* dest, const FILETIME* src) {
  std::memcpy(dest, src, sizeof(ULONGLONG));
  return dest;
}

FILETIME* CGenBase::UInt64ToFileTime(FILETIME* dest, const ULONGLONG* src) {
  std::memcpy(dest, src, sizeof(FILETIME));
  return dest;
}

double CGenBase::FileTimeDiffMs(const FILETIME* a, const FILETIME* b) {
  ULONGLONG ua, ub;
  FileTimeToUInt64(&ua, a);
  FileTimeToUInt64(&ub, b);
  // The smaller count is taken from the larger because an unsigned difference would wrap; a 25000
  // ticks before b gives -2.5.
  if (ua > ub) return static_cast<double>(ua - ub) / 10000.0;
  return -(static_cast<double>(ub - ua) / 10000.0);
}
