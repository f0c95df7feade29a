// The query parameters of the picture routes: decoding, checking and the
// canonical form that names one picture. Everything here is pure and runs on
// the network thread; rendering happens elsewhere.
#ifndef AVSERVE_PARAMS_H_
#define AVSERVE_PARAMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character.h"
#include "render.h"

namespace avserve {

// Which parameters a route takes.
enum class Route : std::uint8_t {
  kAnimation,      // GET /v1/anim.gif
  kPortrait,       // GET /v1/face.gif
  kCharacter,      // GET /v1/character.ini
  kAnimationPost,  // POST /v1/anim.gif: options only, the character is the body
  kPortraitPost,   // POST /v1/face.gif
};

// The highest value a colour parameter may take: the character file stores
// each choice as one printable character, its code minus 32 (a space is 0,
// DEL is 95).
inline constexpr int kMaxColorValue = 95;
// A name is one line of the character file.
inline constexpr std::size_t kMaxNameBytes = 200;

struct Limits {
  std::size_t max_frames = 1000;
};

// A character and the options of one request, checked.
struct Request {
  std::int16_t colors[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int gender = 0;
  int species = 0;
  std::optional<std::string> name;  // absent: the file has no Name line
  std::vector<std::string> items;   // "@E1" ...; empty means the default "@E1"
  std::uint16_t delay = quendrel::kDefaultDelay;
  std::int16_t shadow = quendrel::kNoShadow;
  std::int16_t border = quendrel::kNoBorder;
};

// The outcome of parsing: empty `error` on success, else a one-line reason
// that names the parameter at fault (answered with status 400).
struct ParseResult {
  Request request;
  std::string error;
};

// Parses the query string (the part after "?", possibly empty) for `route`.
ParseResult ParseQuery(Route route, std::string_view query, const Limits& limits);

// Decodes %XX escapes, and "+" as a space. False on a malformed escape.
bool PercentDecode(std::string_view in, std::string* out);

// The character record for a request.
quendrel::CharacterStruct ToCharacter(const Request& request);

// The canonical description of the picture a request names, for cache
// validators: two requests with the same key get the same bytes. Only what
// reaches the picture counts: colours after the gray replacement, the
// species for an animation, female or not for a portrait.
std::string AnimationKey(const quendrel::CharacterStruct& character,
                         const quendrel::AnimationOptionsStruct& options);
std::string PortraitKey(const quendrel::CharacterStruct& character,
                        const quendrel::PortraitOptionsStruct& options);

// The character file for a request: Colors, Spec and, when given, Name.
std::string FormatCharacterFile(const Request& request);

}  // namespace avserve

#endif  // AVSERVE_PARAMS_H_
