// Query parameters of the picture routes.
#include "params.h"

#include <array>
#include <charconv>
#include <cstring>

#include "palette.h"

namespace avserve {

namespace {

using quendrel::q_gender;
using quendrel::q_species;

// Gives the value of one hex digit in either case, or -1 so that PercentDecode can refuse the
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case folding is ASCII only: bytes outside A-Z compare exactly, so names match only when their
// other bytes are equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i]))
      return false;
  }
  return true;
}

// A whole decimal integer, optional leading minus, nothing else. Values far
// outside any range still parse (and are refused by the caller) as long as
// they fit in 64 bits.
bool ParseInteger(std::string_view text, long long* value) {
  if (text.empty())
    return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+')
    return false;
  auto [ptr, ec] = std::from_chars(first, last, *value);
  // A leading '+' is refused above, so '-' is the only sign a value can carry. The whole text must
  // be consumed: '12x' fails on the leftover byte, and a value past the 64-bit range fails with
  // result_out_of_range.
  return ec == std::errc() && ptr == last;
}

std::string Quote(std::string_view text) {
  // Reasons are one line: control characters in a quoted value become "?",
  // and a long value is cut.
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  // Shows at most 40 bytes, so a 50-byte value prints its first 40 followed by '...'.
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : text[i];
  }
  if (text.size() > kShown)
    out += "...";
  out += "'";
  return out;
}

// An integer in [low, high], or one of `names` (any letter case) standing for
// its index.
template <std::size_t N>
std::string ParseChoice(std::string_view param, std::string_view value, long long low,
                        long long high, const std::array<const char*, N>* names, int* out) {
  long long number;
  // A number is tried before the names, and a number out of range is refused outright: gender=5
  // gives 'gender: 5 is outside 0..2' without the names being consulted.
  if (ParseInteger(value, &number)) {
    if (number < low || number > high) {
      return std::string(param) + ": " + std::to_string(number) + " is outside " +
             std::to_string(low) + ".." + std::to_string(high);
    }
    *out = static_cast<int>(number);
    return "";
  }
  // Callers with no names pass nullptr with N of 0, and go straight to the 'not a whole number'
  // reason.
  if (names != nullptr) {
    for (std::size_t i = 0; i < N; ++i) {
      if (EqualsNoCase(value, (*names)[i])) {
        *out = static_cast<int>(i);
        return "";
      }
    }
    std::string known;
    for (std::size_t i = 0; i < N; ++i) {
      known += (i ? ", " : "") + std::string((*names)[i]);
    }
    return std::string(param) + ": " + Quote(value) + " is neither " + std::to_string(low) + ".." +
           std::to_string(high) + " nor one of " + known;
  }
  return std::string(param) + ": " + Quote(value) + " is not a whole number";
}

std::string ParseColors(std::string_view value, std::int16_t colors[10]) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    // Splits on commas one part at a time. An empty part, as in '1,,3' or an empty value, fails
    // ParseInteger and is reported by its 1-based position.
    const std::size_t comma = value.find(',', start);
    const std::string_view part = value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // This is checked before parsing, so an eleventh part is refused as 'more than ten' whatever
    // it holds, and colors[] is never written past index 9.
    if (count == 10) {
      return "colors: more than ten values";
    }
    long long number;
    if (!ParseInteger(part, &number)) {
      return "colors: value " + std::to_string(count + 1) + " " + Quote(part) +
             " is not a whole number";
    }
    if (number < 0 || number > kMaxColorValue) {
      return "colors: value " + std::to_string(count + 1) + " (" + std::to_string(number) +
             ") is outside 0.." + std::to_string(kMaxColorValue);
    }
    colors[count++] = static_cast<std::int16_t>(number);
    if (comma == std::string_view::npos)
      break;
    start = comma + 1;
  }
  if (count != 10) {
    return "colors: " + std::to_string(count) + " values given, ten expected";
  }
  return "";
}

// Frame items as in the URL: a direction letter and a position digit, the
// "@" of the command line left out (it is accepted too). Stored with the "@"
// and the letter in upper case, as the programs would be given them.
std::string ParseFrames(std::string_view value, const Limits& limits,
                        std::vector<std::string>* items) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    std::string_view item = value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Checked before each item is added, so exactly max_frames items pass and one more is refused.
    // With max_frames 0, any frames value is refused.
    if (items->size() == limits.max_frames) {
      return "frames: more than " + std::to_string(limits.max_frames) + " items";
    }
    std::string_view bare = item;
    if (!bare.empty() && bare.front() == '@')
      bare.remove_prefix(1);
    // Clearing bit 0x20 upper-cases an ASCII letter, so 'e' becomes 'E'. Anything not exactly two
    // bytes gets direction 0 and fails direction_ok, and the || then keeps bare[1] from being
    // read.
    const char direction = bare.size() == 2 ? static_cast<char>(bare[0] & ~0x20) : 0;
    const bool direction_ok =
        direction == 'N' || direction == 'S' || direction == 'E' || direction == 'W';
    if (!direction_ok || bare[1] < '0' || bare[1] > '4') {
      return "frames: bad item " + Quote(item) +
             " (a direction N, S, E or W and a position 0-4, such as E1)";
    }
    items->push_back(std::string{'@', direction, bare[1]});
    if (comma == std::string_view::npos)
      break;
    start = comma + 1;
  }
  return "";
}

std::string ParseName(std::string_view value, std::optional<std::string>* name) {
  // The limit counts bytes, not characters. Bytes of 0x80 and above pass, and only control bytes
  // are refused, so a newline can never end the Name line early. An empty value still sets the
  // name.
  if (value.size() > kMaxNameBytes) {
    return "name: longer than " + std::to_string(kMaxNameBytes) + " bytes";
  }
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return "name: control characters are not allowed";
    }
  }
  *name = std::string(value);
  return "";
}

// Which parameters each route accepts.
bool Accepts(Route route, std::string_view key) {
  const bool character = key == "colors" || key == "gender" || key == "species" || key == "name";
  switch (route) {
    case Route::kAnimation:
      return character || key == "frames" || key == "delay" || key == "shadow";
    case Route::kPortrait:
      return character || key == "border";
    case Route::kCharacter:
      return character;
    case Route::kAnimationPost:
      return key == "frames" || key == "delay" || key == "shadow";
    case Route::kPortraitPost:
      return key == "border";
  }
  return false;
}

void AppendColors(std::string* key, const std::int16_t colordata[10]) {
  // Clamps a copy, so the caller's colours stay as given while the key holds the values
  // ClampColors yields. The render functions make the same call before drawing.
  std::int16_t clamped[10];
  std::memcpy(clamped, colordata, sizeof clamped);
  quendrel::ClampColors(clamped);
  for (int i = 0; i < 10; ++i) {
    *key += (i ? "," : "") + std::to_string(clamped[i]);
  }
}

}  // namespace

bool PercentDecode(std::string_view in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%') {
      // An escape needs two bytes after the '%'. A '%4' at the end or a '%zz' fails the whole
      // decode, while '%00' gives a NUL byte; since '+' means a space, a literal plus must arrive
      // as %2B.
      if (i + 2 >= in.size())
        return false;
      const int high = HexValue(in[i + 1]);
      const int low = HexValue(in[i + 2]);
      if (high < 0 || low < 0)
        return false;
      out->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (in[i] == '+') {
      out->push_back(' ');
    } else {
      out->push_back(in[i]);
    }
  }
  return true;
}

ParseResult ParseQuery(Route route, std::string_view query, const Limits& limits) {
  ParseResult result;
  Request& r = result.request;
  std::vector<std::string> seen;
  std::size_t start = 0;
  // After the last pair, start moves past the end, which ends the loop. For 'a=1&b=2' the pairs
  // are 'a=1' (start becomes 4) and 'b=2' (start becomes 8, past size 7). An empty query yields no
  // pairs.
  while (start <= query.size() && !query.empty()) {
    const std::size_t amp = query.find('&', start);
    const std::string_view pair =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    start = amp == std::string_view::npos ? query.size() + 1 : amp + 1;
    if (pair.empty())
      continue;  // "a=1&&b=2" and a trailing "&"
    // A pair with no '=' gives npos, so the whole pair is the key and value stays empty. 'colors'
    // alone is then refused by ParseColors.
    const std::size_t eq = pair.find('=');
    std::string key;
    std::string value;
    if (!PercentDecode(pair.substr(0, eq), &key)) {
      result.error = "malformed escape in a parameter name";
      return result;
    }
    if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), &value)) {
      result.error = key + ": malformed escape";
      return result;
    }
    // Keys are matched after decoding, so 'col%6Fors' is the colors parameter and is caught as a
    // duplicate of 'colors'.
    if (!Accepts(route, key)) {
      result.error = "unknown parameter " + Quote(key);
      return result;
    }
    for (const auto& k : seen) {
      if (k == key) {
        result.error = key + ": given more than once";
        return result;
      }
    }
    seen.push_back(key);

    std::string error;
    if (key == "colors") {
      error = ParseColors(value, r.colors);
    } else if (key == "gender") {
      error = ParseChoice(key, value, 0, 2, &q_gender, &r.gender);
    } else if (key == "species") {
      error = ParseChoice(key, value, 0, 4, &q_species, &r.species);
    } else if (key == "name") {
      error = ParseName(value, &r.name);
    } else if (key == "frames") {
      error = ParseFrames(value, limits, &r.items);
    } else if (key == "delay") {
      int delay = 0;
      error = ParseChoice<0>(key, value, 0, 65535, nullptr, &delay);
      r.delay = static_cast<std::uint16_t>(delay);
    } else if (key == "shadow" || key == "border") {
      int color = 0;
      // 'none' in any letter case gives -1, the same value a numeric -1 gives. Other numbers run
      // from -1 to the last hair choice.
      if (EqualsNoCase(value, "none")) {
        color = -1;
      } else {
        error = ParseChoice<0>(key, value, -1, quendrel::kHairChoices - 1, nullptr, &color);
      }
      (key == "shadow" ? r.shadow : r.border) = static_cast<std::int16_t>(color);
    }
    if (!error.empty()) {
      result.error = error;
      return result;
    }
  }
  return result;
}

quendrel::CharacterStruct ToCharacter(const Request& request) {
  quendrel::CharacterStruct ch;
  // Copies all ten colours unchanged; clamping happens later, in rendering and key building.
  // specidata[2] is 0, matching the fixed third Spec digit that FormatCharacterFile writes.
  std::memcpy(ch.colordata, request.colors, sizeof ch.colordata);
  ch.specidata[0] = static_cast<std::int16_t>(request.gender);
  ch.specidata[1] = static_cast<std::int16_t>(request.species);
  ch.specidata[2] = 0;
  ch.name = request.name;
  return ch;
}

std::string AnimationKey(const quendrel::CharacterStruct& character,
                         const quendrel::AnimationOptionsStruct& options) {
  // An unknown species is drawn as Equine, as the programs repair it.
  const int species =
      character.specidata[1] >= 0 && character.specidata[1] <= 4 ? character.specidata[1] : 1;
  std::string key = "anim;c=";
  AppendColors(&key, character.colordata);
  key += ";s=" + std::to_string(species) + ";sh=" + std::to_string(options.shadowcolor) +
         ";d=" + std::to_string(options.delay) + ";f=";
  // An empty item list is keyed as '@E1', the frame drawn by default, so no frames parameter and
  // frames=E1 share a key. Items are joined with no separator because each one ParseFrames yields
  // is three bytes.
  if (options.items.empty()) {
    key += "@E1";
  }
  for (const auto& item : options.items) {
    key += item;
  }
  return key;
}

std::string PortraitKey(const quendrel::CharacterStruct& character,
                        const quendrel::PortraitOptionsStruct& options) {
  const int species =
      character.specidata[1] >= 0 && character.specidata[1] <= 4 ? character.specidata[1] : 1;
  // Male and unspecified share their portraits.
  const bool female = character.specidata[0] == 0;
  std::string key = "face;c=";
  AppendColors(&key, character.colordata);
  key += ";s=" + std::to_string(species) + ";f=" + (female ? "1" : "0") +
         ";b=" + std::to_string(options.bordercolor);
  return key;
}

std::string FormatCharacterFile(const Request& request) {
  std::string text = "Colors=";
  for (std::int16_t c : request.colors) {
    // Adding 32 turns 0 into a space and 95 into DEL, which is why colour values stop at
    // kMaxColorValue.
    text += static_cast<char>(c + ' ');
  }
  text += "\nSpec=";
  // Each is one digit: the 0..2 and 0..4 ranges that ParseQuery enforces keep these in '0'..'4'.
  text += static_cast<char>('0' + request.gender);
  text += static_cast<char>('0' + request.species);
  text += "0\n";
  // ParseName refuses control bytes, so the name cannot add lines; an absent name writes no Name
  // line at all.
  if (request.name) {
    text += "Name=" + *request.name + "\n";
  }
  return text;
}

}  // namespace avserve
