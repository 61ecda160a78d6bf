/*
 * Checks which commands selecting a camera sends and which device state it resets. The expected
 * traffic is held once in kSelectSequence, and both construction on slot 0 and SelectCamera(3)
 * must reproduce it line for line. The remaining tests cover refused slot numbers and the pixel
 * width and option mode setters, whose effects a selection undoes.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"

namespace {

using devtest::Join;
using devtest::Traffic;

// Selecting slot 0 on a camera at power-on: pixel width, initialisation,
// the full window, vertical mirror off, trigger mode off.
const std::vector<std::string> kSelectSequence = {
    "C 0A 01", "F 0E=04", "C 06 00",
    // Initialisation (the soft reset of the first write restores 0x3016 to 0x0111).
    "W 301A=0001", "F 0F=00", "W 0300=0004", "W 0302=0002", "W 0304=0001", "W 0306=0020", "W 0308=0008", "W 030A=0002",
    "R 3016", "W 3016=0111", "W 316C=0429", "W 3174=8000", "W 3E40=DC05", "W 3E42=6E22", "W 3E44=DC22", "W 3E46=FF00",
    "W 3ED4=F998", "W 3ED6=9789", "W 3EDE=E430", "W 3EE0=A43F", "W 3EE2=A4B7", "W 3EEC=1C1C", "W 31AE=0301",
    "W 301A=10DC", "W 3040=0241", "W 0342=0EC0", "W 0340=0B4C", "W 3010=0048", "W 3014=0228", "W 3170=0071",
    "W 0306=0010", "W 3016=0121", "W 3070=0004",
    // Full window: read mode, transfer size 10658816 = 0x00A2A400, 17 writes, frame size bytes.
    "R 3040", "C 09 00", "W 0104=0001", "W 3040=0241", "W 0344=0020", "W 0348=0F2F", "W 0346=0008", "W 034A=0AD3",
    "W 0400=0000", "W 0404=0010", "W 034C=0F10", "W 034E=0ACC", "W 0342=100E", "W 0340=0CB1", "W 3010=0100",
    "W 3014=056A", "W 3018=0000", "R 301A", "W 301A=10DE", "W 0104=0000", "F 00=00", "F 01=A4", "F 02=A2", "F 03=00",
    // Vertical mirror off, trigger mode off.
    "R 3040", "W 3040=0241", "F 0B=00", "W 3046=0000", "W 3048=0020", "W 3162=009F", "W 3160=0000"};

// The tests build their own device because construction is itself under test; DeviceTest would
// already have cleared that traffic from the log.
class CameraSelectionTest : public simtest::SimulatedCameraTest {};

TEST_F(CameraSelectionTest, ConstructionProbesAndSelectsSlotZero) {
  CZintor7200KVNXRSdk device;
  EXPECT_EQ(Join(Traffic(Log())), Join(kSelectSequence));
  EXPECT_STREQ(device.devicePrefix, "ZntrKV7200NXR");
  EXPECT_STREQ(device.devicePath, "\\\\.\\ZntrKV7200NXR-0");
  EXPECT_EQ(device.CurrentSlot(), 0);
  EXPECT_TRUE(device.IsSlotPresent(0));
  EXPECT_FALSE(device.IsSlotPresent(1));
  EXPECT_EQ(device.timeoutMs, 3000);
  EXPECT_EQ(device.frameFormat, 1);
  EXPECT_EQ(device.transferPixels, 10658816);
  // Two bytes per pixel: 2 * 10658816 = 21317632. The transfer is also 832 pixels larger than the
  // effective 3856 * 2764 = 10657984, so the image size alone cannot be used to size the buffer.
  EXPECT_EQ(device.bufferBytes, 21317632);
  EXPECT_EQ(device.largeTransfer, 1);
  EXPECT_EQ(device.ringCount, 4);
  EXPECT_EQ(device.stream.stopped.load(), 1);
  EXPECT_EQ(device.lineEffective, 3856);
  EXPECT_EQ(device.frameLinesEffective, 2764);
  EXPECT_NE(device.frameBuffer, nullptr);
  // Each control operation closed its handle.
  EXPECT_EQ(camera().OpenHandles(), 0);
  // The command carrying the frame size holds it little-endian.
  for (const auto& e : simcam::SentCommands(Log())) {
    // The text form of the log shows just the first argument byte of this command, so the other
    // three are checked here. 0x00A2A400 travels as 00, A4, A2, 00.
    if (e.command() != driver::CMD_SET_TRANSFER_SIZE) continue;
    EXPECT_EQ(e.packet[1] | e.packet[2] << 8 | e.packet[3] << 16 | e.packet[4] << 24, 10658816);
  }
  // The capability table of the variant.
  EXPECT_EQ(device.HasPeltier() + device.HasTemperature() + device.HasExposureTimeInt() + device.HasExposureTimeEx(),
            0);
  EXPECT_EQ(device.CanSetWidth(), 1);
  EXPECT_EQ(device.CanSetHeight(), 1);
  // Starting at -1 shows that the unsupported call still stores 0.0 while returning 0.
  double exposure = -1;
  EXPECT_EQ(device.GetExposureTimeExMax(&exposure), 0);
  EXPECT_EQ(exposure, 0.0);
}

TEST_F(CameraSelectionTest, SelectCameraResetsStateAndReprogramsTheNewSlot) {
  // The second camera has to be configured before the device is constructed, since construction
  // probes the slots.
  simcam::Simulator::Instance().Configure(simtest::FastConfig({0, 3}));
  CZintor7200KVNXRSdk device;
  device.SetPixelWidth(1);
  ASSERT_EQ(device.CaptureFrame(), kDeviceOk);
  // The capture leaves its handle open, which gives the selection below something to close on the
  // old camera.
  ASSERT_NE(device.frameHandle, 0u);
  // This and the neighbouring setters move each value away from its default, so the checks after
  // SelectCamera prove a reset and not an untouched start value.
  device.SetTriggerMode(1);
  device.SetOptionMode(2);
  device.SetDriverTimeout(6000);
  camera(3).ClearLog();
  EXPECT_EQ(device.SelectCamera(3), kDeviceOk);
  EXPECT_EQ(device.frameHandle, 0u);
  EXPECT_EQ(camera(0).OpenHandles(), 0);
  EXPECT_EQ(device.sixteenBit, 0);
  EXPECT_EQ(device.optionMode, 0);
  EXPECT_EQ(device.triggerMode.load(), 0);
  EXPECT_EQ(device.timeoutMs, 3000);
  EXPECT_STREQ(device.devicePath, "\\\\.\\ZntrKV7200NXR-3");
  // The full sequence includes F 0E=04, the narrow pixel width, although the wide one was set on
  // the old slot.
  EXPECT_EQ(Join(Traffic(Log(3))), Join(kSelectSequence));
}

TEST_F(CameraSelectionTest, SelectCameraOutsideTheTableChangesOnlyTheResetState) {
  CZintor7200KVNXRSdk device;
  device.SetPixelWidth(1);
  camera().ClearLog();
  // Valid slots end at 31. The reset runs even for a refused number, so sixteenBit drops back to 0
  // while the current slot stays and nothing is sent.
  EXPECT_EQ(device.SelectCamera(32), kDeviceSlotOutOfRange);
  EXPECT_EQ(device.SelectCamera(-1), kDeviceSlotOutOfRange);
  EXPECT_EQ(device.sixteenBit, 0);
  EXPECT_EQ(device.CurrentSlot(), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(CameraSelectionTest, PixelWidthForms) {
  CZintor7200KVNXRSdk device;
  camera().ClearLog();
  EXPECT_EQ(device.SetPixelWidth(1), 1);
  EXPECT_EQ(device.SetPixelWidth(0), 1);
  // This variant sends C 0A 01 for both widths and puts the choice in the FPGA value: 05 for wide,
  // 04 for narrow.
  EXPECT_EQ(Join(Traffic(Log())), Join({"C 0A 01", "F 0E=05", "C 0A 01", "F 0E=04"}));
  // The generic form tells the width in the command itself.
  CZTRSdkLib& generic = device;
  camera().ClearLog();
  // The qualified name calls the base class version directly; a plain call through the reference
  // could end up in the variant's override.
  generic.CZTRSdkLib::SetPixelWidth(1);
  generic.CZTRSdkLib::SetPixelWidth(0);
  EXPECT_EQ(Join(Traffic(Log())), Join({"C 0A 01", "C 0A 00"}));
}

TEST_F(CameraSelectionTest, OptionModeKeepsZeroToTwo) {
  CZintor7200KVNXRSdk device;
  // Values above 2 fall back to 1, not to the nearest limit 2. The argument is unsigned, so
  // 0xFFFFFFFF counts as a large number and not as -1.
  const uint32_t values[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {0xFFFFFFFF, 1}};
  for (const auto& v : values) {
    EXPECT_EQ(device.SetOptionMode(v[0]), 1);
    EXPECT_EQ(device.optionMode, static_cast<int32_t>(v[1])) << v[0];
  }
}

}  // namespace
