// Exports with logic of their own, on a registered handle.
#include "camera_fixture.h"
#include "simcam/packet_log.h"

namespace {

using ExportBehaviour = CameraFixture;

// Calls Zintor_Initialize directly, so the handle is not in handles_ and TearDown does not release
// it once more. For a released handle the colour mode answers -1, the other calls here 0.
TEST_F(ExportBehaviour, ReleaseTwiceAndEveryCallAfterwardsFails) {
  const int32_t h = Zintor_Initialize(window_);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Zintor_Release(h), 1);
  EXPECT_EQ(Zintor_Release(h), 0);
  int32_t ok = 3;
  EXPECT_EQ(Zintor_GetBrightness(h, &ok), 0);
  EXPECT_EQ(Zintor_GetColorMode(h), -1);
  EXPECT_EQ(Zintor_GetLastError(h), 0);
}

// As an unsigned number -1 becomes 4294967295, so one comparison with 2 rejects it just like 3.
// The code 9 is only posted to the window; the error stack stays empty.
TEST_F(ExportBehaviour, AutoIrisRangeIsCheckedUnsignedAndNotified) {
  const int32_t h = Open();
  EXPECT_EQ(Zintor_SetAutoIris(h, 3), 0);
  EXPECT_EQ(Zintor_SetAutoIris(h, -1), 0);
  EXPECT_EQ(DrainMessages(), (std::vector<int64_t>{9, 9}));
  EXPECT_TRUE(Errors(h).empty());
  EXPECT_EQ(Zintor_SetAutoIris(h, 2), 1);
  int32_t ok = 0;
  EXPECT_EQ(Zintor_GetAutoIris(h, &ok), 2);
  EXPECT_EQ(ok, 1);
}

// The first four calls post code 11 each; the later ones return 0 without posting anything.
TEST_F(ExportBehaviour, UnsupportedFeaturesNotifyWithoutStacking) {
  const int32_t h = Open();
  int32_t ok = 4;
  EXPECT_EQ(Zintor_Fps(h, &ok), 0);
  EXPECT_EQ(Zintor_GetInternalCorrection(h, &ok), 0);
  EXPECT_EQ(Zintor_SetInternalCorrection(h, 1), 0);
  EXPECT_EQ(Zintor_SetCrossbar(h, 1), 0);
  EXPECT_EQ(DrainMessages(), (std::vector<int64_t>{11, 11, 11, 11}));
  EXPECT_EQ(Zintor_GetLastError(h), 0);

  EXPECT_EQ(Zintor_GetSamplingRate(h, &ok), 0);
  EXPECT_EQ(ok, 0);
  // Set again, so that the 0 below must come from the next call.
  ok = 4;
  EXPECT_EQ(Zintor_GetVideoFormat(h, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Zintor_SetSamplingRate(h, 5), 0);
  EXPECT_EQ(Zintor_GetStatus(h, nullptr), 0);
  EXPECT_TRUE(DrainMessages().empty());
}

// The short read cuts 0x3012 to 0x12, while the Ex read keeps it whole.
TEST_F(ExportBehaviour, ShortRegisterExportsUseTheLowAddressByte) {
  const int32_t h = Open();
  int32_t ok = 0;
  Sim(0).ClearLog();
  Zintor_ReadRegister(h, 0x3012, &ok);
  Zintor_ReadRegisterEx(h, 0x3012, &ok);
  EXPECT_EQ(simcam::SensorReads(Sim(0).Log()), (std::vector<uint16_t>{0x0012, 0x3012}));
  EXPECT_EQ(Zintor_ReadRegisterEx(h, 0x3012, &ok), 2600);
  EXPECT_EQ(ok, 1);

  Sim(0).ClearLog();
  // The short write keeps the low byte of the address, 0x34, and the low 16 bits of the value,
  // 0xABCD.
  ASSERT_EQ(Zintor_WriteRegister(h, 0x1234, 0x5ABCD), 1);
  ASSERT_EQ(Zintor_WriteRegisterEx(h, 0x3046, 7), 1);
  EXPECT_EQ(simcam::SensorWrites(Sim(0).Log()),
            (std::vector<simcam::RegisterWrite>{{0x0034, 0xABCD}, {0x3046, 7}}));
  // Both are cut to a byte: 0x107 to register 7 and 0x1AB to 0xAB.
  ASSERT_EQ(Zintor_Fpga_WriteRegister(h, 0x107, 0x1AB), 1);
  EXPECT_EQ(Zintor_Fpga_ReadRegister(h, 7, &ok), 0xAB);
}

TEST_F(ExportBehaviour, RegisterFailuresReportCodeSix) {
  const int32_t h = Open();
  int32_t ok = 1;
  // Two failed responses are armed for the one read, while one failed command is enough for a
  // write. Each of the three calls leaves a single code.
  Sim(0).FailNextResponses(2);
  EXPECT_EQ(Zintor_ReadRegisterEx(h, 0x3012, &ok), 0);
  EXPECT_EQ(ok, 0);
  Sim(0).FailNextCommands(1);
  EXPECT_EQ(Zintor_WriteRegisterEx(h, 0x3012, 5), 0);
  Sim(0).FailNextCommands(1);
  EXPECT_EQ(Zintor_Fpga_WriteRegister(h, 7, 5), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{6, 6, 6}));
}

TEST_F(ExportBehaviour, IoPortAndSromId) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetIOPort(h, 0x1C5), 1);
  EXPECT_EQ(Sim(0).FpgaRegister(7), 0xC5);
  uint8_t port = 0;
  EXPECT_EQ(Zintor_GetIOPort(h, &port, nullptr, 0), 1);
  EXPECT_EQ(port, 0xC5);
  EXPECT_EQ(Zintor_GetIOPort(h, nullptr, nullptr, 0), 0);
  EXPECT_EQ(DrainMessages(), std::vector<int64_t>{9});

  // The cell is 0x1800 plus the low byte of the id: 0x105 gives 0x1805, which id 5 reads back.
  ASSERT_EQ(Zintor_WriteSromID(h, 0x105, 0x42), 1);
  EXPECT_EQ(Sim(0).SromByte(0x1805), 0x42);
  int32_t ok = 0;
  EXPECT_EQ(Zintor_ReadSromID(h, 5, &ok), 0x42);
  EXPECT_EQ(ok, 1);
  Sim(0).FailNextResponses(2);
  EXPECT_EQ(Zintor_ReadSromID(h, 5, &ok), 0);
  EXPECT_EQ(ok, 0);
  // A failed read here posts code 1 and stacks nothing, unlike the register calls, which stack 6.
  EXPECT_EQ(DrainMessages(), std::vector<int64_t>{1});
  EXPECT_TRUE(Errors(h).empty());
}

TEST_F(ExportBehaviour, WidePathsThatCannotBeConvertedReportCodeTwelve) {
  const int32_t h = Open();
  // 0xD800 opens a surrogate pair that 'b' does not complete, so this is not valid UTF-16.
  const ZintorWChar broken[] = {'a', 0xD800, 'b', 0};
  EXPECT_EQ(Zintor_RecordW(h, broken, 100, 0), 0);
  EXPECT_EQ(Zintor_LoadMaskFileW(h, broken), 0);
  EXPECT_EQ(Zintor_SaveMaskFileW(h, broken), 0);
  EXPECT_EQ(Zintor_LoadConfigFileW(h, broken), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>(4, ZINTOR_ERR_FILE));
  // The image save reports its refusals with code 1, this one included.
  EXPECT_EQ(Zintor_SaveImageW(h, broken, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
  std::vector<ZintorWChar> tooLong(1100, 'a');
  tooLong.push_back(0);
  EXPECT_EQ(Zintor_LoadConfigFileW(h, tooLong.data()), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_FILE});
}

TEST_F(ExportBehaviour, SaveBeforeTheFirstFrameAndRecordIntoNoFolderFail) {
  const int32_t h = Open();
  EXPECT_EQ(Zintor_SaveImage(h, "/tmp/zintor_never.bmp", 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
  // A recording that cannot create its file must leave the run mode idle.
  EXPECT_EQ(Zintor_Record(h, "/nonexistent_zintor_folder/never.avi", 100, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_FILE});
  EXPECT_EQ(Camera(h).runMode.load(), kRunIdle);
  EXPECT_EQ(Zintor_Close(h), 1);
}

}  // namespace
