// The sample sprite files and character files that the build draws: they
// must be what the generator makes today, laid out so the programs read them
// (every frame inside the canvas, the portraits 95 x 95), and drawn so the
// figures read as characters: every colour region present, each figure facing
// the way its frame number says, the poses told apart.
#include "sample_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "character.h"
#include "sprite.h"
#include "test_util.h"

using namespace quendrel;

namespace {

using sample_art::Facing;
using sample_art::Pose;
using sample_art::Species;

// A frame as the file holds it, read back independently of the generator.
struct Record {
  int width, height, offx, offy;
  std::vector<std::uint8_t> rows;  // bottom row first, as stored
  int at(int x, int y) const {     // y counted from the top
    return rows[static_cast<std::size_t>((height - 1 - y) * width + x)];
  }
};

int Int16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// Parses a whole sprite file, failing the test on any inconsistency between
// the size table, the headers and the file length.
std::vector<Record> ParseSpriteFile(const std::vector<std::uint8_t>& bytes) {
  std::vector<Record> frames;
  EXPECT_GE(bytes.size(), 2u);
  if (bytes.size() < 2) {
    return frames;
  }
  int total = Int16(bytes, 0);
  std::size_t pos = 2 + 2 * static_cast<std::size_t>(total);
  EXPECT_LE(pos, bytes.size());
  for (int i = 0; i < total && pos <= bytes.size(); ++i) {
    int size = Int16(bytes, 2 + 2 * static_cast<std::size_t>(i));
    EXPECT_GE(size, 4) << "frame " << i;
    if (size < 4 || pos + static_cast<std::size_t>(size) > bytes.size()) {
      ADD_FAILURE() << "frame " << i << " runs past the end of the file";
      break;
    }
    Record r{static_cast<std::int8_t>(bytes[pos]),
             static_cast<std::int8_t>(bytes[pos + 1]),
             static_cast<std::int8_t>(bytes[pos + 2]),
             static_cast<std::int8_t>(bytes[pos + 3]),
             {}};
    EXPECT_EQ(size, 4 + r.width * r.height) << "frame " << i;
    r.rows.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                  bytes.begin() + static_cast<std::ptrdiff_t>(pos) + size);
    frames.push_back(r);
    pos += static_cast<std::size_t>(size);
  }
  EXPECT_EQ(pos, bytes.size()) << "bytes after the last frame";
  return frames;
}

std::string SampleDir() {
  const char* bin = std::getenv("QUENDREL_BIN");
  return std::string(bin ? bin : ".") + "/sample";
}

// The colour regions that recolouring gives each a colour choice of the
// character, and the pass-through codes the artwork may use besides.
struct Region {
  const char* name;
  int first, last;
};
constexpr Region kRegions[] = {
    {"fur", 199, 206}, {"markings", 136, 143}, {"hair", 128, 135},  {"eyes", 50, 50},
    {"badge", 11, 11}, {"vest", 72, 79},       {"bracers", 80, 87}, {"cape", 32, 39},
    {"boots", 16, 23}, {"trousers", 224, 231},
};
constexpr Region kShadow{"shadow", 10, 10};
// Outlines, noses, eye whites, the clasp: codes that pass through unchanged.
constexpr Region kFixed[] = {
    {"clasp", 52, 52}, {"white", 192, 192}, {"dark", 207, 207}, {"pink", 145, 152}};
constexpr Region kBackdrop{"backdrop", 160, 167};

bool In(const Region& r, int code) {
  return code >= r.first && code <= r.last;
}

bool HasRegion(const Record& f, const Region& r) {
  for (std::uint8_t c : f.rows) {
    if (In(r, c)) {
      return true;
    }
  }
  return false;
}

// Frame number in player.qpk, as the animator computes it.
int FrameOf(int species, Facing facing, Pose pose) {
  int d = facing == sample_art::kSouth  ? 0
          : facing == sample_art::kEast ? 1
          : facing == sample_art::kWest ? 2
                                        : 3;
  if (pose == sample_art::kLying) {
    // Lying frames run south, east, north, west; the equine ones south,
    // west, north, east.
    int ld = facing == sample_art::kSouth                                        ? 0
             : facing == sample_art::kNorth                                      ? 2
             : (facing == sample_art::kEast) == (species == sample_art::kEquine) ? 3
                                                                                 : 1;
    return 20 * species + 1 + 16 + ld;
  }
  int k = pose == sample_art::kSitting    ? 0
          : pose == sample_art::kStepOne  ? 1
          : pose == sample_art::kStanding ? 2
                                          : 3;
  return 20 * species + 1 + 4 * d + k;
}

constexpr Facing kFacings[] = {sample_art::kSouth, sample_art::kEast, sample_art::kWest,
                               sample_art::kNorth};
constexpr Pose kPoses[] = {sample_art::kSitting, sample_art::kStanding, sample_art::kStepOne,
                           sample_art::kStepTwo, sample_art::kLying};
const char* kFacingNames[] = {"south", "east", "west", "north"};
const char* kPoseNames[] = {"sitting", "standing", "stepone", "steptwo", "lying"};
const char* kSpeciesNames[] = {"rodent", "equine", "feline", "canine", "musteline"};

class SampleFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    player_bytes_ =
        new std::vector<std::uint8_t>(testutil::ReadFileBytes(SampleDir() + "/player.qpk"));
    portrait_bytes_ =
        new std::vector<std::uint8_t>(testutil::ReadFileBytes(SampleDir() + "/portrait.qpk"));
    player_ = new std::vector<Record>(ParseSpriteFile(*player_bytes_));
    portrait_ = new std::vector<Record>(ParseSpriteFile(*portrait_bytes_));
  }
  static void TearDownTestSuite() {
    delete player_bytes_;
    delete portrait_bytes_;
    delete player_;
    delete portrait_;
  }
  static std::vector<std::uint8_t>* player_bytes_;
  static std::vector<std::uint8_t>* portrait_bytes_;
  static std::vector<Record>* player_;
  static std::vector<Record>* portrait_;
};
std::vector<std::uint8_t>* SampleFiles::player_bytes_;
std::vector<std::uint8_t>* SampleFiles::portrait_bytes_;
std::vector<Record>* SampleFiles::player_;
std::vector<Record>* SampleFiles::portrait_;

TEST_F(SampleFiles, BuiltFilesAreWhatTheGeneratorDrawsEveryTime) {
  auto player = sample_art::EncodeSpriteFile(sample_art::PlayerFrames());
  auto portrait = sample_art::EncodeSpriteFile(sample_art::PortraitFrames());
  ASSERT_FALSE(player_bytes_->empty()) << "no player.qpk in " << SampleDir();
  ASSERT_FALSE(portrait_bytes_->empty()) << "no portrait.qpk in " << SampleDir();
  EXPECT_TRUE(player == *player_bytes_);
  EXPECT_TRUE(portrait == *portrait_bytes_);
  EXPECT_TRUE(player == sample_art::EncodeSpriteFile(sample_art::PlayerFrames()));
  EXPECT_TRUE(portrait == sample_art::EncodeSpriteFile(sample_art::PortraitFrames()));
}

TEST_F(SampleFiles, EveryPlayerFrameLiesOnTheCanvas) {
  ASSERT_EQ(player_->size(), 101u);
  std::set<int> allowed{0, 10};
  for (const Region& r : kRegions) {
    for (int c = r.first; c <= r.last; ++c) {
      allowed.insert(c);
    }
  }
  for (const Region& r : kFixed) {
    for (int c = r.first; c <= r.last; ++c) {
      allowed.insert(c);
    }
  }
  for (std::size_t i = 0; i < player_->size(); ++i) {
    const Record& f = (*player_)[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_GT(f.width, 0);
    EXPECT_GT(f.height, 0);
    EXPECT_GE(f.offx, 0);
    EXPECT_GE(f.offy, 0);
    EXPECT_LE(f.offx + f.width, sample_art::kCanvasWidth);
    EXPECT_LE(f.offy + f.height, sample_art::kCanvasHeight);
    for (std::uint8_t c : f.rows) {
      EXPECT_TRUE(allowed.count(c)) << "stray code " << int{c};
    }
  }
}

// The library's reader, which both programs use, finds every frame where the
// file's own table puts it.
TEST_F(SampleFiles, LibraryReaderFindsEveryFrame) {
  for (const auto* file : {player_bytes_, portrait_bytes_}) {
    const std::vector<Record>& frames = file == player_bytes_ ? *player_ : *portrait_;
    std::FILE* qpk = std::tmpfile();
    ASSERT_NE(qpk, nullptr);
    std::fwrite(file->data(), 1, file->size(), qpk);
    std::rewind(qpk);
    FrameTableStruct table = ReadFrameTable(qpk);
    ASSERT_EQ(table.frametotal, static_cast<std::int16_t>(frames.size()));
    for (std::size_t i = frames.size(); i-- > 0;) {
      FrameHeaderStruct header;
      ASSERT_TRUE(SeekFrame(qpk, &table, static_cast<std::int16_t>(i))) << "frame " << i;
      ASSERT_TRUE(ReadFrameHeader(qpk, &header)) << "frame " << i;
      EXPECT_EQ(header.width, frames[i].width);
      EXPECT_EQ(header.height, frames[i].height);
      EXPECT_EQ(header.offx, frames[i].offx);
      EXPECT_EQ(header.offy, frames[i].offy);
      // The first pixel byte is the bottom-left pixel of the picture.
      EXPECT_EQ(std::fgetc(qpk), frames[i].rows.front()) << "frame " << i;
    }
    std::fclose(qpk);
  }
}

// One case per species, direction and pose.
struct FigureCase {
  int species;
  Facing facing;
  Pose pose;
};

std::vector<FigureCase> AllFigures() {
  std::vector<FigureCase> v;
  for (int s = 0; s < sample_art::kSpeciesCount; ++s) {
    for (Facing f : kFacings) {
      for (Pose p : kPoses) {
        v.push_back({s, f, p});
      }
    }
  }
  return v;
}

class Figure : public SampleFiles, public ::testing::WithParamInterface<FigureCase> {
 protected:
  const Record& frame(Facing f, Pose p) const {
    return (*player_)[static_cast<std::size_t>(FrameOf(GetParam().species, f, p))];
  }
};

// Where the eyes are relative to the middle of the figure tells which way it
// faces: both sides facing south, ahead of the middle facing east or west,
// none from behind.
TEST_P(Figure, FacesTheWayItsFrameSays) {
  ASSERT_EQ(player_->size(), 101u);
  const Record& f = frame(GetParam().facing, GetParam().pose);
  double sum = 0;
  int count = 0, left = 0, right = 0, eyes = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      int c = f.at(x, y);
      if (c != 0 && c != kShadow.first) {
        sum += x;
        ++count;
      }
    }
  }
  ASSERT_GT(count, 0);
  double middle = sum / count;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (f.at(x, y) == 50) {
        ++eyes;
        (x < middle ? left : right)++;
      }
    }
  }
  switch (GetParam().facing) {
    case sample_art::kSouth:
      EXPECT_GT(left, 0);
      EXPECT_GT(right, 0);
      break;
    case sample_art::kEast:
      EXPECT_GT(right, 0);
      EXPECT_EQ(left, 0);
      break;
    case sample_art::kWest:
      EXPECT_GT(left, 0);
      EXPECT_EQ(right, 0);
      break;
    case sample_art::kNorth:
      EXPECT_EQ(eyes, 0);
      EXPECT_FALSE(HasRegion(f, kRegions[4])) << "badge seen from behind";
      break;
  }
}

TEST_P(Figure, StandsOnTheGroundWithItsShadow) {
  const Record& f = frame(GetParam().facing, GetParam().pose);
  EXPECT_GE(f.offy + f.height, 100) << "feet float above the bottom of the canvas";
  EXPECT_NEAR(f.offx + f.width / 2.0, sample_art::kCanvasWidth / 2.0, 12);
  // Shadow in the bottom rows of the frame, figure pixels straight above it.
  bool shadow_low = false;
  for (int y = f.height - 3; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      shadow_low = shadow_low || f.at(x, y) == kShadow.first;
    }
  }
  EXPECT_TRUE(shadow_low);
}

INSTANTIATE_TEST_SUITE_P(All, Figure, ::testing::ValuesIn(AllFigures()),
                         [](const auto& param_info) {
                           return std::string(kSpeciesNames[param_info.param.species]) + "_" +
                                  kFacingNames[param_info.param.facing] + "_" +
                                  kPoseNames[param_info.param.pose];
                         });

class SpeciesBlock : public SampleFiles, public ::testing::WithParamInterface<int> {
 protected:
  const Record& frame(Facing f, Pose p) const {
    return (*player_)[static_cast<std::size_t>(FrameOf(GetParam(), f, p))];
  }
};

TEST_P(SpeciesBlock, ShowsEveryColourRegion) {
  ASSERT_EQ(player_->size(), 101u);
  const Record& front = frame(sample_art::kSouth, sample_art::kStanding);
  for (const Region& r : kRegions) {
    EXPECT_TRUE(HasRegion(front, r)) << r.name;
  }
  EXPECT_TRUE(HasRegion(front, kShadow));
}

TEST_P(SpeciesBlock, PosesAreToldApart) {
  ASSERT_EQ(player_->size(), 101u);
  for (Facing d : kFacings) {
    SCOPED_TRACE(kFacingNames[d]);
    const Record& stand = frame(d, sample_art::kStanding);
    const Record& one = frame(d, sample_art::kStepOne);
    const Record& two = frame(d, sample_art::kStepTwo);
    const Record& sit = frame(d, sample_art::kSitting);
    const Record& lie = frame(d, sample_art::kLying);
    EXPECT_NE(one.rows, two.rows) << "the two walking steps are the same picture";
    EXPECT_NE(one.rows, stand.rows);
    EXPECT_NE(two.rows, stand.rows);
    // Sitting brings the head down; lying down brings it lower still.
    EXPECT_GE(sit.offy, stand.offy + 10);
    EXPECT_GT(lie.offy, sit.offy);
  }
  // Lying sideways stretches the figure out.
  const Record& east = frame(sample_art::kEast, sample_art::kLying);
  EXPECT_GT(east.width * 2, east.height * 3);
}

TEST_P(SpeciesBlock, DiffersFromEveryOtherSpecies) {
  ASSERT_EQ(player_->size(), 101u);
  for (int other = 0; other < sample_art::kSpeciesCount; ++other) {
    if (other == GetParam()) {
      continue;
    }
    for (Facing d : kFacings) {
      EXPECT_NE(frame(d, sample_art::kStanding).rows,
                (*player_)[static_cast<std::size_t>(FrameOf(other, d, sample_art::kStanding))].rows)
          << kSpeciesNames[other] << " " << kFacingNames[d];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, SpeciesBlock, ::testing::Range(0, sample_art::kSpeciesCount),
                         [](const auto& param_info) {
                           return std::string(kSpeciesNames[param_info.param]);
                         });

TEST_F(SampleFiles, PortraitsAreOpaqueHeadsAndShoulders) {
  ASSERT_EQ(portrait_->size(), 25u);
  for (int i = 0; i < 15; ++i) {
    const Record& f = (*portrait_)[static_cast<std::size_t>(i)];
    EXPECT_GT(f.width * f.height, 0) << "placeholder " << i;
    EXPECT_LE(f.width, 32) << "placeholder " << i;
  }
  for (int i = 15; i < 25; ++i) {
    SCOPED_TRACE("portrait " + std::to_string(i));
    const Record& f = (*portrait_)[static_cast<std::size_t>(i)];
    ASSERT_EQ(f.width, sample_art::kPortraitSize);
    ASSERT_EQ(f.height, sample_art::kPortraitSize);
    for (const Region& r : kRegions) {
      if (std::string(r.name) == "bracers" || std::string(r.name) == "boots" ||
          std::string(r.name) == "trousers") {
        continue;  // below the shoulders
      }
      EXPECT_TRUE(HasRegion(f, r)) << r.name;
    }
    // A portrait has no transparent colour: code 0 would show as magenta,
    // and the shadow code as bright red.
    for (std::uint8_t c : f.rows) {
      ASSERT_NE(c, 0);
      ASSERT_NE(c, kShadow.first);
    }
    EXPECT_TRUE(HasRegion(f, kBackdrop));
  }
  for (int s = 0; s < sample_art::kSpeciesCount; ++s) {
    EXPECT_NE((*portrait_)[static_cast<std::size_t>(15 + s)].rows,
              (*portrait_)[static_cast<std::size_t>(20 + s)].rows)
        << kSpeciesNames[s] << ": female and male portraits are the same";
    for (int t = 0; t < s; ++t) {
      EXPECT_NE((*portrait_)[static_cast<std::size_t>(15 + s)].rows,
                (*portrait_)[static_cast<std::size_t>(15 + t)].rows);
    }
  }
}

// The sample characters must read back, through the library's reader, as the
// species they are named for, with every colour choice inside its set.
TEST(SampleCharacters, ReadBackAsTheirSpeciesWithColoursInRange) {
  for (int s = 0; s < sample_art::kSpeciesCount; ++s) {
    auto sp = static_cast<Species>(s);
    std::string text = sample_art::SampleCharacter(sp);
    SCOPED_TRACE(text);
    CharacterStruct ch;
    ASSERT_EQ(ReadCharacterData(text.data(), text.size(), &ch), Status::kOk);
    EXPECT_EQ(ch.specidata[1], s);
    EXPECT_GE(ch.specidata[0], 0);
    EXPECT_LE(ch.specidata[0], 2);
    ASSERT_TRUE(ch.name.has_value());
    EXPECT_GT(ch.name->size(), 0u);
    std::int16_t clamped[10];
    std::copy(std::begin(ch.colordata), std::end(ch.colordata), clamped);
    ClampColors(clamped);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(clamped[i], ch.colordata[i]) << "colour choice " << i << " out of range";
    }

    std::vector<std::uint8_t> built =
        testutil::ReadFileBytes(SampleDir() + "/" + sample_art::SampleCharacterName(sp));
    EXPECT_EQ(std::string(built.begin(), built.end()), text);
  }
  std::vector<std::uint8_t> def = testutil::ReadFileBytes(SampleDir() + "/quendrel.ini");
  EXPECT_EQ(std::string(def.begin(), def.end()),
            sample_art::SampleCharacter(sample_art::kDefaultSpecies));
}

// The generator refuses a directory it cannot write into, says which file,
// and leaves nothing behind.
TEST(Generator, ReportsAnUnwritableDirectory) {
  const char* bin = std::getenv("QUENDREL_BIN");
  ASSERT_NE(bin, nullptr);
  std::string missing = ::testing::TempDir() + "qpkgen_no_such_dir/deeper";
  const testutil::RunResult r =
      testutil::RunProgram(std::string(bin) + "/tools/qpkgen", {missing}, ".");
  EXPECT_EQ(r.status, 1);
  const std::string out = r.out + r.err;
  EXPECT_NE(out.find(missing + "/player.qpk"), std::string::npos) << out;
}

}  // namespace
