/*
 * Loads the two sprite files of one folder into a shared Art, checks that the frames a request can
 * name are usable, and tags each file with a hash of its bytes. LoadArt runs ReadOne on player.qpk
 * and then on portrait.qpk, then CheckFrames on the player frames from 1 and the portrait frames
 * from kFirstPortrait, and then the two hashes. The first failure stops the chain, leaves its
 * message in `error` and returns null, so no half-checked set is ever handed out.
 */
#include "art.h"

#include <cerrno>
#include <cstring>

#include "frame_order.h"

namespace avserve {

namespace {

bool ReadOne(const std::string& path, quendrel::SpriteSetStruct* set, std::string* error) {
  // errno is cleared first, so a value left over from earlier calls is not appended to an I/O
  // error; strerror text is added only for kIoError with a nonzero errno.
  errno = 0;
  const quendrel::Status status = quendrel::ReadSpriteSet(path.c_str(), set);
  if (status == quendrel::Status::kOk) {
    return true;
  }
  *error = "cannot read " + path + ": " + quendrel::StatusMessage(status);
  if (status == quendrel::Status::kIoError && errno != 0) {
    *error += std::string(" (") + std::strerror(errno) + ")";
  }
  return false;
}

// Every frame in [first, last] must be there; a file cut short inside a
// frame's pixels still counts, as the programs draw it. A portrait must also
// have a picture in it, which the portrait program insists on too.
bool CheckFrames(const std::string& path, const quendrel::SpriteSetStruct& set, int first, int last,
                 bool need_picture, std::string* error) {
  // This stops at the first bad frame, and a missing or damaged frame is reported before an empty
  // one; if first > last, nothing is checked and the result is true.
  for (int frame = first; frame <= last; ++frame) {
    quendrel::SpriteFrameStruct info;
    const quendrel::FrameState state = quendrel::GetSpriteFrame(set, frame, &info);
    if (state == quendrel::FrameState::kMissing) {
      *error = path + " has no frame " + std::to_string(frame);
      return false;
    }
    if (state == quendrel::FrameState::kDamaged) {
      *error = "frame " + std::to_string(frame) + " of " + path + " is damaged";
      return false;
    }
    if (need_picture && (info.width == 0 || info.height == 0)) {
      *error = "frame " + std::to_string(frame) + " of " + path + " is empty";
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    // Each byte is XORed in before the multiply. Passing an earlier result as `hash` continues the
    // hash as if the two byte runs were joined.
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  // This fills from the last digit backwards, four bits at a time, so the result always has 16
  // lowercase digits with leading zeros; for example, 255 gives 00000000000000ff.
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return out;
}

std::shared_ptr<const Art> LoadArt(const std::string& dir, std::string* error) {
  auto art = std::make_shared<Art>();
  const std::string player = dir + "/player.qpk";
  const std::string portrait = dir + "/portrait.qpk";
  if (!ReadOne(player, &art->player, error) || !ReadOne(portrait, &art->portrait, error)) {
    return nullptr;
  }
  // Frame 0 of player.qpk is never drawn.
  if (!CheckFrames(player, art->player, 1, quendrel::kPlayerFrames - 1, false, error) ||
      !CheckFrames(portrait, art->portrait, quendrel::kFirstPortrait, quendrel::kPortraitFrames - 1,
                   true, error)) {
    return nullptr;
  }
  // The hashes are taken only after both files have been read and checked.
  art->player_tag = Hex64(Fnv1a(art->player.bytes.data(), art->player.bytes.size()));
  art->portrait_tag = Hex64(Fnv1a(art->portrait.bytes.data(), art->portrait.bytes.size()));
  return art;
}

}  // namespace avserve
