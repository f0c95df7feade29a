// GET /v1/options.json: every choice a character has, with its range, names
// and colours, so pages and other clients need no copy of the tables.
#ifndef AVSERVE_OPTIONS_JSON_H_
#define AVSERVE_OPTIONS_JSON_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace avserve {

std::string OptionsJson(std::size_t max_frames);

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace avserve

#endif  // AVSERVE_OPTIONS_JSON_H_
