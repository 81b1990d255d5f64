/*
 * Carries RunKavpr's calls to the export object and hands back its results. The adapter keeps no
 * state of its own, so the ranges and the forced mode live in the CKPD between calls. It catches
 * nothing: a CGenException from the library passes through to the caller.
 */
#pragma once
// The console program's view of the flight data library's export object: each operation of
// IFlightExport forwarded to the one CKPD of the program, the records copied field by field.
#include <string>

#include "console/FlightExport.h"
#include "flightdata/KPD.h"

class CKPDFlightExport : public IFlightExport {
 public:
  // Only a reference is kept, so kpd must outlive the adapter.
  explicit CKPDFlightExport(CKPD& kpd) : m_Kpd(kpd) {}

  int GetForcedMode() override { return m_Kpd.m_nForcedMode; }
  void SetForcedMode(int mode) override { m_Kpd.m_nForcedMode = mode; }
  void SetIgnoreErrors(bool ignore) override { m_Kpd.SetIgnoreErrors(ignore); }
  BOOL Open(const char* flight) override { return m_Kpd.Open(flight); }
  BOOL GetErrorReport(std::string& report) override { return m_Kpd.GetErrorReport(report); }
  void GetFlightInfo(CONSOLEFLIGHTINFO* info) override;
  void GetFileNumberRange(int* firstFile, int* lastFile) override {
    m_Kpd.GetFileNumberRange(firstFile, lastFile);
  }
  // Addresses are rounded down to a 4-byte word, 0x1003 to 0x1000; an endAddr of 0xFFFFFFFF
  // becomes the offset of endFile's last word.
  BOOL SetDataRange(int startFile, DWORD startAddr, int endFile, DWORD endAddr) override {
    return m_Kpd.SetDataRange(startFile, startAddr, endFile, endAddr);
  }
  // A null side stays as it was. A relative end counts from the current range start, so set the
  // start first.
  BOOL SetTimeRange(const char* start, const char* end) override {
    return m_Kpd.SetTimeRange(start, end);
  }
  void SetCorrection(bool apply) override { m_Kpd.SetCorrection(apply); }
  BOOL DET() override { return m_Kpd.DET(); }
  BOOL CSV(int format) override { return m_Kpd.CSV(format); }
  BOOL report() override { return m_Kpd.report(); }
  void GetProcessingInfo(CONSOLEPROCESSINGINFO* info) override;
  void GetDataRange(int* startFile, DWORD* startAddr, int* endFile, DWORD* endAddr) override {
    m_Kpd.GetDataRange(startFile, startAddr, endFile, endAddr);
  }
  BOOL CloseFlight() override { return m_Kpd.CloseFlight(); }
  BOOL SetLastFile(const char* flight, int fileNumber) override {
    return m_Kpd.SetLastFile(flight, fileNumber);
  }

 private:
  CKPD& m_Kpd;
};
