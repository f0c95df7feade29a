/*
 * Shared helpers for the qpk commands. They tell a player, portrait or other sprite file apart by
 * its name or frame count, list and describe the frames those kinds use, and turn a character's
 * ten colour choices into an RGB colour for each of the 256 codes. They also read and write whole
 * files. SpriteFile wraps the library's sprite set: Load fills it, and Frame then reads frames
 * from it, explaining a damaged frame by looking at the set's offset table. ColoursFor,
 * ReferenceColours and CodeRecolours all go through ClampColors and RemapTable, so a code gets the
 * same colour here as the library gives it for that character.
 */
#include "qpk_common.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "character.h"
#include "frame_order.h"
#include "output.h"
#include "palette.h"
#include "sample_art.h"

namespace qpk {

namespace {

// The code painted as the shadow in animation frames; ColoursFor and CodeRecolours give it special
// treatment only for non-portrait kinds.
constexpr int kShadowCode = 10;
// The shadow as the demonstrations draw it (hair colour 36, neutral gray).
constexpr int kShadowHair = 36;

// Keeps what follows the last '/', so "art/player.qpk" gives "player.qpk"; a path without a slash
// is returned whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The name is checked before the count, so a file named portrait.qpk is a portrait whatever its
// frame count; only an unrecognised name lets the count decide.
Kind KindOf(const std::string& path, int count) {
  const std::string base = BaseName(path);
  if (base == "player.qpk") {
    return Kind::kPlayer;
  }
  if (base == "portrait.qpk") {
    return Kind::kPortrait;
  }
  if (count == quendrel::kPlayerFrames) {
    return Kind::kPlayer;
  }
  if (count == quendrel::kPortraitFrames) {
    return Kind::kPortrait;
  }
  return Kind::kOther;
}

// These are the same strings KindFromName compares against, so a name it prints parses back to the
// same kind.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kPlayer:
      return "player";
    case Kind::kPortrait:
      return "portrait";
    case Kind::kOther:
      break;
  }
  return "other";
}

// Returns false and leaves *kind untouched for any name other than the three KindName gives.
bool KindFromName(const std::string& name, Kind* kind) {
  for (Kind k : {Kind::kPlayer, Kind::kPortrait, Kind::kOther}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Player: every species, directions 0..3 and each pose from kSitting to kLyingDown, through
// AnimationFrameNumber; portrait: gender 1 and kFemale for every species. Kind::kOther yields an
// empty list. The result is sorted so callers walk frames in file order.
std::vector<int> FramesNeeded(Kind kind) {
  std::vector<int> frames;
  if (kind == Kind::kPlayer) {
    for (int s = 0; s < quendrel::kSpeciesCount; ++s) {
      for (int d = 0; d < 4; ++d) {
        for (int p = quendrel::kSitting; p <= quendrel::kLyingDown; ++p) {
          frames.push_back(quendrel::AnimationFrameNumber(d, p, s));
        }
      }
    }
  } else if (kind == Kind::kPortrait) {
    for (int g : {1, quendrel::kFemale}) {
      for (int s = 0; s < quendrel::kSpeciesCount; ++s) {
        frames.push_back(quendrel::PortraitFrameNumber(g, s));
      }
    }
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

// Tries every (species, direction, pose) or (gender, species) combination and keeps the one whose
// frame number equals `frame`; a frame none reaches comes back with unused still true and empty
// strings. kPositions is indexed by the pose value itself, so the poses kSitting..kLyingDown must
// be 0..4.
FrameMeaning MeaningOf(Kind kind, int frame) {
  static constexpr const char* kDirections[4] = {"south", "east", "west", "north"};
  static constexpr char kLetters[4] = {'S', 'E', 'W', 'N'};
  static constexpr const char* kPositions[5] = {"sitting", "standing", "walking, first step",
                                                "walking, second step", "lying down"};
  FrameMeaning m;
  for (int s = 0; s < quendrel::kSpeciesCount; ++s) {
    if (kind == Kind::kPlayer) {
      for (int d = 0; d < 4; ++d) {
        for (int p = quendrel::kSitting; p <= quendrel::kLyingDown; ++p) {
          if (quendrel::AnimationFrameNumber(d, p, s) == frame) {
            m.unused = false;
            m.species = quendrel::q_species[static_cast<std::size_t>(s)];
            m.direction = kDirections[d];
            m.position = kPositions[p];
            // '@', the direction letter and the pose digit: direction 1 with pose 2 gives "@E2".
            m.item = std::string("@") + kLetters[d] + static_cast<char>('0' + p);
          }
        }
      }
    } else if (kind == Kind::kPortrait) {
      // Within one species the female portrait is tested before the male-or-unspecified one.
      if (quendrel::PortraitFrameNumber(quendrel::kFemale, s) == frame) {
        m.unused = false;
        m.species = quendrel::q_species[static_cast<std::size_t>(s)];
        m.gender = "female";
      } else if (quendrel::PortraitFrameNumber(1, s) == frame) {
        m.unused = false;
        m.species = quendrel::q_species[static_cast<std::size_t>(s)];
        m.gender = "male or unspecified";
      }
    }
  }
  return m;
}

// Clamps a copy, so the caller's array is left as given, then maps each code through the remap
// table into quendrelpalette.
CodeColours ColoursFor(Kind kind, const std::int16_t colordata[10]) {
  std::int16_t clamped[10];
  std::copy(colordata, colordata + 10, clamped);
  quendrel::ClampColors(clamped);
  const std::array<std::uint8_t, 256> table = quendrel::RemapTable(clamped);
  CodeColours colours;
  for (std::size_t code = 0; code < 256; ++code) {
    colours.rgb[code] = quendrel::quendrelpalette[table[code]];
  }
  // Player and other kinds make code 0 transparent and replace the shadow code's colour with step
  // 7 of hair row 36; portraits keep the remapped colour for every code.
  if (kind != Kind::kPortrait) {
    colours.transparent_zero = true;
    colours.rgb[kShadowCode] = quendrel::quendrelpalette[quendrel::shade_hair[kShadowHair][7]];
  }
  return colours;
}

// Fills colordata from the character text that sample_art writes for the default species.
void SampleColours(std::int16_t colordata[10]) {
  const std::string text = sample_art::SampleCharacter(sample_art::kDefaultSpecies);
  quendrel::CharacterStruct ch;
  // The sample character is made by the sample art and always reads.
  quendrel::ReadCharacterData(text.data(), text.size(), &ch);
  std::copy(ch.colordata, ch.colordata + 10, colordata);
}

CodeColours ReferenceColours(Kind kind) {
  std::int16_t colordata[10];
  SampleColours(colordata);
  return ColoursFor(kind, colordata);
}

// `code` must lie in 0..255, since it indexes the 256-entry table. For animation kinds, code 0 and
// the shadow always count.
bool CodeRecolours(Kind kind, int code) {
  if (kind != Kind::kPortrait && (code == 0 || code == kShadowCode)) {
    return true;
  }
  // A code recolours when some character shows it other than as the palette
  // index of its own number; try every choice of every colour set.
  static const std::array<bool, 256> kRecolours = [] {
    // Built once on the first call: for each hair choice, all ten colour sets are set to that
    // choice, clamped and remapped, and a code is marked once any such table sends it away from
    // its own index.
    std::array<bool, 256> moved{};
    for (std::int16_t choice = 0; choice < quendrel::kHairChoices; ++choice) {
      std::int16_t colordata[10];
      std::fill(colordata, colordata + 10, choice);
      quendrel::ClampColors(colordata);
      const std::array<std::uint8_t, 256> table = quendrel::RemapTable(colordata);
      for (std::size_t c = 0; c < 256; ++c) {
        moved[c] = moved[c] || table[c] != c;
      }
    }
    return moved;
  }();
  return kRecolours[static_cast<std::size_t>(code)];
}

// Replaces set_ with what LoadSpriteSet finds and reports the library's status through `status` as
// well as the result.
bool SpriteFile::Load(const Bytes& bytes, quendrel::Status* status) {
  // An empty vector may have no storage at all; the set is given a real
  // address either way.
  static const std::uint8_t kNothing = 0;
  *status = quendrel::LoadSpriteSet(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), &set_);
  return *status == quendrel::Status::kOk;
}

// A missing frame keeps every default; a damaged one fills only `why`.
FrameView SpriteFile::Frame(int frame) const {
  FrameView view;
  quendrel::SpriteFrameStruct found;
  view.state = quendrel::GetSpriteFrame(set_, frame, &found);
  if (view.state == FrameState::kPresent) {
    view.width = found.width;
    view.height = found.height;
    view.offx = found.offx;
    view.offy = found.offy;
    view.codes = found.codes;
    view.stored = found.stored;
  } else if (view.state == FrameState::kDamaged) {
    // Why, told from what the set found of the table.
    const auto k = static_cast<std::size_t>(frame);
    // The reasons are tested in turn: an index past the offset table, an offset the set could not
    // place, a header running past the end of the bytes, and otherwise a size byte with its high
    // bit set.
    if (k >= set_.offsets.size()) {
      view.why = "its size entry lies beyond the end of the file";
    } else if (set_.offsets[k] == quendrel::kUnlocated) {
      // Walks back to the first unlocated frame in this run; the frame before it holds the
      // negative size entry. With frames 5, 6 and 7 unlocated, frame 7 names frame 4.
      std::size_t first = k;
      while (first > 0 && set_.offsets[first - 1] == quendrel::kUnlocated) {
        --first;
      }
      view.why =
          "the size entry of frame " + std::to_string(first - 1) + " in front of it is negative";
    } else if (set_.offsets[k] > set_.bytes.size() || set_.bytes.size() - set_.offsets[k] < 4) {
      view.why = "the file ends before its header";
    } else {
      view.why = "its width or height byte is 128 or more";
    }
  }
  return view;
}

// Returns an empty string on success; on any failure *bytes is left unchanged. The unique_ptr
// closes the stream on every return path.
std::string ReadWholeFile(const std::string& path, std::size_t limit, Bytes* bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) {
    return path + ": cannot be read: " + std::strerror(errno);
  }
  struct stat st;
  // fopen may succeed on a directory, so a directory is reported with EISDIR's message instead of
  // being read.
  if (fstat(fileno(in.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    return path + ": cannot be read: " + std::strerror(EISDIR);
  }
  Bytes data;
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    // The limit is checked before appending, so a file of exactly `limit` bytes passes and one
    // more byte fails. The message shows the limit in whole MiB by shifting it right 20 bits:
    // 1048576 reads "1 MiB".
    if (data.size() + got > limit) {
      return path + ": larger than " + std::to_string(limit >> 20) + " MiB";
    }
    data.insert(data.end(), buffer, buffer + got);
    // A short read ends the loop; ferror below tells end of file apart from a read error.
    if (got < sizeof buffer) {
      break;
    }
  }
  if (std::ferror(in.get())) {
    return path + ": cannot be read: " + std::strerror(errno);
  }
  *bytes = std::move(data);
  return "";
}

std::string WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  // Cleared first, so a failure in CreateOutput that sets no errno is not reported with an older
  // errno.
  errno = 0;
  std::FILE* out = CreateOutput(path.c_str());
  if (out == nullptr) {
    return path + ": cannot be created: " + std::strerror(errno);
  }
  // A zero size skips fwrite, so data may be null for an empty file.
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  // fclose runs even after a failed write, so the stream is always released before CommitOutput is
  // told the outcome (0 or -1).
  const bool closed = std::fclose(out) == 0;
  if (!CommitOutput(written && closed ? 0 : -1)) {
    return path + ": cannot be written: " + std::strerror(errno);
  }
  return "";
}

}  // namespace qpk
