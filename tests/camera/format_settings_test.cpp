/*
 * Checks how the camera's format settings are stored, validated and turned into sensor registers
 * and exposure times. The fixture tests open a simulated camera, call a setter, then look at what
 * the getter returns, what Camera(h) keeps or what Sim(0) received. Errors(h) hands over the codes
 * pushed since its last call, so codes left unread would turn up in the next check. Some setters
 * keep a value even though they refuse it, and later calls compute with it.
 */
#include <cstring>

#include "camera_fixture.h"
#include "simcam/packet_log.h"

namespace {

using FormatSettings = CameraFixture;

TEST(LineLength, FollowsTheSubSamplingRules) {
  struct Case {
    int32_t mode, width, expected;
  };
  // The length is the width read out plus 254, raised to a minimum of 1336 in modes 0 to 2 and
  // 1816 in modes 17 and 18. Modes 1 and 17 halve the width: 3856 / 2 + 254 = 2182, while 3122 / 2
  // + 254 = 1815 is raised to 1816. Modes 3 and 19 use the whole width. The cut to 16 bits comes
  // after the minimum, so 65282 + 254 = 65536 gives 0, not 1336.
  const Case cases[] = {
      {0, 3856, 4110}, {0, 1081, 1336}, {0, 1082, 1336}, {0, 1083, 1337}, {1, 3856, 2182}, {1, 2162, 1336},
      {2, 3856, 1336}, {17, 3856, 2182}, {17, 3122, 1816}, {17, 3200, 1854}, {18, 3856, 1816}, {3, 3856, 4110}, {19, 2000, 2254},
      // Stored widths are not range-checked: formed wide, then kept to 16 bits.
      {0, INT32_MAX, 253}, {1, INT32_MAX, 253}, {0, 65282, 0}, {0, 65281, 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(LineLength(c.mode, c.width), c.expected) << c.mode << "/" << c.width;
}

TEST_F(FormatSettings, RealExposureUsesTheSinglePrecisionClockPeriods) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetHalfClock(h, 0), 1);
  ASSERT_EQ(Zintor_SetExposureTime(h, 100), 1);
  int32_t ok = 0;
  // A line of 4110 clocks at 24 MHz lasts 171.25 microseconds, so 100 lines last 17125. Single
  // precision lands just below that, and the fraction is cut off.
  EXPECT_EQ(Zintor_GetRealExposureTime(h, &ok), 17124);  // 17124.9998...
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Camera(h).ExposureFigures().lineLength, 4110);
  EXPECT_EQ(Camera(h).ExposureFigures().cachedLines, 100);

  ASSERT_EQ(Zintor_SetRealExposureTime(h, 17125), 1);
  EXPECT_EQ(Zintor_GetExposureTime(h, &ok), 100);
  // The line count is cut as well: 17124 / 171.25 is 99.99, hence 99. Setting the time that was
  // just read back therefore loses a line.
  ASSERT_EQ(Zintor_SetRealExposureTime(h, 17124), 1);
  EXPECT_EQ(Zintor_GetExposureTime(h, &ok), 99);
  EXPECT_EQ(Sim(0).SensorRegister(0x3012), 99);

  ASSERT_EQ(Zintor_SetHalfClock(h, 1), 1);  // 12 MHz: twice as long per line
  ASSERT_EQ(Zintor_SetExposureTime(h, 100), 1);
  EXPECT_EQ(Zintor_GetRealExposureTime(h, &ok), 34249);
}

TEST_F(FormatSettings, RealExposureOutsideTheLineRangeIsRejected) {
  const int32_t h = Open();
  Zintor_SetHalfClock(h, 0);
  ASSERT_EQ(Zintor_SetExposureTime(h, 500), 1);
  // With 171.25 microseconds to a line, 0 and 100 make no whole line, and 100 seconds make about
  // 584000, which is too many.
  for (int32_t us : {0, 100, 100000000}) {
    EXPECT_EQ(Zintor_SetRealExposureTime(h, us), 0) << us;
    EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_ARGUMENT});
  }
  int32_t ok = 0;
  EXPECT_EQ(Zintor_GetExposureTime(h, &ok), 500);
}

TEST_F(FormatSettings, RealExposureWithAStoredWidthOfAnyValue) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetHalfClock(h, 0), 1);
  ASSERT_EQ(Zintor_SetExposureTime(h, 100), 1);
  struct Case {
    int32_t width;         // stored although the window is refused
    int32_t microseconds;
    int32_t result;
    int32_t lines;         // exposure afterwards
  };
  // The order matters: the refused cases expect the 100 lines set above, and only the last one
  // changes them. There a line lasts 253 / 24 = 10.54 microseconds, so 100 microseconds hold 9
  // lines.
  const Case cases[] = {
      {65282, 1000, 0, 100},     // line length 0: no finite line count
      {65282, 0, 0, 100},        // 0 / 0
      {65283, INT32_MAX, 0, 100},  // line length 1: more lines than int32 holds
      {65537, 100000000, 0, 100},  // line length 255: more lines than the sensor takes
      {INT32_MAX, 100, 1, 9},    // line length 253
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 0, c.width, 2764, 0, 100), 0);
    EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_WINDOW_SIZE});
    EXPECT_EQ(Zintor_SetRealExposureTime(h, c.microseconds), c.result) << c.width << "/" << c.microseconds;
    EXPECT_EQ(Errors(h), c.result ? std::vector<int32_t>{} : std::vector<int32_t>{ZINTOR_ERR_ARGUMENT});
    int32_t ok = 0;
    EXPECT_EQ(Zintor_GetExposureTime(h, &ok), c.lines) << c.width;
    // Reading the time back succeeds at each of these widths, even with a line length of 0.
    Zintor_GetRealExposureTime(h, &ok);
    EXPECT_EQ(ok, 1);
  }
}

TEST_F(FormatSettings, ColorModeMapsBitsAndReportsSignificantBits) {
  const int32_t h = Open();
  // The getter reports the bits that carry data, so 16 comes back as 12, a value the setter itself
  // refuses below.
  const std::pair<int32_t, int32_t> modes[] = {{8, 8}, {16, 12}, {24, 24}, {32, 32}, {48, 44}, {64, 60}};
  for (const auto& [bits, reported] : modes) {
    ASSERT_EQ(Zintor_SetColorMode(h, bits), 1);
    EXPECT_EQ(Zintor_GetColorMode(h), reported);
  }
  EXPECT_EQ(Zintor_SetColorMode(h, 12), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_ARGUMENT});
  // Stored behind the setter's back to reach a mode that the getter cannot map.
  Camera(h).UpdateSettings([](settings::CameraSettings& s) { s.format.colorMode = 6; });
  EXPECT_EQ(Zintor_GetColorMode(h), -1);
}

TEST_F(FormatSettings, SubSampleAndWaitTimeFailWithoutCodes) {
  const int32_t h = Open();
  for (int32_t mode : {0, 1, 2, 17, 18}) {
    EXPECT_EQ(Zintor_SetSubSample(h, mode), 1);
    EXPECT_EQ(Zintor_GetSubSample(h), mode);
  }
  EXPECT_EQ(Zintor_SetSubSample(h, 3), 0);
  EXPECT_EQ(Zintor_SetSubSample(h, 19), 0);
  // The two refused modes leave the last accepted one in place.
  EXPECT_EQ(Zintor_GetSubSample(h), 18);
  EXPECT_EQ(Zintor_SetWaitTime(h, -1), 0);
  EXPECT_EQ(Zintor_SetWaitTime(h, 0), 1);
  EXPECT_EQ(Zintor_GetWaitTime(h), 0);
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(FormatSettings, InvalidWindowStaysStoredAndIsNotProgrammed) {
  const int32_t h = Open();
  Sim(0).ClearLog();
  // The window would end at column 100 + 3800 = 3900, beyond 3856.
  EXPECT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 100, 3800, 2764, 0, 2764), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_WINDOW_SIZE});
  EXPECT_TRUE(simcam::SensorWrites(Sim(0).Log()).empty());
  int32_t v[6];
  ASSERT_EQ(Zintor_GetCaptureWindowEx(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{3856, 100, 3800, 2764, 0, 2764}));
  EXPECT_EQ(Zintor_Width(h), 3800);
  EXPECT_EQ(Zintor_GetCaptureWindowEx(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(FormatSettings, ValidWindowIsProgrammedOnTheSensor) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 64, 1024, 2764, 32, 768), 1);
  EXPECT_EQ(Sim(0).SensorRegister(0x0344), 64 + 32);
  // The last column is inclusive: the start is shifted by 32 to 96, and 96 + 1024 - 1 = 1119.
  EXPECT_EQ(Sim(0).SensorRegister(0x0348), 64 + 1024 + 31);
  EXPECT_EQ(Sim(0).SensorRegister(0x034E), 768);
  EXPECT_EQ(Zintor_Width(h), 1024);
  EXPECT_EQ(Zintor_Height(h), 768);
}

TEST_F(FormatSettings, WindowChangesAreRefusedWhileAcquisitionRuns) {
  const int32_t h = Open();
  // Setting the flag by hand is enough for the refusal; no acquisition has to run.
  Camera(h).runMode = 1;
  EXPECT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 0, 1024, 2764, 0, 768), 0);
  EXPECT_EQ(Zintor_SetCaptureWindow(h, 3856, 2764), 0);
  EXPECT_EQ(Zintor_SetDeviceNumber(h, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Zintor_Width(h), 3856);
  Camera(h).runMode = 0;
}

TEST_F(FormatSettings, StoredSizeEntriesSelectTheWindow) {
  const int32_t h = Open();  // first run writes Size_00 = full sensor under Camera_00
  ASSERT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 8, 640, 2764, 4, 480), 1);
  // This call looks for a stored entry of the given size, and its start replaces the column 8 set
  // before. A window set through the Ex call creates no entry, so 640 x 480 is not found below.
  ASSERT_EQ(Zintor_SetCaptureWindow(h, 3856, 2764), 1);
  EXPECT_EQ(Zintor_Width(h), 3856);
  EXPECT_EQ(Camera(h).Settings().format.captureX, 0);
  EXPECT_EQ(Zintor_SetCaptureWindow(h, 640, 480), 0);  // no such entry
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_WINDOW});
}

TEST_F(FormatSettings, MirrorsAreWrittenAtOnce) {
  const int32_t h = Open();
  // Any nonzero value counts as on and reads back as 1.
  ASSERT_EQ(Zintor_SetMirrorH(h, 5), 1);
  EXPECT_EQ(Zintor_GetMirrorH(h), 1);
  EXPECT_NE(Sim(0).SensorRegister(0x3040) & 0x4000, 0);
  ASSERT_EQ(Zintor_SetMirrorV(h, 1), 1);
  EXPECT_EQ(Zintor_GetMirrorV(h), 1);
  EXPECT_NE(Sim(0).SensorRegister(0x3040) & 0x8000, 0);
  ASSERT_EQ(Zintor_SetMirrorH(h, 0), 1);
  EXPECT_EQ(Sim(0).SensorRegister(0x3040) & 0x4000, 0);
}

TEST_F(FormatSettings, HalfClockIsStoredUncheckedAndReadFromTheDevice) {
  const int32_t h = Open();
  EXPECT_EQ(Zintor_SetHalfClock(h, 77), 1);
  EXPECT_EQ(Camera(h).Settings().format.halfClock, 77);
  int32_t ok = 0;
  const int32_t clock = Zintor_GetHalfClock(h, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(clock, 0);  // the device was programmed with the normal clock
  Sim(0).FailNextResponses(2);
  EXPECT_EQ(Zintor_GetHalfClock(h, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(DrainMessages(), std::vector<int64_t>{ZINTOR_ERR_NOT_READY});
  EXPECT_TRUE(Errors(h).empty());  // notified, not pushed
}

TEST_F(FormatSettings, CameraInformationRespectsTheRecordSize) {
  const int32_t h = Open();
  unsigned char record[64];
  std::memset(record, 0xAB, sizeof(record));
  auto* info = reinterpret_cast<ZintorCameraInfo*>(record);
  info->size = 36;
  ASSERT_EQ(Zintor_GetCameraInfo(h, info), 1);
  // Nine 32-bit fields make up the 36-byte record; the bytes behind it must keep their 0xAB
  // filling.
  const int32_t expected[] = {36, 3856, 2764, 0, 127, 0, 127, 1, 16383};
  EXPECT_EQ(std::memcmp(record, expected, sizeof(expected)), 0);
  for (int i = 36; i < 64; ++i) EXPECT_EQ(record[i], 0xAB) << "byte " << i;

  info->size = 56;
  ASSERT_EQ(Zintor_GetCameraInfo(h, info), 1);
  // The longer record adds 4 reserved bytes, left as the caller had them, and two doubles: 36 + 4
  // + 16 = 56.
  EXPECT_EQ(info->reserved, static_cast<int32_t>(0xABABABAB));
  EXPECT_EQ(info->exposureTimeMin, 0.0);
  EXPECT_EQ(info->exposureTimeMax, 0.0);

  info->size = 35;
  EXPECT_EQ(Zintor_GetCameraInfo(h, info), 0);
  EXPECT_EQ(Zintor_GetCameraInfo(h, nullptr), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_ARGUMENT, ZINTOR_ERR_MEMORY}));
}

TEST_F(FormatSettings, FeaturesThisCameraLacks) {
  const int32_t h = Open();
  // The 7 shows that the call itself writes the 0.
  int32_t ok = 7;
  EXPECT_EQ(Zintor_GetExposureTimeEx(h, &ok), -1.0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Zintor_SetExposureTimeEx(h, 1.5), 0);
  ok = 7;
  EXPECT_EQ(Zintor_GetTemperatureEx(h, &ok), 0.0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{11, 11, 11}));
  EXPECT_EQ(Zintor_GetConfigFilter(h), -1);
  EXPECT_EQ(Zintor_SetConfigFilter(h, 3), -1);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{11, 11}));
}

}  // namespace
