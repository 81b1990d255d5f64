#pragma once
// The one error object of the system, thrown and caught by value.
#include <functional>
#include <string>

#include "platform/Types.h"

class CGenException {
 public:
  CGenException();
  explicit CGenException(const std::string& thrower);
  explicit CGenException(const char* thrower);
  CGenException(const CGenException&) = default;
  CGenException& operator=(const CGenException&) = default;
  ~CGenException() = default;  // non-virtual, as the system has it

  virtual void Set(const char* message, int errorNumber, BOOL win32Error, const char* sourceFile,
                   int line, int* action);
  void Reset();

  void BuildReport(std::string& out);
  const char* GetReport();
  const char* GetMessageText();
  int ReportError();

  int GetErrorNumber() const { return m_nErrorNumber; }
  DWORD GetWin32Code() const { return m_dwWin32Code; }
  const char* GetFile() const { return m_strSourceFile.c_str(); }
  int GetLine() const { return m_nLine; }
  FILETIME* GetTime(FILETIME* out) const;
  const std::string& GetMessage() const { return m_strMessage; }
  const std::string& GetWin32Text() const { return m_strWin32Text; }

  // How ReportError shows its box: the desktop program installs a message box; the default
  // prints the text to standard error. The function returns the box's result.
  using ErrorBoxHook = std::function<int(const std::string& text)>;
  static void SetErrorBoxHook(ErrorBoxHook hook);

 private:
  std::string m_strMessage;
  std::string m_strWin32Text;
  std::string m_strReport;
  std::string m_strMessageText;
  std::string m_strThrower;
  int m_nErrorNumber = 0;
  char m_szErrorNumber[32] = "0";
  DWORD m_dwWin32Code = 0;
  char m_szWin32Code[32] = "0";
  std::string m_strSourceFile;
  int m_nLine = 0;
  char m_szLine[32] = "0";
  FILETIME m_ftTime{0, 0};
};
