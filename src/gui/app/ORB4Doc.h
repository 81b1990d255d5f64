#pragma once
// The document of the single frame: the flight-info and current-particle records that the
// processing view shows, and the switch of the frame between its two views.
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
