/*
 * Checks how a requested window becomes frame geometry, buffer sizes, sensor registers and FPGA
 * writes. SetWindow is judged twice, by the public fields it leaves on the device object and by
 * the register traffic in the log. SetupBuffers is also called directly, to test its argument
 * checks and a failing allocation. A refused window has to leave the fields as they were and send
 * nothing.
 */
#include <gtest/gtest.h>

#include <map>

#include "device_test_support.h"

namespace {

using devtest::Join;

class SetWindowTest : public devtest::DeviceTest {
 protected:
  // The last value written to each register by the traffic since the last ClearLog.
  static std::map<uint16_t, uint16_t> Written() {
    std::map<uint16_t, uint16_t> values;
    for (const auto& w : simcam::SensorWrites(Log())) values[w.address] = w.value;
    return values;
  }
};

TEST_F(SetWindowTest, GeometryFollowsTheSubSamplingMode) {
  const struct {
    const char* name;
    int32_t width, height;
    uint32_t mode;
    int32_t sixteenBit;
    // transferPixels is lines x linePixels rounded up to a multiple of 1024: 1382 x 1928 = 2664496
    // becomes 2603 x 1024 = 2665472. The large flag also depends on the pixel width, as that same
    // size counts as large just with sixteenBit set.
    int32_t lines, linePixels, transferPixels, large;
    // lineLength is outputWidth + 254 with a lower limit of 1336, or 1816 in the binning modes:
    // 1928 + 254 = 2182, while 964 + 254 = 1218 is raised to 1336 or 1816. In the 1/4 modes the
    // sensor is given 692 rows although the device counts 691 lines.
    uint16_t readMode, outputWidth, outputHeight, lineLength;
  } cases[] = {
      {"full 1/1", 3856, 2764, 0, 0, 2764, 3856, 10658816, 1, 0x0241, 3856, 2764, 4110},
      {"full 1/2 skip", 3856, 2764, 1, 0, 1382, 1928, 2665472, 0, 0x02C3, 1928, 1382, 2182},
      {"full 1/2 skip 16-bit", 3856, 2764, 1, 1, 1382, 1928, 2665472, 1, 0x02C3, 1928, 1382, 2182},
      {"full 1/4 skip", 3856, 2764, 2, 0, 691, 964, 666624, 0, 0x03C7, 964, 692, 1336},
      {"1/2 bin", 3856, 2764, 17, 0, 1382, 1928, 2665472, 0, 0x06C3, 1928, 1382, 2182},
      {"1/2 bin narrow", 1200, 2764, 17, 0, 1382, 600, 829440, 0, 0x06C3, 600, 1382, 1816},
      {"1/4 bin", 3856, 2764, 18, 0, 691, 964, 666624, 0, 0x0FC7, 964, 692, 1816},
      {"mode 3 keeps the read mode", 3856, 2764, 3, 0, 2764, 3856, 10658816, 1, 0x0241, 3856, 2764, 4110},
      {"mode 19 keeps the read mode", 3856, 2764, 19, 0, 2764, 3856, 10658816, 1, 0x0241, 3856, 2764, 4110},
      {"smallest window", 4, 3, 0, 0, 3, 4, 1024, 0, 0x0241, 4, 3, 1336},
  };
  for (const auto& c : cases) {
    // Every case starts from the read mode the initialisation left.
    camera().SetSensorRegister(sensor::kRegReadMode, 0x0241);
    device->SetPixelWidth(c.sixteenBit);
    // Cleared after the preparation, so that the writes examined below come from SetWindow alone.
    camera().ClearLog();
    EXPECT_EQ(device->SetWindow(0, 0, c.width, c.height, c.mode), kDeviceOk) << c.name;
    EXPECT_EQ(device->subSampleMode, static_cast<int32_t>(c.mode)) << c.name;
    EXPECT_EQ(device->frameLinesEffective, c.lines) << c.name;
    EXPECT_EQ(device->frameLinesTotal, c.lines) << c.name;
    EXPECT_EQ(device->lineEffective, c.linePixels) << c.name;
    EXPECT_EQ(device->lineTotal, c.linePixels) << c.name;
    EXPECT_EQ(device->transferPixels, c.transferPixels) << c.name;
    // Two bytes are reserved per pixel whatever the pixel width is.
    EXPECT_EQ(device->bufferBytes, c.transferPixels * 2) << c.name;
    EXPECT_EQ(device->largeTransfer, c.large) << c.name;
    EXPECT_EQ(device->stream.large.load(), c.large) << c.name;
    // A copy that is not const, because operator[] inserts 0 for an absent key. A register that
    // was not written therefore shows up as a mismatch.
    auto written = Written();
    EXPECT_EQ(written[sensor::kRegReadMode], c.readMode) << c.name;
    EXPECT_EQ(written[sensor::kRegOutputWidth], c.outputWidth) << c.name;
    EXPECT_EQ(written[sensor::kRegOutputHeight], c.outputHeight) << c.name;
    EXPECT_EQ(written[sensor::kRegLineLength], c.lineLength) << c.name;
    EXPECT_EQ(written[sensor::kRegFrameLength], c.outputHeight + 485) << c.name;
    const uint32_t tp = static_cast<uint32_t>(c.transferPixels);
    // The size goes to FPGA registers 0 to 3, low byte first: 10658816 is 0xA2A400, sent as 00,
    // A4, A2, 00.
    EXPECT_EQ(simcam::FpgaWrites(Log()), (std::vector<simcam::FpgaWrite>{{0, static_cast<uint8_t>(tp)},
                                                                         {1, static_cast<uint8_t>(tp >> 8)},
                                                                         {2, static_cast<uint8_t>(tp >> 16)},
                                                                         {3, static_cast<uint8_t>(tp >> 24)}}))
        << c.name;
  }
}

TEST_F(SetWindowTest, WindowRegistersCarryTheArrayOffsets) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(device->SetWindow(100, 50, 800, 600, 0), kDeviceOk);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  // The order counts as well as the values. The window registers are offset by 32 columns and 8
  // rows: x 100 gives 132 = 0x0084 and the last column 132 + 800 - 1 = 931 = 0x03A3; y 50 gives 58
  // = 0x003A and the last row 657 = 0x0291. The 480000 pixels round up to 480256 = 0x075400 for
  // the FPGA.
  EXPECT_EQ(Join(Sent()),
            Join({"R 3040",      "C 09 00",     "W 0104=0001", "W 3040=0241", "W 0344=0084", "W 0348=03A3",
                  "W 0346=003A", "W 034A=0291", "W 0400=0000", "W 0404=0010", "W 034C=0320", "W 034E=0258",
                  "W 0342=0538", "W 0340=043D", "W 3010=0100", "W 3014=056A", "W 3018=0000", "R 301A",
                  "W 301A=10DE", "W 0104=0000", "F 00=00",     "F 01=54",     "F 02=07",     "F 03=00"}));
  EXPECT_EQ(device->windowX, 100);
  EXPECT_EQ(device->windowY, 50);
  EXPECT_EQ(device->windowWidth, 800);
  EXPECT_EQ(device->windowHeight, 600);
}

TEST_F(SetWindowTest, InvalidWindowsChangeNothing) {
  // A window needs at least 4 x 3 pixels and must end inside 3856 x 2764, so at full size an
  // offset of 1 is already too much. In the last case x + width does not fit in int32_t, so a
  // plain sum would overflow before it could be compared.
  const struct {
    int32_t x, y, width, height;
    uint32_t mode;
  } cases[] = {{0, 0, 3, 2764, 0},      {0, 0, 3856, 2, 0},   {1, 0, 3856, 2764, 0},  {0, 1, 3856, 2764, 0},
               {-1, 0, 100, 100, 0},    {0, -1, 100, 100, 0}, {0, 0, 3856, 2764, 21}, {0, 0, 3856, 2764, 0xFFFFFFFF},
               {2147483647, 0, 4, 3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(device->SetWindow(c.x, c.y, c.width, c.height, c.mode), kWindowInvalid)
        << c.x << "," << c.y << " " << c.width << "x" << c.height << " mode " << c.mode;
  }
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(device->transferPixels, 10658816);
  EXPECT_EQ(device->windowWidth, 3856);
}

TEST_F(SetWindowTest, SetupBuffersChecksItsGeometry) {
  const struct {
    // In order: total, offset and used pixels of a line, the same three for the lines of a frame,
    // then the number of ring blocks. Offset plus used may reach the total but not pass it: 1 + 9
    // = 10 is accepted, 2 + 9 = 11 is not. Two ring blocks are enough, one is refused.
    int32_t values[7];
    int32_t result;
  } cases[] = {
      {{0, 0, 10, 10, 0, 10, 4}, kBuffersBadHorizontal},  {{10, 0, 0, 10, 0, 10, 4}, kBuffersBadHorizontal},
      {{10, 0, 11, 10, 0, 10, 4}, kBuffersBadHorizontal}, {{10, 2, 9, 10, 0, 10, 4}, kBuffersBadHorizontal},
      {{10, 0, 10, 0, 0, 10, 4}, kBuffersBadVertical},    {{10, 0, 10, 10, 0, 0, 4}, kBuffersBadVertical},
      {{10, 0, 10, 10, 1, 10, 4}, kBuffersBadVertical},   {{10, 0, 10, 10, -1, 10, 4}, kBuffersBadVertical},
      {{10, 0, 10, 10, 0, 10, 1}, kBuffersTooFew},        {{10, 1, 9, 12, 2, 10, 2}, kDeviceOk},
  };
  for (const auto& c : cases) {
    const int32_t* v = c.values;
    EXPECT_EQ(device->SetupBuffers(v[0], v[1], v[2], v[3], v[4], v[5], v[6]), c.result)
        << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " " << v[4] << " " << v[5] << " " << v[6];
  }
  // 10 x (2 + 10) = 120 pixels, rounded up to 1024.
  EXPECT_EQ(device->transferPixels, 1024);
  // The accepted case stands last in the table, so these fields are the ones it set.
  EXPECT_EQ(device->ringCount, 2);
  EXPECT_EQ(device->frameLineOffset, 2);
}

TEST_F(SetWindowTest, FailedAllocationLeavesNoBuffersAndFailsTransfers) {
  // The frame buffer and two ring blocks are allocated, the third ring block fails.
  CZTRSdkLib::FailBufferAllocationForTesting(3);
  EXPECT_EQ(device->SetupBuffers(3856, 0, 3856, 2764, 0, 2764, 4), kBuffersNoMemory);
  EXPECT_EQ(device->frameBuffer, nullptr);
  EXPECT_EQ(device->ringBuffers, nullptr);
  // Without buffers a capture reports a failed transfer, and the copy is refused although its
  // destination is valid.
  EXPECT_EQ(device->CaptureFrame(), kDeviceTransferFailed);
  uint8_t pixel = 0;
  EXPECT_EQ(device->CopyCapturedFrame(&pixel, 1), kDeviceNullDestination);
}

}  // namespace
