// Test support for the register and the commands: a clean node state for
// each case, a fixed date, a tone device that records instead of
// sounding, and scratch files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/day_number.h"
#include "platform/clock.h"
#include "register/node_state.h"
#include "testing/tone_testing.h"

namespace nw {

// The date every test sees: 1 March 2024.
inline LocalDateTime fixedTestDate() {
  return {2024, 3, 1, 12, 0, 0};
}
inline int32_t testToday() {
  return DayNumber::fromDate(2024, 3, 1);
}

class RegisterTest : public ::testing::Test {
 protected:
  // Also called again inside a case, between the rows of a table.
  void SetUp() override {
    tones.steps.clear();
    setToneDeviceForTesting(&tones);
    setClockForTesting(fixedTestDate, nullptr);
    settings = Settings();
    points.clear();
  }
  void TearDown() override {
    for (const std::string& path : scratch)
      std::remove(path.c_str());
    setClockForTesting(nullptr, nullptr);
    setToneDeviceForTesting(nullptr);
  }

  // A scratch file name, removed after the case.
  std::string scratchPath(const char* suffix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Unique per process too, so that two builds may run their tests at once.
    static const unsigned run = std::random_device()();
    std::string path = ::testing::TempDir() + "nw" + std::to_string(run) + "_" +
                       info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(scratch.size()) + suffix;
    std::remove(path.c_str());
    scratch.push_back(path);
    return path;
  }

  static void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  static std::string readFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
  }

  // The node's state that each case reads into; a fresh one for each case.
  NodeState node;
  Settings& settings = node.settings;
  PointRegister& points = node.points;
  RecordingTone tones;
  std::vector<std::string> scratch;
};

}  // namespace nw
