// Helpers every test may use, one of each kind: a fresh temporary directory
// (TempDir), a stdio stream over memory to read from or to write into
// (MemoryStream, Capture), and running a program, a shell command or a
// function in a child process with its output captured (RunProgram,
// RunCommand, RunInChild).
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
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};
// The name the shell-command and in-child runners had.
using ChildResult = RunResult;

// Runs `child` in a forked process with standard input from /dev/null and
// standard output and error captured, and waits for it to end; the child
// exits with 0 when `child` returns. Between the fork and an exec, `child`
// calls only what is safe in a child of a threaded process.
inline RunResult RunInChild(const std::function<void()>& child) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Nothing buffered in this process is written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in < 0 || ::dup2(null_in, STDIN_FILENO) < 0 ||
        ::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    child();
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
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
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs `program` with `args` in the directory `cwd`, standard input from
// /dev/null, and waits for it to end. 126: the child could not be set up;
// 127: the program could not be started.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // Only async-signal-safe calls between fork and exec.
  return RunInChild([&] {
    if (::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  });
}

// Runs a shell command line in the current directory.
inline RunResult RunCommand(const std::string& command) {
  return RunProgram("/bin/sh", {"-c", command}, ".");
}

}  // namespace testutil

#endif  // QUENDREL_TESTS_TEST_UTIL_H_
