#include "options_json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "palette.h"
#include "params.h"
#include "render.h"

namespace avserve {

namespace {

using namespace quendrel;

std::string Rgb(std::uint8_t index) {
  const auto& c = quendrelpalette[index];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
  return JsonString(text);
}

// The shade a swatch shows: the middle of a choice's eight steps, the tone
// most of a figure is drawn in.
constexpr int kSwatchStep = 3;

template <std::size_t N, std::size_t M>
std::string ShadedSet(const std::array<const char*, N>& names,
                      const std::array<std::array<std::uint8_t, 8>, M>& shades) {
  static_assert(N == M);
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    out += (i ? ",\n      " : "\n      ");
    out += "{\"value\":" + std::to_string(i) + ",\"name\":" + JsonString(names[i]) +
           ",\"rgb\":" + Rgb(shades[i][kSwatchStep]) + ",\"shades\":[";
    for (std::size_t s = 0; s < 8; ++s) {
      out += (s ? "," : "") + Rgb(shades[i][s]);
    }
    out += "]}";
  }
  return out + "]";
}

std::string EyeSet() {
  std::string out = "[";
  for (std::size_t i = 0; i < q_eyename.size(); ++i) {
    out += (i ? ",\n      " : "\n      ");
    out += "{\"value\":" + std::to_string(i) + ",\"name\":" + JsonString(q_eyename[i]) +
           ",\"rgb\":" + Rgb(shade_eyes[i]) + ",\"shades\":[" + Rgb(shade_eyes[i]) + "]}";
  }
  return out + "]";
}

template <std::size_t N>
std::string Names(const std::array<const char*, N>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    out += (i ? "," : "") + std::string("{\"value\":") + std::to_string(i) +
           ",\"name\":" + JsonString(names[i]) + "}";
  }
  return out + "]";
}

}  // namespace

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF or a sequence cut short).
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;
    high = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += text[i++];
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    } else if (c < 0x80) {
      out += text[i++];
    } else if (const std::size_t length = Utf8Length(text.substr(i)); length != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Names in older character files may be in a single-byte code such
      // as Latin-1. JSON must be UTF-8, so such a byte is read as the
      // Latin-1 character of that value rather than passed on to break
      // the reader at the other end.
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    }
  }
  return out + "\"";
}

std::string OptionsJson(std::size_t max_frames) {
  std::string out = "{\n";
  out += "  \"sets\": [\n";
  out += "    {\"set\":0,\"title\":\"fur and markings\",\"gray\":0,\"choices\":" +
         ShadedSet(q_furname, shade_fur) + "},\n";
  out += "    {\"set\":1,\"title\":\"hair, badge, shadow and border\",\"gray\":36,\"choices\":" +
         ShadedSet(q_hairname, shade_hair) + "},\n";
  out += "    {\"set\":2,\"title\":\"eyes\",\"gray\":7,\"choices\":" + EyeSet() + "},\n";
  out += "    {\"set\":3,\"title\":\"clothes\",\"gray\":23,\"choices\":" +
         ShadedSet(q_clothesname, shade_clothes) + "}\n  ],\n";
  // The ten colour parameters in the order of `colors`, each with its set.
  constexpr std::array<std::pair<const char*, int>, 10> kSlots = {{{"fur", 0},
                                                                   {"markings", 0},
                                                                   {"hair", 1},
                                                                   {"eyes", 2},
                                                                   {"badge", 1},
                                                                   {"vest", 3},
                                                                   {"bracers", 3},
                                                                   {"cape", 3},
                                                                   {"boots", 3},
                                                                   {"trousers", 3}}};
  out += "  \"colors\": [";
  for (std::size_t i = 0; i < kSlots.size(); ++i) {
    out += (i ? "," : "") + std::string("{\"slot\":") + JsonString(kSlots[i].first) +
           ",\"set\":" + std::to_string(kSlots[i].second) + "}";
  }
  out += "],\n";
  out += "  \"genders\": " + Names(q_gender) + ",\n";
  out += "  \"species\": " + Names(q_species) + ",\n";
  out +=
      "  \"directions\": [{\"letter\":\"S\",\"name\":\"south\"},{\"letter\":\"E\",\"name\":"
      "\"east\"},{\"letter\":\"W\",\"name\":\"west\"},{\"letter\":\"N\",\"name\":\"north\"}],\n";
  out +=
      "  \"positions\": [{\"value\":0,\"name\":\"sitting\"},{\"value\":1,\"name\":\"standing\"},"
      "{\"value\":2,\"name\":\"walking, first step\"},{\"value\":3,\"name\":\"walking, second "
      "step\"},{\"value\":4,\"name\":\"lying down\"}],\n";
  out += "  \"shadow\": {\"set\":1,\"none\":-1},\n";
  out += "  \"border\": {\"set\":1,\"none\":-1},\n";
  out +=
      "  \"delay\": {\"min\":0,\"max\":65535,\"default\":" + std::to_string(kDefaultDelay) + "},\n";
  out += "  \"limits\": {\"frames\":" + std::to_string(max_frames) +
         ",\"colorValue\":" + std::to_string(kMaxColorValue) +
         ",\"nameBytes\":" + std::to_string(kMaxNameBytes) + "},\n";
  out += "  \"sizes\": {\"animation\":[90,110]}\n";
  out += "}\n";
  return out;
}

}  // namespace avserve
