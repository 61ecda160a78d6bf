/*
 * Saves images in the formats from BMP to TIFF and checks the result code, the bytes on disk and
 * the names left in the folder. Layout tests compare header fields and row order with the pixels
 * in memory. Failure tests use bad arguments, a file size limit, a missing folder and a read-only
 * one, and expect 0 and no leftover staging file. Steps that need a process-wide limit or another
 * user run in a forked child, whose exit code carries the result.
 */
#include "output/image_writer.h"

#include <chrono>
#include <future>

#include "output/output_test_support.h"

namespace {

using output_test::ReadBytes;

class ImageWriter : public output_test::TempFolder {};

TEST_F(ImageWriter, UnknownTypeOrEmptyImageCreatesNoFile) {
  CDibImage image;
  ASSERT_EQ(image.Create(4, 4, 8), 1);
  for (int32_t type : {7, -1, 100}) {
    EXPECT_EQ(SaveImageFile(image, Path("x").c_str(), type), 0) << type;
  }
  CDibImage empty;
  EXPECT_EQ(SaveImageFile(empty, Path("x").c_str(), kImageFileBmp), 0);
  EXPECT_EQ(SaveImageFile(image, nullptr, kImageFileBmp), 0);
  // Entries also lists staging files, so even a temporary file left by a refused call would show.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ImageWriter, FullSize8BitBmpIsBottomUpAndRawKeepsMemoryOrder) {
  CDibImage image;
  ASSERT_EQ(image.Create(3856, 2764, 8), 1);
  std::memset(image.Row(0), 0x11, image.stride);
  std::memset(image.Row(image.height - 1), 0xEE, image.stride);
  ASSERT_EQ(SaveImageFile(image, Path("a.bmp").c_str(), kImageFileBmp), 1);
  const auto bmp = ReadBytes(Path("a.bmp"));
  // 14 + 40 header bytes and 256 colour entries of 4 bytes make 1078, followed by 3856 x 2764
  // pixels without padding.
  ASSERT_EQ(bmp.size(), 10'659'062u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(output_test::Le32(bmp, 2), 10'659'062u);
  EXPECT_EQ(output_test::Le32(bmp, 10), 1078u);
  // The first stored row is the last sensor row.
  EXPECT_EQ(bmp[1078], 0xEE);
  EXPECT_EQ(bmp.back(), 0x11);
  // Gray ramp colour table.
  EXPECT_EQ(bmp[54 + 4 * 200], 200);
  EXPECT_EQ(bmp[54 + 4 * 200 + 2], 200);

  ASSERT_EQ(SaveImageFile(image, Path("a.raw").c_str(), kImageFileRaw), 1);
  const auto raw = ReadBytes(Path("a.raw"));
  ASSERT_EQ(raw.size(), 10'657'984u);
  EXPECT_EQ(raw.front(), 0x11);
  EXPECT_EQ(raw.back(), 0xEE);
}

TEST_F(ImageWriter, RawIncludesRowPaddingAndBmpKeepsEveryDepth) {
  CDibImage small;
  ASSERT_EQ(small.Create(2, 2, 24), 1);
  output_test::FillPattern(small);
  ASSERT_EQ(SaveImageFile(small, Path("s.raw").c_str(), kImageFileRaw), 1);
  const auto raw = ReadBytes(Path("s.raw"));
  // Each row is 6 pixel bytes padded to 8, and a raw file has no header.
  ASSERT_EQ(raw.size(), 16u);
  EXPECT_EQ(0, std::memcmp(raw.data(), small.bits, 16));

  for (int depth : output_test::kAllDepths) {
    SCOPED_TRACE(depth);
    CDibImage image;
    ASSERT_EQ(image.Create(5, 3, depth), 1);
    output_test::FillPattern(image, depth);
    const std::string path = Path("d" + std::to_string(depth) + ".bmp");
    ASSERT_EQ(SaveImageFile(image, path.c_str(), kImageFileBmp), 1);
    const auto bmp = ReadBytes(path);
    // Only 8-bit images carry the 1024-byte colour table; the others start right after the 54
    // header bytes.
    const uint32_t offset = depth == 8 ? 1078 : 54;
    ASSERT_EQ(bmp.size(), offset + image.ImageBytes());
    EXPECT_EQ(output_test::Le16(bmp.data() + 28), depth);
    for (int32_t r = 0; r < image.height; ++r)
      EXPECT_EQ(0, std::memcmp(bmp.data() + offset + r * image.stride, image.Row(image.height - 1 - r), image.stride));
  }
}

// A failed save must not harm the file already at the path, and leaves no
// staging file behind.
TEST_F(ImageWriter, FailedWritesReportZeroAndKeepTheOldFile) {
  const std::string path = Path("keep.img");
  const std::vector<uint8_t> old(100, 0x5A);
  output_test::WriteBytes(path, old);
  CDibImage image;
  ASSERT_EQ(image.Create(256, 256, 32), 1);
  output_test::FillPattern(image);
  // Kept outside the test folder, so Entries counts nothing but the old file.
  const std::string errors = "/dev/shm/zintor_output_stderr_" + std::to_string(::getpid());
  for (int32_t type = kImageFileBmp; type <= kImageFileTiff; ++type) {
    SCOPED_TRACE(type);
    // The save needs more than 4096 bytes in each format. A crash of the child would give 255, so
    // 0 means that SaveImageFile itself reported failure.
    const int result =
        output_test::RunWithFileSizeLimit(4096, [&] { return SaveImageFile(image, path.c_str(), type); }, errors);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries().size(), 1u);
    // Only the PNG writer reports its library's error; nothing else prints.
    const auto printed = ReadBytes(errors);
    EXPECT_EQ(std::string(printed.begin(), printed.end()), type == kImageFilePng ? "libpng error: Write Error\n" : "");
  }
  platform::RemoveFile(errors);
  // Without the limit every type succeeds and replaces the file.
  for (int32_t type = kImageFileBmp; type <= kImageFileTiff; ++type) {
    EXPECT_EQ(SaveImageFile(image, path.c_str(), type), 1) << type;
    EXPECT_NE(ReadBytes(path), old);
    EXPECT_EQ(Entries().size(), 1u);
  }
}

// The old file is never opened, so a FIFO at the path cannot block the save.
TEST_F(ImageWriter, SaveOverAFifoReplacesIt) {
  const std::string path = Path("fifo.bmp");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  CDibImage image;
  ASSERT_EQ(image.Create(4, 4, 8), 1);
  // Opening a FIFO normally waits for a partner at the other end, so the save runs on its own
  // thread and gets a time limit.
  auto save = std::async(std::launch::async, [&] { return SaveImageFile(image, path.c_str(), kImageFileBmp); });
  ASSERT_EQ(save.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(save.get(), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(ReadBytes(path).size(), 1078u + 16);
}

TEST_F(ImageWriter, MissingOrUnwritableFolderFails) {
  CDibImage image;
  ASSERT_EQ(image.Create(8, 8, 24), 1);
  for (int32_t type = kImageFileBmp; type <= kImageFileTiff; ++type) {
    EXPECT_EQ(SaveImageFile(image, Path("missing/x.img").c_str(), type), 0) << type;
    EXPECT_EQ(SaveImageFile(image, folder_.c_str(), type), 0) << type;  // a folder is not replaced
  }
  EXPECT_TRUE(Entries().empty());

  const std::string locked = Path("locked");
  ASSERT_TRUE(platform::CreateDirectories(locked));
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // The other user must be able to pass through the parent folder, or the saves would fail there
  // and prove nothing about the locked one.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const int written = output_test::RunUnprivileged([&] {
    int ok = 0;
    for (int32_t type = kImageFileBmp; type <= kImageFileTiff; ++type)
      ok += SaveImageFile(image, (locked + "/x.img").c_str(), type);
    return ok;
  });
  // The sum is 0 only when each type failed; 254 for a failed user switch and 255 for a crash do
  // not pass either.
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

}  // namespace
