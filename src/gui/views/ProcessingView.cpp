#include "gui/views/ProcessingView.h"

#include "foundation/GenException.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4Doc.h"
#include "gui/views/ORB4View.h"
#include "gui/views/ProcessingForm.h"

CProcessingView::CProcessingView(CMainFrame* frame, QWidget* parent)
    : CView(parent), m_pFrame(frame) {
  setProperty("kavForm", "141");
  BuildProcessingForm(this);
}

void CProcessingView::OnActivateView(bool activate, CView* activateView, CView* deactiveView) {
  (void)activate;
  (void)activateView;
  (void)deactiveView;
}

void CProcessingView::OnFileClose() {
  try {
    g_FlightData.CloseFlight();
    if (CORB4Doc* doc = GetDocument()) doc->ResetFlightData();
    m_bReinit = 1;
  } catch (CGenException e) {
    e.ReportError();
  }
  m_pFrame->SetMenuResource(IDR_MAINFRAME);
  m_pFrame->setWindowTitle("KAV2T");
  if (CORB4Doc* doc = GetDocument()) {
    doc->SwitchView(reinterpret_cast<CView*>(m_pFrame->m_pAcquisitionView));
  }
}

void CProcessingView::OnFileOpenFlightData() {}
void CProcessingView::OnFirstParticle() {}
void CProcessingView::OnLastParticle() {}
void CProcessingView::OnBnClickedNext() {}
void CProcessingView::OnBnClickedPrevious() {}
void CProcessingView::OnBnClickedZoom() {}
void CProcessingView::OnBnClickedAll() {}
