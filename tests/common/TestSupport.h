#pragma once
// Helpers shared by the tests: a fresh folder per test, scaled deadlines, condition waits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavtest {

// The test executable's own root folder (KAV_TEST_ROOT), made afresh at start.
std::string TestRoot();
// A new empty folder below the root, unique within the run; native path ending in '/'.
std::string FreshDir(std::string_view name);
// The program folder (KAV2_APPDIR) and the drive C: folder (KAV2_DRIVE_C) of this test.
std::string AppDir();
std::string DriveC();

// Deadlines are stretched by KAV_TEST_TIME_FACTOR under the sanitizers.
double TimeFactor();
std::chrono::milliseconds Scaled(std::chrono::milliseconds base);
// Polls `condition` every few milliseconds until it holds or the (scaled) deadline passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

// Whole files as bytes.
std::string ReadFile(const std::string& nativePath);
void WriteFile(const std::string& nativePath, std::string_view bytes);

// Little-endian byte builders for fixtures written from the file formats by hand.
struct Bytes {
  std::string data;
  Bytes& u8(uint8_t v);
  Bytes& u16(uint16_t v);
  Bytes& u32(uint32_t v);
  Bytes& i32(int32_t v);
  Bytes& u64(uint64_t v);
  Bytes& f32(float v);
  Bytes& f64(double v);
  Bytes& raw(std::string_view s);
  Bytes& zeros(size_t n);
  // A fixed-size text field: the text, then zero bytes up to n.
  Bytes& text(std::string_view s, size_t n);
};

}  // namespace kavtest
