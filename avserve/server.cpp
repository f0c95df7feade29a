// The HTTP service. Connections live on one network thread, which parses,
// routes, answers cheap requests at once and hands pictures to a fixed pool
// of render threads; a finished picture comes back to the network thread to
// be sent. Nothing but the art (shared, read-only) crosses between threads.
#include "server.h"

#include <signal.h>

// Boost 1.74's Asio uses std::exchange without including its header.
// clang-format off
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "art.h"
#include "character.h"
#include "metrics.h"
#include "options_json.h"
#include "params.h"
#include "render.h"

// The designer page, built into the program (designer_page.cpp, generated).
extern const char kDesignerPage[];
// The page's length in bytes; the page is always used as a pointer plus this size, never as a
// terminated string.
extern const std::size_t kDesignerPageSize;

namespace avserve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

namespace {

// Sent only with answers whose ETag is a hash of what decides their bytes: character files, and
// pictures asked for by GET or HEAD.
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// The whole line is built first and written with a single fwrite, so the prefix, text and newline
// go out in one call.
void Log(const std::string& line) {
  const std::string text = "avserve: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// The request line as the access log shows it: quotes, backslashes and
// control characters escaped, so a line can never be split or faked.
std::string LogEscape(std::string_view text) {
  // Every byte below 0x20, from 0x7f up, and each quote or backslash becomes four characters: \x
  // and two hex digits. For example, a tab becomes \x09 and a quote becomes \x22, so bytes beyond
  // ASCII are escaped too.
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      // Four characters plus the terminator that snprintf writes.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out;
}

// Time stamps change once a second; both formats are kept for that second.
struct Stamps {
  // Starts at -1 so that the first Update always formats both strings.
  std::time_t second = -1;
  std::string http_date;  // "Sun, 13 Dec 2026 05:00:00 GMT"
  std::string log_date;   // "13/Dec/2026:05:00:00 +0000"
  // Reformats only when the wall-clock second has moved since the last call. Send calls this
  // before each answer, so the Date header and the log stamp always come from the same second.
  void Update() {
    const std::time_t now = std::time(nullptr);
    if (now == second)
      return;
    second = now;
    std::tm tm{};
    // UTC, as both formats require; the network thread is the only caller.
    gmtime_r(&now, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    http_date = text;
    std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S +0000", &tm);
    log_date = text;
  }
};

// True when an If-None-Match list names `etag` (or is "*"). Weak tags
// compare by their opaque part, as that header asks.
bool NoneMatchHits(std::string_view header, std::string_view etag) {
  // The list is walked item by item. Spaces, tabs and commas are skipped, a leading W/ is dropped,
  // and the quoted tag, quotes included, is compared with `etag`. Example: header W/"a1", "b2"
  // against etag "b2" (quoted) skips W/, compares "a1" (no match), moves past it and matches "b2".
  // An item that does not start with a quote, or whose quote never closes, ends the scan with
  // false.
  std::size_t i = 0;
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t' || header[i] == ','))
      ++i;
    if (i >= header.size())
      break;
    if (header[i] == '*')
      return true;
    if (header.substr(i, 2) == "W/")
      i += 2;
    if (i >= header.size() || header[i] != '"')
      return false;
    const std::size_t end = header.find('"', i + 1);
    if (end == std::string_view::npos)
      return false;
    if (header.substr(i, end + 1 - i) == etag)
      return true;
    i = end + 1;
  }
  return false;
}

// Returns the matching literal itself, or "other", so the pointer stays valid for as long as a
// session keeps it in route_. Metrics therefore see at most nine route labels.
const char* RouteLabel(std::string_view path) {
  for (const char* known : {"/", "/v1/anim.gif", "/v1/face.gif", "/v1/character.ini",
                            "/v1/character.json", "/v1/options.json", "/healthz", "/metrics"}) {
    if (path == known)
      return known;
  }
  return "other";
}

// Matches one specific Beast HTTP error, value and category both.
bool SameCategory(const beast::error_code& ec, http::error e) {
  return ec == http::make_error_code(e);
}

// Compares category objects by address, so any error from the Beast HTTP category counts.
// bad_method only serves to reach that category.
bool IsHttpError(const beast::error_code& ec) {
  return &ec.category() == &http::make_error_code(http::error::bad_method).category();
}

// Why a character file in a request body was refused.
std::string BodyError(quendrel::Status status) {
  if (status == quendrel::Status::kCorruptData) {
    return "body: the character file gives the name more than once";
  }
  return std::string("body: the character file cannot be read (") +
         quendrel::StatusMessage(status) + ")";
}

// `file` names the art file the event came from. kDrawn falls through to the generic text, and
// OnRendered passes only events that are not kDrawn.
std::string FrameEventReason(const quendrel::FrameEventStruct& event, const char* file) {
  const std::string frame = std::to_string(event.frame);
  switch (event.kind) {
    case quendrel::FrameEventKind::kNoFrame:
      return std::string(file) + " has no frame " + frame;
    case quendrel::FrameEventKind::kDamagedFrame:
      return "frame " + frame + " of " + file + " is damaged";
    case quendrel::FrameEventKind::kEmptyFrame:
      return "frame " + frame + " of " + file + " is empty";
    case quendrel::FrameEventKind::kInvalidPosition:
      return "invalid position " + event.item;
    case quendrel::FrameEventKind::kDrawn:
      break;
  }
  return "the picture could not be drawn";
}

}  // namespace

class Session;

// Owns the listening socket, the render pool, the current art and the counters. Every member is
// read and written only on the network thread that runs ioc_.
class Server {
 public:
  explicit Server(const ServerOptions& options) : options_(options) {}
  int Run();

 private:
  friend class Session;

  void Accept();
  void WaitForSignal();
  void Stop();
  void Reload();

  ServerOptions options_;
  // The concurrency hint of 1 matches the single thread that calls run() in Run.
  asio::io_context ioc_{1};
  tcp::acceptor acceptor_{ioc_};
  asio::signal_set signals_{ioc_};
  // Created in Run only after the port is open; StartRender posts jobs to it.
  std::unique_ptr<asio::thread_pool> pool_;
  // Replaced whole by Reload. Jobs hold their own copy of the pointer, so renders already under
  // way keep the old art alive until they finish.
  std::shared_ptr<const Art> art_;
  Metrics metrics_;
  Stamps stamps_;
  // Raw pointers, added by the Session constructor and removed by its destructor; Stop walks this
  // set.
  std::unordered_set<Session*> sessions_;
  bool stopping_ = false;
  // Jobs posted to the pool whose results have not yet reached OnRendered; a new picture is
  // refused with 503 once this reaches max_queue_.
  std::size_t pending_renders_ = 0;
  std::size_t max_queue_ = 0;
  Limits limits_;
  std::string options_json_;
  std::string options_etag_;
  // The three ETags are computed once in Run. They do not change with Reload, since none of them
  // depends on the art.
  std::string page_etag_;
};

// A session is owned only by the shared pointers captured in its pending handlers; when the last
// one completes without starting more work, it is destroyed and leaves the set. One request moves
// through ReadHeader, OnHeader, then ReadBody if a body remains, then OnRequest, then Send (after
// a render for pictures), then OnWrite. OnWrite either starts ReadHeader again or calls Close.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), timer_(server.ioc_) {
    beast::error_code ec;
    const auto endpoint = socket_.remote_endpoint(ec);
    // "-" in the access log when the peer is already gone.
    remote_ = ec ? "-" : endpoint.address().to_string();
    server_.sessions_.insert(this);
  }
  ~Session() { server_.sessions_.erase(this); }

  void Start() { ReadHeader(); }

  // At shutdown: a connection waiting for its next request, with nothing of
  // it received or waiting in the socket, is closed; one with a request
  // under way finishes it.
  void StopIfIdle() {
    beast::error_code ec;
    const std::size_t waiting = socket_.available(ec);
    if (state_ == State::kReading && buffer_.size() == 0 && !parser_->got_some() &&
        (ec || waiting == 0)) {
      Close();
    }
  }

 private:
  // kReading covers waiting for and reading a request, kBusy covers answering or rendering,
  // kWriting lasts until the write completes, and kClosed is final: every handler returns early
  // once it is set.
  enum class State { kReading, kBusy, kWriting, kClosed };

  // Each wait has a number: an expiry already queued when the timer was
  // cancelled or set again belongs to an earlier phase and is ignored.
  void ArmTimer() {
    // Example: ArmTimer takes generation 5, then StopTimer raises it to 6. An expiry already
    // queued with 5 no longer matches and is dropped, and a cancelled wait fails its !ec test
    // anyway.
    const std::uint64_t generation = ++timer_generation_;
    timer_.expires_after(std::chrono::seconds(server_.options_.timeout_seconds));
    timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
      if (!ec && generation == self->timer_generation_)
        self->OnTimer();
    });
  }

  void StopTimer() {
    ++timer_generation_;
    timer_.cancel();
  }

  // In kBusy there is nothing to do, because OnRequest stops the timer before answering.
  void OnTimer() {
    timed_out_ = true;
    if (state_ == State::kReading) {
      beast::error_code ignored;
      socket_.cancel(ignored);  // the read ends with operation_aborted
    } else if (state_ == State::kWriting) {
      Close();  // a client that does not read its answer is dropped
    }
  }

  void ReadHeader() {
    state_ = State::kReading;
    timed_out_ = false;
    // A Beast parser handles one message, so each request gets a fresh one, with the limits set
    // again.
    parser_.emplace();
    // The request line and the header lines share one budget in the parser;
    // the two limits are told apart once it stops.
    parser_->header_limit(
        static_cast<std::uint32_t>(server_.options_.max_url + server_.options_.max_header + 64));
    // A body beyond this makes the read fail with body_limit, which OnReadError answers with 413.
    parser_->body_limit(server_.options_.max_body);
    // The timeout covers the header read and continues through any body read; OnRequest stops it.
    ArmTimer();
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    // A session closed while its read was pending ignores the result.
    if (state_ == State::kClosed)
      return;
    if (ec)
      return OnReadError(ec);
    const auto& req = parser_->get();
    // Taken before the limit checks, so that a 414 or 431 is logged with its request line.
    NoteRequestLine();
    if (req.target().size() > server_.options_.max_url) {
      return SendError(
          http::status::uri_too_long,
          "the URL is longer than " + std::to_string(server_.options_.max_url) + " bytes", true);
    }
    // Each field is counted as it appears on the wire, "Name: value" plus CRLF, hence 4 extra
    // bytes. Example: Host: a.b counts 4 + 3 + 4 = 11.
    std::size_t header_bytes = 0;
    for (const auto& field : req) {
      header_bytes += field.name_string().size() + field.value().size() + 4;
    }
    if (header_bytes > server_.options_.max_header) {
      return SendError(
          http::status::request_header_fields_too_large,
          "the header lines exceed " + std::to_string(server_.options_.max_header) + " bytes",
          true);
    }
    // True for a request with no body, such as a usual GET: it is complete once the header is
    // read.
    if (parser_->is_done()) {
      return OnRequest();
    }
    // Only reached when a body is still to come.
    auto expect = req[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      // The client waits for a go-ahead before it sends the body.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      // The interim answer is written as raw bytes before the body is read; if that write fails,
      // the session closes.
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code wec, std::size_t) {
                          if (wec)
                            return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  // Continues with the same parser and buffer, so the body limit set in ReadHeader applies here.
  void ReadBody() {
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (self->state_ == State::kClosed)
                         return;
                       if (ec)
                         return self->OnReadError(ec);
                       self->OnRequest();
                     });
  }

  // Beast keeps the version as major*10+minor, so 11 becomes HTTP/1.1. The route label comes from
  // the target with any query removed.
  void NoteRequestLine() {
    const auto& req = parser_->get();
    const unsigned version = req.version();
    request_line_ = std::string(req.method_string()) + " " + std::string(req.target()) + " HTTP/" +
                    std::to_string(version / 10) + "." + std::to_string(version % 10);
    const std::string_view target = req.target();
    route_ = RouteLabel(target.substr(0, target.find('?')));
  }

  // When the parser stopped inside the header, the log still names the
  // request by the first line that came, if a whole one did.
  void NoteRawRequestLine() {
    if (parser_->is_header_done())
      return NoteRequestLine();
    const auto data = buffer_.data();
    const std::string_view seen(static_cast<const char*>(data.data()), data.size());
    const std::size_t eol = seen.find("\r\n");
    if (eol == std::string_view::npos)
      return;
    request_line_ = std::string(seen.substr(0, std::min<std::size_t>(eol, 1024)));
    const std::size_t first = request_line_.find(' ');
    const std::size_t last = request_line_.rfind(' ');
    if (first != std::string::npos && last > first) {
      const std::string target = request_line_.substr(first + 1, last - first - 1);
      route_ = RouteLabel(std::string_view(target).substr(0, target.find('?')));
    }
  }

  // The order matters: a timeout is checked first, because the read then ends with
  // operation_aborted, which the later tests would treat as a plain close.
  void OnReadError(beast::error_code ec) {
    NoteRawRequestLine();
    if (timed_out_) {
      // Something of a request came and the rest did not: say so before
      // closing. A connection that only sat idle is closed without a word.
      if (buffer_.size() > 0 || parser_->got_some()) {
        return SendError(http::status::request_timeout,
                         "the request did not arrive within " +
                             std::to_string(server_.options_.timeout_seconds) + " seconds",
                         true);
      }
      return Close();
    }
    if (SameCategory(ec, http::error::header_limit) ||
        SameCategory(ec, http::error::buffer_overflow)) {
      // The first line is the request line: when it alone is over the
      // budget, the URL is what is too long.
      const auto data = buffer_.data();
      const std::string_view seen(static_cast<const char*>(data.data()), data.size());
      const std::size_t eol = seen.find("\r\n");
      // No line end within the budget means the first line alone filled it. Example with max_url
      // 2048: a first line of 2100 bytes gives 414, one of 200 bytes gives 431.
      if (eol == std::string_view::npos || eol > server_.options_.max_url + 16) {
        return SendError(
            http::status::uri_too_long,
            "the URL is longer than " + std::to_string(server_.options_.max_url) + " bytes", true);
      }
      return SendError(
          http::status::request_header_fields_too_large,
          "the header lines exceed " + std::to_string(server_.options_.max_header) + " bytes",
          true);
    }
    if (SameCategory(ec, http::error::body_limit)) {
      return SendError(
          http::status::payload_too_large,
          "the body is larger than " + std::to_string(server_.options_.max_body) + " bytes", true);
    }
    // The client closed the connection, either between requests or partway through one; nothing is
    // answered.
    if (SameCategory(ec, http::error::end_of_stream) ||
        SameCategory(ec, http::error::partial_message)) {
      return Close();
    }
    // Any other parse failure from Beast's HTTP category is the client's fault and is answered
    // 400, with the connection closed.
    if (IsHttpError(ec)) {
      return SendError(http::status::bad_request, "malformed request: " + ec.message(), true);
    }
    Close();  // reset by the peer, or closed at shutdown
  }

  // Dispatches a complete request. Cheap answers are sent at once; pictures go through
  // StartRender. The in-flight count raised here is lowered once, in OnWrite, or in Close if no
  // write ever started.
  void OnRequest() {
    state_ = State::kBusy;
    StopTimer();
    server_.metrics_.AddInFlight(1);
    in_flight_ = true;
    auto& req = parser_->get();
    const std::string_view target = req.target();
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const http::verb method = req.method();
    head_ = method == http::verb::head;
    const bool get = method == http::verb::get || head_;
    const bool post = method == http::verb::post;

    const bool picture = path == "/v1/anim.gif" || path == "/v1/face.gif";
    const bool takes_post = picture || path == "/v1/character.json";
    // Unknown paths get 404 before any method check.
    if (std::string_view(route_) == "other") {
      return SendError(http::status::not_found, "no such path: " + std::string(path), false);
    }
    // GET and HEAD are allowed on every known path except /v1/character.json; POST only on the two
    // pictures and /v1/character.json. Example: POST /healthz gives 405 with Allow: GET, HEAD, and
    // GET /v1/character.json gives 405 with Allow: POST.
    if (!(get && path != "/v1/character.json") && !(post && takes_post)) {
      Response res = ErrorResponse(
          http::status::method_not_allowed,
          std::string(req.method_string()) + " is not allowed on " + std::string(path));
      res.set(http::field::allow, path == "/v1/character.json" ? "POST"
                                  : takes_post                 ? "GET, HEAD, POST"
                                                               : "GET, HEAD");
      return Send(std::move(res), false);
    }

    if (path == "/healthz") {
      Response res = TextResponse(http::status::ok, "ok\n", kTextType);
      res.set(http::field::cache_control, "no-store");
      return Send(std::move(res), false);
    }
    if (path == "/metrics") {
      Response res = TextResponse(http::status::ok, server_.metrics_.Text(),
                                  "text/plain; version=0.0.4; charset=utf-8");
      res.set(http::field::cache_control, "no-store");
      return Send(std::move(res), false);
    }
    if (path == "/") {
      return SendCached(std::string(kDesignerPage, kDesignerPageSize), "text/html; charset=utf-8",
                        server_.page_etag_, "no-cache");
    }
    if (path == "/v1/options.json") {
      return SendCached(server_.options_json_, "application/json", server_.options_etag_,
                        "public, max-age=3600");
    }
    if (path == "/v1/character.json") {
      return CharacterJson(req.body());
    }

    // Only /v1/character.ini still reaches the last branch, since every other known path has
    // already been answered.
    Route route = path == "/v1/anim.gif"   ? (post ? Route::kAnimationPost : Route::kAnimation)
                  : path == "/v1/face.gif" ? (post ? Route::kPortraitPost : Route::kPortrait)
                                           : Route::kCharacter;
    // The query is parsed for POST pictures too. There it supplies the picture options, while the
    // character comes from the body.
    ParseResult parsed = ParseQuery(route, query, server_.limits_);
    if (!parsed.error.empty()) {
      return SendError(http::status::bad_request, parsed.error, false);
    }
    const Request& r = parsed.request;
    if (route == Route::kCharacter) {
      std::string file = FormatCharacterFile(r);
      // The ETag is the quoted FNV-1a hash of the file itself, so equal files always share a tag.
      const std::string etag = "\"" + Hex64(Fnv1a(file.data(), file.size())) + "\"";
      return SendCached(std::move(file), kTextType, etag, kImmutable,
                        "attachment; filename=\"quendrel.ini\"");
    }

    quendrel::CharacterStruct character;
    if (post) {
      const std::string& body = req.body();
      const quendrel::Status status =
          quendrel::ReadCharacterData(body.data(), body.size(), &character);
      if (status != quendrel::Status::kOk) {
        return SendError(http::status::bad_request, BodyError(status), false);
      }
    } else {
      character = ToCharacter(r);
    }
    // Applies to posted characters too, since ReadCharacterData may fill in a name.
    character.name.reset();  // pictures never show the name

    Job job;
    job.animation = path == "/v1/anim.gif";
    job.character = character;
    job.anim.items = r.items;
    job.anim.delay = r.delay;
    job.anim.shadowcolor = r.shadow;
    job.face.bordercolor = r.border;
    job.art = server_.art_;
    // Only GET and HEAD pictures get an ETag. The hash starts from the art file's tag and
    // continues over the picture key, so the same request against reloaded art yields a different
    // tag.
    if (!post) {
      const std::string key =
          job.animation ? AnimationKey(character, job.anim) : PortraitKey(character, job.face);
      const std::string& art_tag = job.animation ? job.art->player_tag : job.art->portrait_tag;
      std::uint64_t hash = Fnv1a(art_tag.data(), art_tag.size());
      hash = Fnv1a(key.data(), key.size(), hash);
      job.etag = "\"" + Hex64(hash) + "\"";
      const auto inm = req[http::field::if_none_match];
      // A matching tag is answered before the queue check, so a cache hit never takes a render
      // slot.
      if (!inm.empty() && NoneMatchHits(inm, job.etag)) {
        Response res{http::status::not_modified, req.version()};
        res.set(http::field::etag, job.etag);
        res.set(http::field::cache_control, kImmutable);
        return Send(std::move(res), false);
      }
    }
    // A full queue gives 503 with Retry-After: 1 rather than letting waiting work grow without
    // bound.
    if (server_.pending_renders_ >= server_.max_queue_) {
      Response res =
          ErrorResponse(http::status::service_unavailable, "busy: too many pictures waiting");
      res.set(http::field::retry_after, "1");
      return Send(std::move(res), false);
    }
    StartRender(std::move(job));
  }

  // Carries everything a render reads, so the pool thread reads no Server or Session member beyond
  // the io_context it posts back to. The shared art pointer keeps that art alive for the job.
  struct Job {
    bool animation = true;
    quendrel::CharacterStruct character{};
    quendrel::AnimationOptionsStruct anim;
    quendrel::PortraitOptionsStruct face;
    std::shared_ptr<const Art> art;
    std::string etag;  // empty for POST: those answers are not cached
  };

  // The work guard keeps ioc_.run() from returning while a render is out, even after Stop, so the
  // result can always be posted back. The captured self keeps the session alive until that
  // happens.
  void StartRender(Job job) {
    ++server_.pending_renders_;
    auto work = asio::make_work_guard(server_.ioc_);
    asio::post(*server_.pool_, [self = shared_from_this(), job = std::move(job),
                                work = std::move(work)]() mutable {
      const auto start = Clock::now();
      quendrel::RenderResultStruct result;
      const quendrel::Status status =
          job.animation
              ? quendrel::RenderAnimation(job.art->player, job.character, job.anim, &result)
              : quendrel::RenderPortrait(job.art->portrait, job.character, job.face, &result);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      auto& ioc = self->server_.ioc_;
      // The result returns to the network thread, which alone touches the session and server
      // state.
      asio::post(ioc, [self = std::move(self), job = std::move(job), work = std::move(work), status,
                       result = std::move(result),
                       seconds]() mutable { self->OnRendered(job, status, result, seconds); });
    });
  }

  // pending_renders_ and the render metric are updated before the closed check, so a connection
  // that went away still frees its queue slot.
  void OnRendered(const Job& job, quendrel::Status status, quendrel::RenderResultStruct& result,
                  double seconds) {
    --server_.pending_renders_;
    server_.metrics_.ObserveRender(seconds);
    if (state_ == State::kClosed)
      return;
    if (status != quendrel::Status::kOk) {
      return SendError(http::status::internal_server_error,
                       std::string("render: ") + quendrel::StatusMessage(status), false);
    }
    // Falls back to the generic reason when every event is kDrawn; otherwise the first event that
    // is not kDrawn gives the reason.
    if (!result.complete || result.gif.empty()) {
      // Every frame a request can name was checked when the art was loaded,
      // so this is the art's fault, never the client's.
      std::string reason = "art: the picture could not be drawn";
      for (const auto& event : result.events) {
        if (event.kind != quendrel::FrameEventKind::kDrawn) {
          reason = "art: " + FrameEventReason(event, job.animation ? "player.qpk" : "portrait.qpk");
          break;
        }
      }
      return SendError(http::status::internal_server_error, reason, false);
    }
    // The GIF bytes are copied into the string body.
    Response res = TextResponse(http::status::ok, std::string(result.gif.begin(), result.gif.end()),
                                "image/gif");
    if (job.etag.empty()) {
      res.set(http::field::cache_control, "no-store");
    } else {
      res.set(http::field::etag, job.etag);
      res.set(http::field::cache_control, kImmutable);
    }
    Send(std::move(res), false);
  }

  // Answers POST /v1/character.json by parsing the body as a character file and returning its ten
  // colours, gender, species and name as JSON, never cached.
  void CharacterJson(const std::string& body) {
    quendrel::CharacterStruct ch;
    const quendrel::Status status = quendrel::ReadCharacterData(body.data(), body.size(), &ch);
    if (status != quendrel::Status::kOk) {
      return SendError(http::status::bad_request, BodyError(status), false);
    }
    // Gender and species repaired as the summary repairs them; colours as
    // the file holds them (the page shows what is out of range as gray).
    const int species = ch.specidata[1] >= 0 && ch.specidata[1] <= 4 ? ch.specidata[1] : 1;
    const int gender = ch.specidata[0] >= 0 && ch.specidata[0] <= 2 ? ch.specidata[0] : 2;
    std::string json = "{\"colors\":[";
    for (int i = 0; i < 10; ++i) {
      json += (i ? "," : "") + std::to_string(ch.colordata[i]);
    }
    json += "],\"gender\":" + std::to_string(gender) + ",\"species\":" + std::to_string(species) +
            ",\"name\":" + (ch.name ? JsonString(*ch.name) : std::string("null")) + "}\n";
    Response res = TextResponse(http::status::ok, std::move(json), "application/json");
    res.set(http::field::cache_control, "no-store");
    Send(std::move(res), false);
  }

  // On a matching If-None-Match the body is dropped and a 304 is sent. ETag and Cache-Control are
  // set on both the 304 and the 200, but Content-Disposition only on the 200.
  void SendCached(std::string body, std::string_view type, const std::string& etag,
                  std::string_view cache_control, std::string_view disposition = {}) {
    const auto& req = parser_->get();
    const auto inm = req[http::field::if_none_match];
    Response res;
    if (!inm.empty() && NoneMatchHits(inm, etag)) {
      res = Response{http::status::not_modified, req.version()};
    } else {
      res = TextResponse(http::status::ok, std::move(body), type);
      if (!disposition.empty())
        res.set(http::field::content_disposition, disposition);
    }
    res.set(http::field::etag, etag);
    res.set(http::field::cache_control, cache_control);
    Send(std::move(res), false);
  }

  // Takes the version from the parser; Send sets the version again in every case.
  Response TextResponse(http::status status, std::string body, std::string_view type) {
    Response res{status, parser_->get().version()};
    res.set(http::field::content_type, type);
    res.body() = std::move(body);
    return res;
  }

  Response ErrorResponse(http::status status, const std::string& reason) {
    Response res = TextResponse(status, reason + "\n", kTextType);
    res.set(http::field::cache_control, "no-store");
    return res;
  }

  // Errors can come before OnRequest, for example from OnReadError. The in-flight count is raised
  // here in that case, so that OnWrite or Close can lower it exactly once.
  void SendError(http::status status, const std::string& reason, bool close) {
    if (!in_flight_) {
      server_.metrics_.AddInFlight(1);
      in_flight_ = true;
    }
    Send(ErrorResponse(status, reason), close);
  }

  // Finishes every answer. Keep-alive holds only when the caller allows it, the server is not
  // stopping, a header was parsed and the client asked for it. Without a parsed header, HTTP/1.1
  // is used. response_ holds the message until the async write completes.
  void Send(Response res, bool close) {
    state_ = State::kWriting;
    server_.stamps_.Update();
    // Reading keep_alive() and version() is only done once is_header_done() is true, so a request
    // cut short in its header is never consulted.
    const bool keep =
        !close && !server_.stopping_ && parser_->is_header_done() && parser_->get().keep_alive();
    res.version(parser_->is_header_done() ? parser_->get().version() : 11);
    res.set(http::field::server, "avserve");
    res.set(http::field::date, server_.stamps_.http_date);
    const std::size_t size = res.body().size();
    // A 304 carries no length: a cache would take it for the length of the
    // stored answer.
    if (res.result() != http::status::not_modified) {
      res.content_length(size);
    }
    // Content-Length was already set from the full body, so a HEAD answer reports the GET length.
    if (head_) {
      res.body().clear();  // the length stays: that of the answer to GET
    }
    res.keep_alive(keep);
    const unsigned status = res.result_int();
    // A HEAD or 304 answer is logged with "-" for its size.
    Finish(status, head_ || status == 304 ? 0 : size);
    response_ = std::make_shared<Response>(std::move(res));
    // The write is timed too: OnTimer closes the session if the client does not read the answer in
    // time.
    ArmTimer();
    http::async_write(socket_, *response_,
                      [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
                        self->OnWrite(ec, keep);
                      });
  }

  // Counts and logs a request as it is answered.
  void Finish(unsigned status, std::size_t bytes) {
    server_.metrics_.CountRequest(route_, status);
    if (!server_.options_.quiet) {
      const std::string line = remote_ + " - - [" + server_.stamps_.log_date + "] \"" +
                               (request_line_.empty() ? "-" : LogEscape(request_line_)) + "\" " +
                               std::to_string(status) + " " +
                               (bytes == 0 ? std::string("-") : std::to_string(bytes)) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }

  // The in-flight count is lowered before the closed check. Close leaves it alone in kWriting,
  // because this handler always runs after the write ends, even when the socket was closed.
  void OnWrite(beast::error_code ec, bool keep) {
    response_.reset();
    if (in_flight_) {
      server_.metrics_.AddInFlight(-1);
      in_flight_ = false;
    }
    if (state_ == State::kClosed)
      return;
    StopTimer();
    if (ec || !keep) {
      beast::error_code ignored;
      // The sending side is shut down before the socket is closed, so the client sees the answer
      // end cleanly.
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
      return Close();
    }
    // Per-request fields are reset before the next read, so that a read error on the next request
    // is not logged with the old line.
    request_line_.clear();
    route_ = "other";
    head_ = false;
    ReadHeader();
  }

  // Safe to call repeatedly: only the first call counts and closes. Closing the socket makes every
  // pending operation complete with an error, and those handlers return on kClosed.
  void Close() {
    if (state_ == State::kClosed)
      return;
    if (in_flight_ && state_ != State::kWriting) {
      server_.metrics_.AddInFlight(-1);
      in_flight_ = false;
    }
    state_ = State::kClosed;
    beast::error_code ignored;
    StopTimer();
    socket_.close(ignored);
  }

  Server& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Response> response_;
  State state_ = State::kReading;
  std::uint64_t timer_generation_ = 0;
  bool timed_out_ = false;
  bool in_flight_ = false;
  bool head_ = false;
  std::string remote_;
  std::string request_line_;
  std::string route_ = "other";
};

// Accepts one connection at a time and starts the next accept after each. Once stopping_ is set,
// the pending accept, which ends with an error when Stop closes the acceptor, is not re-armed.
void Server::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (stopping_)
      return;
    if (ec) {
      // Out of descriptors, most likely: wait a little rather than spin.
      Log("accept failed: " + ec.message());
      // The timer's handler holds its own shared pointer to the timer, which keeps the timer alive
      // until it fires.
      auto timer = std::make_shared<asio::steady_timer>(ioc_, std::chrono::milliseconds(50));
      timer->async_wait([this, timer](beast::error_code) {
        if (!stopping_)
          Accept();
      });
      return;
    }
    beast::error_code ignored;
    // Answers are written whole, so Nagle delay would only add latency; a failure here is ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    // The session's own handlers keep it alive from here on; no other owner remains.
    std::make_shared<Session>(*this, std::move(socket))->Start();
    Accept();
  });
}

void Server::WaitForSignal() {
  // SIGHUP reloads and waits again. SIGTERM or SIGINT stops and does not wait again. An error, as
  // after the cancel in Stop, ends the wait.
  signals_.async_wait([this](beast::error_code ec, int signal) {
    if (ec)
      return;
    if (signal == SIGHUP) {
      Reload();
      WaitForSignal();
      return;
    }
    Log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
        ": finishing the requests in flight");
    Stop();
  });
}

// Stops taking work. Closing the acceptor and cancelling the signal wait end those operations;
// idle sessions close now and busy ones close after their answer. ioc_.run() in Run returns once
// no handlers or render guards remain.
void Server::Stop() {
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  signals_.cancel(ignored);
  // Copied: closing a session may end it and take it out of the set.
  const std::vector<Session*> sessions(sessions_.begin(), sessions_.end());
  for (Session* session : sessions) {
    if (sessions_.count(session))
      session->StopIfIdle();
  }
}

// On failure the art in use stays, and only the failure is counted and logged. On success, new
// jobs take the new art, while jobs already running keep the old one through their own pointer.
void Server::Reload() {
  std::string error;
  std::shared_ptr<const Art> art = LoadArt(options_.art_dir, &error);
  if (!art) {
    metrics_.CountReload(false);
    Log("SIGHUP: keeping the art in use: " + error);
    return;
  }
  metrics_.CountReload(true);
  art_ = std::move(art);
  Log("SIGHUP: art reloaded from " + options_.art_dir + " (player.qpk " + art_->player_tag +
      ", portrait.qpk " + art_->portrait_tag + ")");
}

// Returns 1 if the art cannot be loaded or the port cannot be opened, 2 for a listen address that
// is not an IP address, and 0 after a clean stop.
int Server::Run() {
  std::string error;
  art_ = LoadArt(options_.art_dir, &error);
  if (!art_) {
    Log(error);
    return 1;
  }
  unsigned threads = options_.threads;
  if (threads == 0) {
    // hardware_concurrency may report 0; at least one render thread is always used.
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  // Example: with no queue limit set and 4 render threads, up to 256 pictures may be waiting.
  max_queue_ = options_.max_queue != 0 ? options_.max_queue : 64 * threads;
  limits_.max_frames = options_.max_frames;
  options_json_ = OptionsJson(options_.max_frames);
  options_etag_ = "\"" + Hex64(Fnv1a(options_json_.data(), options_json_.size())) + "\"";
  page_etag_ = "\"" + Hex64(Fnv1a(kDesignerPage, kDesignerPageSize)) + "\"";

  // Signals are taken before the port opens, so a SIGTERM right after the
  // "serving" line is never lost to the default action.
  signals_.add(SIGTERM);
  signals_.add(SIGINT);
  // SIGHUP is taken too, for Reload. SIGPIPE is then ignored, so that writing to a peer that has
  // gone away yields an error code on the write instead of ending the process.
  signals_.add(SIGHUP);
  ::signal(SIGPIPE, SIG_IGN);

  beast::error_code ec;
  const auto address = asio::ip::make_address(options_.listen, ec);
  if (ec) {
    Log("--listen " + options_.listen + ": not an IP address");
    return 2;
  }
  const tcp::endpoint endpoint(address, options_.port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec)
    acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec)
    acceptor_.bind(endpoint, ec);
  if (!ec)
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    Log("cannot listen on " + options_.listen + " port " + std::to_string(options_.port) + ": " +
        ec.message());
    return 1;
  }
  // The port actually bound is logged, which differs from the option when the option was 0. IPv6
  // addresses are bracketed as URLs require.
  const auto bound = acceptor_.local_endpoint();
  const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                   : bound.address().to_string();
  Log("serving " + options_.art_dir + " on http://" + host + ":" + std::to_string(bound.port()) +
      "/ with " + std::to_string(threads) + " render threads");

  // Created only once listening succeeded, so the early returns above never leave threads behind.
  pool_ = std::make_unique<asio::thread_pool>(threads);
  WaitForSignal();
  Accept();
  // Blocks until Stop has let every session, render guard and timer finish. The pool is then
  // joined; by then no job remains, since each posts back through a guard.
  ioc_.run();
  pool_->join();
  Log("stopped");
  return 0;
}

// The server lives only for this call; Run blocks until the server stops, and its result is
// returned as the exit status.
int RunServer(const ServerOptions& options) {
  Server server(options);
  return server.Run();
}

}  // namespace avserve
