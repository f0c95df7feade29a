/*
 * Converts a sprite file into a directory of per-frame PNG pictures plus a frames.json index
 * (Unpack), and turns such a directory back into file bytes (Pack). Unpack parses the file's
 * layout and writes each frame with a positive size as an indexed PNG, using the reference palette
 * for the file's kind. Records that cannot be drawn are kept as hex, and leftover bytes go to
 * trailing.bin. Pack reads frames.json through JsonReader, which gathers every problem instead of
 * stopping at the first. It checks each PNG against the same reference palette and encodes the
 * layout only when no problem was gathered.
 */
#include "archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "png_frame.h"
#include "sprite_set.h"

namespace qpk {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kIndexName = "frames.json";
constexpr const char* kTrailingName = "trailing.bin";
// Unpack writes this as "format"; Pack accepts only this exact value and refuses any other index
// before reading anything else.
constexpr int kFormatVersion = 1;

// Two lowercase digits per byte, high half first: {0x0a, 0xff} gives "0aff", and no bytes give an
// empty string.
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Takes either case, so "0aFF" gives {10, 255}. On an odd length or any non-hex character it
// returns false and leaves *bytes as it was, since the result is built locally and moved only on
// success.
bool FromHex(const std::string& text, Bytes* bytes) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  if (text.size() % 2 != 0) {
    return false;
  }
  Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  *bytes = std::move(out);
  return true;
}

// Avoids a doubled slash: ("out/", "a") gives "out/a". An empty dir gives the bare name, relative
// to the current directory.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Gives lowercase "#rrggbb": seven characters plus the terminator fill the 8-byte buffer. Used
// only in problem messages.
std::string Colour(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
  return text;
}

// The record's pixels as a picture, top row first; pixels the file does not
// hold are code 0.
IndexedPicture PictureOf(const RecordLayout& record, const CodeColours& colours) {
  IndexedPicture picture;
  picture.width = record.width;
  picture.height = record.height;
  picture.palette = colours.rgb;
  // All 256 reference colours are always included, so a PNG index equals the sprite code it shows.
  picture.palette_size = 256;
  picture.indices.assign(static_cast<std::size_t>(record.width * record.height), 0);
  const quendrel::SpriteFrameStruct frame{.width = record.width,
                                          .height = record.height,
                                          .offx = record.offx,
                                          .offy = record.offy,
                                          .codes = record.codes.data(),
                                          .stored = record.codes.size()};
  // The frame view points into record.codes without copying, and stored may be fewer than width *
  // height when the record holds fewer codes than its picture.
  quendrel::ForEachFramePixel(frame, [&](int x, int y, int code) {
    if (code >= 0) {
      picture.indices[static_cast<std::size_t>(y * record.width + x)] =
          static_cast<std::uint8_t>(code);
    }
  });
  return picture;
}

// Adds descriptive keys only. Pack never reads species, gender, direction, position, item or
// shows, so editing them has no effect.
void Describe(Kind kind, int frame, Json* entry) {
  const FrameMeaning m = MeaningOf(kind, frame);
  if (kind == Kind::kOther) {
    return;
  }
  if (m.unused) {
    (*entry)["shows"] = "nothing the programs use";
    return;
  }
  (*entry)["species"] = m.species;
  if (!m.gender.empty()) {
    (*entry)["gender"] = m.gender;
  }
  if (!m.direction.empty()) {
    (*entry)["direction"] = m.direction;
    (*entry)["position"] = m.position;
    (*entry)["item"] = m.item;
  }
}

// Reads the members of frames.json, collecting what is wrong.
class JsonReader {
 public:
  // Each message is prefixed with `where`, e.g. "d/frames.json: frame 3: ...", and appended to the
  // shared list. Callers use the false returns to skip the rest of an entry.
  JsonReader(std::string where, std::vector<std::string>* problems)
      : where_(std::move(where)), problems_(problems) {}

  void Problem(const std::string& text) { problems_->push_back(where_ + ": " + text); }

  // Floats, strings and missing keys all fail. The range is inclusive, so offx 200 against
  // -128..127 reports "is 200, outside -128..127". On failure *out is untouched.
  bool Int(const Json& obj, const char* key, long lo, long hi, long* out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) {
      Problem(std::string("\"") + key + "\" must be a whole number");
      return false;
    }
    const long value = it->get<long>();
    if (value < lo || value > hi) {
      Problem(std::string("\"") + key + "\" is " + std::to_string(value) + ", outside " +
              std::to_string(lo) + ".." + std::to_string(hi));
      return false;
    }
    *out = value;
    return true;
  }

  // An optional hex string; absent reads as no bytes.
  bool HexBytes(const Json& obj, const char* key, Bytes* out) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      out->clear();
      return true;
    }
    // When FromHex fails, *out keeps whatever it held before.
    if (!it->is_string() || !FromHex(it->get<std::string>(), out)) {
      Problem(std::string("\"") + key + "\" must be a string of hexadecimal byte pairs");
      return false;
    }
    return true;
  }

 private:
  std::string where_;
  std::vector<std::string>* problems_;
};

// Reads frame `number`'s PNG into `record`, checking every pixel against
// the palette the sheet was written with.
void ReadFramePicture(const std::string& path, int number, const CodeColours& colours,
                      RecordLayout* record, std::vector<std::string>* problems) {
  const std::string where = path + ": frame " + std::to_string(number);
  Bytes png;
  // Reading is capped at kMaxInputBytes like every other input.
  std::string problem = ReadWholeFile(path, kMaxInputBytes, &png);
  if (!problem.empty()) {
    problems->push_back(problem + " (frame " + std::to_string(number) + ")");
    return;
  }
  IndexedPicture picture;
  problem = DecodeFramePng(png.data(), png.size(), &picture);
  if (!problem.empty()) {
    problems->push_back(where + ": " + problem);
    return;
  }
  // A paint program that renumbers the palette on saving would turn every
  // code into another one; each index must still show its own code's colour.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t index = picture.indices[static_cast<std::size_t>(y * picture.width + x)];
      if (picture.palette[index] != colours.rgb[index]) {
        problems->push_back(where + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): index " + std::to_string(index) + " is " +
                            Colour(picture.palette[index]) + " in this palette, but code " +
                            std::to_string(index) + " is " + Colour(colours.rgb[index]) +
                            " (was the palette reordered or changed?)");
        return;
      }
    }
  }
  record->width = static_cast<std::int8_t>(picture.width);
  record->height = static_cast<std::int8_t>(picture.height);
  // Any codes already in the record are replaced. After this there is exactly one code per pixel;
  // a "stored" entry may later cut them down.
  record->codes.clear();
  // Codes are stored bottom row first: a 2 x 2 picture with top row a b and bottom row c d becomes
  // c d a b.
  for (int y = picture.height - 1; y >= 0; --y) {
    const auto row = picture.indices.begin() + static_cast<std::ptrdiff_t>(y * picture.width);
    record->codes.insert(record->codes.end(), row, row + picture.width);
  }
}

}  // namespace

// At least three digits, e.g. frame-007.png; frame 1234 gives frame-1234.png.
std::string FramePngName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03d.png", frame);
  return name;
}

// An empty result means success. Problems are full messages, each naming the file concerned.
std::vector<std::string> Unpack(const Bytes& bytes, const std::string& name,
                                const std::string& dir) {
  std::vector<std::string> problems;
  const SpriteLayout layout = ParseLayout(bytes);
  // A file without a count is classified as if its count were 0.
  const Kind kind = KindOf(name, layout.count.value_or(0));
  const CodeColours colours = ReferenceColours(kind);

  // An existing directory is reused. EEXIST also comes from a plain file of that name, which the
  // stat check below rejects.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    problems.push_back(dir + ": cannot be made: " + std::strerror(errno));
    return problems;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problems.push_back(dir + ": not a directory");
    return problems;
  }

  Json index;
  index["format"] = kFormatVersion;
  const std::size_t slash = name.find_last_of('/');
  index["file"] = slash == std::string::npos ? name : name.substr(slash + 1);
  index["kind"] = KindName(kind);
  // null marks a file with no count. Pack treats this differently from a missing "count" key,
  // which it rejects.
  index["count"] = layout.count ? Json(*layout.count) : Json(nullptr);
  if (!layout.table_end.empty()) {
    index["table_end"] = Hex(layout.table_end);
  }
  Json frames = Json::array();
  for (std::size_t i = 0; i < layout.records.size(); ++i) {
    const RecordLayout& record = layout.records[i];
    const int number = static_cast<int>(i);
    Json entry;
    entry["frame"] = number;
    // Raw records keep their size and bytes verbatim, so Pack can reproduce them exactly.
    if (record.raw) {
      entry["size"] = record.size;
      entry["record"] = Hex(record.bytes);
      entry["note"] =
          "the record cannot be shown as a picture (damaged, cut short or overlapping the next); "
          "its bytes are kept as they are";
    } else {
      // A frame with a zero side gets "png": null and no file. Pack then takes its width and
      // height from this entry.
      const bool drawn = record.width > 0 && record.height > 0;
      entry["png"] = drawn ? Json(FramePngName(number)) : Json(nullptr);
      entry["width"] = record.width;
      entry["height"] = record.height;
      entry["offx"] = record.offx;
      entry["offy"] = record.offy;
      const std::size_t picture = static_cast<std::size_t>(record.width * record.height);
      // Written only when the record holds fewer codes than its picture, so Pack can cut the codes
      // back to the same count.
      if (record.codes.size() < picture) {
        entry["stored"] = record.codes.size();
      }
      if (!record.padding.empty()) {
        entry["padding"] = Hex(record.padding);
      }
      // Written only when it differs from what Pack computes otherwise. For example, a 3 x 2 frame
      // with 2 padding bytes gives 4 + 6 + 2 = 12.
      if (static_cast<std::size_t>(record.size) != 4 + picture + record.padding.size()) {
        entry["size"] = record.size;
      }
      if (drawn) {
        std::vector<std::uint8_t> png;
        // An encoding failure drops this frame's entry, but the loop goes on so every such frame
        // is reported.
        if (!EncodeIndexedPng(PictureOf(record, colours), colours.transparent_zero, &png)) {
          problems.push_back(Join(dir, FramePngName(number)) + ": cannot be encoded");
          continue;
        }
        std::string problem =
            WriteWholeFile(Join(dir, FramePngName(number)), png.data(), png.size());
        // A failed write ends the unpack at once.
        if (!problem.empty()) {
          problems.push_back(problem);
          return problems;
        }
      }
    }
    Describe(kind, number, &entry);
    frames.push_back(std::move(entry));
  }
  index["frames"] = std::move(frames);
  if (!layout.trailing.empty()) {
    index["trailing"] = kTrailingName;
    std::string problem =
        WriteWholeFile(Join(dir, kTrailingName), layout.trailing.data(), layout.trailing.size());
    if (!problem.empty()) {
      problems.push_back(problem);
      return problems;
    }
  }
  // frames.json is written last, and only when every picture and the trailing file were written.
  if (!problems.empty()) {
    return problems;
  }
  const std::string text = index.dump(2) + "\n";
  std::string problem = WriteWholeFile(Join(dir, kIndexName), text.data(), text.size());
  if (!problem.empty()) {
    problems.push_back(problem);
  }
  return problems;
}

// *out is set only when the returned list is empty.
std::vector<std::string> Pack(const std::string& dir, Bytes* out) {
  std::vector<std::string> problems;
  const std::string index_path = Join(dir, kIndexName);
  Bytes text;
  std::string problem = ReadWholeFile(index_path, kMaxInputBytes, &text);
  if (!problem.empty()) {
    problems.push_back(problem);
    return problems;
  }
  // Parsed without exceptions: malformed JSON yields a discarded value, checked next.
  Json index = Json::parse(text.begin(), text.end(), nullptr, false);
  if (index.is_discarded() || !index.is_object()) {
    problems.push_back(index_path + ": not a JSON object");
    return problems;
  }
  JsonReader top(index_path, &problems);
  long version = 0;
  if (!top.Int(index, "format", kFormatVersion, kFormatVersion, &version)) {
    return problems;
  }
  Kind kind = Kind::kOther;
  auto kind_it = index.find("kind");
  if (kind_it == index.end() || !kind_it->is_string() ||
      !KindFromName(kind_it->get<std::string>(), &kind)) {
    top.Problem("\"kind\" must be \"player\", \"portrait\" or \"other\"");
    return problems;
  }
  // Must be the palette Unpack used for this kind, or ReadFramePicture reports every pixel as
  // reordered.
  const CodeColours colours = ReferenceColours(kind);

  SpriteLayout layout;
  auto count_it = index.find("count");
  // "count": null means the file has no count, while a missing key is an error.
  if (count_it != index.end() && !count_it->is_null()) {
    long count = 0;
    if (!top.Int(index, "count", -32768, 32767, &count)) {
      return problems;
    }
    layout.count = static_cast<std::int16_t>(count);
  } else if (count_it == index.end()) {
    top.Problem("\"count\" is missing");
    return problems;
  }
  // Its false return is not checked here; the recorded problem stops encoding at the final check.
  top.HexBytes(index, "table_end", &layout.table_end);
  auto trailing_it = index.find("trailing");
  if (trailing_it != index.end()) {
    // Only this fixed name is read, so the index cannot point Pack at another file.
    if (!trailing_it->is_string() || trailing_it->get<std::string>() != kTrailingName) {
      top.Problem(std::string("\"trailing\" must name ") + kTrailingName);
    } else {
      problem = ReadWholeFile(Join(dir, kTrailingName), kMaxInputBytes, &layout.trailing);
      if (!problem.empty()) {
        problems.push_back(problem);
      }
    }
  }
  auto frames_it = index.find("frames");
  if (frames_it == index.end() || !frames_it->is_array()) {
    top.Problem("\"frames\" must be a list");
    return problems;
  }
  // Keeps the number of records within a signed 16-bit count.
  if (frames_it->size() > 32767) {
    top.Problem("more than 32767 frames");
    return problems;
  }

  // A bad entry records its problem and skips to the next, so one run reports the problems of all
  // frames.
  for (std::size_t i = 0; i < frames_it->size(); ++i) {
    const Json& entry = (*frames_it)[i];
    const int number = static_cast<int>(i);
    JsonReader at(index_path + ": frame " + std::to_string(number), &problems);
    if (!entry.is_object()) {
      at.Problem("must be an object");
      continue;
    }
    long frame = 0;
    // Entry i must say "frame": i, so frames cannot be reordered, skipped or repeated in the list.
    if (!at.Int(entry, "frame", number, number, &frame)) {
      continue;  // frames are listed in order, each once
    }
    RecordLayout record;
    long size = -1;
    const bool has_size = entry.contains("size");
    if (has_size && !at.Int(entry, "size", -32768, 32767, &size)) {
      continue;
    }
    // A "record" key makes the entry raw regardless of its other keys; only size and bytes are
    // used.
    if (entry.contains("record")) {
      record.raw = true;
      if (!has_size) {
        at.Problem("a frame kept as bytes needs its \"size\"");
        continue;
      }
      record.size = static_cast<std::int16_t>(size);
      if (!at.HexBytes(entry, "record", &record.bytes)) {
        continue;
      }
      layout.records.push_back(std::move(record));
      continue;
    }
    long offx = 0, offy = 0, width = 0, height = 0;
    if (!at.Int(entry, "offx", -128, 127, &offx) || !at.Int(entry, "offy", -128, 127, &offy)) {
      continue;
    }
    record.offx = static_cast<std::int8_t>(offx);
    record.offy = static_cast<std::int8_t>(offy);
    auto png_it = entry.find("png");
    if (png_it != entry.end() && !png_it->is_null()) {
      // Forbidding '/' keeps every picture read inside dir.
      if (!png_it->is_string() || png_it->get<std::string>().empty() ||
          png_it->get<std::string>().find('/') != std::string::npos) {
        at.Problem("\"png\" must name a file in the same directory");
        continue;
      }
      // ReadFramePicture returns nothing, so a growing problem list is how failure shows.
      const std::size_t before = problems.size();
      ReadFramePicture(Join(dir, png_it->get<std::string>()), number, colours, &record, &problems);
      if (problems.size() != before) {
        continue;
      }
    } else {
      // No picture: the frame keeps the size it has in frames.json, and
      // has no pixels unless that size says otherwise.
      if (!at.Int(entry, "width", 0, kMaxFrameSide, &width) ||
          !at.Int(entry, "height", 0, kMaxFrameSide, &height)) {
        continue;
      }
      // Without a PNG only zero-area frames are allowed: 0 x 5 passes, 3 x 5 does not.
      if (width * height != 0) {
        at.Problem("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels needs its \"png\"");
        continue;
      }
      record.width = static_cast<std::int8_t>(width);
      record.height = static_cast<std::int8_t>(height);
    }
    if (entry.contains("stored")) {
      long stored = 0;
      const long picture = record.width * record.height;
      // Keeps only the first `stored` codes, the bottom rows first. With no PNG the picture is 0,
      // so stored must be 0.
      if (!at.Int(entry, "stored", 0, picture, &stored)) {
        continue;
      }
      record.codes.resize(static_cast<std::size_t>(stored));
    }
    if (!at.HexBytes(entry, "padding", &record.padding)) {
      continue;
    }
    const std::size_t needed =
        4 + static_cast<std::size_t>(record.width * record.height) + record.padding.size();
    // An explicit size is used as given, even if it disagrees with the computed length.
    if (has_size) {
      record.size = static_cast<std::int16_t>(size);
    } else if (needed > 32767) {
      at.Problem("the record would need " + std::to_string(needed) +
                 " bytes, more than a size entry holds");
      continue;
    } else {
      record.size = static_cast<std::int16_t>(needed);
    }
    layout.records.push_back(std::move(record));
  }
  // Nothing is encoded while any problem remains, including ones from the trailing file or
  // table_end.
  if (!problems.empty()) {
    return problems;
  }
  Bytes file;
  // Encoding problems are reported against frames.json, as the index described the layout.
  problem = EncodeLayout(layout, &file);
  if (!problem.empty()) {
    problems.push_back(index_path + ": " + problem);
    return problems;
  }
  *out = std::move(file);
  return problems;
}

}  // namespace qpk
