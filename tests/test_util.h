// Helpers every test may use, one of each kind: a fresh temporary directory
// (TempDir), a stdio stream over memory to read from or to write into
// (MemoryStream, Capture), and running a program, a shell command or a
// function in a child process with its output captured (RunProgram and
// StartProgram, RunCommand, RunInChild).
//
//   TempDir dir;
//   dir.Write("quendrel.ini", "Name=Tamsin\n");
//   RunResult r = RunProgram(QUENDREL_AVANIM, {"anim.gif"}, dir.path());
//   EXPECT_EQ(r.out, expected); EXPECT_EQ(r.err, ""); EXPECT_EQ(r.status, 1);
//
// Process tests get the program paths as QUENDREL_AVANIM and QUENDREL_AVFACE
// (see quendrel_process_test in tests/CMakeLists.txt).
#ifndef QUENDREL_TESTS_TEST_UTIL_H_
#define QUENDREL_TESTS_TEST_UTIL_H_

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testutil {

using Bytes = std::vector<std::uint8_t>;

// ---- Temporary directories ----------------------------------------------

// A new empty directory under the system's temporary directory, removed with
// everything in it when the object goes away (unless kept).
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendrel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDir() {
    if (!keep_) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `bytes` exactly (binary) to `name` inside the directory, and
  // returns the file's path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + File(name));
    }
    return File(name);
  }
  std::string Write(std::string_view name, const Bytes& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The names of the entries of the directory, sorted.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Leaves the directory in place, for a failing case's files to be looked at.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The whole content of a file, or an empty string when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline Bytes ReadFileBytes(const std::string& path) {
  const std::string content = ReadFile(path);
  return Bytes(content.begin(), content.end());
}

// ---- Memory streams ------------------------------------------------------

// A stdio stream over memory: read-only over a copy of the given bytes, or,
// made without bytes, a stream to write into whose bytes Written() gives.
class MemoryStream {
 public:
  MemoryStream() : fp_(::open_memstream(&written_, &written_size_)) {}
  // fmemopen refuses a size of 0: an empty stream is one spare byte, read
  // away at once.
  explicit MemoryStream(std::string_view bytes)
      : bytes_(bytes.empty() ? std::vector<char>(1, '\0')
                             : std::vector<char>(bytes.begin(), bytes.end())),
        fp_(::fmemopen(bytes_.data(), bytes_.size(), "rb")) {
    if (bytes.empty()) {
      std::fgetc(fp_);
    }
  }
  explicit MemoryStream(const Bytes& bytes)
      : MemoryStream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}
  ~MemoryStream() {
    if (fp_ != nullptr) {
      std::fclose(fp_);
    }
    std::free(written_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* get() const { return fp_; }
  long Position() const { return std::ftell(fp_); }
  // What has been written so far.
  Bytes Written() const {
    std::fflush(fp_);
    return Bytes(written_, written_ + written_size_);
  }

 private:
  std::vector<char> bytes_;
  char* written_ = nullptr;
  std::size_t written_size_ = 0;
  std::FILE* fp_ = nullptr;
};

// What `write` puts on a stream, as bytes.
inline Bytes Capture(const std::function<void(std::FILE*)>& write) {
  MemoryStream stream;
  write(stream.get());
  return stream.Written();
}

// ---- Child processes -----------------------------------------------------

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  int signal = 0;   // the signal that ended the program, 0 when it exited
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};
// The name the shell-command and in-child runners had.
using ChildResult = RunResult;

// How a program is started (RunProgram, StartProgram). By default its
// standard input is /dev/null and its standard output and error are
// captured.
struct RunOptions {
  enum class Stream {
    kCaptured,    // a pipe that the test reads to the end
    kClosed,      // no descriptor at all
    kReaderGone,  // a pipe whose reading end is already closed
    kFull,        // /dev/full: every write fails as on a full disk
    kDiscarded,   // /dev/null
    kTerminal,    // standard output only: a pseudo-terminal in raw mode (so the
                  // bytes arrive exactly as written), read like kCaptured
  };
  Stream in = Stream::kDiscarded;  // kClosed or kDiscarded
  Stream out = Stream::kCaptured;
  Stream err = Stream::kCaptured;
  // Where the test runs as root, the program runs as this user and group
  // (with no other groups) when it is not -1.
  int uid = -1;
  // The kernel refuses the program's every request for an unnamed file
  // (O_TMPFILE) as a file system without them does (see SeccompAvailable).
  bool refuse_unnamed_files = false;
  // No core file for a signal that would dump one.
  bool no_core_dump = false;
  // Variables added to the environment, "NAME=value".
  std::vector<std::string> env;
};

// Whether refuse_unnamed_files can be had on this machine.
inline bool SeccompAvailable() {
#if defined(__x86_64__) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

// A program started by StartProgram: its id and the reading ends of the
// streams captured (-1 for the others).
struct StartedProgram {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

namespace internal {

// The filter that makes every open with O_TMPFILE fail with EOPNOTSUPP.
inline std::vector<sock_filter> RefuseUnnamedFilesFilter() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr std::uint32_t kArch = 0;
#endif
  constexpr std::uint32_t kTmpfile = O_TMPFILE & ~O_DIRECTORY;
  // The flags are the third argument of openat; the low half of a 64-bit
  // argument comes first on these little-endian machines.
  return {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfile, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
}

// Puts the stream `stream` on descriptor `fd` in the child; the pipe's
// writing end is `pipe_end`.
inline bool SetUpStream(RunOptions::Stream stream, int fd, int pipe_end) {
  using Stream = RunOptions::Stream;
  switch (stream) {
    case Stream::kClosed:
      return ::close(fd) == 0 || errno == EBADF;
    case Stream::kCaptured:
    case Stream::kReaderGone:
    case Stream::kTerminal:
      return ::dup2(pipe_end, fd) == fd;
    case Stream::kFull:
    case Stream::kDiscarded: {
      const int file = ::open(stream == Stream::kFull ? "/dev/full" : "/dev/null",
                              fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      return file >= 0 && ::dup2(file, fd) == fd && (file == fd || ::close(file) == 0);
    }
  }
  return false;
}

}  // namespace internal

// Starts a child process with its streams as `options` say (only in, out
// and err are taken), runs `child` in it and returns at once; the child
// exits with 0 when `child` returns. FinishProgram collects what it writes
// and its end. Between the fork and an exec, `child` calls only what is
// async-signal-safe.
inline StartedProgram StartInChild(const std::function<void()>& child,
                                   const RunOptions& options = {}) {
  using Stream = RunOptions::Stream;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.out == Stream::kReaderGone) {
    ::close(out_pipe[0]);
  }
  if (options.out == Stream::kTerminal) {
    // The terminal's controlling side takes the place of the pipe's reading
    // end and its program side that of the writing end. Once the program
    // side is closed, reads of the controlling side fail with EIO: the end.
    const int control = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (control < 0 || ::grantpt(control) != 0 || ::unlockpt(control) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const int terminal = ::open(::ptsname(control), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode = {};
    if (terminal < 0 || ::tcgetattr(terminal, &mode) != 0) {
      throw std::runtime_error("the pseudo-terminal cannot be opened");
    }
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    out_pipe[0] = control;
    out_pipe[1] = terminal;
  }
  if (options.err == Stream::kReaderGone) {
    ::close(err_pipe[0]);
  }
  // Nothing buffered in this process is written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // The descriptors are set from 0 up, so a closed one is never taken by a
    // later open.
    if (!internal::SetUpStream(options.in, STDIN_FILENO, -1) ||
        !internal::SetUpStream(options.out, STDOUT_FILENO, out_pipe[1]) ||
        !internal::SetUpStream(options.err, STDERR_FILENO, err_pipe[1])) {
      ::_exit(126);
    }
    child();
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  StartedProgram started;
  started.pid = pid;
  const bool out_read = options.out == Stream::kCaptured || options.out == Stream::kTerminal;
  started.out = out_read ? out_pipe[0] : -1;
  started.err = options.err == Stream::kCaptured ? err_pipe[0] : -1;
  if (!out_read && options.out != Stream::kReaderGone) {
    ::close(out_pipe[0]);
  }
  if (options.err != Stream::kCaptured && options.err != Stream::kReaderGone) {
    ::close(err_pipe[0]);
  }
  return started;
}

// Starts `program` with `args` in the directory `cwd` as `options` say and
// returns at once; FinishProgram collects what it writes and its end. 126:
// the child could not be set up; 127: the program could not be started.
inline StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, const RunOptions& options = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // The added variables replace inherited ones of the same name: the first
  // of two entries is the one getenv finds.
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env_strings = options.env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (std::none_of(options.env.begin(), options.env.end(),
                     [&](const std::string& added) { return name_of(added) == name_of(entry); })) {
      env_strings.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::vector<sock_filter> filter = internal::RefuseUnnamedFilesFilter();
  sock_fprog seccomp_program = {static_cast<unsigned short>(filter.size()), filter.data()};
  const bool as_other_user = options.uid != -1 && ::geteuid() == 0;
  return StartInChild(
      [&] {
        const rlimit no_core = {0, 0};
        if (::chdir(cwd.c_str()) != 0 ||
            (options.no_core_dump && ::setrlimit(RLIMIT_CORE, &no_core) != 0) ||
            (as_other_user && (::setgroups(0, nullptr) != 0 || ::setgid(options.uid) != 0 ||
                               ::setuid(options.uid) != 0)) ||
            (options.refuse_unnamed_files &&
             (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
              ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &seccomp_program) != 0))) {
          ::_exit(126);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
      },
      options);
}

// Reads the captured streams of `started` to their end and waits for it.
inline RunResult FinishProgram(const StartedProgram& started) {
  RunResult result;
  pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = (started.out >= 0 ? 1 : 0) + (started.err >= 0 ? 1 : 0);
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs `program` with `args` in the directory `cwd`, standard input from
// /dev/null (or as `options` say), and waits for it to end.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const RunOptions& options = {}) {
  return FinishProgram(StartProgram(program, args, cwd, options));
}

// Runs a shell command line in the current directory.
inline RunResult RunCommand(const std::string& command) {
  return RunProgram("/bin/sh", {"-c", command}, ".");
}

// Runs `child` in a child process (see StartInChild) and waits for it to
// end: for code that ends the process, or must not touch the test's own.
inline RunResult RunInChild(const std::function<void()>& child, const RunOptions& options = {}) {
  return FinishProgram(StartInChild(child, options));
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_TEST_UTIL_H_
