// A device object on a freshly powered simulated camera, and the camera's
// traffic written as short text lines.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/zintor_7200kvnxr_sdk.h"
#include "simcam/sim_test_support.h"

namespace devtest {

// "W 3040=0241" register write, "R 3040" register read, "F 0E=04" FPGA
// write, "f 0E" FPGA read, "C 0A 01" any other command with its first
// argument byte; failed sends are left out.
inline std::vector<std::string> Traffic(const std::vector<simcam::LogEntry>& log) {
  std::vector<std::string> lines;
  char text[32];
  for (const simcam::LogEntry& e : simcam::SentCommands(log)) {
    const auto& p = e.packet;
    switch (e.command()) {
      case driver::CMD_WRITE_REGISTER:
        std::snprintf(text, sizeof text, "W %02X%02X=%02X%02X", p[1], p[2], p[3], p[4]);
        break;
      case driver::CMD_READ_REGISTER:
        std::snprintf(text, sizeof text, "R %02X%02X", p[1], p[2]);
        break;
      case driver::CMD_WRITE_FPGA:
        std::snprintf(text, sizeof text, "F %02X=%02X", p[1], p[2]);
        break;
      case driver::CMD_READ_FPGA:
        std::snprintf(text, sizeof text, "f %02X", p[1]);
        break;
      default:
        std::snprintf(text, sizeof text, "C %02X %02X", p[0], p[1]);
        break;
    }
    lines.push_back(text);
  }
  return lines;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class DeviceTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    device = std::make_unique<CZintor7200KVNXRSdk>();
    camera().ClearLog();
  }
  void TearDown() override { device.reset(); }
  static std::vector<std::string> Sent(int32_t slot = 0) { return Traffic(Log(slot)); }
  std::unique_ptr<CZintor7200KVNXRSdk> device;
};

}  // namespace devtest
