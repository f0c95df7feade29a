#include "output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fatal.h"

namespace {

// How the pending output reaches its name.
enum class Way {
  kNone,     // no output pending
  kUnnamed,  // an unnamed file in the target's directory, linked at commit
  kNamed,    // a named temporary file beside the target, renamed at commit
  kInPlace,  // a file in memory, copied into the target itself at commit
};

Way pending_way = Way::kNone;
int pending_fd = -1;         // the picture's file, kept open until the commit
int target_fd = -1;          // kInPlace: the target, opened for writing
std::string pending_target;  // the name the finished file takes
std::string pending_dir;     // the target's directory with its '/', or ""

// The temporary file's name lives in a plain buffer because the signal
// handler reads it; `armed` says whether it names a file of ours.
char pending_temp[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

// The files the run reads, which an output must never overwrite.
struct InputFile {
  std::string name;
  dev_t dev;
  ino_t ino;
};
std::vector<InputFile> inputs;
std::string clashing_input;  // the input the last refused output name led to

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

// Whether the default action of `sig` ends the process; SIGKILL cannot be
// caught, and the others stop, continue or are ignored.
bool EndsTheProcess(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// Installed once per process, for every signal that would end it. A signal
// that the process was told to ignore (nohup, a shell running us in the
// background) stays ignored, and one that a sanitizer's runtime already
// handles keeps its report. The numbers the C library keeps for itself
// refuse the handler.
void InstallCleanup() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  std::atexit(RemoveTempAtExit);
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    struct sigaction old = {};
    if (!EndsTheProcess(sig) || sigaction(sig, nullptr, &old) != 0 ||
        (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction act = {};
    act.sa_handler = RemoveTempOnSignal;
    act.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// Blocks every signal that can be blocked for as long as it lives, so that a
// temporary name cannot come or go without its removal being armed or
// disarmed with it, and a copy in place is not cut short by one.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigfillset(&set);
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
// existing file the user may not write; and refuses a file the run reads.
// `existing` receives the status of an earlier file, or stays untouched with
// `*exists` false.
bool TargetWritable(const std::string& target, struct stat* existing, bool* exists) {
  *exists = false;
  if (stat(target.c_str(), existing) != 0) {
    return true;  // nothing there yet; the directory decides
  }
  for (const InputFile& input : inputs) {
    if (input.dev == existing->st_dev && input.ino == existing->st_ino) {
      clashing_input = input.name;
      errno = EEXIST;
      return false;
    }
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

// An unnamed file in the target's directory, or -1 when the kernel or the
// file system does not make one. Its name comes at commit through its entry
// under /proc, so without /proc it is not used.
int OpenUnnamed() {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) {
    return -1;
  }
  return open(pending_dir.empty() ? "." : pending_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
              0600);
#else
  return -1;
#endif
}

// A named temporary file beside the target, armed for removal, or -1.
int OpenNamed() {
  std::string pattern = pending_dir + ".quendrel-XXXXXX";
  if (pattern.size() >= sizeof pending_temp) {
    errno = ENAMETOOLONG;
    return -1;
  }
  SignalBlock block;
  std::memcpy(pending_temp, pattern.c_str(), pattern.size() + 1);
  const int fd = mkstemp(pending_temp);
  if (fd != -1) {
    Arm();
  }
  return fd;
}

// Whether a failure to make a file in the target's directory, or to replace
// the target there, leaves writing the target in place: the directory
// refuses it (not writable, or sticky and the target someone else's).
bool DirectoryRefused(int error) {
  return error == EACCES || error == EPERM;
}

// Everything about the pending output goes, keeping errno.
void Abandon() {
  int saved = errno;
  RemoveTemp();
  if (pending_fd != -1) {
    close(pending_fd);
  }
  if (target_fd != -1) {
    close(target_fd);
  }
  pending_fd = -1;
  target_fd = -1;
  pending_way = Way::kNone;
  pending_target.clear();
  pending_dir.clear();
  errno = saved;
}

// Copies the finished picture from the pending file into the target itself:
// every byte over the old ones from the start, then the file cut to the
// picture's length, with the signals held back so that nothing but a write
// that fails can leave it half done.
bool WriteInPlace() {
  if (target_fd == -1) {
    target_fd = open(pending_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (target_fd == -1) {
      return false;
    }
  }
  struct stat st;
  if (fstat(pending_fd, &st) != 0) {
    return false;
  }
  std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pread(pending_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  SignalBlock block;
  for (done = 0; done < bytes.size();) {
    const ssize_t n =
        pwrite(target_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ftruncate(target_fd, st.st_size) != 0) {
    return false;
  }
  const int fd = target_fd;
  target_fd = -1;
  return close(fd) == 0;
}

// Gives the unnamed file a fresh temporary name beside the target and
// renames it over the target. Both steps run with the signals held back, and
// the name is armed for removal between them, so the name is seen by no one
// who lives on after the run.
bool LinkUnnamed() {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", pending_fd);
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return false;
    }
    std::string name = pending_dir + ".quendrel-";
    for (unsigned char r : random) {
      name += kLetters[r % (sizeof kLetters - 1)];
    }
    if (name.size() >= sizeof pending_temp) {
      errno = ENAMETOOLONG;
      return false;
    }
    SignalBlock block;
    std::memcpy(pending_temp, name.c_str(), name.size() + 1);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, pending_temp, AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    Arm();
    if (rename(pending_temp, pending_target.c_str()) != 0) {
      const int saved = errno;
      RemoveTemp();
      errno = saved;
      return false;
    }
    Disarm();
    return true;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number is `fd` itself, as the ones below are open.
    int placeholder = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (placeholder == -1) {
      placeholder = open("/", O_RDONLY | O_DIRECTORY);  // writes to it fail
    }
    if (placeholder != -1 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

void NoteInput(const char* name, const struct stat& info) {
  inputs.push_back({name, info.st_dev, info.st_ino});
}

std::FILE* CreateOutput(const char* name) {
  assert(pending_way == Way::kNone && "only one output may be pending at a time");
  InstallCleanup();
  clashing_input.clear();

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
  // The new file lies beside the target, so that the final rename stays
  // within one file system and replaces the target in one step.
  std::string::size_type slash = target.rfind('/');
  pending_dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  pending_target = std::move(target);

  Way way = Way::kUnnamed;
  int fd = OpenUnnamed();
  if (fd == -1) {
    way = Way::kNamed;
    fd = OpenNamed();
  }
  if (fd == -1 && exists && DirectoryRefused(errno)) {
    way = Way::kInPlace;
    target_fd = open(pending_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    fd = target_fd == -1 ? -1 : memfd_create("quendrel-output", MFD_CLOEXEC);
  }
  if (fd == -1) {
    Abandon();
    return nullptr;
  }
  pending_way = way;
  pending_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (pending_fd == -1 || (way != Way::kInPlace && !TakeOver(fd, existing, exists))) {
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

void ReportCreateFailure(const char* name) {
  if (clashing_input.empty()) {
    const int error = errno;
    std::printf("Unable to create file %s\n", name);
    ExplainError(name, error);
  } else {
    std::printf("Unable to create file %s: it is the same file as %s, which this run reads\n", name,
                clashing_input.c_str());
  }
}

bool CommitOutput(int endstatus) {
  assert(pending_way != Way::kNone && "CommitOutput without a pending output");
  if (endstatus != 0) {
    if (errno == 0) {
      errno = EIO;
    }
    Abandon();
    return false;
  }
  // The file is complete and closed, so the rename (or the copy in place)
  // puts the whole picture there in one step. It is not forced to disk
  // first: a run takes a few milliseconds, a forced write many more, and the
  // pictures can always be made again, so surviving a system crash is left
  // to the file system.
  bool done = false;
  switch (pending_way) {
    case Way::kUnnamed:
      done = LinkUnnamed();
      break;
    case Way::kNamed:
      done = rename(pending_temp, pending_target.c_str()) == 0;
      if (done) {
        Disarm();
      }
      break;
    case Way::kInPlace:
      done = WriteInPlace();
      break;
    case Way::kNone:
      break;
  }
  // A sticky directory lets us make a file but not replace one that is
  // someone else's, though that one may be ours to write.
  if (!done && pending_way != Way::kInPlace && DirectoryRefused(errno)) {
    RemoveTemp();
    done = WriteInPlace();
  }
  Abandon();
  return done;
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
