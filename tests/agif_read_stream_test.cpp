// Where ReadImage leaves a stdio stream. The reader reads a stream that can
// seek ahead of the image data in large chunks and sets it back afterwards;
// these tests hold it to the stream a reader taking the data sub-block by
// sub-block would leave: just after each image's terminator, with no
// end-of-file or error indicator that the image's own bytes did not meet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agif.h"
#include "gif_files.h"

using namespace quendrel;

namespace {

using testgif::Bytes;
using testgif::RowMajor;
using testutil::ImagePtr;

// A GIF of noise images (which compress to about 1.4 bytes a pixel, so the
// sizes place the ends of the data), as our writer lays it out, with the
// offset just after each image's data.
struct NoiseFile {
  Bytes bytes;
  std::vector<long> ends;
  std::vector<Bytes> pixels;  // row by row
};

NoiseFile MakeNoiseFile(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& sizes,
                        bool trailer) {
  NoiseFile file;
  const testutil::PalettePtr palette = testutil::MakePalette(256);
  const testutil::GlobalPtr global(AllocateGlobal());
  global->width = 400;
  global->height = 400;
  global->palette = AllocatePalette();
  CopyPalette(global->palette, palette.get());
  EXPECT_EQ(WriteGlobal(global.get(), &file.bytes), Status::kOk);
  std::mt19937 rng(7);
  for (const auto& [width, height] : sizes) {
    Bytes rows(static_cast<std::size_t>(width) * height);
    for (std::uint8_t& v : rows) {
      v = static_cast<std::uint8_t>(rng());
    }
    const ImagePtr image = testutil::MakeImage(width, height, global->palette, rows);
    EXPECT_EQ(WriteImage(global.get(), image.get(), &file.bytes), Status::kOk);
    file.ends.push_back(static_cast<long>(file.bytes.size()));
    file.pixels.push_back(std::move(rows));
  }
  if (trailer) {
    EXPECT_EQ(EndGIF(&file.bytes), Status::kOk);
  }
  return file;
}

// Images whose data end at various places among the chunks read ahead: in
// the C library's buffer, within a large chunk, exactly at the end of the
// file (which then has no trailer).
struct LayoutCase {
  const char* name;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes;
  bool trailer;
};

const LayoutCase kLayouts[] = {
    {"SmallImagesWithinOneBuffer", {{9, 7}, {30, 20}, {1, 1}}, true},
    {"LargeAndSmallImagesEndInsideChunks", {{250, 240}, {40, 30}, {300, 300}, {2, 2}}, true},
    {"DataEndWithTheFile", {{120, 100}, {200, 150}}, false},
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadStream : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ReadStream, EachImageLeavesTheFileJustAfterItsData) {
  const LayoutCase& c = GetParam();
  const NoiseFile file = MakeNoiseFile(c.sizes, c.trailer);
  const testutil::TempDir dir;
  const std::string path = dir.Write("noise.gif", file.bytes);
  GIFReaderStruct reader;
  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, path.c_str(), &reader);
  ASSERT_NE(fp, nullptr);
  const testutil::GlobalPtr owned(global);
  for (std::size_t i = 0; i < file.ends.size(); ++i) {
    SCOPED_TRACE(i);
    const ImagePtr image(ReadImage(global, fp, &reader));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RowMajor(image.get()), file.pixels[i]);
    EXPECT_EQ(reader.status, Status::kOk) << StatusMessage(reader.status);
    EXPECT_EQ(std::ftell(fp), file.ends[i]);
    EXPECT_EQ(std::feof(fp), 0);
    EXPECT_EQ(std::ferror(fp), 0);
  }
  EXPECT_EQ(ReadImage(global, fp, &reader), nullptr);
  EXPECT_EQ(reader.trailer, c.trailer);
  EXPECT_EQ(reader.status, c.trailer ? Status::kOk : Status::kTruncated);
  EXPECT_NE(std::feof(fp), 0);
  EXPECT_EQ(std::ferror(fp), 0);
  std::fclose(fp);
}

// A pipe cannot seek, so it is read as it comes; the images are the same.
TEST_P(ReadStream, APipeReadsTheSameImages) {
  const LayoutCase& c = GetParam();
  const NoiseFile file = MakeNoiseFile(c.sizes, c.trailer);
  const testutil::TempDir dir;
  const std::string path = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  std::thread writer([&] {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out != nullptr) {
      std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
      std::fclose(out);
    }
  });
  GIFReaderStruct reader;
  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, path.c_str(), &reader);
  std::vector<ImagePtr> images;
  if (fp != nullptr) {
    while (GIFImageStruct* image = ReadImage(global, fp, &reader)) {
      images.emplace_back(image);
    }
    EXPECT_EQ(std::ftell(fp), -1) << "the test needs a stream that cannot seek";
    EXPECT_EQ(std::ferror(fp), 0);
    // Whatever was not read, so that the writer can finish.
    while (std::fgetc(fp) != EOF) {
    }
    std::fclose(fp);
  }
  writer.join();
  const testutil::GlobalPtr owned(global);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(reader.status, c.trailer ? Status::kOk : Status::kTruncated);
  ASSERT_EQ(images.size(), file.pixels.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(RowMajor(images[i].get()), file.pixels[i]) << "image " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReadStream, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// A seekable stream over memory whose reads fail with EIO from `fail_at` on,
// as a disk does at a bad sector.
struct FailingBytes {
  const Bytes* bytes;
  long fail_at;
  long pos = 0;
};

ssize_t FailingRead(void* cookie, char* buf, std::size_t size) {
  auto* f = static_cast<FailingBytes*>(cookie);
  if (f->pos >= f->fail_at) {
    errno = EIO;
    return -1;
  }
  const long end = std::min(f->fail_at, static_cast<long>(f->bytes->size()));
  const std::size_t n = std::min(size, static_cast<std::size_t>(end - f->pos));
  std::memcpy(buf, f->bytes->data() + f->pos, n);
  f->pos += static_cast<long>(n);
  return static_cast<ssize_t>(n);
}

int FailingSeek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<FailingBytes*>(cookie);
  const long base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? f->pos
                                         : static_cast<long>(f->bytes->size());
  if (base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  f->pos = base + static_cast<long>(*offset);
  *offset = f->pos;
  return 0;
}

// A read that fails counts where the image data reach it, and only there:
// one that fails beyond the first image's terminator leaves that image whole
// and the stream after it without an error, and is met by the next image.
TEST(ReadStreamFailure, CountsOnlyWhereTheDataReachIt) {
  const NoiseFile file = MakeNoiseFile({{250, 240}, {200, 150}}, true);
  const long first_end = file.ends[0];
  struct Case {
    const char* name;
    long fail_at;
    Status first;  // the status after the first image
  };
  const Case cases[] = {
      {"InsideTheFirstImage", first_end - 5000, Status::kIoError},
      {"AtTheFirstImagesTerminator", first_end - 1, Status::kIoError},
      {"RightAfterTheFirstImage", first_end, Status::kOk},
      {"AFewBlocksAfterTheFirstImage", first_end + 9000, Status::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFReaderStruct reader;
    GIFGlobalStruct* global = nullptr;
    ASSERT_EQ(ReadGIF(&global, file.bytes.data(), file.bytes.size(), &reader), Status::kOk);
    const testutil::GlobalPtr owned(global);
    FailingBytes failing{&file.bytes, c.fail_at};
    std::FILE* fp = fopencookie(&failing, "rb", {FailingRead, nullptr, FailingSeek, nullptr});
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fseek(fp, static_cast<long>(reader.position), SEEK_SET), 0);

    const ImagePtr first(ReadImage(global, fp, &reader));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reader.status, c.first) << StatusMessage(reader.status);
    EXPECT_EQ(std::ferror(fp) != 0, c.first == Status::kIoError);
    if (c.first == Status::kOk) {
      EXPECT_EQ(RowMajor(first.get()), file.pixels[0]);
      EXPECT_EQ(std::ftell(fp), first_end);
      const ImagePtr second(ReadImage(global, fp, &reader));
      EXPECT_EQ(reader.status, Status::kIoError) << StatusMessage(reader.status);
      EXPECT_NE(std::ferror(fp), 0);
    }
    std::fclose(fp);
  }
}

}  // namespace
