#pragma once
// The processing view: form 141, on which the operator steps through a recorded flight.
#include "foundation/GenBase.h"
#include "gui/views/View.h"

class CMainFrame;

class CProcessingView : public CView, public CGenBase {
 public:
  explicit CProcessingView(CMainFrame* frame, QWidget* parent);

  void OnActivateView(bool activate, CView* activateView, CView* deactiveView) override;

  // ---- commands
  void OnFileClose();
  void OnFileOpenFlightData();
  void OnFirstParticle();
  void OnLastParticle();
  void OnBnClickedNext();
  void OnBnClickedPrevious();
  void OnBnClickedZoom();
  void OnBnClickedAll();

  CMainFrame* m_pFrame;
  int m_bReinit = 1;
};
