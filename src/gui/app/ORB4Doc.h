#pragma once
// The document of the single frame: the flight-info and current-particle records that the
// processing view shows, the opening of a flight into them, and the switch of the frame
// between its two views.
#include <string>
#include <vector>

#include "flightdata/KRDRecords.h"

class CView;
class CMainFrame;

class CORB4Doc {
 public:
  explicit CORB4Doc(CMainFrame* frame);

  // Makes `view` the frame's visible and active pane; returns the view that was active.
  CView* SwitchView(CView* view);
  // Empties the particle and the flight's identity; the has-particle flag goes to 0.
  void ResetFlightData();

  // Asks for a flight with the file dialog and opens it; TRUE when a flight is open and its
  // first particle is in the document. Every failure has had its box.
  int OpenFlightData();
  // Closes the open flight and opens `flight` (folder and flight name) at its first particle:
  // TRUE then. FALSE after the box of damaged files or of a flight without particles. A
  // CGenException of the reader reaches the caller.
  int OpenNamedFlight(const std::string& flight);

  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& Views() const { return m_Views; }

  FLIGHTINFO m_FlightInfo;
  PARTICLE m_Particle{};
  int m_bHasParticleData = 0;

 private:
  CMainFrame* m_pFrame;
  std::vector<CView*> m_Views;
};

// The flight of a raw-data file's name: the name up to, not including, the last '-' of its
// last part (after the last '/' or '\'), so that a folder holding '-' stays whole; a name whose
// last part has no '-' is the flight itself.
std::string FlightOfFileName(const std::string& name);

// Clears the whole flight's history, and then the zoomed one, when the whole one holds one.
void ClearFlightHistories();

// The extension of raw-data files, which the file dialog offers first.
inline constexpr const char* kRawDataExtension = "krd";
