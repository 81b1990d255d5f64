#include "gui/dialogs/AboutDlg.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"
#include "flightdata/KRDFormat.h"
#include "foundation/GenBase.h"
#include "foundation/GenException.h"
#include "gui/app/Boxes.h"
#include "gui/widgets/Controls.h"

namespace {

constexpr const char* kUnknown = "Unknown";

// The program's icon: the application's when it has one, else a drawn probe head.
QPixmap ProgramIcon() {
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon.pixmap(32, 32);
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.setBrush(QColor(192, 192, 192));
  p.drawRoundedRect(QRectF(3, 9, 26, 14), 3, 3);
  p.setBrush(QColor(255, 0, 0));
  p.drawEllipse(QPointF(10, 16), 3, 3);
  p.setPen(QPen(QColor(0, 128, 255), 1.5));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(16 + i * 4, 13), QPointF(18 + i * 4, 19));
  return QPixmap::fromImage(image);
}

std::string Stamp(const CGenBase* object) {
  if (object == nullptr) return kUnknown;
  std::string date, source;
  object->GetBuildInfo(date, source);
  return date;
}

}  // namespace

CAboutDlg::CAboutDlg(const CGenBase* frame, const CGenBase* flightData, const PROBESTATUS& probe,
                     QWidget* parent)
    : CTemplateDialog(IDD_ABOUTBOX, "About KAV2W", 283, 230, parent) {
  QLabel* icon = AddLabel("", 7, 26, 21, 20);
  icon->setPixmap(ProgramIcon());
  icon->resize(32, 32);
  AddLabel("KAV2W (TORVEL), Release 4", 89, 13, 130, 8);
  AddLabel("Version 4.1.0.4 (Release)", 89, 22, 130, 8);
  QPushButton* ok = AddButton("OK", IDOK, 226, 7, 50, 14, true);
  connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });

  AddGroup("Probe", 90, 45, 187, 33);
  AddLabel("Type:", 95, 54, 55, 8, Qt::AlignRight);
  AddLabel(kUnknown, 154, 54, 30, 8, Qt::AlignLeft, IDC_ABOUT_TYPE);
  AddLabel("Firmware ver:", 95, 64, 55, 8, Qt::AlignRight);
  AddLabel(kUnknown, 154, 64, 35, 8, Qt::AlignLeft, IDC_ABOUT_FIRMWARE);

  AddGroup("COFF Build Configuration", 89, 81, 187, 43);
  AddLabel("Target:", 95, 92, 55, 8, Qt::AlignRight);
  AddLabel(kUnknown, 154, 92, 56, 8, Qt::AlignLeft, IDC_ABOUT_TARGET);
  AddLabel("Firmware:", 95, 101, 55, 8, Qt::AlignRight);
  AddLabel(kUnknown, 154, 101, 30, 8, Qt::AlignLeft, IDC_ABOUT_COFF_FIRMWARE);
  AddLabel("M6x event flags:", 95, 111, 55, 8, Qt::AlignRight);
  AddLabel(kUnknown, 154, 111, 30, 8, Qt::AlignLeft, IDC_ABOUT_EVENT_FLAGS);

  AddGroup("Build Dates", 89, 128, 187, 57);
  AddLabel("KAV2W:", 95, 140, 36, 8, Qt::AlignRight);
  AddLabel(kUnknown, 135, 140, 131, 8, Qt::AlignLeft, IDC_ABOUT_KAV2W);
  AddLabel("CKAV2:", 95, 150, 36, 8, Qt::AlignRight);
  AddLabel(kUnknown, 135, 150, 134, 8, Qt::AlignLeft, IDC_ABOUT_CKAV2);
  AddLabel("COFF:", 95, 159, 36, 8, Qt::AlignRight);
  AddLabel(kUnknown, 135, 159, 131, 8, Qt::AlignLeft, IDC_ABOUT_COFF);
  AddLabel("CKPD:", 95, 171, 36, 8, Qt::AlignRight);
  AddLabel(kUnknown, 135, 171, 131, 8, Qt::AlignLeft, IDC_ABOUT_CKPD);

  AddLabel("(C) 2007", 89, 193, 187, 8);
  AddLabel("Host software of an airborne cloud-particle probe", 89, 205, 187, 8);

  OnInitDialog(frame, flightData, probe);
}

void CAboutDlg::SetField(int id, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(FindControl(this, id))) {
    label->setText(QString::fromStdString(text));
  }
}

void CAboutDlg::OnInitDialog(const CGenBase* frame, const CGenBase* flightData,
                             const PROBESTATUS& probe) {
  // Cleared first: the engine copies nothing while communications are stopped, and the
  // fields must not show a record that was never filled.
  CONFIGINFO record{};
  record.Valid = 0;
  try {
    g_Engine.GetConfigInfo(&record, TRUE);
  } catch (CKAV2Exception& e) {
    g_RawData.WriteEvent(EVENT_EXCEPTION, nullptr);
    e.ReportError();
    record.Valid = 0;
  } catch (CGenException& e) {
    // The board's own error (a DSP program that no longer takes or sends its words) would
    // otherwise leave the dialog and end the program. It is reported the same way; the event
    // record is left out, because it carries the engine's error object, not this one.
    e.ReportError();
    record.Valid = 0;
  }

  SetField(IDC_ABOUT_KAV2W, Stamp(frame));
  SetField(IDC_ABOUT_CKAV2, Stamp(&g_Engine));
  SetField(IDC_ABOUT_CKPD, Stamp(flightData));

  char text[64];
  if (record.Valid) {
    std::snprintf(text, sizeof text, "M%2d", static_cast<int>(record.Target));
    SetField(IDC_ABOUT_TARGET, text);
    SetField(IDC_ABOUT_COFF,
             std::string(record.BuildDate, strnlen(record.BuildDate, sizeof record.BuildDate)));
    std::snprintf(text, sizeof text, "%d", static_cast<int>(record.Firmware));
    SetField(IDC_ABOUT_COFF_FIRMWARE, text);
    SetField(IDC_ABOUT_EVENT_FLAGS, record.EventFlags != 0 ? "Enabled" : "Disabled");
  } else {
    for (int id :
         {IDC_ABOUT_TARGET, IDC_ABOUT_COFF, IDC_ABOUT_COFF_FIRMWARE, IDC_ABOUT_EVENT_FLAGS}) {
      SetField(id, kUnknown);
    }
  }

  if (probe.Firmware == -1) {
    SetField(IDC_ABOUT_FIRMWARE, kUnknown);
  } else {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(probe.Firmware));
    SetField(IDC_ABOUT_FIRMWARE, text);
  }
  switch (probe.InstrumentType) {
    case 0:
      SetField(IDC_ABOUT_TYPE, "KAV2");
      break;
    case 1:
      SetField(IDC_ABOUT_TYPE, "KAV2T");
      break;
    default:
      SetField(IDC_ABOUT_TYPE, kUnknown);
      break;
  }
  FocusFirstControl();
}
