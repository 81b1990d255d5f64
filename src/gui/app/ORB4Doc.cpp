#include "gui/app/ORB4Doc.h"

#include <algorithm>
#include <cstring>

#include "gui/app/CommandIds.h"
#include "gui/app/MainFrm.h"
#include "gui/views/View.h"
#include "gui/widgets/Controls.h"

CORB4Doc::CORB4Doc(CMainFrame* frame) : m_pFrame(frame) { ResetFlightData(); }

CView* CORB4Doc::SwitchView(CView* view) {
  CView* old = m_pFrame->GetActiveView();
  if (view == nullptr || view == old) return old;
  // The visible view takes the pane's id; the hidden one lives on with none.
  if (old != nullptr) SetControlId(old, 0);
  SetControlId(view, AFX_IDW_PANE_FIRST);
  view->show();
  if (old != nullptr) old->hide();
  AddView(view);
  if (old != nullptr) RemoveView(old);
  m_pFrame->SetActiveView(view, true);
  m_pFrame->RecalcLayout();
  return old;
}

void CORB4Doc::ResetFlightData() {
  std::memset(&m_Particle, 0, sizeof m_Particle);
  m_FlightInfo.FlightName.clear();
  m_FlightInfo.NumFiles = 0;
  m_FlightInfo.SeriesId = 0;
  m_bHasParticleData = 0;
}

void CORB4Doc::AddView(CView* view) {
  if (std::find(m_Views.begin(), m_Views.end(), view) == m_Views.end()) {
    m_Views.push_back(view);
    view->SetDocument(this);
  }
}

void CORB4Doc::RemoveView(CView* view) {
  std::erase(m_Views, view);
  if (view->GetDocument() == this) view->SetDocument(nullptr);
}
