#include "gui/app/ORB4Doc.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "acquisition/RawData.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/views/View.h"
#include "gui/widgets/Controls.h"
#include "platform/Paths.h"

namespace {

const char* const kNoParticles = "There is no particle data in this flight.";

std::string ErrorReportText(const std::string& report) {
  return std::string("The following errors have been detected in the flight data\n\n") + report +
         "\n\n" + "Although the flight cannot be accessed from within this program,\n" +
         "the command line utility KAV2PR can be forced to ignore the errors\n" +
         "and open the flight by specifying the /i switch.";
}

// The file dialog's two filters, from the text "KAV2 Raw data (*.krd)|*.krd|All files
// (*.*)|*.*|".
QStringList RawDataFilters() {
  const std::string ext = kRawDataExtension;
  return {QString::fromStdString("KAV2 Raw data (*." + ext + ")"),
          QStringLiteral("All files (*.*)")};
}

}  // namespace

std::string FlightOfFileName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || dash < from) return name;
  return name.substr(0, dash);
}

void ClearFlightHistories() {
  if (g_FlightHistory.Valid == 0) return;
  g_FlightHistory.Clear();
  if (g_ZoomHistory.Valid != 0) g_ZoomHistory.Clear();
}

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

int CORB4Doc::OpenFlightData() {
  std::string folder;
  g_RawData.GetDataFolder(folder);
  QFileDialog dialog(nullptr, QStringLiteral("Open"),
                     QString::fromStdString(platform::NativePath(folder)));
  dialog.setProperty("kavWindow", "file");
  dialog.setProperty("kavForm", "file");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(RawDataFilters());
  dialog.setDefaultSuffix(QString::fromLatin1(kRawDataExtension));
  // The name is typed at once.
  QTimer::singleShot(0, &dialog, [&dialog] {
    if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) edit->setFocus();
  });
  if (DoModal(dialog) != IDOK) return FALSE;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return FALSE;

  // The area under the closed dialog is drawn before the open holds the GUI thread.
  if (CView* view = m_pFrame->GetActiveView()) view->repaint();

  // The reader looks for the flight in the chosen file's folder.
  const QFileInfo file(chosen.first());
  const std::string name = file.fileName().toStdString();
  const size_t dash = name.rfind('-');
  const std::string flight = dash == std::string::npos ? std::string() : name.substr(0, dash);
  try {
    return OpenNamedFlight(file.absolutePath().toStdString() + "/" + flight);
  } catch (CGenException e) {
    e.ReportError();
    return FALSE;
  }
}

int CORB4Doc::OpenNamedFlight(const std::string& flight) {
  g_FlightData.CloseFlight();
  ResetFlightData();
  if (!g_FlightData.Open(flight.c_str())) {
    std::string report;
    g_FlightData.GetErrorReport(report);
    MessageBox(ErrorReportText(report));
    ClearFlightHistories();
    return FALSE;
  }
  FLIGHTINFO info;
  g_FlightData.GetFlightInfo(&info);
  if (info.FilesMissing != 0) {
    MessageBox(
        "One or more files are missing from the flight data set.\n"
        "You can continue to process the data that remains.");
  }
  g_FlightData.GoTo(GOTO_FIRST);
  if (g_FlightData.ReadParticle(&m_Particle)) {
    m_bHasParticleData = 1;
    return TRUE;
  }
  MessageBox(kNoParticles);
  ClearFlightHistories();
  return FALSE;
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
