// The qpk tool: sprite files unpacked into indexed PNGs and packed back byte
// for byte, pictures checked with Pillow, an edited pixel followed all the way
// into avanim's GIF (decoded by giflib and Pillow), every refusal of pack and
// every problem class of check from a small fixture, and hostile PNGs.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive.h"
#include "character.h"
#include "e2e_util.h"
#include "frame_order.h"
#include "inspect.h"
#include "palette.h"
#include "png_frame.h"
#include "qpk_builder.h"
#include "qpk_common.h"
#include "sprite_layout.h"

namespace {

using testutil::QpkBuilder;
using testutil::QpkFrame;
using testutil::RunProgram;
using testutil::RunResult;
using testutil::TempDir;

// The codes and code ranges passed to check's --fixed option for the sample art, in the same
// "a,b-c" form as any --fixed list.
constexpr const char* kSampleFixed = "52,145-152,160-167,192,207";

std::string SampleDir() {
  const char* bin = std::getenv("QUENDREL_BIN");
  // QUENDREL_BIN gives the build directory; without it the sample directory is looked for under
  // the current directory.
  return std::string(bin ? bin : ".") + "/sample";
}

std::string SampleFile(const std::string& name) {
  return testutil::ReadFile(SampleDir() + "/" + name);
}

RunResult Qpk(const std::vector<std::string>& args, const TempDir& dir) {
  // The temporary directory is the working directory, so relative names in args resolve inside it.
  return RunProgram(QUENDREL_QPK, args, dir.path());
}

qpk::Bytes AsBytes(const std::string& s) {
  return qpk::Bytes(s.begin(), s.end());
}

// What Pillow sees in a PNG (tests/decoders/pngdump.py).
struct PillowPng {
  std::string mode;
  int width = 0;
  int height = 0;
  // Stays -1 when the dump has no transparency line, as for a PNG without tRNS.
  int transparency = -1;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::string> rows;       // hex, top row first
  // Mode P: the palette index at (x, y); mode RGB: the colour.
  std::uint32_t At(int x, int y) const {
    const std::string& row = rows[static_cast<std::size_t>(y)];
    const std::size_t digits = mode == "P" ? 2 : 6;
    return static_cast<std::uint32_t>(
        std::stoul(row.substr(static_cast<std::size_t>(x) * digits, digits), nullptr, 16));
  }
};

// Lines are keyed by their first word, and unknown keys are ignored. A failing dump is only
// recorded as a failed expectation, so whatever output it produced is still parsed.
PillowPng ReadWithPillow(const std::string& path) {
  // The path is wrapped in single quotes for the shell.
  const testutil::RunResult r = testutil::RunCommand(std::string(PNGDUMP) + " '" + path + "'");
  EXPECT_EQ(r.status, 0) << "Pillow rejects " << path;
  PillowPng png;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "mode") {
      // The word between the mode and the size is read and discarded.
      std::string word;
      in >> png.mode >> word >> png.width >> png.height;
    } else if (key == "transparency") {
      in >> png.transparency;
    } else if (key == "palette") {
      std::string hex;
      while (in >> hex) {
        png.palette.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
      }
    } else if (key == "row") {
      std::string hex;
      in >> hex;
      png.rows.push_back(hex);
    }
  }
  return png;
}

std::uint32_t Packed(const qpk::Rgb& c) {
  // For example, {0xcc, 0x50, 0xfc} packs to 0xcc50fc, the form the palette is compared in.
  return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
}

// A small picture with a different code in every pixel, top row first.
QpkFrame Varied(int width, int height, int offx, int offy, int seed = 0) {
  // Codes step by 7 along a row and by 31 down a column, modulo 256. With seed 0, pixel (1, 1)
  // holds 38, so a swapped row or a shifted column shows up.
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rows[static_cast<std::size_t>(y)].push_back(
          static_cast<std::uint8_t>((seed + 7 * x + 31 * y) % 256));
    }
  }
  return QpkFrame::Picture(offx, offy, rows);
}

// ---------------------------------------------------------------------------
// Round trip.

struct Fixture {
  const char* name;
  std::string bytes;
};
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

std::vector<Fixture> RoundTripFixtures() {
  // Two frames, 3 x 3 and 4 x 2, behind a 6-byte table. It is reused below with one extra zero
  // byte appended.
  const std::string three =
      QpkBuilder().Frame(0, Varied(3, 3, 1, 2)).Frame(1, Varied(4, 2, 0, 0)).Bytes();
  // The table of a two-frame file is 2 count bytes plus 2 size entries of 2 bytes, 6 in all, and
  // frame 0's record is 4 header bytes plus 9 pixels, 13 in all. So 6 + 13 + 4 + 37 stops 37
  // pixels into frame 1, and 6 + 13 + 2 stops two bytes into its header. Frame(3) makes a count of
  // 4 and a 10-byte table, so a cut at 5 lands inside the table and a cut at 10 keeps exactly the
  // table.
  return {
      {"zero_frames", QpkBuilder().Count(0).Bytes()},
      {"width_one", QpkBuilder().Frame(0, Varied(1, 9, 4, 4)).Bytes()},
      {"height_one", QpkBuilder().Frame(0, Varied(9, 1, 4, 4)).Bytes()},
      {"largest_frame", QpkBuilder().Frame(0, Varied(127, 127, 0, 0)).Bytes()},
      {"negative_offsets", QpkBuilder().Frame(0, Varied(5, 4, -5, -128)).Bytes()},
      {"empty_frames", QpkBuilder()
                           .Frame(0, QpkFrame::Filled(0, 5, 0))
                           .Frame(1, Varied(2, 2, 3, 3))
                           .Frame(2, QpkFrame::Filled(6, 0, 0, 1, 2))
                           .Bytes()},
      {"cut_inside_pixels", QpkBuilder()
                                .Frame(0, Varied(3, 3, 0, 0))
                                .Frame(1, Varied(10, 10, 0, 0))
                                .Truncate(6 + 13 + 4 + 37)
                                .Bytes()},
      {"cut_inside_header", QpkBuilder()
                                .Frame(0, Varied(3, 3, 0, 0))
                                .Frame(1, Varied(10, 10, 0, 0))
                                .Truncate(6 + 13 + 2)
                                .Bytes()},
      {"cut_inside_table", QpkBuilder().Frame(3, Varied(3, 3, 0, 0)).Truncate(5).Bytes()},
      {"table_only", QpkBuilder().Frame(3, Varied(3, 3, 0, 0)).Truncate(10).Bytes()},
      {"negative_size", QpkBuilder()
                            .Frame(0, Varied(2, 2, 0, 0))
                            .Frame(1, Varied(3, 3, 0, 0))
                            .Frame(2, Varied(2, 2, 0, 0))
                            .Size(1, -4)
                            .Bytes()},
      {"damaged_header", QpkBuilder()
                             .Frame(0, Varied(2, 2, 0, 0))
                             .Frame(1,
                                    [] {
                                      QpkFrame f = Varied(2, 2, 0, 0);
                                      // A width byte of 200 is 128 or more, which marks the header
                                      // as damaged.
                                      f.width = 200;
                                      return f;
                                    }())
                             .Bytes()},
      {"record_shorter_than_picture",
       QpkBuilder().Frame(0, Varied(3, 3, 0, 0)).Frame(1, Varied(2, 2, 0, 0)).Size(0, 6).Bytes()},
      {"bytes_after_pixels_and_after_the_last_frame",
       [&] {
         // The size entry claims 11 bytes, but the header and pixels fill only 8. The first 3
         // letters therefore sit inside the record after the pixels, and the other 12 bytes lie
         // beyond the last frame.
         std::string bytes = QpkBuilder().Frame(0, Varied(2, 2, 0, 0)).Size(0, 11).Bytes();
         return bytes + "abcdefghijk" + "tail";
       }()},
      {"cut_inside_bytes_after_pixels",
       QpkBuilder().Frame(0, Varied(2, 2, 0, 0)).Size(0, 20).Bytes() + "ab"},
      {"count_larger_than_records", three + std::string(1, '\0')},
      {"negative_count", QpkBuilder().Count(-3).Bytes() + "xyz"},
      {"one_byte", std::string(1, '\x05')},
      {"empty_file", ""},
  };
}

class RoundTrip : public ::testing::TestWithParam<Fixture> {};

// Unpack followed by pack must reproduce every byte, damage included. Using == inside EXPECT_TRUE
// keeps a mismatch from printing both files.
TEST_P(RoundTrip, PackOfUnpackGivesTheFileBack) {
  TempDir dir;
  dir.Write("in.qpk", GetParam().bytes);
  RunResult r = Qpk({"unpack", "in.qpk", "frames"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  r = Qpk({"pack", "frames", "out.qpk"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testutil::ReadFile(dir.File("out.qpk")) == GetParam().bytes);
}

// Damaged files are looked at, not refused: check reports each problem on a
// line naming its frame, and the sheet is drawn.
TEST_P(RoundTrip, CheckAndSheetTakeTheFileAsItIs) {
  TempDir dir;
  dir.Write("in.qpk", GetParam().bytes);
  const RunResult check = Qpk({"check", "in.qpk"}, dir);
  // Status 1 means problems were reported, so either 0 or 1 is acceptable here.
  EXPECT_TRUE(check.status == 0 || check.status == 1) << check.status;
  std::istringstream lines(check.out);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind at position 0 is a starts-with test.
    EXPECT_TRUE(line.rfind("in.qpk: frame ", 0) == 0 || line.rfind("in.qpk: no problems", 0) == 0)
        << line;
  }
  const RunResult sheet = Qpk({"sheet", "in.qpk", "sheet.png", "--scale", "1"}, dir);
  EXPECT_EQ(sheet.status, 0) << sheet.out;
  // Even a damaged file must give a sheet that Pillow opens as an RGB picture.
  EXPECT_EQ(ReadWithPillow(dir.File("sheet.png")).mode, "RGB");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::ValuesIn(RoundTripFixtures()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RoundTripSample, PlayerAndPortraitComeBackByteForByte) {
  for (const char* name : {"player.qpk", "portrait.qpk"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string original = SampleFile(name);
    // An empty sample would round-trip trivially, so a missing sample must fail here.
    ASSERT_FALSE(original.empty());
    dir.Write(name, original);
    ASSERT_EQ(Qpk({"unpack", name, "frames"}, dir).status, 0);
    RunResult r = Qpk({"pack", "frames", "again.qpk"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(testutil::ReadFile(dir.File("again.qpk")) == original);
  }
}

// Taking any file apart and putting it together again, without the PNGs in
// between, gives the same bytes: random records, cut at every length.
TEST(SpriteLayout, RandomFilesCutAnywhereComeBack) {
  // A fixed seed makes every failure reproducible.
  std::mt19937 rng(20261213);
  for (int n = 0; n < 40; ++n) {
    // Frame counts cycle through 1 to 7, and each record is 0 to 40 random bytes.
    const std::string file = testutil::RandomRecordsFile(rng, 1 + n % 7, 40);
    // The step is 1 + cut / 8, so lengths 0 to 8 are all tried, then 10, 12, 14 and so on with
    // gaps growing. The full length is included because the test is <=.
    for (std::size_t cut = 0; cut <= file.size(); cut += 1 + cut / 8) {
      const qpk::Bytes bytes = AsBytes(file.substr(0, cut));
      qpk::Bytes again;
      // EncodeLayout returns an empty string on success. ParseLayout must keep every byte, even
      // bytes it cannot make sense of, for the re-encoding to match.
      ASSERT_EQ(qpk::EncodeLayout(qpk::ParseLayout(bytes), &again), "") << n << " " << cut;
      ASSERT_TRUE(again == bytes) << n << " " << cut;
    }
  }
}

// ---------------------------------------------------------------------------
// What unpack writes.

TEST(Unpack, PngIndicesAreTheCodesAndThePaletteShowsTheSampleCharacter) {
  TempDir dir;
  // Seed 3 and offsets (-5, 7) give a negative offset and nonzero codes to check in both the PNG
  // and frames.json.
  const QpkFrame frame = Varied(6, 5, -5, 7, 3);
  dir.Write("in.qpk", QpkBuilder().Frame(0, frame).Bytes());
  ASSERT_EQ(Qpk({"unpack", "in.qpk", "frames"}, dir).status, 0);
  const PillowPng png = ReadWithPillow(dir.File("frames/frame-000.png"));
  ASSERT_EQ(png.mode, "P");
  ASSERT_EQ(png.width, 6);
  ASSERT_EQ(png.height, 5);
  // Index 0 is the transparent one in this kind of sheet.
  EXPECT_EQ(png.transparency, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(png.At(x, y), frame.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
          << x << "," << y;
    }
  }
  // The sample character's fur and hair, as avanim shows them.
  std::int16_t colours[10];
  // The same sample colour choices unpack uses, turned into the code-to-palette remap that avanim
  // applies.
  qpk::SampleColours(colours);
  const auto remap = quendrel::RemapTable(colours);
  ASSERT_EQ(png.palette.size(), 256u);
  // A handful of codes, each checked against the colour the remap gives it in the program's
  // palette.
  for (int code : {199, 206, 128, 50, 224, 77}) {
    EXPECT_EQ(png.palette[static_cast<std::size_t>(code)],
              Packed(quendrel::quendrelpalette[remap[static_cast<std::size_t>(code)]]))
        << code;
  }
  const nlohmann::json index =
      nlohmann::json::parse(testutil::ReadFile(dir.File("frames/frames.json")));
  EXPECT_EQ(index["frames"][0]["offx"], -5);
  EXPECT_EQ(index["frames"][0]["offy"], 7);
}

TEST(Unpack, PortraitSheetsHaveNoTransparentCode) {
  TempDir dir;
  dir.Write("portrait.qpk", SampleFile("portrait.qpk"));
  ASSERT_EQ(Qpk({"unpack", "portrait.qpk", "frames"}, dir).status, 0);
  // Portrait sheets carry no tRNS chunk, so transparency keeps its default of -1.
  EXPECT_EQ(ReadWithPillow(dir.File("frames/frame-015.png")).transparency, -1);
}

TEST(Unpack, FramesJsonSaysWhatEachSampleFrameShows) {
  TempDir dir;
  dir.Write("player.qpk", SampleFile("player.qpk"));
  dir.Write("portrait.qpk", SampleFile("portrait.qpk"));
  ASSERT_EQ(Qpk({"unpack", "player.qpk", "player"}, dir).status, 0);
  ASSERT_EQ(Qpk({"unpack", "portrait.qpk", "portrait"}, dir).status, 0);
  const auto player = nlohmann::json::parse(testutil::ReadFile(dir.File("player/frames.json")));
  const auto portrait = nlohmann::json::parse(testutil::ReadFile(dir.File("portrait/frames.json")));
  EXPECT_EQ(player["kind"], "player");
  EXPECT_EQ(player["count"], 101);
  ASSERT_EQ(player["frames"].size(), 101u);
  // Lying frames are where the order differs between species.
  const int equine_west_lying =
      quendrel::AnimationFrameNumber(quendrel::kWest, quendrel::kLyingDown, quendrel::kEquine);
  const auto& lying = player["frames"][static_cast<std::size_t>(equine_west_lying)];
  EXPECT_EQ(lying["species"], "Equine");
  EXPECT_EQ(lying["direction"], "west");
  EXPECT_EQ(lying["position"], "lying down");
  EXPECT_EQ(lying["item"], "@W4");
  const auto& stand = player["frames"][static_cast<std::size_t>(
      quendrel::AnimationFrameNumber(quendrel::kEast, quendrel::kStanding, 3))];
  EXPECT_EQ(stand["species"], "Canine");
  EXPECT_EQ(stand["item"], "@E1");
  // Frame 0 has no species entry.
  EXPECT_FALSE(player["frames"][0].contains("species"));

  EXPECT_EQ(portrait["kind"], "portrait");
  const auto& female =
      portrait["frames"]
              [static_cast<std::size_t>(quendrel::PortraitFrameNumber(quendrel::kFemale, 2))];
  EXPECT_EQ(female["species"], "Feline");
  EXPECT_EQ(female["gender"], "female");
  EXPECT_EQ(female["width"], 95);
  EXPECT_EQ(female["png"], "frame-022.png");
}

// The kind comes from the frame count, not the file name. The sample's 101 frames mark a player
// file, and a 4-frame file is "other".
TEST(Unpack, RecognisesTheProgramsFilesByFrameCountUnderAnotherName) {
  TempDir dir;
  dir.Write("mine.qpk", SampleFile("player.qpk"));
  dir.Write("odd.qpk", QpkBuilder().Frame(3, Varied(2, 2, 0, 0)).Bytes());
  ASSERT_EQ(Qpk({"unpack", "mine.qpk", "a"}, dir).status, 0);
  ASSERT_EQ(Qpk({"unpack", "odd.qpk", "b"}, dir).status, 0);
  EXPECT_EQ(nlohmann::json::parse(testutil::ReadFile(dir.File("a/frames.json")))["kind"], "player");
  EXPECT_EQ(nlohmann::json::parse(testutil::ReadFile(dir.File("b/frames.json")))["kind"], "other");
}

// ---------------------------------------------------------------------------
// An artist's edit, through libspng, into avanim's picture.

struct SpngPicture {
  spng_ihdr ihdr{};
  spng_plte plte{};
  spng_trns trns{};
  // Set only when spng_get_trns succeeded, so that SpngWrite writes back exactly the chunks that
  // were read.
  bool has_trns = false;
  std::vector<std::uint8_t> pixels;
};

// EXPECT is used instead of ASSERT because gtest's ASSERT macros return from the function and only
// work where it returns void. SPNG_FMT_PNG decodes to the PNG's own sample format, which for 8-bit
// indexed is one index byte per pixel, rows top first.
SpngPicture SpngRead(const std::string& path) {
  const std::string png = testutil::ReadFile(path);
  SpngPicture p;
  spng_ctx* ctx = spng_ctx_new(0);
  EXPECT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(ctx, &p.ihdr), 0);
  EXPECT_EQ(spng_get_plte(ctx, &p.plte), 0);
  p.has_trns = spng_get_trns(ctx, &p.trns) == 0;
  std::size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size), 0);
  p.pixels.resize(size);
  EXPECT_EQ(spng_decode_image(ctx, p.pixels.data(), size, SPNG_FMT_PNG, 0), 0);
  spng_ctx_free(ctx);
  return p;
}

// Encodes into memory, then overwrites the file at path. The buffer returned by libspng is
// released with free.
void SpngWrite(const std::string& path, SpngPicture p) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  ASSERT_EQ(spng_set_ihdr(ctx, &p.ihdr), 0);
  ASSERT_EQ(spng_set_plte(ctx, &p.plte), 0);
  if (p.has_trns) {
    ASSERT_EQ(spng_set_trns(ctx, &p.trns), 0);
  }
  ASSERT_EQ(
      spng_encode_image(ctx, p.pixels.data(), p.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
      0);
  std::size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  ASSERT_NE(buffer, nullptr);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(buffer), static_cast<std::streamsize>(length));
  std::free(buffer);
  spng_ctx_free(ctx);
}

TEST(PixelEdit, OnePixelChangedInTheSheetIsOnePixelChangedInAvanimsPicture) {
  TempDir before;
  TempDir after;
  const std::string player = SampleFile("player.qpk");
  const std::string character = SampleFile("quendrel.ini");
  before.Write("player.qpk", player);
  before.Write("quendrel.ini", character);
  after.Write("quendrel.ini", character);

  // The sample character is a canine: @E1 draws this frame.
  const int frame = quendrel::AnimationFrameNumber(quendrel::kEast, quendrel::kStanding, 3);
  ASSERT_EQ(Qpk({"unpack", "player.qpk", "sheet"}, before).status, 0);
  const std::string png = before.File("sheet/" + qpk::FramePngName(frame));
  SpngPicture picture = SpngRead(png);
  ASSERT_EQ(picture.ihdr.bit_depth, 8);
  // A pixel of the figure in the middle of the frame, turned to the eye code.
  const int x = static_cast<int>(picture.ihdr.width / 2);
  int y = static_cast<int>(picture.ihdr.height / 2);
  std::uint8_t* pixel =
      &picture
           .pixels[static_cast<std::size_t>(y) * picture.ihdr.width + static_cast<std::size_t>(x)];
  while (*pixel == 0 || *pixel == 50) {
    ++y;
    pixel += picture.ihdr.width;
  }
  const std::uint8_t old_code = *pixel;
  const std::uint8_t new_code = 50;
  *pixel = new_code;
  SpngWrite(png, picture);

  // The sheet edited in before is packed into after's player.qpk. Both directories hold the same
  // quendrel.ini, so the sprite file is the only difference between them.
  RunResult r = Qpk({"pack", before.File("sheet"), after.File("player.qpk")}, before);
  ASSERT_EQ(r.status, 0) << r.out;
  // One byte of the sprite file changed.
  const std::string edited = testutil::ReadFile(after.File("player.qpk"));
  ASSERT_EQ(edited.size(), player.size());
  int changed = 0;
  for (std::size_t i = 0; i < player.size(); ++i) {
    changed += player[i] != edited[i];
  }
  // Exactly one byte changes, so the pack writes the edited code and nothing else differs from the
  // original.
  EXPECT_EQ(changed, 1);

  ASSERT_EQ(RunProgram(QUENDREL_AVANIM, {"anim.gif", "@E1"}, before.path()).status, 0);
  ASSERT_EQ(RunProgram(QUENDREL_AVANIM, {"anim.gif", "@E1"}, after.path()).status, 0);
  const testutil::DecodedGif was = testutil::DecodeBoth(before.File("anim.gif"));
  const testutil::DecodedGif is = testutil::DecodeBoth(after.File("anim.gif"));
  ASSERT_EQ(was.frames.size(), 1u);
  ASSERT_EQ(is.frames.size(), 1u);

  const auto index = nlohmann::json::parse(testutil::ReadFile(before.File("sheet/frames.json")));
  // A frame pixel lands on the canvas at the frame's offset plus its position, for example offx 10
  // with x 4 gives canvas column 14.
  const int canvas_x = index["frames"][static_cast<std::size_t>(frame)]["offx"].get<int>() + x;
  const int canvas_y = index["frames"][static_cast<std::size_t>(frame)]["offy"].get<int>() + y;
  std::int16_t colours[10];
  qpk::SampleColours(colours);
  const auto remap = quendrel::RemapTable(colours);
  std::vector<std::pair<int, int>> differ;
  for (int cy = 0; cy < was.height; ++cy) {
    for (int cx = 0; cx < was.width; ++cx) {
      if (was.frames[0].At(cx, cy) != is.frames[0].At(cx, cy)) {
        differ.emplace_back(cx, cy);
      }
    }
  }
  // The edit must change exactly one canvas pixel, at the computed place. Its old and new values
  // must be the two codes' remapped colours.
  ASSERT_EQ(differ.size(), 1u);
  EXPECT_EQ(differ[0], std::make_pair(canvas_x, canvas_y));
  EXPECT_EQ(was.frames[0].At(canvas_x, canvas_y), remap[old_code]);
  EXPECT_EQ(is.frames[0].At(canvas_x, canvas_y), remap[new_code]);
}

// ---------------------------------------------------------------------------
// What pack refuses.

// An indexed PNG written directly through libspng, with a palette of
// `entries` colours taken from `colours`.
void WriteIndexed(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& pixels, const qpk::PngPalette& colours,
                  int entries) {
  // Builds an 8-bit indexed picture with one byte per pixel and writes it through SpngWrite. The
  // palette is cut to the first entries colours.
  SpngPicture p;
  p.ihdr.width = static_cast<std::uint32_t>(width);
  p.ihdr.height = static_cast<std::uint32_t>(height);
  p.ihdr.bit_depth = 8;
  p.ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  p.plte.n_entries = static_cast<std::uint32_t>(entries);
  for (int i = 0; i < entries; ++i) {
    const auto& c = colours[static_cast<std::size_t>(i)];
    p.plte.entries[i] = {c[0], c[1], c[2], 255};
  }
  p.pixels = pixels;
  SpngWrite(path, p);
}

struct Refusal {
  const char* name;
  // Changes the unpacked directory of a file of two 3 x 3 frames (codes
  // from 0 up in frame 0, from 100 up in frame 1).
  void (*spoil)(const TempDir& dir);
  const char* expected;  // the line pack prints
};

qpk::PngPalette Reference() {
  // The palette pack compares PNG colours against, taken here for a file of kind "other".
  return qpk::ReferenceColours(qpk::Kind::kOther).rgb;
}

// For example, Codes(9, 100) gives 100 to 108; the cast wraps any value past 255.
std::vector<std::uint8_t> Codes(int count, int first) {
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < count; ++i) {
    codes.push_back(static_cast<std::uint8_t>(first + i));
  }
  return codes;
}

const Refusal kRefusals[] = {
    {"truecolour",
     [](const TempDir& dir) {
       std::vector<std::uint8_t> png;
       // A 3 x 3 RGB picture, 27 bytes, replaces frame 1.
       ASSERT_TRUE(qpk::EncodeRgbPng(3, 3, std::vector<std::uint8_t>(27, 9), &png));
       dir.Write("frames/frame-001.png", std::string(png.begin(), png.end()));
     },
     "frames/frame-001.png: frame 1: not an indexed-colour PNG: it is truecolour"},
    {"too_wide",
     [](const TempDir& dir) {
       // Columns 0 to 126 fit, so (127, 0) is the first pixel beyond the limit.
       WriteIndexed(dir.File("frames/frame-000.png"), 128, 2, Codes(256, 0), Reference(), 256);
     },
     "frames/frame-000.png: frame 0: 128 x 2 pixels: pixel (127, 0) lies beyond the 127 x 127 "
     "a frame can hold"},
    {"too_high",
     [](const TempDir& dir) {
       // Rows 0 to 126 fit, so (0, 127) is the first pixel beyond the limit.
       WriteIndexed(dir.File("frames/frame-000.png"), 1, 200, Codes(200, 0), Reference(), 256);
     },
     "frames/frame-000.png: frame 0: 1 x 200 pixels: pixel (0, 127) lies beyond the 127 x 127 "
     "a frame can hold"},
    {"index_beyond_palette",
     [](const TempDir& dir) {
       std::vector<std::uint8_t> pixels = Codes(9, 0);
       // Element 5 of a 3-wide picture is pixel (2, 1), and 20 lies outside the 16-entry palette.
       pixels[5] = 20;
       WriteIndexed(dir.File("frames/frame-000.png"), 3, 3, pixels, Reference(), 16);
     },
     "frames/frame-000.png: frame 0: pixel (2, 1): index 20 lies beyond the palette's 16 "
     "colours"},
    {"palette_reordered",
     [](const TempDir& dir) {
       qpk::PngPalette colours = Reference();
       // Frame 1's codes are 100 to 108, so index 104 sits at (1, 1). After the swap, its palette
       // colour no longer matches the reference colour for code 104, and the expected text is a
       // prefix that ends before the colour.
       std::swap(colours[104], colours[7]);
       WriteIndexed(dir.File("frames/frame-001.png"), 3, 3, Codes(9, 100), colours, 256);
     },
     "frames/frame-001.png: frame 1: pixel (1, 1): index 104 is #"},
    {"png_cut_short",
     [](const TempDir& dir) {
       const std::string png = testutil::ReadFile(dir.File("frames/frame-001.png"));
       // Dropping the last 20 bytes removes the end chunk and part of the data before it. The
       // expected text is only the prefix of the message.
       dir.Write("frames/frame-001.png", png.substr(0, png.size() - 20));
     },
     "frames/frame-001.png: frame 1: "},
    {"png_missing",
     [](const TempDir& dir) { std::remove(dir.File("frames/frame-000.png").c_str()); },
     "frames/frame-000.png: cannot be read: No such file or directory (frame 0)"},
    {"picture_without_png",
     [](const TempDir& dir) {
       std::string json = testutil::ReadFile(dir.File("frames/frames.json"));
       // The 15 characters are the quoted name "frame-000.png", 13 characters plus two quotes.
       json.replace(json.find("\"frame-000.png\""), 15, "null");
       dir.Write("frames/frames.json", json);
     },
     "frames/frames.json: frame 0: a frame of 3 x 3 pixels needs its \"png\""},
    {"offset_out_of_range",
     [](const TempDir& dir) {
       std::string json = testutil::ReadFile(dir.File("frames/frames.json"));
       // "\"offx\": 1" is 9 characters long. Frame 0's offx is 0, so the first match belongs to
       // frame 1.
       json.replace(json.find("\"offx\": 1"), 9, "\"offx\": 300");
       dir.Write("frames/frames.json", json);
     },
     "frames/frames.json: frame 1: \"offx\" is 300, outside -128..127"},
    {"cut_short_frame_before_another",
     [](const TempDir& dir) {
       std::string json = testutil::ReadFile(dir.File("frames/frames.json"));
       // Frame 0 is the first entry with an offx of 0. The added "stored" of 4 makes pack treat
       // frame 0 as cut short while frame 1 still holds data.
       json.replace(json.find("\"offx\": 0"), 9, "\"offx\": 0, \"stored\": 4");
       dir.Write("frames/frames.json", json);
     },
     "frames/frames.json: frame 1 has data, but the file ends before it (frame 0 is cut short)"},
    {"not_json", [](const TempDir& dir) { dir.Write("frames/frames.json", "{\"format\": 1,"); },
     "frames/frames.json: not a JSON object"},
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class PackRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(PackRefuses, NamingTheFileTheFrameAndThePixelAndWritingNothing) {
  TempDir dir;
  dir.Write("in.qpk", QpkBuilder()
                          .Frame(0, QpkFrame::Picture(0, 0, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}))
                          .Frame(1, QpkFrame::Picture(
                                        1, 1, {{100, 101, 102}, {103, 104, 105}, {106, 107, 108}}))
                          .Bytes());
  ASSERT_EQ(Qpk({"unpack", "in.qpk", "frames"}, dir).status, 0);
  GetParam().spoil(dir);
  // out.qpk is written only after the spoiling, so pack must leave an existing file untouched.
  dir.Write("out.qpk", "earlier");
  const RunResult r = Qpk({"pack", "frames", "out.qpk"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find(GetParam().expected), 0u) << r.out;
  EXPECT_NE(r.out.find("out.qpk: not written\n"), std::string::npos) << r.out;
  EXPECT_EQ(testutil::ReadFile(dir.File("out.qpk")), "earlier");
  // The listing is exact, so no temporary file or partial output may remain.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"frames", "in.qpk", "out.qpk"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A 4-bit, interlaced, smaller-palette PNG such as a paint program may save
// is read by its indices like any other; the frame takes the picture's new
// size and the offsets frames.json gives it.
TEST(Pack, TakesAnyIndexedPngWhosePaletteKeepsTheCodesColours) {
  TempDir dir;
  // A 2 x 2 frame of code 9 at (4, 4) fixes the starting offsets, and the PNG written below
  // replaces its picture entirely.
  dir.Write("in.qpk", QpkBuilder().Frame(0, QpkFrame::Filled(2, 2, 9, 4, 4)).Bytes());
  ASSERT_EQ(Qpk({"unpack", "in.qpk", "frames"}, dir).status, 0);
  std::string json = testutil::ReadFile(dir.File("frames/frames.json"));
  json.replace(json.find("\"offx\": 4"), 9, "\"offx\": -3");
  dir.Write("frames/frames.json", json);
  SpngPicture p;
  // The fields are width 5, height 3, bit depth 4, indexed colour, compression 0, filter 0 and
  // interlace 1 (Adam7).
  p.ihdr = {5, 3, 4, SPNG_COLOR_TYPE_INDEXED, 0, 0, 1};
  p.plte.n_entries = 16;
  const qpk::PngPalette colours = Reference();
  for (int i = 0; i < 16; ++i) {
    p.plte.entries[i] = {colours[static_cast<std::size_t>(i)][0],
                         colours[static_cast<std::size_t>(i)][1],
                         colours[static_cast<std::size_t>(i)][2], 255};
  }
  // Rows of 5 four-bit indices: 1 2 3 4 5 / 6 7 8 9 10 / 11 12 13 14 15.
  p.pixels = {0x12, 0x34, 0x50, 0x67, 0x89, 0xA0, 0xBC, 0xDE, 0xF0};
  SpngWrite(dir.File("frames/frame-000.png"), p);
  RunResult r = Qpk({"pack", "frames", "out.qpk"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testutil::ReadFile(dir.File("out.qpk")) ==
              QpkBuilder()
                  .Frame(0, QpkFrame::Picture(
                                -3, 4, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}))
                  .Bytes());
}

// ---------------------------------------------------------------------------
// Hostile PNGs, read in this process (and under the sanitizers in CI).

std::uint32_t Crc(const std::string& bytes) {
  // The CRC-32 that PNG chunks carry. The register starts at all ones and is inverted at the end,
  // and the polynomial is in reflected form, one bit at a time.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) {
      // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is XORed in only on a set bit.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::string Be32(std::uint32_t v) {
  // PNG stores its lengths and sizes most significant byte first.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG whose header claims `width` x `height`, with a correct checksum, and
// the data of a small picture behind it.
std::string WithHeader(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                       std::uint8_t colour_type) {
  std::vector<std::uint8_t> small;
  qpk::IndexedPicture pic;
  pic.width = 2;
  pic.height = 2;
  pic.indices = {1, 2, 3, 4};
  EXPECT_TRUE(qpk::EncodeIndexedPng(pic, false, &small));
  std::string png(small.begin(), small.end());
  // Bytes 12 to 28 are the chunk type "IHDR" and its 13 data bytes: width, height, depth, colour
  // type, then compression, filter and interlace, all set to 0. The length field before them is
  // left unchanged.
  std::string ihdr = "IHDR" + Be32(width) + Be32(height);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colour_type);
  ihdr += std::string(3, '\0');
  png.replace(12, 17, ihdr);
  // The chunk CRC follows at bytes 29 to 32 and covers the type and data, so the altered header
  // stays internally valid.
  png.replace(29, 4, Be32(Crc(ihdr)));
  return png;
}

struct Hostile {
  const char* name;
  std::string bytes;
  const char* expected;  // the start of the problem
};

std::vector<Hostile> HostilePngs() {
  std::vector<std::uint8_t> good;
  qpk::IndexedPicture pic;
  pic.width = 20;
  pic.height = 20;
  pic.indices.assign(400, 7);
  EXPECT_TRUE(qpk::EncodeIndexedPng(pic, true, &good));
  const std::string png(good.begin(), good.end());
  std::string bad_crc = png;
  // Byte 30 lies inside the header chunk's CRC, so the header's checksum no longer matches.
  bad_crc[30] = static_cast<char>(bad_crc[30] ^ 1);
  std::vector<std::uint8_t> rgb;
  EXPECT_TRUE(qpk::EncodeRgbPng(2, 2, std::vector<std::uint8_t>(12, 1), &rgb));
  std::vector<std::uint8_t> opaque;
  EXPECT_TRUE(qpk::EncodeIndexedPng(pic, false, &opaque));
  // Signature and header, 33 bytes, then the palette chunk of 256 colours.
  std::string no_palette(opaque.begin(), opaque.end());
  // The erase removes the palette chunk's 12 bytes of length, type and CRC plus its 768 colour
  // bytes. This assumes PLTE directly follows the header.
  no_palette.erase(33, 12 + 3 * 256);
  // The end chunk is exactly 12 bytes with no data, so size - 12 drops it alone. Size - 30 also
  // cuts 18 bytes off the end of the image data. A size of 1 << 30 is 1073741824 per side; colour
  // type 3 is indexed and 0 is greyscale.
  return {
      {"empty", "", "not a readable PNG"},
      {"no_palette", no_palette, "not a readable PNG (missing PLTE"},
      {"signature_only", png.substr(0, 8), "not a readable PNG"},
      {"cut_in_header", png.substr(0, 20), "not a readable PNG"},
      {"cut_in_palette", png.substr(0, 60), "not a readable PNG"},
      {"cut_in_data", png.substr(0, png.size() - 30), "damaged image data"},
      {"no_end", png.substr(0, png.size() - 12), "damaged after the image data"},
      {"header_checksum_wrong", bad_crc, "not a readable PNG"},
      {"huge", WithHeader(1u << 30, 1u << 30, 8, 3), "1073741824 x 1073741824 pixels"},
      {"zero_width", WithHeader(0, 5, 8, 3), "not a readable PNG"},
      {"truecolour", std::string(rgb.begin(), rgb.end()), "not an indexed-colour PNG"},
      {"sixteen_bit_grey", WithHeader(2, 2, 16, 0), "not an indexed-colour PNG: it is greyscale"},
      {"indexed_sixteen_bit", WithHeader(2, 2, 16, 3), "not a readable PNG"},
      {"claims_more_rows_than_it_holds", WithHeader(2, 100, 8, 3), "damaged image data"},
  };
}

void PrintTo(const Hostile& h, std::ostream* os) {
  *os << h.name;
}

class HostilePng : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostilePng, IsRefusedWithAReason) {
  qpk::IndexedPicture picture;
  const std::string& bytes = GetParam().bytes;
  const std::string problem = qpk::DecodeFramePng(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &picture);
  // The problem text must start with the expected reason.
  EXPECT_EQ(problem.find(GetParam().expected), 0u) << "problem: " << problem;
  // A refused PNG leaves no half-filled picture behind.
  EXPECT_EQ(picture.width, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePng, ::testing::ValuesIn(HostilePngs()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// check.

// A player.qpk in which every frame avanim uses is a small clean picture.
QpkBuilder CleanPlayer() {
  QpkBuilder qpk;
  for (int f = 0; f < quendrel::kPlayerFrames; ++f) {
    // 4 x 6 pixels at (40, 50) fit inside the 90 x 110 canvas, and code 199 is one that recolours.
    qpk.Frame(f, QpkFrame::Filled(4, 6, 199, 40, 50));
  }
  return qpk;
}

QpkBuilder CleanPortrait() {
  QpkBuilder qpk;
  for (int f = 0; f < quendrel::kPortraitFrames; ++f) {
    qpk.Frame(f, QpkFrame::Filled(5, 5, 72));
  }
  return qpk;
}

struct CheckCase {
  const char* name;
  const char* file;
  std::string bytes;
  std::vector<std::string> options;
  std::vector<std::string> lines;  // exactly what check prints, after "<file>: "
};

std::vector<CheckCase> CheckCases() {
  QpkFrame damaged = QpkFrame::Filled(4, 6, 199);
  // 130 is 128 or more, while the rows still hold 6 lines.
  damaged.height = 130;
  const std::string rodent_sitting = " (avanim draws it for Rodent, @S0)";
  // Count(99) stores only frames 0 to 98, so frames 99 and 100 are missing. In the off_the_canvas
  // case, a 20 x 3 frame at (80, 108) keeps columns 80 to 89 and rows 108 to 109, so 20 of its 60
  // pixels fit and 40 fall off. In the code cases, 198 appears twice and 207 once; the --fixed
  // list 198,200-210 covers both. A 16-frame face file misses frames 16 to 24.
  return {
      {"clean_player", "player.qpk", CleanPlayer().Bytes(), {}, {"no problems for avanim"}},
      {"clean_portrait", "portrait.qpk", CleanPortrait().Bytes(), {}, {"no problems for avface"}},
      {"missing",
       "player.qpk",
       CleanPlayer().Count(99).Bytes(),
       {},
       {"frame 99: missing: the file has 99 frames (avanim draws it for Musteline, @N4)",
        "frame 100: missing: the file has 99 frames (avanim draws it for Musteline, @W4)"}},
      {"damaged",
       "player.qpk",
       CleanPlayer().Frame(1, damaged).Bytes(),
       {},
       {"frame 1: damaged: its width or height byte is 128 or more" + rodent_sitting}},
      {"cut_short",
       "player.qpk",
       [] {
         const std::string b = CleanPlayer().Bytes();
         // Cutting 5 bytes off the last 4 x 6 frame leaves 19 of its 24 pixels.
         return b.substr(0, b.size() - 5);
       }(),
       {},
       {"frame 100: cut short: the file ends after 19 of its 24 pixels (avanim draws it for "
        "Musteline, @W4)"}},
      {"codes_that_do_not_recolour",
       "player.qpk",
       CleanPlayer().Frame(1, QpkFrame::Picture(40, 50, {{199, 198, 0}, {10, 198, 207}})).Bytes(),
       {},
       {"frame 1: 3 pixels have codes that do not recolour: 198 (2 pixels), 207 (1 pixel)"}},
      {"fixed_codes_allowed",
       "player.qpk",
       CleanPlayer().Frame(1, QpkFrame::Picture(40, 50, {{199, 198, 0}, {10, 198, 207}})).Bytes(),
       {"--fixed", "198,200-210"},
       {"no problems for avanim"}},
      {"off_the_canvas",
       "player.qpk",
       CleanPlayer().Frame(2, QpkFrame::Filled(20, 3, 199, 80, 108)).Bytes(),
       {},
       {"frame 2: 40 pixels fall off the 90 x 110 canvas (a 20 x 3 frame at 80, 108); avanim "
        "piles them up in its last column or row"}},
      {"negative_offsets",
       "player.qpk",
       CleanPlayer().Frame(3, QpkFrame::Filled(2, 2, 199, -3, 4)).Bytes(),
       {},
       {"frame 3: offsets (-3, 4) put pixels off the canvas; avanim draws the frame from (0, 4) "
        "instead"}},
      {"empty_portrait",
       "portrait.qpk",
       CleanPortrait().Frame(17, QpkFrame::Filled(0, 5, 0)).Bytes(),
       {},
       {"frame 17: empty: 0 x 5 pixels (avface draws it for a male or unspecified Feline)"}},
      {"transparent_code_in_a_portrait",
       "portrait.qpk",
       CleanPortrait().Frame(20, QpkFrame::Picture(0, 0, {{72, 0}, {10, 72}})).Bytes(),
       {},
       {"frame 20: 2 pixels have codes that do not recolour: 0 (1 pixel), 10 (1 pixel)"}},
      {"for_avface_under_another_name",
       "faces.qpk",
       CleanPortrait().Count(16).Bytes(),
       {"--for", "avface"},
       {"frame 16: missing: the file has 16 frames (avface draws it for a male or unspecified "
        "Equine)",
        "frame 17: missing: the file has 16 frames (avface draws it for a male or unspecified "
        "Feline)",
        "frame 18: missing: the file has 16 frames (avface draws it for a male or unspecified "
        "Canine)",
        "frame 19: missing: the file has 16 frames (avface draws it for a male or unspecified "
        "Musteline)",
        "frame 20: missing: the file has 16 frames (avface draws it for a female Rodent)",
        "frame 21: missing: the file has 16 frames (avface draws it for a female Equine)",
        "frame 22: missing: the file has 16 frames (avface draws it for a female Feline)",
        "frame 23: missing: the file has 16 frames (avface draws it for a female Canine)",
        "frame 24: missing: the file has 16 frames (avface draws it for a female Musteline)"}},
      {"other_file_every_frame",
       "props.qpk",
       QpkBuilder().Frame(0, QpkFrame::Filled(2, 2, 199)).Frame(1, damaged).Bytes(),
       {},
       {"frame 1: damaged: its width or height byte is 128 or more"}},
  };
}

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, ReportsEachProblemOnItsOwnLine) {
  TempDir dir;
  dir.Write(GetParam().file, GetParam().bytes);
  std::vector<std::string> args = {"check", GetParam().file};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const RunResult r = Qpk(args, dir);
  std::string expected;
  for (const std::string& line : GetParam().lines) {
    expected += std::string(GetParam().file) + ": " + line + "\n";
  }
  EXPECT_EQ(r.out, expected);
  // Only a single "no problems" line means a clean file, with status 0. Any other output must come
  // with status 1.
  const bool clean = GetParam().lines.size() == 1 && GetParam().lines[0].find("no problems") == 0;
  EXPECT_EQ(r.status, clean ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::ValuesIn(CheckCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CheckSample, SampleArtIsCleanWithItsOwnFixedColours) {
  TempDir dir;
  dir.Write("player.qpk", SampleFile("player.qpk"));
  dir.Write("portrait.qpk", SampleFile("portrait.qpk"));
  for (const char* name : {"player.qpk", "portrait.qpk"}) {
    // The fixed list permits the sample's own non-recolouring codes, so any reported problem is a
    // real one.
    const RunResult r = Qpk({"check", name, "--fixed", kSampleFixed}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

// ---------------------------------------------------------------------------
// sheet.

TEST(Sheet, ShowsEachFrameRecolouredForTheCharacter) {
  TempDir dir;
  dir.Write("props.qpk", QpkBuilder()
                             .Frame(0, QpkFrame::Filled(3, 2, 199))
                             .Frame(1, QpkFrame::Filled(2, 2, 80))
                             .Bytes());
  // Fur choice 5 and bracers choice 12 (codes minus 32).
  dir.Write("char.ini", "Colors=%!!!!!,!!!\nSpec=12\n");
  // At scale 3, each frame pixel becomes a 3 x 3 block of 9 sheet pixels.
  const RunResult r = Qpk({"sheet", "props.qpk", "char.ini", "sheet.png", "--scale", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const PillowPng png = ReadWithPillow(dir.File("sheet.png"));
  ASSERT_EQ(png.mode, "RGB");
  std::map<std::uint32_t, int> seen;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      ++seen[png.At(x, y)];
    }
  }
  const std::uint32_t fur = Packed(quendrel::quendrelpalette[quendrel::shade_fur[5][0]]);
  const std::uint32_t bracers = Packed(quendrel::quendrelpalette[quendrel::shade_clothes[12][0]]);
  // Exact counts mean that only the frames' own pixels take these colours: 6 pixels times 9 for
  // code 199 and 4 times 9 for code 80.
  EXPECT_EQ(seen[fur], 3 * 2 * 9);
  EXPECT_EQ(seen[bracers], 2 * 2 * 9);
}

// A sheet is bounded in memory: many large frames at a large scale are
// refused before anything is drawn.
TEST(Sheet, RefusesASheetTooLargeToHold) {
  TempDir dir;
  QpkBuilder qpk;
  for (int f = 0; f < 300; ++f) {
    // One 127 x 127 frame and 299 single-pixel frames. At scale 8 this exceeds the sheet limit,
    // but at scale 1 it does not.
    qpk.Frame(f, QpkFrame::Filled(f == 0 ? 127 : 1, f == 0 ? 127 : 1, 199));
  }
  dir.Write("big.qpk", qpk.Bytes());
  RunResult r = Qpk({"sheet", "big.qpk", "sheet.png", "--scale", "8"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("sheet.png: the sheet would be "), 0u) << r.out;
  // The refusal happens before the output file is opened, so only the input remains.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"big.qpk"});
  r = Qpk({"sheet", "big.qpk", "sheet.png", "--scale", "1"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Sheet, SampleSheetsAreReadableAndSized) {
  TempDir dir;
  dir.Write("player.qpk", SampleFile("player.qpk"));
  const RunResult r = Qpk({"sheet", "player.qpk", "sheet.png", "--scale", "1"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const PillowPng png = ReadWithPillow(dir.File("sheet.png"));
  // Ten 90 x 110 canvases to a row, eleven rows.
  EXPECT_GE(png.width, 900);
  EXPECT_GE(png.height, 11 * 110);
}

// ---------------------------------------------------------------------------
// The command line.

TEST(CommandLine, WrongUsesEndWithStatusTwo) {
  TempDir dir;
  dir.Write("player.qpk", SampleFile("player.qpk"));
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"unpack", "player.qpk"},
      {"pack", "a", "b", "c"},
      {"view", "player.qpk"},
      {"check"},
      {"check", "player.qpk", "--for", "avatar"},
      {"check", "player.qpk", "--fixed", "300"},
      {"sheet", "player.qpk"},
      {"sheet", "player.qpk", "out.png", "--scale", "0"},
      {"sheet", "player.qpk", "out.png", "--scale"},
  };
  for (const auto& args : wrong) {
    const RunResult r = Qpk(args, dir);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args) << "\n" << r.out;
  }
  // No usage error creates any file.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"player.qpk"});
}

TEST(CommandLine, UnreadableInputsNameTheFile) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"unpack", "none.qpk", "out"},
           {"check", "none.qpk"},
           {"sheet", "none.qpk", "out.png"},
       }) {
    const RunResult r = Qpk(args, dir);
    EXPECT_EQ(r.status, 1);
    // The message is the same for all three commands. It names the file and gives the system's
    // reason.
    EXPECT_EQ(r.out, "none.qpk: cannot be read: No such file or directory\n");
  }
  const RunResult r = Qpk({"pack", "nowhere", "out.qpk"}, dir);
  EXPECT_EQ(r.status, 1);
  // pack reads frames.json first, so a missing directory is reported through that path.
  EXPECT_EQ(r.out.find("nowhere/frames.json: cannot be read"), 0u) << r.out;
  EXPECT_TRUE(dir.List().empty());
}

TEST(CommandLine, UnpackIntoSomethingNotADirectoryIsRefused) {
  TempDir dir;
  dir.Write("player.qpk", SampleFile("player.qpk"));
  dir.Write("taken", "a file");
  const RunResult r = Qpk({"unpack", "player.qpk", "taken"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "taken: not a directory\n");
  // The refusal must leave the existing file's content as it was.
  EXPECT_EQ(testutil::ReadFile(dir.File("taken")), "a file");
}

}  // namespace
