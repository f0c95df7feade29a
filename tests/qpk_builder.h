// Builds sprite files (player.qpk, portrait.qpk) for tests from readable data.
//
//   QpkBuilder qpk;
//   qpk.Frame(27, QpkFrame::Picture(5, 7, {{1, 2, 3},     // top row
//                                          {4, 5, 6}}));  // bottom row
//   dir.Write("player.qpk", qpk.Bytes());
//
// A frame is given as the picture is seen, top row first; the builder stores
// the rows bottom first as the file format has them. Frames that are not
// given are empty records (width and height 0). The count, the size entries
// and the header bytes can be overridden to make damaged files.
#ifndef QUENDREL_TESTS_QPK_BUILDER_H_
#define QUENDREL_TESTS_QPK_BUILDER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testutil {

struct QpkFrame {
  // Header bytes exactly as stored: width, height, offx, offy (signed 8-bit
  // in the file, so 255 in offx reads as -1 and 200 in width is damage).
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t offx = 0;
  std::uint8_t offy = 0;
  // The pixel codes as seen, top row first. Fewer rows or shorter rows than
  // the header claims make a record that ends early.
  std::vector<std::vector<std::uint8_t>> rows;

  // A picture whose header matches its rows.
  static QpkFrame Picture(int offx, int offy, std::vector<std::vector<std::uint8_t>> rows) {
    QpkFrame f;
    f.height = static_cast<std::uint8_t>(rows.size());
    f.width = static_cast<std::uint8_t>(rows.empty() ? 0 : rows[0].size());
    f.offx = static_cast<std::uint8_t>(offx);
    f.offy = static_cast<std::uint8_t>(offy);
    f.rows = std::move(rows);
    return f;
  }

  // A width x height picture of one code.
  static QpkFrame Filled(int width, int height, std::uint8_t code, int offx = 0, int offy = 0) {
    return Picture(offx, offy,
                   std::vector<std::vector<std::uint8_t>>(
                       static_cast<std::size_t>(height),
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width), code)));
  }

  // The record's bytes: header, then the rows bottom first.
  std::string Record() const {
    std::string bytes = {static_cast<char>(width), static_cast<char>(height),
                         static_cast<char>(offx), static_cast<char>(offy)};
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      bytes.append(row->begin(), row->end());
    }
    return bytes;
  }
};

class QpkBuilder {
 public:
  QpkBuilder& Frame(int number, QpkFrame frame) {
    frames_[number] = std::move(frame);
    return *this;
  }
  // The count stored at offset 0; by default one more than the highest frame.
  QpkBuilder& Count(std::int16_t count) {
    count_ = count;
    return *this;
  }
  // The size entry of frame `number`; by default the length of its record.
  QpkBuilder& Size(int number, std::int16_t size) {
    sizes_[number] = size;
    return *this;
  }
  // Keeps only the first `length` bytes of the file.
  QpkBuilder& Truncate(std::size_t length) {
    truncate_ = length;
    return *this;
  }

  std::string Bytes() const {
    const int records = frames_.empty() ? 0 : frames_.rbegin()->first + 1;
    const std::int16_t count = count_.value_or(static_cast<std::int16_t>(records));
    std::string table;
    std::string body;
    Put16(&table, count);
    for (int n = 0; n < count; ++n) {
      std::string record = n < records ? RecordOf(n) : std::string();
      auto size = sizes_.find(n);
      Put16(&table, size != sizes_.end() ? size->second : static_cast<std::int16_t>(record.size()));
      body += record;
    }
    std::string file = table + body;
    if (truncate_ && *truncate_ < file.size()) {
      file.resize(*truncate_);
    }
    return file;
  }

 private:
  std::string RecordOf(int n) const {
    auto frame = frames_.find(n);
    return frame != frames_.end() ? frame->second.Record() : QpkFrame().Record();
  }
  static void Put16(std::string* out, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
  }

  std::map<int, QpkFrame> frames_;
  std::map<int, std::int16_t> sizes_;
  std::optional<std::int16_t> count_;
  std::optional<std::size_t> truncate_;
};

// A sprite file with a sound table of `count` sizes, each from 0 to
// `max_size`, and records of random bytes: random headers (offsets of either
// sign, widths and heights in and out of range) and random pixel codes.
inline std::string RandomRecordsFile(std::mt19937& rng, int count, int max_size) {
  QpkBuilder qpk;
  std::string body;
  qpk.Count(static_cast<std::int16_t>(count));
  for (int n = 0; n < count; ++n) {
    const auto size = static_cast<std::int16_t>(rng() % static_cast<unsigned>(max_size + 1));
    qpk.Size(n, size);
    for (int i = 0; i < size; ++i) {
      body.push_back(static_cast<char>(rng()));
    }
  }
  return qpk.Bytes() + body;
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_QPK_BUILDER_H_
