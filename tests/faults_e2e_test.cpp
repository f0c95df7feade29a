// What avanim and avface say when something goes wrong underneath them:
// storage running out at any allocation, inputs that fail to be read, frames
// that their file ends inside, and character names that would steer a
// terminal. The real programs run in a fresh directory; the faults are real
// ones (a read the kernel refuses) or injected into the process by
// fault_shim.cpp, loaded with LD_PRELOAD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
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

constexpr char kIni[] = "Colors=% #,!!!!!!\nSpec=12\nName=Tamsin\n";
constexpr std::uint8_t kPlain = 120;
constexpr char kEarlier[] = "an earlier picture";

// A Feline's poses: @S1 is frame 43, @E1 47, @E3 48; the male Feline's
// portrait is frame 17.
std::string PlayerFile() {
  return QpkBuilder()
      .Frame(43, QpkFrame::Filled(3, 4, kPlain, 10, 20))
      .Frame(47, QpkFrame::Filled(5, 2, 7, 30, 40))
      .Frame(48, QpkFrame::Filled(60, 100, 9))  // more than one read buffer
      .Bytes();
}
std::string PortraitFile() {
  return QpkBuilder().Frame(17, QpkFrame::Filled(95, 95, 9)).Bytes();  // ditto
}

// One program with the inputs of a complete run.
struct ProgramCase {
  const char* name;
  const char* program;
  const char* sprite_name;
  std::string sprite;
  std::vector<std::string> args;
  const char* output;
};
void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.name;
}

const ProgramCase kPrograms[] = {
    {"avanim",
     QUENDREL_AVANIM,
     "player.qpk",
     PlayerFile(),
     {"-s5", "-d25", "anim.gif", "@S1", "@E1", "@E3", "@S1"},
     "anim.gif"},
    {"avface", QUENDREL_AVFACE, "portrait.qpk", PortraitFile(), {"-b3", "face.gif"}, "face.gif"},
};

// The directory of a run: the inputs and an earlier output.
void Lay(const TempDir& dir, const ProgramCase& c, const std::string& ini = kIni) {
  dir.Write("quendrel.ini", ini);
  dir.Write(c.sprite_name, c.sprite);
  dir.Write(c.output, kEarlier);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// ---- Storage running out ------------------------------------------------------

// Why the cases that load the fault shim are skipped where it is not built.
constexpr char kNoShim[] =
    "the fault shim stands in for C library functions, which the sanitizers' runtime does "
    "too; it is built without sanitizers only";

class OutOfMemory : public ::testing::TestWithParam<ProgramCase> {};

#ifdef QUENDREL_FAULT_SHIM

// What the shim reported: how many allocations main and what followed made,
// and which one it failed (0: none).
struct AllocationReport {
  long count = -1;
  long failed = 0;
};
AllocationReport ReadReport(const std::string& path) {
  AllocationReport report;
  std::istringstream in(testutil::ReadFile(path));
  for (std::string word; in >> word;) {
    if (word == "allocations") {
      in >> report.count;
    } else if (word == "failed") {
      in >> report.failed;
    }
  }
  std::remove(path.c_str());
  return report;
}

// The lines a program prints on standard output in place of finishing when a
// step it cannot go on from fails.
bool IsStopLine(const std::string& line, const ProgramCase& c) {
  const std::string output = c.output;
  return line == "Can't read quendrel.ini" || line == std::string("Can't read ") + c.sprite_name ||
         line == "Unable to create file " + output || line == "Can't Set Width1" ||
         line == "Can't Set Width2" || line == "Can't Set Height1" || line == "Can't Set Height2" ||
         line == "Out of memory";
}

// Every allocation from main on is failed in turn, once alone (the program
// may go on) and once with every later one failing too (storage stays
// exhausted). Each run either ends as a normal run does, to the byte, or
// stops with status 1, the earlier picture untouched, no temporary file, the
// normal run's lines up to where it stopped (and at most the line of the
// step that failed), and "out of memory" on standard error.
#endif  // QUENDREL_FAULT_SHIM

TEST_P(OutOfMemory, EveryAllocationFailingEndsInAPictureOrTheReason) {
#ifndef QUENDREL_FAULT_SHIM
  GTEST_SKIP() << kNoShim;
#else
  const ProgramCase& c = GetParam();
  TempDir dir;
  TempDir reports;
  const std::string report = reports.File("report");
  Lay(dir, c);
  const RunResult normal = testutil::RunProgram(c.program, c.args, dir.path());
  ASSERT_EQ(normal.status, 0) << normal.out;
  ASSERT_EQ(normal.err, "");
  const std::string picture = testutil::ReadFile(dir.File(c.output));
  const std::vector<std::string> files = dir.List();
  const std::vector<std::string> normal_lines = Lines(normal.out);

  const std::string preload = std::string("LD_PRELOAD=") + QUENDREL_FAULT_SHIM;
  const std::string report_env = "QUENDREL_ALLOCATION_REPORT=" + report;
  Lay(dir, c);
  const RunResult counted =
      testutil::RunProgram(c.program, c.args, dir.path(), RunOptions{.env = {preload, report_env}});
  ASSERT_EQ(counted.out, normal.out) << "the shim alone changes the run";
  const AllocationReport total = ReadReport(report);
  ASSERT_GT(total.count, 0) << "the shim counted nothing";
  ASSERT_EQ(total.failed, 0);

  int stopped = 0;
  int finished = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const char* mode : {"QUENDREL_FAIL_ALLOCATION=", "QUENDREL_FAIL_ALLOCATIONS_FROM="}) {
    for (long n = 1; n <= total.count; ++n) {
      SCOPED_TRACE(std::string(mode) + std::to_string(n));
      Lay(dir, c);
      const RunResult r =
          testutil::RunProgram(c.program, c.args, dir.path(),
                               RunOptions{.env = {preload, report_env, mode + std::to_string(n)}});
      ASSERT_EQ(ReadReport(report).failed, n) << "the shim did not fail allocation " << n;
      EXPECT_EQ(dir.List(), files) << "a file left behind or removed";
      if (r.status == 0) {
        ++finished;
        EXPECT_EQ(r.out, normal.out);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(testutil::ReadFile(dir.File(c.output)) == picture) << "another picture";
        continue;
      }
      ++stopped;
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.err, std::string(c.name) + ": out of memory\n") << r.out;
      EXPECT_EQ(testutil::ReadFile(dir.File(c.output)), kEarlier);
      const std::vector<std::string> lines = Lines(r.out);
      std::size_t same = 0;
      while (same < lines.size() && same < normal_lines.size() &&
             lines[same] == normal_lines[same]) {
        ++same;
      }
      ASSERT_LT(same, normal_lines.size()) << "a failed run printed the whole normal output";
      EXPECT_LE(lines.size(), same + 1) << r.out;
      if (same < lines.size()) {
        EXPECT_TRUE(IsStopLine(lines[same], c)) << "a wrong reason: " << lines[same];
      }
      if (HasFailure()) {
        return;  // the first run that goes wrong tells enough
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%s: %ld allocations, each failed alone and from there on: %d runs stopped, %d "
      "finished, %.1f s\n",
      c.name, total.count, stopped, finished, seconds);
  EXPECT_GT(stopped, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Programs, OutOfMemory, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& p) {
                           return std::string(p.param.name);
                         });

// ---- Inputs that cannot be read -------------------------------------------------

class ReadFault : public ::testing::TestWithParam<std::tuple<ProgramCase, const char*>> {};

// An input that opens but whose reading fails: /proc/self/mem, read from
// address 0, which the kernel refuses with EIO on the first read; a
// directory, which the programs refuse when they open it. Either way the
// input's line says it cannot be read and standard error says why; the run
// stops with status 1 before anything is written.
TEST_P(ReadFault, IsNamedWithTheSystemsReason) {
  const auto& [c, which] = GetParam();
  const std::string file = std::string(which) == "ini" ? "quendrel.ini" : c.sprite_name;
  for (const auto& [fault, reason] :
       {std::pair<const char*, const char*>{"mem", "Input/output error"},
        {"directory", "Is a directory"}}) {
    SCOPED_TRACE(fault);
    TempDir dir;
    Lay(dir, c);
    ASSERT_EQ(std::remove(dir.File(file).c_str()), 0);
    if (std::string(fault) == "mem") {
      ASSERT_EQ(symlink("/proc/self/mem", dir.File(file).c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(dir.File(file).c_str(), 0755), 0);
    }
    const std::vector<std::string> files = dir.List();
    const RunResult r = testutil::RunProgram(c.program, c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).back(), "Can't read " + file);
    EXPECT_EQ(r.err, std::string(c.name) + ": " + file + ": " + reason + "\n");
    EXPECT_EQ(dir.List(), files);
    EXPECT_EQ(testutil::ReadFile(dir.File(c.output)), kEarlier);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadFault,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values("ini", "sprite")),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param);
                         });

// A read that fails after the first 4096 bytes of a longer file came in:
// the error is not taken for the end of the data, whose lines would make a
// picture of what was read.
TEST_P(ReadFault, PartWayThroughIsAFailureNotTheEnd) {
#ifndef QUENDREL_FAULT_SHIM
  GTEST_SKIP() << kNoShim;
#else
  const auto& [c, which] = GetParam();
  const std::string file = std::string(which) == "ini" ? "quendrel.ini" : c.sprite_name;
  // Lines of no key fill the character file beyond one read buffer; the key
  // lines follow, so a read that stops early loses the name.
  std::string ini;
  while (ini.size() < 6000) {
    ini += "; a note that is no key\n";
  }
  ini += kIni;
  TempDir dir;
  Lay(dir, c, ini);
  ASSERT_GT(testutil::ReadFile(dir.File(file)).size(), 4096u);
  const std::vector<std::string> files = dir.List();
  const RunResult normal = testutil::RunProgram(c.program, c.args, dir.path());
  ASSERT_EQ(normal.status, 0) << "the files make a picture when read whole";
  dir.Write(c.output, kEarlier);

  const RunResult r =
      testutil::RunProgram(c.program, c.args, dir.path(),
                           RunOptions{.env = {std::string("LD_PRELOAD=") + QUENDREL_FAULT_SHIM,
                                              "QUENDREL_BREAK_READS=" + file}});
  EXPECT_EQ(r.status, 1);
  const std::string title = Lines(normal.out).front();
  EXPECT_EQ(r.out, title + "\n     INI: quendrel.ini\nCan't read " + file + "\n");
  EXPECT_EQ(r.err, std::string(c.name) + ": " + file + ": Input/output error\n");
  EXPECT_EQ(dir.List(), files);
  EXPECT_EQ(testutil::ReadFile(dir.File(c.output)), kEarlier);
#endif
}

TEST(OutputFault, TheReasonFollowsTheLine) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Lay(dir, c);
    ASSERT_EQ(std::remove(dir.File(c.output).c_str()), 0);
    ASSERT_EQ(mkdir(dir.File(c.output).c_str(), 0755), 0);
    const RunResult r = testutil::RunProgram(c.program, c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).back(), std::string("Unable to create file ") + c.output);
    EXPECT_EQ(r.err, std::string(c.name) + ": " + c.output + ": Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File(c.output)));
  }
}

// ---- Frames that the file ends inside -----------------------------------------------

// Two frames that the file ends inside (their headers claim 127 x 127), each
// drawn several times: the animation is made as ever, and each frame is
// named once on standard error, when it is first drawn.
TEST(CutShortFrame, IsWarnedAboutOncePerFrame) {
  QpkFrame cut = QpkFrame::Filled(1, 3, kPlain);
  cut.width = 127;
  cut.height = 127;
  TempDir dir;
  dir.Write("quendrel.ini", kIni);
  dir.Write("player.qpk", QpkBuilder().Frame(47, cut).Frame(48, cut).Bytes());
  const RunResult r = testutil::RunProgram(
      QUENDREL_AVANIM, {"anim.gif", "@E3", "@E1", "@E3", "@S1", "@E1", "@E3"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testutil::LinesAfter(r.out, "      Positions: "),
            "Drawing Tamsin walking east...\n"
            "Drawing Tamsin standing east...\n"
            "Drawing Tamsin walking east...\n"
            "Drawing Tamsin standing south...\n"
            "Drawing Tamsin standing east...\n"
            "Drawing Tamsin walking east...\n"
            "anim.gif created.\n");
  EXPECT_EQ(r.err,
            "avanim: player.qpk: frame 48 is cut short; missing pixels drawn as 255\n"
            "avanim: player.qpk: frame 47 is cut short; missing pixels drawn as 255\n");
  EXPECT_EQ(testutil::DecodeBoth(dir.File("anim.gif")).frames.size(), 6u);
}

// ---- Names that would steer a terminal ------------------------------------------

// A name holding an escape sequence (one that sets the window title), a
// bell, a tab, a DEL and UTF-8 letters. On a terminal the control characters
// show as \xNN and the letters as they are; into a pipe or a file the bytes
// go as they stand.
TEST(ControlCharacters, InTheNameAreEscapedOnATerminalOnly) {
  const std::string name = "\x1b]0;owned\x07Ta\tm\x7fsin \xc3\xa9";
  const std::string shown = "\\x1b]0;owned\\x07Ta\\x09m\\x7fsin \xc3\xa9";
  for (const ProgramCase& c : kPrograms) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? " on a terminal" : " into a pipe"));
      TempDir dir;
      Lay(dir, c, "Spec=12\nName=" + name + "\n");
      RunOptions options;
      if (terminal) {
        options.out = RunOptions::Stream::kTerminal;
      }
      const RunResult r = testutil::RunProgram(c.program, c.args, dir.path(), options);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      const std::string expected = terminal ? shown : name;
      EXPECT_NE(r.out.find("\n    Name: " + expected + "\n"), std::string::npos) << r.out;
      if (std::string(c.name) == "avanim") {
        EXPECT_NE(r.out.find("\nDrawing " + expected + " standing south...\n"), std::string::npos)
            << r.out;
      }
      if (terminal) {
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out.find('\x07'), std::string::npos);
      }
    }
  }
}

}  // namespace
