// The output file of avanim and avface whatever happens around a run: trouble
// on the standard streams, an output name that leads to an input, signals,
// and directories that refuse new files. Each case runs the real program in a
// fresh directory and compares the picture byte for byte with that of an
// ordinary run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_util.h"
#include "qpk_builder.h"
#include "test_util.h"

namespace {

using testutil::QpkBuilder;
using testutil::QpkFrame;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;
using Stream = RunOptions::Stream;

// A male Feline named Tamsin.
constexpr char kIni[] = "Colors=% #,!!!!!!\nSpec=12\nName=Tamsin\n";
constexpr char kEarlier[] = "an earlier picture";

// One of the two programs with the files it reads.
struct Program {
  const char* name;
  const char* path;
  const char* sprite_name;
  std::string sprite;
  const char* output;
  const char* last_summary_line;  // the beginning of the summary's last line
};

// avanim draws a Feline standing east from frame 47, avface the portrait of a
// male Feline from frame 17.
const Program kAvanim = {
    "avanim",     QUENDREL_AVANIM,
    "player.qpk", QpkBuilder().Frame(47, QpkFrame::Filled(6, 9, 120, 40, 50)).Bytes(),
    "anim.gif",   "      Positions: "};
const Program kAvface = {
    "avface",       QUENDREL_AVFACE,
    "portrait.qpk", QpkBuilder().Frame(17, QpkFrame::Filled(9, 7, 120)).Bytes(),
    "face.gif",     "   Border Color: "};
const Program* const kPrograms[] = {&kAvanim, &kAvface};

// The arguments of an ordinary run: for avanim enough frames that the
// progress lines fill the standard output's buffer several times, so they
// are written while the run goes on.
std::vector<std::string> Arguments(const Program& program) {
  std::vector<std::string> args = {"-b3", program.output};
  if (&program == &kAvanim) {
    args = {"-d20", program.output};
    args.insert(args.end(), 400, "@E1");
  }
  return args;
}

// A fresh directory holding the character file and the sprite file.
void WriteInputs(const TempDir& dir, const Program& program) {
  dir.Write("quendrel.ini", kIni);
  dir.Write(program.sprite_name, program.sprite);
}

std::vector<std::string> InputNames(const Program& program) {
  return {program.sprite_name, "quendrel.ini"};
}

// What an ordinary run of `program` prints and writes.
struct Reference {
  std::string out;
  std::string gif;
};
const Reference& OrdinaryRun(const Program& program) {
  static std::map<const Program*, Reference> runs;
  auto found = runs.find(&program);
  if (found == runs.end()) {
    TempDir dir;
    WriteInputs(dir, program);
    RunResult r = testutil::RunProgram(program.path, Arguments(program), dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    found = runs.emplace(&program, Reference{r.out, testutil::ReadFile(dir.File(program.output))})
                .first;
  }
  return found->second;
}

// Expects the directory to hold exactly the inputs as written and `output`
// holding the picture of an ordinary run.
void ExpectOrdinaryPicture(const TempDir& dir, const Program& program) {
  std::vector<std::string> names = InputNames(program);
  names.push_back(program.output);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.List(), names);
  const std::string gif = testutil::ReadFile(dir.File(program.output));
  EXPECT_TRUE(gif == OrdinaryRun(program).gif)
      << program.output << " holds " << gif.size() << " bytes that are not the "
      << OrdinaryRun(program).gif.size() << " of an ordinary run";
  EXPECT_EQ(testutil::ReadFile(dir.File("quendrel.ini")), kIni);
  EXPECT_TRUE(testutil::ReadFile(dir.File(program.sprite_name)) == program.sprite)
      << program.sprite_name << " changed";
}

std::string ProgramName(const Program* program) {
  return program->name;
}

// ---- Standard streams -------------------------------------------------------

// However standard input, output and error are set up, the picture is the
// same, the exit status is that of an ordinary run, and the messages that
// find a reader are those of an ordinary run.
struct StreamCase {
  const char* name;
  Stream in, out, err;
};
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

const StreamCase kStreamCases[] = {
    {"OutputReaderLeft", Stream::kDiscarded, Stream::kReaderGone, Stream::kCaptured},
    {"OutputOnAFullDisk", Stream::kDiscarded, Stream::kFull, Stream::kCaptured},
    {"OutputClosed", Stream::kDiscarded, Stream::kClosed, Stream::kCaptured},
    {"ErrorReaderLeft", Stream::kDiscarded, Stream::kCaptured, Stream::kReaderGone},
    {"ErrorClosed", Stream::kDiscarded, Stream::kCaptured, Stream::kClosed},
    {"InputClosed", Stream::kClosed, Stream::kCaptured, Stream::kCaptured},
    {"AllClosed", Stream::kClosed, Stream::kClosed, Stream::kClosed},
};

class StandardStreams : public ::testing::TestWithParam<std::tuple<const Program*, StreamCase>> {};

TEST_P(StandardStreams, NeverCostThePicture) {
  const Program& program = *std::get<0>(GetParam());
  const StreamCase& c = std::get<1>(GetParam());
  TempDir dir;
  WriteInputs(dir, program);
  RunOptions options;
  options.in = c.in;
  options.out = c.out;
  options.err = c.err;
  RunResult r = testutil::RunProgram(program.path, Arguments(program), dir.path(), options);

  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, c.out == Stream::kCaptured ? OrdinaryRun(program).out : "");
  EXPECT_EQ(r.err, "");
  ExpectOrdinaryPicture(dir, program);
}

INSTANTIATE_TEST_SUITE_P(All, StandardStreams,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kStreamCases)),
                         [](const auto& p) {
                           return ProgramName(std::get<0>(p.param)) + std::get<1>(p.param).name;
                         });

// ---- An output name that leads to an input ----------------------------------

// The output name is refused with one line, before anything is written, when
// it leads to a file that the run reads: every file keeps its bytes.
struct ClashCase {
  const char* name;
  const Program* program;
  // Makes the output name in `dir` and returns the arguments of the run.
  std::vector<std::string> (*prepare)(const TempDir& dir, const Program& program);
  const char* stage;  // what is printed after the summary
};
void PrintTo(const ClashCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> LinkToSprite(const TempDir& dir, const Program& program) {
  EXPECT_EQ(symlink(program.sprite_name, dir.File("link.gif").c_str()), 0);
  return {"link.gif"};
}
std::vector<std::string> LinkToCharacterFile(const TempDir& dir, const Program&) {
  EXPECT_EQ(symlink("quendrel.ini", dir.File("link.gif").c_str()), 0);
  return {"link.gif"};
}
std::vector<std::string> HardLinkToSprite(const TempDir& dir, const Program& program) {
  EXPECT_EQ(link(dir.File(program.sprite_name).c_str(), dir.File("link.gif").c_str()), 0);
  return {"link.gif"};
}
std::vector<std::string> CharacterFileAsOutput(const TempDir& dir, const Program&) {
  dir.Write("tamsin.gif", kIni);
  return {"tamsin.gif", "tamsin.gif"};
}
std::vector<std::string> LinkInAnotherDirectory(const TempDir& dir, const Program& program) {
  EXPECT_EQ(mkdir(dir.File("pics").c_str(), 0755), 0);
  EXPECT_EQ(symlink((std::string("../") + program.sprite_name).c_str(),
                    dir.File("pics/link.gif").c_str()),
            0);
  return {"pics/link.gif"};
}

const ClashCase kClashCases[] = {
    {"AvanimLinkToSpriteFile", &kAvanim, LinkToSprite,
     "Unable to create file link.gif: it is the same file as player.qpk, which this run reads\n"},
    {"AvanimLinkToCharacterFile", &kAvanim, LinkToCharacterFile,
     "Unable to create file link.gif: it is the same file as quendrel.ini, which this run "
     "reads\n"},
    {"AvanimHardLinkToSpriteFile", &kAvanim, HardLinkToSprite,
     "Unable to create file link.gif: it is the same file as player.qpk, which this run reads\n"},
    {"AvanimCharacterFileAsOutput", &kAvanim, CharacterFileAsOutput,
     "Unable to create file tamsin.gif: it is the same file as tamsin.gif, which this run "
     "reads\n"},
    {"AvanimLinkInAnotherDirectory", &kAvanim, LinkInAnotherDirectory,
     "Unable to create file pics/link.gif: it is the same file as player.qpk, which this run "
     "reads\n"},
    {"AvfaceLinkToSpriteFile", &kAvface, LinkToSprite,
     "Unable to create file link.gif: it is the same file as portrait.qpk, which this run "
     "reads\n"},
    {"AvfaceLinkToCharacterFile", &kAvface, LinkToCharacterFile,
     "Unable to create file link.gif: it is the same file as quendrel.ini, which this run "
     "reads\n"},
    {"AvfaceCharacterFileAsOutput", &kAvface, CharacterFileAsOutput,
     "Unable to create file tamsin.gif: it is the same file as tamsin.gif, which this run "
     "reads\n"},
};

class OutputLeadsToAnInput : public ::testing::TestWithParam<ClashCase> {};

TEST_P(OutputLeadsToAnInput, IsRefusedBeforeAnythingIsWritten) {
  const ClashCase& c = GetParam();
  const Program& program = *c.program;
  TempDir dir;
  WriteInputs(dir, program);
  const std::vector<std::string> args = c.prepare(dir, program);
  const std::vector<std::string> before = dir.List();
  std::map<std::string, std::string> contents;
  for (const std::string& name : before) {
    if (!std::filesystem::is_directory(dir.File(name))) {
      contents[name] = testutil::ReadFile(dir.File(name));
    }
  }

  RunResult r = testutil::RunProgram(program.path, args, dir.path());

  EXPECT_EQ(testutil::LinesAfter(r.out, program.last_summary_line), c.stage);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.List(), before);
  for (const auto& [name, bytes] : contents) {
    EXPECT_EQ(testutil::ReadFile(dir.File(name)), bytes) << name;
  }
  if (c.prepare == LinkInAnotherDirectory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("pics"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"link.gif"});
  }
}

INSTANTIATE_TEST_SUITE_P(All, OutputLeadsToAnInput, ::testing::ValuesIn(kClashCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Signals ----------------------------------------------------------------

// How the program is let make its new file: unnamed where the kernel offers
// it, or, where the kernel refuses, a named temporary file.
enum class Way { kUnnamed, kNamed };
std::string WayName(Way way) {
  return way == Way::kUnnamed ? "Unnamed" : "Named";
}

RunOptions OptionsFor(Way way) {
  RunOptions options;
  options.refuse_unnamed_files = way == Way::kNamed;
  return options;
}

bool WayAvailable(Way way) {
  return way == Way::kUnnamed || testutil::SeccompAvailable();
}

struct SignalCase {
  const char* name;
  int sig;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

// Every signal whose default action ends a process, but SIGKILL, which no
// program can answer (see below), and the real-time signals (their own
// test).
const SignalCase kSignals[] = {
    {"HUP", SIGHUP},       {"INT", SIGINT},       {"QUIT", SIGQUIT}, {"ILL", SIGILL},
    {"TRAP", SIGTRAP},     {"ABRT", SIGABRT},     {"BUS", SIGBUS},   {"FPE", SIGFPE},
    {"USR1", SIGUSR1},     {"SEGV", SIGSEGV},     {"USR2", SIGUSR2}, {"ALRM", SIGALRM},
    {"TERM", SIGTERM},     {"STKFLT", SIGSTKFLT}, {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},     {"POLL", SIGPOLL}, {"PWR", SIGPWR},
    {"SYS", SIGSYS},
};

// A run of avanim with 100,000 frame items, which takes long enough for a
// signal to arrive while its output is pending.
class SignalDuringALongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteInputs(dir_, kAvanim);
    dir_.Write("anim.gif", kEarlier);
  }

  static const std::vector<std::string>& LongRun() {
    static const std::vector<std::string> args = [] {
      std::vector<std::string> a = {"anim.gif"};
      a.insert(a.end(), 100000, "@E1");
      return a;
    }();
    return args;
  }

  // Starts the run, sends `signals` once its output file is open, and
  // returns how it ended.
  RunResult RunAndSignal(Way way, const std::vector<int>& signals) {
    RunOptions options = OptionsFor(way);
    options.out = Stream::kDiscarded;
    options.no_core_dump = true;
    // The sanitizers' runtime turns these into reports of its own; here the
    // program's answer to them is what is looked at.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    testutil::StartedProgram started =
        testutil::StartProgram(QUENDREL_AVANIM, LongRun(), dir_.path(), options);
    EXPECT_TRUE(testutil::WaitUntilWritingIn(started.pid, dir_.path()))
        << "the run never opened its output";
    for (int sig : signals) {
      kill(started.pid, sig);
    }
    return testutil::FinishProgram(started);
  }

  // The directory as it was before the run.
  void ExpectNothingChanged() {
    EXPECT_EQ(dir_.List(), (std::vector<std::string>{"anim.gif", "player.qpk", "quendrel.ini"}));
    EXPECT_EQ(testutil::ReadFile(dir_.File("anim.gif")), kEarlier);
  }

  TempDir dir_;
};

class EndingSignal : public SignalDuringALongRun,
                     public ::testing::WithParamInterface<std::tuple<SignalCase, Way>> {};

TEST_P(EndingSignal, EndsTheRunAndLeavesNoTemporaryFile) {
  const auto& [c, way] = GetParam();
  if (!WayAvailable(way)) {
    GTEST_SKIP() << "no seccomp filter for this machine's architecture";
  }
  RunResult r = RunAndSignal(way, {c.sig});
  EXPECT_EQ(r.signal, c.sig) << "status " << r.status << "\n" << r.err;
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(All, EndingSignal,
                         ::testing::Combine(::testing::ValuesIn(kSignals),
                                            ::testing::Values(Way::kUnnamed, Way::kNamed)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  WayName(std::get<1>(p.param));
                         });

class SignalWay : public SignalDuringALongRun, public ::testing::WithParamInterface<Way> {};

TEST_P(SignalWay, EveryRealTimeSignalLeavesNoTemporaryFile) {
  if (!WayAvailable(GetParam())) {
    GTEST_SKIP() << "no seccomp filter for this machine's architecture";
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    RunResult r = RunAndSignal(GetParam(), {sig});
    EXPECT_EQ(r.signal, sig) << "status " << r.status << "\n" << r.err;
    ExpectNothingChanged();
  }
}

// A reader of standard output that leaves sends no signal that counts: the
// run goes on until something else ends it.
TEST_P(SignalWay, BrokenPipeDoesNotEndTheRun) {
  if (!WayAvailable(GetParam())) {
    GTEST_SKIP() << "no seccomp filter for this machine's architecture";
  }
  // A signal pending with a lower number is delivered first.
  RunResult r = RunAndSignal(GetParam(), {SIGPIPE, SIGTERM});
  EXPECT_EQ(r.signal, SIGTERM) << "status " << r.status;
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(All, SignalWay, ::testing::Values(Way::kUnnamed, Way::kNamed),
                         [](const auto& p) { return WayName(p.param); });

// SIGKILL ends a process without a word to it; only a file that never had a
// name leaves nothing behind.
TEST_F(SignalDuringALongRun, KillLeavesNothingOfAnUnnamedFile) {
  RunResult r = RunAndSignal(Way::kUnnamed, {SIGKILL});
  EXPECT_EQ(r.signal, SIGKILL);
  ExpectNothingChanged();
}

// ---- Directories that refuse new files --------------------------------------

// The output file may be written but its directory takes no new file (not
// writable), or lets no one replace the file (sticky, the file someone
// else's): the finished picture is written into the file itself, which keeps
// its inode, owner and permissions. The earlier content is longer than the
// picture, so that a picture not cut to its length shows.
struct RefusingDirectory {
  const char* name;
  mode_t dir_mode;  // for a program run as "nobody" by root, and otherwise
  mode_t dir_mode_of_the_user;
  bool file_of_the_runner;  // the output file belongs to the one who runs
  mode_t file_mode;
};
void PrintTo(const RefusingDirectory& c, std::ostream* os) {
  *os << c.name;
}

const RefusingDirectory kRefusingDirectories[] = {
    {"NotWritable", 0755, 0555, true, 0640},
    {"StickyFileOfAnother", 01777, 01777, false, 0666},
};

class DirectoryRefuses
    : public ::testing::TestWithParam<std::tuple<const Program*, RefusingDirectory, Way>> {
 protected:
  // Who runs the program: root's tests run it as "nobody", so that the
  // directory's permissions hold for it. `*skip` gets why the case cannot be
  // made here.
  static bool Runner(const RefusingDirectory& c, uid_t* uid, std::string* skip) {
    if (geteuid() != 0) {
      if (!c.file_of_the_runner) {
        *skip = "a file of another user needs the tests to run as root";
        return false;
      }
      *uid = geteuid();
      return true;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      *skip = "no user \"nobody\" to run the program as";
      return false;
    }
    *uid = nobody->pw_uid;
    // The program must be reachable and runnable for that user.
    if (access(kAvanim.path, R_OK | X_OK) != 0) {
      *skip = "the programs are not runnable by others";
      return false;
    }
    return true;
  }
};

TEST_P(DirectoryRefuses, PictureIsWrittenIntoTheFileItself) {
  const auto& [program_ptr, c, way] = GetParam();
  const Program& program = *program_ptr;
  uid_t uid = 0;
  std::string skip;
  if (!Runner(c, &uid, &skip) || !WayAvailable(way)) {
    GTEST_SKIP() << (skip.empty() ? "no seccomp filter for this architecture" : skip);
  }
  TempDir dir;
  WriteInputs(dir, program);
  const std::string output = dir.File(program.output);
  dir.Write(program.output, std::string(OrdinaryRun(program).gif.size() + 5000, 'x'));
  ASSERT_EQ(chmod(output.c_str(), c.file_mode), 0);
  const uid_t file_owner = c.file_of_the_runner ? uid : geteuid();
  ASSERT_EQ(chown(output.c_str(), file_owner, static_cast<gid_t>(-1)), 0);
  struct stat before = {};
  ASSERT_EQ(stat(output.c_str(), &before), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), geteuid() == 0 ? c.dir_mode : c.dir_mode_of_the_user), 0);

  RunOptions options = OptionsFor(way);
  if (geteuid() == 0) {
    options.uid = static_cast<int>(uid);
  }
  RunResult r = testutil::RunProgram(program.path, Arguments(program), dir.path(), options);
  chmod(dir.path().c_str(), 0755);

  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, OrdinaryRun(program).out);
  EXPECT_EQ(r.err, "");
  ExpectOrdinaryPicture(dir, program);
  struct stat after = {};
  ASSERT_EQ(stat(output.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(All, DirectoryRefuses,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kRefusingDirectories),
                                            ::testing::Values(Way::kUnnamed, Way::kNamed)),
                         [](const auto& p) {
                           return ProgramName(std::get<0>(p.param)) + std::get<1>(p.param).name +
                                  WayName(std::get<2>(p.param));
                         });

// Without an earlier file there is nothing to write into: the name is
// refused as before.
TEST(DirectoryRefusesANewFile, AndNoEarlierFileIsRefused) {
  for (const Program* program : kPrograms) {
    SCOPED_TRACE(program->name);
    TempDir dir;
    WriteInputs(dir, *program);
    const passwd* nobody = getpwnam("nobody");
    RunOptions options;
    if (geteuid() == 0) {
      if (nobody == nullptr) {
        GTEST_SKIP() << "no user \"nobody\" to run the program as";
      }
      options.uid = static_cast<int>(nobody->pw_uid);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), geteuid() == 0 ? 0755 : 0555), 0);
    RunResult r = testutil::RunProgram(program->path, Arguments(*program), dir.path(), options);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(testutil::LinesAfter(r.out, program->last_summary_line),
              std::string("Unable to create file ") + program->output + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(program->name) + ": " + program->output + ": Permission denied\n");
    EXPECT_EQ(dir.List(), InputNames(*program));
  }
}

}  // namespace
