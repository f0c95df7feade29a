#include "output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Signals that end a process by default and that a user or the system sends
// to a running program; each removes the temporary file before the process
// ends as it would have without us.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// The temporary file's name lives in a plain buffer because the signal
// handler reads it; `armed` says whether it names a file of ours.
char pending_temp[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

std::string pending_target;  // the name the finished file takes

void Arm() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void Disarm() {
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemoveTemp() {
  if (armed) {
    unlink(pending_temp);
    Disarm();
  }
}

extern "C" void RemoveTempOnSignal(int sig) {
  if (armed) {
    unlink(pending_temp);
  }
  // The handler was installed with SA_RESETHAND and SA_NODEFER, so this
  // delivers the signal again with its default action.
  raise(sig);
}

extern "C" void RemoveTempAtExit() {
  RemoveTemp();
}

// Installed once per process. A signal that the process was told to ignore
// (nohup, a shell running us in the background) stays ignored.
void InstallCleanup() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  std::atexit(RemoveTempAtExit);
  for (int sig : kCleanupSignals) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction act = {};
    act.sa_handler = RemoveTempOnSignal;
    act.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// Blocks the cleanup signals for as long as it lives, so that the temporary
// file cannot be made without also being armed for removal.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) {
      sigaddset(&set, sig);
    }
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

// The permissions a plain create of a new file gives.
mode_t CreateMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file that the output name stands for: a symbolic link is followed so
// that the file it points to gets the new content, as it would with a plain
// create. A dangling link is replaced by the file itself.
std::string ResolveTarget(const char* name) {
  struct stat st;
  if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(name, nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

// Refuses a target that a plain create would refuse or that a rename would
// treat differently: a directory, any other non-regular file, and an
// existing file the user may not write. `existing` receives the status of an
// earlier file, or stays untouched with `*exists` false.
bool TargetWritable(const std::string& target, struct stat* existing, bool* exists) {
  *exists = false;
  if (stat(target.c_str(), existing) != 0) {
    return true;  // nothing there yet; the directory decides
  }
  if (S_ISDIR(existing->st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(existing->st_mode)) {
    errno = EINVAL;
    return false;
  }
  *exists = true;
  return access(target.c_str(), W_OK) == 0;
}

// Gives the new file what a plain create would leave: an earlier file keeps
// its permissions (and, where the user may set them, its owner and group); a
// new one gets 0666 less the umask.
bool TakeOver(int fd, const struct stat& existing, bool exists) {
  if (!exists) {
    return fchmod(fd, CreateMode()) == 0;
  }
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    // Not ours to give away: the file stays the user's own, like any new one.
  }
  return fchmod(fd, existing.st_mode & 0777) == 0;
}

// Removes the temporary file, keeping errno.
void Abandon() {
  int saved = errno;
  RemoveTemp();
  pending_target.clear();
  errno = saved;
}

}  // namespace

std::FILE* CreateOutput(const char* name) {
  assert(!armed && "only one output may be pending at a time");
  InstallCleanup();

  std::string target = ResolveTarget(name);
  if (target.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  struct stat existing = {};
  bool exists = false;
  if (!TargetWritable(target, &existing, &exists)) {
    return nullptr;
  }
  // The temporary file lies beside the target, so that the final rename stays
  // within one file system and replaces the target in one step.
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string pattern = dir + ".quendrel-XXXXXX";
  if (pattern.size() >= sizeof pending_temp) {
    errno = ENAMETOOLONG;
    return nullptr;
  }

  int fd;
  {
    SignalBlock block;
    std::memcpy(pending_temp, pattern.c_str(), pattern.size() + 1);
    fd = mkstemp(pending_temp);
    if (fd == -1) {
      return nullptr;
    }
    Arm();
  }
  pending_target = std::move(target);

  if (!TakeOver(fd, existing, exists)) {
    close(fd);
    Abandon();
    return nullptr;
  }
  std::FILE* fp = fdopen(fd, "wb");
  if (fp == nullptr) {
    close(fd);
    Abandon();
    return nullptr;
  }
  return fp;
}

bool CommitOutput(int endstatus) {
  assert(armed && "CommitOutput without a pending output");
  if (endstatus != 0) {
    if (errno == 0) {
      errno = EIO;
    }
    Abandon();
    return false;
  }
  // The file is complete and closed, so the rename puts the whole picture in
  // place in one step. It is not forced to disk first: a run takes a few
  // milliseconds, a forced write many more, and the pictures can always be
  // made again, so surviving a system crash is left to the file system.
  if (rename(pending_temp, pending_target.c_str()) != 0) {
    Abandon();
    return false;
  }
  Disarm();
  pending_target.clear();
  return true;
}

void DiscardOutput() {
  Abandon();
}

int WriteOutput(std::FILE* fp, const std::vector<std::uint8_t>& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  // A write that failed anywhere leaves the stream's error flag set; the
  // close reports the last buffered bytes.
  const bool failed = !written || std::ferror(fp) != 0;
  const bool closed = std::fclose(fp) == 0;
  return failed || !closed ? EOF : 0;
}
