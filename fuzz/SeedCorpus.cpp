#include "SeedCorpus.h"

#include <cstdint>

#include "flightdata/KrdFixture.h"

namespace {

using kavtest::KrdFileWriter;

constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;

// Returns n particles as one flat run of n * words words, so callers can split it at any word,
// even inside a particle. Clocks rise by 20000 per particle.
std::vector<uint32_t> Particles(int n, uint64_t clock, int words, int seed) {
  std::vector<uint32_t> all;
  for (int i = 0; i < n; ++i) {
    auto p = kavtest::SampleParticle(clock + 20000ULL * static_cast<uint64_t>(i), seed + i);
    p.mux = static_cast<uint32_t>(i % 16);
    const auto w = kavtest::ParticleWords(p, words);
    all.insert(all.end(), w.begin(), w.end());
  }
  return all;
}

// A whole file of one flight: every kind of record, particles of the format, a particle
// across a block boundary, an empty block, a cut-short and a word-missing particle.
KrdFileWriter FullFile(int words, uint32_t type, uint32_t firmware, uint32_t number = 1,
                       bool last = true) {
  KrdFileWriter w;
  KrdFileWriter::HeaderFields h;
  h.fileNumber = number;
  w.Header(h).Event(0xFF000017, kT0 + 1, {120}).LaserCal().Event(0xFF000010, kT0 + 2);
  // Clocks from 0x67812345 on, the footer's clock start: times after the acquisition start.
  const uint64_t base = 0x67812345ULL + 20000000ULL * number;
  const auto run = Particles(24, base + 0x100000, words, 1);
  // The sixth particle is split: this block ends with its first 7 words (112 words in all at 21
  // per particle). Its remainder opens the third block, so a reader must carry the partial
  // particle across an event and an empty block.
  w.DataBlock({run.begin(), run.begin() + 5 * words + 7});
  w.Event(0xFF000014, kT0 + 3, {180});
  w.DataBlock({});
  w.DataBlock({run.begin() + 5 * words + 7, run.end()});
  std::vector<uint32_t> odd = Particles(3, base + 0x900000, words, 40);
  odd.erase(odd.begin() + words + 7);                       // a word missing
  // At 21 words per particle, 63 words became 62 above and become 45 here: 21 whole, 20 with the
  // gap, 4 of the third. Whole particles follow, so reading has to recover after both faults.
  odd.resize(odd.size() - static_cast<size_t>(words) + 4);  // the last one cut short
  const auto more = Particles(2, base + 0xA00000, words, 50);
  odd.insert(odd.end(), more.begin(), more.end());
  w.DataBlock(odd);
  w.Event(0xFF000013, kT0 + 4).Event(0xFF000015, kT0 + 5, {900}).Event(0xFF000016, kT0 + 6, {850});
  w.ExceptionEvent(kT0 + 7, 213, kT0 + 6).Event(0xFF000019, kT0 + 8);
  w.Event(0xFF00001A, kT0 + 9, {5, 4660}).Event(0xFF00001B, kT0 + 10, {0, 0});
  w.Event(0xFF00001C, kT0 + 11, {10500}).Event(0xFF000011, kT0 + 12);
  KrdFileWriter::FooterFields f;
  f.lastFile = last ? 1 : 0;
  f.instrumentType = type;
  f.firmware = firmware;
  for (size_t i = 0; i < 28; ++i) {
    f.gains[i] = 1.0f;
    f.offsets[i] = 0.5f;
  }
  w.Footer(f).Event(0xFF000011, kT0 + 13);
  return w;
}

// For one file only: bits 5-6 of the control byte must be clear, so that the target takes all
// remaining bytes as that file.
std::string WithControl(uint8_t control, const std::string& file) {
  return std::string(1, static_cast<char>(control)) + file;
}

// A flight of two to four files: the count in bits 5-6 of the control byte, every file but
// the last preceded by its 16-bit length.
std::string Flight(uint8_t control, const std::vector<std::string>& files) {
  // The caller leaves bits 5-6 clear. Three files with control 1 give 1 | (2 << 5) = 0x41; a fifth
  // file would spill into bit 7, the time-text flag.
  std::string out(1, static_cast<char>(control | ((files.size() - 1) << 5)));
  for (size_t i = 0; i < files.size(); ++i) {
    if (i + 1 < files.size()) {
      // Low byte first. A file of 65536 bytes or more would lose the top of its length here, and
      // the target would split the flight in the wrong place.
      out += static_cast<char>(files[i].size() & 0xFF);
      out += static_cast<char>((files[i].size() >> 8) & 0xFF);
    }
    out += files[i];
  }
  return out;
}

}  // namespace

std::vector<FuzzSeed> MakeSeedCorpus() {
  std::vector<FuzzSeed> seeds;
  struct Format {
    uint8_t control;
    int words;
    uint32_t type, firmware;
  };
  const Format formats[] = {{0, 20, 0, 0}, {1, 21, 0, 1},     {2, 21, 1, 0},
                            {3, 21, 0, 2}, {4 | 2, 21, 1, 0}, {4 | 8 | 1, 21, 0, 1}};
  for (const Format& fmt : formats) {
    const std::string file = FullFile(fmt.words, fmt.type, fmt.firmware).Bytes();
    const std::string tag = "format" + std::to_string(fmt.control);
    seeds.push_back({tag + "-full", WithControl(fmt.control, file)});
    // The same file cut at points through every kind of record.
    for (size_t cut = 13; cut < file.size(); cut += file.size() / 17 + 1) {
      seeds.push_back(
          {tag + "-cut" + std::to_string(cut), WithControl(fmt.control, file.substr(0, cut))});
    }
  }

  const auto base = [] {
    KrdFileWriter w;
    w.Header().Event(0xFF000017, kT0, {100}).LaserCal();
    return w;
  };
  const auto run = Particles(4, 0x2000, 21, 7);
  struct Damaged {
    const char* name;
    uint32_t declared;
  };
  for (const Damaged& d :
       {Damaged{"count-huge", 0x7FFFFFFF}, Damaged{"count-limit", 524289},
        Damaged{"count-wraps", 0x40000000}, Damaged{"count-minus-one", 0xFFFFFFFF},
        Damaged{"count-long", 1000}, Damaged{"count-short", 10}}) {
    KrdFileWriter w = base();
    w.DataBlockDeclared(d.declared, run).Event(0xFF000014, kT0, {9}).DataBlock(run).Footer();
    seeds.push_back({d.name, WithControl(1, w.Bytes())});
  }
  {
    KrdFileWriter w = base();  // flag words among the data words
    std::vector<uint32_t> words = run;
    words[3] = 0xFF000001;
    words[30] = 0xFFFFFFFF;
    words[50] = 0xFF000014;
    w.DataBlock(words).DataBlock(run).Footer();
    seeds.push_back({"flags-in-data", WithControl(1, w.Bytes())});
  }
  {
    KrdFileWriter w;  // no header, no footer
    w.DataBlock(run).Event(0xFF000014, kT0, {3}).DataBlock(run);
    seeds.push_back({"no-header", WithControl(2, w.Bytes())});
  }
  {
    KrdFileWriter w = base();  // a name length far beyond the file
    KrdFileWriter::HeaderFields h;
    h.name = "x";
    KrdFileWriter named;
    named.Header(h);
    std::string bytes = named.Bytes();
    bytes[36] = '\xFF';
    bytes[39] = '\x7F';
    seeds.push_back({"name-length", WithControl(0, bytes + w.Bytes())});
  }
  {
    KrdFileWriter w = base();  // only stray words, and words with indices above 20
    w.DataBlock({0x15000000, 0x3F000001, 0x20000002, 0x00000003, 0x01000004, 0x3F000005});
    w.Footer();
    seeds.push_back({"high-indices", WithControl(1, w.Bytes())});
  }
  // Flights of several files, whole and damaged.
  {
    const auto file = [](uint32_t n, bool last) { return FullFile(21, 0, 1, n, last).Bytes(); };
    const std::string one = file(1, false);
    const std::string two = file(2, false);
    const std::string three = file(3, true);
    seeds.push_back({"flight-3", Flight(1, {one, two, three})});
    seeds.push_back({"flight-gap", Flight(1, {one, two, file(4, true)})});
    seeds.push_back({"flight-no-last", Flight(1, {one, two, file(3, false)})});
    seeds.push_back({"flight-first-missing", Flight(1, {two, three})});
    const std::string unclosed = two.substr(0, two.size() - 296);
    seeds.push_back({"flight-unclosed-middle", Flight(1 | 0x10, {one, unclosed, three})});
    seeds.push_back({"flight-unclosed-middle-report", Flight(1, {one, unclosed, three})});
    seeds.push_back({"flight-unclosed-end", Flight(1 | 0x10, {one, two, unclosed})});
    std::string wrong = two;
    wrong[12] = 6;  // format 6
    seeds.push_back({"flight-format6", Flight(1 | 0x10, {one, wrong, three})});
    std::string other = two;
    other[4] = 0x11;  // another series
    seeds.push_back({"flight-series", Flight(1 | 0x10, {one, other, three})});
    std::string cut = three.substr(0, three.size() - 100);
    seeds.push_back({"flight-footer-cut", Flight(1 | 0x10, {one, two, cut})});
    // Recordings cut short in their last file (power lost, the program killed): inside a
    // data block, right after one, inside the footer; with errors ignored and not.
    const std::string last = file(3, false);
    for (const size_t cut : {last.size() / 2 + 6, last.size() - 300, last.size() - 150}) {
      const std::string at = std::to_string(cut);
      seeds.push_back({"flight-cut-" + at, Flight(1 | 0x10, {one, two, last.substr(0, cut)})});
      seeds.push_back({"flight-cut-report-" + at, Flight(1, {one, two, last.substr(0, cut)})});
    }
    // A one-file recording cut short: no footer tells its instrument or clock start.
    const std::string only = FullFile(21, 0, 1, 1, false).Bytes();
    seeds.push_back({"one-file-cut", WithControl(0x10, only.substr(0, only.size() / 2 + 6))});
    seeds.push_back({"one-file-cut-type1",
                     WithControl(0x10, FullFile(21, 1, 0, 1, false).Bytes().substr(0, 900))});
    // A close time decades after the start: the history's automatic width must not wrap.
    std::string far = three;
    const size_t footerAt = far.size() - 296;
    far[footerAt + 15] = '\x7F';  // the close FILETIME's high byte
    seeds.push_back({"flight-far-close", Flight(1, {one, two, far})});
    const std::string type1 = FullFile(21, 1, 0, 1, false).Bytes();
    seeds.push_back({"flight-type1-4", Flight(2, {type1, FullFile(21, 1, 0, 2, false).Bytes(),
                                                  FullFile(21, 1, 0, 3, false).Bytes(),
                                                  FullFile(21, 1, 0, 4, true).Bytes()})});
  }
  // Time texts (bit 7: the first file's first bytes also make a time text).
  int textNumber = 0;
  for (const char* text : {"12/03/2007 10:30:15.250", "10:30", "24:00:00", "12/03 10:30", "90.5",
                           "1h", "-5", "99999999999:99",
                           "\xA3"
                           "5",
                           "  10:30:15:7  "}) {
    seeds.push_back({"text-" + std::to_string(++textNumber), WithControl(0x80, text)});
  }
  seeds.push_back({"empty", std::string()});
  seeds.push_back({"control-only", std::string(1, '\x01')});
  seeds.push_back({"odd-bytes", std::string("\x01\xFF\xFF\xFF", 4)});
  return seeds;
}
