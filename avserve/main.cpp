// avserve: serves Quendrel character pictures over HTTP, drawn from one set
// of sprite files, and the character designer page.
//
//   avserve --art DIR --port N [--listen ADDR] [--threads N] [--quiet]
//           [--max-frames N] [--timeout SECONDS]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "server.h"

namespace {

// This is the exit status for any command-line error; --help prints the usage and exits with 0.
constexpr int kExitUsage = 2;

void Usage(const char* reason) {
  if (reason != nullptr) {
    std::fprintf(stderr, "avserve: %s\n", reason);
  }
  std::fprintf(stderr,
               "usage: avserve --art DIR --port N [--listen ADDR] [--threads N] [--quiet]\n"
               "               [--max-frames N] [--timeout SECONDS]\n"
               "  --art DIR        folder holding player.qpk and portrait.qpk\n"
               "  --port N         TCP port, 0 for any free one (the log names it)\n"
               "  --listen ADDR    address to listen on (default 127.0.0.1)\n"
               "  --threads N      render threads (default: one per processor)\n"
               "  --quiet          no access log on standard error\n"
               "  --max-frames N   most frame items in one animation (default 1000)\n"
               "  --timeout S      seconds to receive a request or send an answer (default 10)\n");
}

// from_chars into an unsigned type takes digits only, so a sign or a leading space fails, and so
// does anything after the digits ("80x"). A number that overflows unsigned long fails too, as does
// one outside [min, max]. Empty text is refused before parsing.
bool ParseNumber(std::string_view text, unsigned long min, unsigned long max,
                 unsigned long* value) {
  if (text.empty())
    return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && ptr == text.data() + text.size() && *value >= min && *value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  avserve::ServerOptions options;
  bool have_art = false;
  bool have_port = false;
  // Every option except --quiet and --help consumes the next argument as its value. A repeated
  // option overwrites the earlier value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      Usage(nullptr);
      return 0;
    }
    // An option in last place with nothing after it, including an unknown one, fails here before
    // its name is checked.
    if (i + 1 >= argc) {
      Usage((std::string(arg) + ": unknown option or missing value").c_str());
      return kExitUsage;
    }
    // The value is taken as it stands, even if it begins with "--": "--art --port" sets art_dir to
    // "--port" and leaves --port unset.
    const std::string_view value = argv[++i];
    unsigned long number = 0;
    if (arg == "--art") {
      options.art_dir = std::string(value);
      have_art = true;
    } else if (arg == "--listen") {
      options.listen = std::string(value);
    } else if (arg == "--port") {
      if (!ParseNumber(value, 0, 65535, &number)) {
        Usage("--port takes a number 0-65535");
        return kExitUsage;
      }
      // The range check keeps the number within 0..65535, so the cast loses nothing; 0 asks for
      // any free port.
      options.port = static_cast<std::uint16_t>(number);
      have_port = true;
    } else if (arg == "--threads") {
      if (!ParseNumber(value, 1, 256, &number)) {
        Usage("--threads takes a number 1-256");
        return kExitUsage;
      }
      options.threads = static_cast<unsigned>(number);
    } else if (arg == "--max-frames") {
      if (!ParseNumber(value, 1, 100000, &number)) {
        Usage("--max-frames takes a number 1-100000");
        return kExitUsage;
      }
      options.max_frames = number;
    } else if (arg == "--timeout") {
      if (!ParseNumber(value, 1, 3600, &number)) {
        Usage("--timeout takes a number of seconds 1-3600");
        return kExitUsage;
      }
      options.timeout_seconds = static_cast<unsigned>(number);
    } else {
      Usage((std::string(arg) + ": unknown option").c_str());
      return kExitUsage;
    }
  }
  // --art and --port have no fallback; --listen, --threads, --max-frames and --timeout keep
  // whatever ServerOptions starts with when they are not given.
  if (!have_art || !have_port) {
    Usage("--art and --port are required");
    return kExitUsage;
  }
  // Whatever RunServer returns becomes the process exit status.
  return avserve::RunServer(options);
}
