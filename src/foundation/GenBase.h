#pragma once
// The build-stamp base of the system's main classes, with its small utilities.
#include <string>

#include "platform/Types.h"

// The configuration word a program's classes pass with their build stamp ("Release" in the
// desktop program, "Debug" in the console program). Each program's main sets it first.
void SetBuildConfiguration(const char* config);
const char* BuildConfiguration();

class CGenBase {
 public:
  CGenBase() = default;

  void SetBuildInfo(const char* buildDate, const char* sourceFile, const char* buildConfig);
  void GetBuildInfo(std::string& buildDate, std::string& sourceFile) const;

  static BOOL FormatFileSize(ULONGLONG bytes, std::string& text);
  static void GetWin32ErrorText(std::string& text, DWORD code);
  static void GetLastErrorText(std::string& text);
  static ULONGLONG* FileTimeToUInt64(ULONGLONG* dest, const FILETIME* src);
  static FILETIME* UInt64ToFileTime(FILETIME* dest, const ULONGLONG* src);
  static double FileTimeDiffMs(const FILETIME* a, const FILETIME* b);

 private:
  std::string m_strBuildStamp;
  std::string m_strSourceFile;
};

// Each class stamps itself with the time stamp of its own source file.
#define KAV_SET_BUILD_INFO(config) SetBuildInfo(__TIMESTAMP__, __FILE__, (config))
