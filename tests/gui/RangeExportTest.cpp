// The processing view's range selection and exports on fixture flights: the range sliders with
// their 6000 ms push, the time edits, Zoom and All with the remembered range (also across
// midnight), the exports and the report with their summary box, and the charts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "GuiTestSupport.h"
#include "common/TestSupport.h"
#include "flightdata/ReaderTestSupport.h"
#include "gui/app/CommandIds.h"
#include "gui/app/Globals.h"
#include "gui/app/MainFrm.h"
#include "gui/app/ORB4App.h"
#include "gui/app/ORB4Doc.h"
#include "gui/views/ProcessingView.h"
#include "gui/widgets/Controls.h"
#include "platform/Time.h"

using guitest::ProgramRun;
using kavtest::KrdFileWriter;

namespace {

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;  // 15/02/2007 14:32:00
constexpr uint64_t kSecond = 10000000ULL;
// 16/02/2007 00:00:00.
constexpr uint64_t kMidnight = kT0 + (9 * 3600 + 28 * 60) * kSecond;

// A flight of `seconds` from `start` (FILETIME ticks), the acquisition starting with it, in two
// files split at half time: one particle every 10 s from 10 s on, every seventh from the fourth
// forced.
std::string WriteTimedFlight(const std::string& folder, uint64_t start, int seconds) {
  std::filesystem::create_directories(folder);
  const int n = (seconds - 1) / 10;
  auto particles = [&](int from, int to) {
    std::vector<uint32_t> all;
    for (int k = from; k < to; ++k) {
      kavtest::FixtureParticle p = kavtest::SampleParticle(
          kavtest::kFixtureKav2Start + static_cast<uint64_t>(10 + 10 * k) * 1000 * 20000, k + 1);
      p.forced = k % 7 == 3 ? 1 : 0;
      const auto w = kavtest::ParticleWords(p, 21);
      all.insert(all.end(), w.begin(), w.end());
    }
    return all;
  };
  for (int file = 1; file <= 2; ++file) {
    KrdFileWriter w;
    KrdFileWriter::HeaderFields h;
    h.fileNumber = static_cast<uint32_t>(file);
    h.startTime = file == 1 ? start : start + static_cast<uint64_t>(seconds / 2) * kSecond;
    w.Header(h).LaserCal().Event(0xFF000010, h.startTime + 1000);
    w.DataBlock(file == 1 ? particles(0, n / 2) : particles(n / 2, n));
    KrdFileWriter::FooterFields f = kavtest::FlightFooter(file == 2);
    f.acqStart = start;
    f.closeTime = file == 1 ? start + static_cast<uint64_t>(seconds / 2) * kSecond
                            : start + static_cast<uint64_t>(seconds) * kSecond;
    w.Footer(f);
    w.Save(folder + KrdFileName("F", file));
  }
  return folder;
}

// The data rows of a CSV export: the lines after its column heads.
std::vector<std::string> DataRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> rows;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (data) {
      if (!line.empty()) rows.push_back(line);
    } else if (line.rfind("Time,", 0) == 0) {
      data = true;
    }
  }
  return rows;
}

std::string Kavpr() {
  const char* bin = std::getenv("KAV_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/kavpr";
}

class RangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(kavtest::AppDir(), ec);
    std::filesystem::create_directories(kavtest::AppDir(), ec);
    guitest::WriteSettings();
    ASSERT_TRUE(run.Start());
  }
  void TearDown() override {
    run.End();
    g_FlightData.CloseFlight();
    g_FlightData.ResetForcedMode();
    g_FlightHistory.Clear();
    g_ZoomHistory.Clear();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = run.Frame().focusWidget();
    QTest::keyClick(target != nullptr ? target : &run.Frame(), key, mods);
  }
  void Open(const std::string& file) {
    Key(Qt::Key_F3);
    SetDialogAnswererForTesting([file](QDialog& d) {
      qobject_cast<QFileDialog*>(&d)->selectFile(QString::fromStdString(file));
      return IDOK;
    });
    Key(Qt::Key_F2);
    SetDialogAnswererForTesting({});
    ASSERT_TRUE(g_FlightHistory.Valid);
  }
  CProcessingView& View() { return run.ProcView(); }
  QSlider* Slider(int id) { return qobject_cast<QSlider*>(FindControl(&View(), id)); }
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(FindControl(&View(), id)); }
  QDateEdit* Picker(int id) { return qobject_cast<QDateEdit*>(FindControl(&View(), id)); }
  std::string Text(int id) { return Edit(id)->text().toStdString(); }
  std::string Date(int id) { return Picker(id)->date().toString("dd/MM/yyyy").toStdString(); }
  // The operator drags a range slider to a position.
  void Drag(int id, int position) { Slider(id)->setSliderPosition(position); }
  // The operator types into a time edit and leaves it.
  void Type(int id, const std::string& text) {
    Edit(id)->setText(QString::fromStdString(text));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit(id), &out);
  }
  struct Range {
    int start, end;
    std::string startText, endText;
  };
  void ExpectRange(const Range& r) {
    EXPECT_EQ(View().m_nStartMs, r.start);
    EXPECT_EQ(View().m_nEndMs, r.end);
    EXPECT_EQ(Slider(1115)->value(), std::clamp(r.start, 0, View().m_nRangeMs));
    EXPECT_EQ(Slider(1116)->value(), std::clamp(r.end, 0, View().m_nRangeMs));
    EXPECT_EQ(Text(1126), r.startText);
    EXPECT_EQ(Text(1127), r.endText);
  }
  ProgramRun run;
};

TEST_F(RangeTest, SlidersKeepSixSecondsAndMayPushTheirPartnerOut) {
  Open(WriteTimedFlight(kavtest::FreshDir("push"), kT0, 600) + "F-001.krd");
  ExpectRange({0, 600000, "14:32:00.000", "14:42:00.000"});
  struct Case {
    int slider, position;
    Range range;
  } cases[] = {
      {1115, 599000, {599000, 605000, "14:41:59.000", "14:42:05.000"}},
      {1116, 3000, {-3000, 3000, "14:31:57.000", "14:32:03.000"}},
      {1116, 16000, {-3000, 16000, "14:31:57.000", "14:32:16.000"}},
      {1115, 10000, {10000, 16000, "14:32:10.000", "14:32:16.000"}},
      {1115, 10001, {10001, 16001, "14:32:10.001", "14:32:16.001"}},
      {1116, 300000, {10001, 300000, "14:32:10.001", "14:37:00.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Drag(c.slider, c.position);
    ExpectRange(c.range);
  }
  // A press and release that leave the value still set the member from the position.
  View().m_nEndMs = 123;
  emit Slider(1116)->sliderPressed();
  EXPECT_EQ(View().m_nEndMs, 300000);
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(RangeTest, TimeEdits) {
  Open(WriteTimedFlight(kavtest::FreshDir("edits"), kT0, 600) + "F-001.krd");
  EXPECT_EQ(Date(1129), "15/02/2007");
  EXPECT_FALSE(Picker(1129)->isEnabled());
  EXPECT_FALSE(Picker(1130)->isEnabled());
  struct Case {
    const char* what;
    int edit;
    std::string typed;
    int start, end;     // the selection afterwards
    std::string shown;  // the edit's text afterwards
    unsigned box;       // the box's type, or ~0u for none
  } cases[] = {
      {"a clock time on the picker's date", 1126, "14:35", 180000, 600000, "14:35:00.000", ~0u},
      {"relative start", 1126, "90.5", 90005, 600000, "14:33:30.005", ~0u},
      {"relative end from the range start", 1127, "300", 90005, 390005, "14:38:30.005", ~0u},
      {"1 ms before the start", 1126, "14:31:59.999", -1, 390005, "14:31:59.999", ~0u},
      {"2 ms before the start", 1126, "14:31:59.998", -1, 390005, "14:31:59.998", MB_ICONSTOP},
      {"1 ms after the end", 1127, "14:42:00.001", -1, 600001, "14:42:00.001", ~0u},
      {"2 ms after the end", 1127, "14:42:00.002", -1, 600001, "14:42:00.002", MB_ICONSTOP},
      {"a relative end past the history", 1127, "700", -1, 600001, "700", MB_ICONSTOP},
      {"a text that does not parse", 1126, "12:3x", -1, 600001, "12:3x", MB_ICONEXCLAMATION},
      {"a start after the end is taken as it is", 1126, "14:41:59", 599000, 600001, "14:41:59.000",
       ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.boxes.clear();
    Type(c.edit, c.typed);
    EXPECT_EQ(View().m_nStartMs, c.start);
    EXPECT_EQ(View().m_nEndMs, c.end);
    EXPECT_EQ(Text(c.edit), c.shown);
    if (c.box == ~0u) {
      EXPECT_TRUE(run.boxes.empty());
    } else {
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_EQ(run.boxes[0].type, c.box);
      if (c.box == MB_ICONSTOP) {
        EXPECT_EQ(run.boxes[0].text, "The specified date/time is out-of-range");
      }
    }
    EXPECT_EQ(Slider(1115)->value(), std::clamp(View().m_nStartMs, 0, 600000));
  }
}

TEST_F(RangeTest, ARefusedRelativeTimeLeavesItsPicker) {
  // Across midnight: the pickers are enabled and hold the two dates.
  Open(WriteTimedFlight(kavtest::FreshDir("picker"), kMidnight - 120 * kSecond, 360) + "F-001.krd");
  EXPECT_TRUE(Picker(1129)->isEnabled());
  EXPECT_TRUE(Picker(1130)->isEnabled());
  EXPECT_EQ(Date(1129), "15/02/2007");
  EXPECT_EQ(Date(1130), "16/02/2007");
  Type(1126, "200");  // 00:01:20 on the next day
  EXPECT_EQ(Date(1129), "16/02/2007");
  EXPECT_EQ(View().m_nStartMs, 200000);
  Type(1126, "100000");  // far outside: refused, the picker stays
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(Date(1129), "16/02/2007");
  EXPECT_EQ(View().m_nStartMs, 200000);
  // The clock time is taken on the picker's date.
  Type(1126, "00:00:30");
  EXPECT_EQ(View().m_nStartMs, 150000);
  Type(1126, "23:59:30");
  EXPECT_EQ(run.boxes.size(), 2u) << "23:59:30 of the 16th lies outside";
  Picker(1129)->setDate(QDate(2007, 2, 15));
  Type(1126, "23:59:30");
  EXPECT_EQ(View().m_nStartMs, 90000);
}

TEST_F(RangeTest, ZoomZoomAgainAllAndAllAgain) {
  Open(WriteTimedFlight(kavtest::FreshDir("zoom"), kT0, 600) + "F-001.krd");
  Drag(1116, 360000);
  Drag(1115, 60000);
  Key(Qt::Key_Insert);
  ASSERT_EQ(View().m_pHistory, &g_ZoomHistory);
  EXPECT_EQ(View().m_nRangeMs, 300000);
  ExpectRange({0, 300000, "14:33:00.000", "14:38:00.000"});
  EXPECT_EQ(View().m_nSavedStartMs, 60000);
  EXPECT_EQ(View().m_nSavedEndMs, 360000);
  // The zoom's first particle: 14:33:00 (the sixth).
  EXPECT_EQ(Text(1082), "14:33:00.000");
  EXPECT_EQ(View().m_bForward, 1);
  EXPECT_EQ(View().m_bMarkParticle, 0);
  EXPECT_EQ(Slider(1097)->value(), 0);

  Drag(1116, 150000);
  Drag(1115, 75000);
  Key(Qt::Key_Insert);
  ExpectRange({0, 75000, "14:34:15.000", "14:35:30.000"});
  EXPECT_EQ(View().m_nSavedStartMs, 135000);
  EXPECT_EQ(View().m_nSavedEndMs, 210000);
  EXPECT_EQ(Text(1082), "14:34:20.000");

  Key(Qt::Key_Delete);
  EXPECT_EQ(View().m_pHistory, &g_FlightHistory);
  EXPECT_EQ(View().m_nRangeMs, 600000);
  ExpectRange({135000, 210000, "14:34:15.000", "14:35:30.000"});
  EXPECT_EQ(View().m_nSavedStartMs, 0);
  EXPECT_EQ(View().m_nSavedEndMs, INT_MAX);
  EXPECT_EQ(Text(1082), "14:34:20.000");
  Key(Qt::Key_Delete);
  ExpectRange({0, 600000, "14:32:00.000", "14:42:00.000"});

  // A zoom shorter than 6 s (only the edits make one): the reader's box, the zoom shown stays.
  Drag(1116, 360000);
  Drag(1115, 60000);
  Key(Qt::Key_Insert);
  Type(1127, "14:33:05");
  run.boxes.clear();
  Key(Qt::Key_Insert);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_TRUE(g_ZoomHistory.Valid);
  EXPECT_EQ(View().m_nRangeMs, 300000);
}

TEST_F(RangeTest, AllAcrossMidnightPutsThePickersOnTheRemememberedDates) {
  Open(WriteTimedFlight(kavtest::FreshDir("midnight"), kMidnight - 120 * kSecond, 360) +
       "F-001.krd");
  // A zoom after midnight, 00:01:00 to 00:03:00.
  Drag(1116, 300000);
  Drag(1115, 180000);
  EXPECT_EQ(Date(1129), "16/02/2007");
  Key(Qt::Key_Insert);
  EXPECT_EQ(Date(1129), "16/02/2007");
  EXPECT_EQ(Date(1130), "16/02/2007");
  EXPECT_FALSE(Picker(1129)->isEnabled());
  Key(Qt::Key_Delete);
  EXPECT_TRUE(Picker(1129)->isEnabled());
  EXPECT_EQ(Date(1129), "16/02/2007");
  EXPECT_EQ(Date(1130), "16/02/2007");
  ExpectRange({180000, 300000, "00:01:00.000", "00:03:00.000"});
  // Leaving the start edit parses its time on the remembered range's day.
  Type(1126, Text(1126));
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(View().m_nStartMs, 180000);
}

struct ExportCase {
  int format;  // 0 MATLAB CSV, 1 diagnostic
  int radio;   // forced mode radio
  const char* kavprSwitches;
  const char* kind;
  int written, forced;
};

TEST_F(RangeTest, ExportsAndReportWithTheirSummaries) {
  const std::string folder = WriteTimedFlight(kavtest::FreshDir("export"), kT0, 600);
  Open(folder + "F-001.krd");
  // 14:32:55 to 14:38:05: the particles of 14:33:00 to 14:38:00, k = 5 to 35, four forced
  // (k = 10, 17, 24, 31).
  Drag(1116, 365000);
  Drag(1115, 55000);
  Key(Qt::Key_Right);
  const std::string shown = Text(1082);
  const ExportCase cases[] = {
      {0, 1122, "/pcsv", "csv", 27, 4},    {0, 1123, "/pcsv /f", "csv", 31, 4},
      {0, 1124, "/pcsv /fo", "csv", 4, 4}, {1, 1122, "/pdia", "dg", 27, 4},
      {1, 1123, "/pdia /f", "dg", 31, 4},  {1, 1124, "/pdia /fo", "dg", 4, 4},
  };
  auto* formats = qobject_cast<QComboBox*>(FindControl(&View(), 1125));
  int number[2] = {0, 0};
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(std::string(c.kavprSwitches));
    run.boxes.clear();
    formats->setCurrentIndex(c.format);
    emit formats->activated(c.format);
    QTest::mouseClick(FindControl(&View(), c.radio), Qt::LeftButton);
    QTest::mouseClick(FindControl(&View(), 1120), Qt::LeftButton);
    char name[64];
    std::snprintf(name, sizeof name, "15Feb07#1432.%s.%02d.csv", c.kind, ++number[c.format]);
    const std::string file = folder + name;
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(run.boxes[0].text,
              "               Data output to file.\n"
              "    Description : \n"
              "       Output to: " +
                  file +
                  "\n"
                  "       Data type: CSV\n"
                  "     Start Time : 14:32:55.000\n"
                  "       End Time : 14:38:05.000\n"
                  " Particle Count: " +
                  std::to_string(c.written) + " (forced: " + std::to_string(c.forced) +
                  ")\n"
                  "   Missing Data: 0 particles");
    const std::vector<std::string> rows = DataRows(file);
    EXPECT_EQ(rows.size(), static_cast<size_t>(c.written));
    // kavpr over the same range and mode, on a copy of the flight.
    const std::string copy = kavtest::FreshDir("kavpr");
    for (int f = 1; f <= 2; ++f) {
      std::filesystem::copy_file(folder + KrdFileName("F", f), copy + KrdFileName("F", f));
    }
    const std::string command = "'" + Kavpr() + "' '" + copy + "F' " + c.kavprSwitches +
                                " '/s14:32:55' '/e14:38:05' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> expected = DataRows(copy + "15Feb07#1432." + c.kind + ".01.csv");
    EXPECT_EQ(rows, expected);
    // The reader is back on the particle shown: Next and Previous step from it.
    Key(Qt::Key_Right);
    Key(Qt::Key_Left);
    EXPECT_EQ(Text(1082), shown);
  }

  run.boxes.clear();
  QTest::mouseClick(FindControl(&View(), 1121), Qt::LeftButton);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "               Data output to file.\n"
            "    Description : Extended information about data  and files.\n"
            "       Output to: " +
                folder +
                "15Feb07#1432.rep.01.htm\n"
                "       Data type: HTML\n"
                "     Start Time : 14:32:00.000\n"
                "       End Time : 14:42:00.000\n");
  EXPECT_TRUE(std::filesystem::exists(folder + "15Feb07#1432.rep.01.htm"));
  Key(Qt::Key_Left);
  Key(Qt::Key_Right);
  EXPECT_EQ(Text(1082), shown);

  // A failed export (an end after the flight's): no summary, and the view still follows.
  run.boxes.clear();
  Type(1127, "14:42:00.001");
  QTest::mouseClick(FindControl(&View(), 1120), Qt::LeftButton);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_NE(run.boxes[0].text.find("Specified end-time is outside the time-period for the data."),
            std::string::npos);
  Key(Qt::Key_Right);
  Key(Qt::Key_Left);
  EXPECT_EQ(Text(1082), shown);
}

TEST_F(RangeTest, ChartsAtTheirSizesAndTheMarkMovesTheSlider) {
  Open(WriteTimedFlight(kavtest::FreshDir("charts"), kT0, 600) + "F-001.krd");
  const struct {
    int id, w, h;
  } pictures[] = {{1091, 670, 180}, {1109, 750, 200}, {1112, 750, 120}};
  for (const auto& p : pictures) {
    auto* label = qobject_cast<QLabel*>(FindControl(&View(), p.id));
    ASSERT_NE(label, nullptr);
    const QPixmap pixmap = label->pixmap();
    EXPECT_EQ(pixmap.width(), p.w) << p.id;
    EXPECT_EQ(pixmap.height(), p.h) << p.id;
    guitest::SavePicture(pixmap.toImage(), "processing-" + std::to_string(p.id));
  }
  // The first particle at 14:32:10 marks the slider at 10 s; Next moves it to 20 s.
  EXPECT_EQ(Slider(1097)->value(), 10000);
  Key(Qt::Key_Right);
  EXPECT_EQ(Text(1082), "14:32:20.000");
  EXPECT_EQ(Slider(1097)->value(), 20000);
  EXPECT_EQ(View().m_nParticlePos, 0);
  EXPECT_TRUE(run.boxes.empty());
}

TEST(RangeConversions, TypedTimesAsExactMilliseconds) {
  struct Case {
    uint64_t start;  // FILETIME ticks
    KRDTIME t;
    int ms;
  } cases[] = {
      {kT0, 2 * (kT0 + 1234567ULL * 10000), 1234567},
      {kT0, 2 * (kT0 - 10000), -1},
      {kT0 + 5000, 2 * (kT0 + 20000ULL * 10000 + 9999), 20000},
      {kT0 + 987 * 10000 + 3, 2 * (kT0 + 3600000ULL * 10000 + 1), 3600000 - 987},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CProcessingView::MsFromStart(c.t, platform::U64ToFileTime(c.start)), c.ms);
  }
}

}  // namespace
