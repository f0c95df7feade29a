// The HTTP service: one network thread runs every connection (reading,
// routing, writing), a fixed pool of threads draws the pictures.
#ifndef AVSERVE_SERVER_H_
#define AVSERVE_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace avserve {

struct ServerOptions {
  std::string art_dir;
  std::string listen = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port (the log says which)
  unsigned threads = 0;    // render threads; 0: one per processor
  bool quiet = false;      // no access log
  std::size_t max_frames = 1000;
  unsigned timeout_seconds = 10;  // to receive a whole request, or to send a response
  std::size_t max_url = 8192;     // request target, in bytes (414 beyond)
  std::size_t max_header = 8192;  // header lines after the request line (431 beyond)
  std::size_t max_body = 16384;   // a character file is a few lines (413 beyond)
  std::size_t max_queue = 0;      // renders waiting for a thread; 0: 64 per thread
};

// Loads the art, listens, serves until SIGTERM or SIGINT, then finishes the
// requests in flight. Returns the process exit status.
int RunServer(const ServerOptions& options);

}  // namespace avserve

#endif  // AVSERVE_SERVER_H_
