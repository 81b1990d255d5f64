/*
 * Finds the test folders through environment variables, stretches deadlines, and reads, writes and
 * builds files as raw bytes. The folder functions end their path in a slash, so callers append a
 * name directly, and AppDir and DriveC fall back to folders below TestRoot. WaitFor passes its
 * deadline through Scaled, which reads the time factor from the environment on each call.
 */
#include "common/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kavtest {
namespace fs = std::filesystem;

namespace {
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as not set.
  return v && *v ? std::string(v) : fallback;
}
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
}  // namespace

std::string TestRoot() {
  return WithSlash(EnvOr("KAV_TEST_ROOT", (fs::temp_directory_path() / "kavtest").string()));
}

std::string FreshDir(std::string_view name) {
  static std::atomic<int> counter{0};
  // The counter keeps two calls with the same name apart, as in Case-0 and Case-1. It starts at 0
  // in each process, so a folder left by an earlier one is removed first.
  fs::path p = fs::path(TestRoot()) / "tmp" /
               (std::string(name) + "-" + std::to_string(counter.fetch_add(1)));
  fs::remove_all(p);
  fs::create_directories(p);
  return WithSlash(p.string());
}

std::string AppDir() { return WithSlash(EnvOr("KAV2_APPDIR", TestRoot() + "app")); }
std::string DriveC() { return WithSlash(EnvOr("KAV2_DRIVE_C", TestRoot() + "c")); }

double TimeFactor() {
  const char* v = std::getenv("KAV_TEST_TIME_FACTOR");
  double f = v ? std::atof(v) : 1.0;
  // Deadlines are never shortened: a factor below 1, or text that atof reads as 0, gives 1.0.
  return f >= 1.0 ? f : 1.0;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds base) {
  return std::chrono::milliseconds(static_cast<int64_t>(base.count() * TimeFactor()));
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + Scaled(deadline);
  while (!condition()) {
    // The last look after the deadline catches a condition that came true during the sleep.
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string ReadFile(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + nativePath);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& nativePath, std::string_view bytes) {
  fs::path p(nativePath);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + nativePath);
}

namespace {
template <typename T>
void Put(std::string& d, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the build machines are little-endian
  d.append(b, sizeof(T));
}
}  // namespace

Bytes& Bytes::u8(uint8_t v) { Put(data, v); return *this; }
Bytes& Bytes::u16(uint16_t v) { Put(data, v); return *this; }
Bytes& Bytes::u32(uint32_t v) { Put(data, v); return *this; }
Bytes& Bytes::i32(int32_t v) { Put(data, v); return *this; }
Bytes& Bytes::u64(uint64_t v) { Put(data, v); return *this; }
Bytes& Bytes::f32(float v) { Put(data, v); return *this; }
Bytes& Bytes::f64(double v) { Put(data, v); return *this; }
Bytes& Bytes::raw(std::string_view s) { data.append(s); return *this; }
Bytes& Bytes::zeros(size_t n) { data.append(n, '\0'); return *this; }
Bytes& Bytes::text(std::string_view s, size_t n) {
  // Longer text is cut to n bytes and then has no closing zero. "ABC" with n = 5 gives 41 42 43 00
  // 00.
  std::string t(s.substr(0, n));
  t.resize(n, '\0');
  data += t;
  return *this;
}

}  // namespace kavtest
