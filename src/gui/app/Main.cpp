// The desktop program's entry: the application object set up for 96 DPI and the "C" locale,
// the error box and the hooks installed, then start-up and the message loop.
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <clocale>

#include "acquisition/KAV2W.h"
#include "foundation/GenBase.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/app/MainFrm.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/ORB4App.h"
#include "gui/app/TestHooks.h"
#include "gui/charts/ChartFonts.h"

namespace {

// The engine and the flight-data object are built before main names the configuration: their
// stamps get it now, as if they had been built after.
void AddConfiguration(CGenBase& object) {
  std::string date;
  std::string file;
  object.GetBuildInfo(date, file);
  if (date.find(" [") == std::string::npos) {
    object.SetBuildInfo(date.c_str(), file.c_str(), BuildConfiguration());
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetBuildConfiguration("Release");
  AddConfiguration(g_Engine);
  AddConfiguration(g_FlightData);
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
  QApplication::setFont(Chart::FontFromFace("Tahoma", 8));

  CGenException::SetErrorBoxHook(
      [](const std::string& text) { return MessageBox(text, MB_ICONEXCLAMATION); });

  // Before the frame is shown: the hooks, and the signals that end the program.
  InstallTestHooks({[] { return static_cast<QWidget*>(theApp.Frame()); },
                    [] {
                      if (CMainFrame* frame = theApp.Frame()) frame->RunMenuRules();
                    },
                    [] {
                      if (CMainFrame* frame = theApp.Frame()) {
                        frame->RouteCommand(ID_APP_EXIT);
                      } else {
                        QCoreApplication::exit(0);
                      }
                    }});

  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  if (!theApp.InitInstance(arguments)) {
    theApp.ExitInstance();
    return 0;
  }
  const int code = QApplication::exec();
  theApp.ExitInstance();
  return code;
}
