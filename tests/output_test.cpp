// The output file that appears under its name only when complete.
#include "output.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string, so a
// content check against it fails instead of throwing.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of this statement, so the file is complete on disk before
// the next line runs. An existing file is truncated first.
void WriteAll(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Collects every entry name except "." and "..", hidden names included. Comparing the result with
// a one-name set therefore catches any temporary file left beside the target.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// temp_ is declared before dir_ and target_, so it is initialised first and dir_ can take its
// path. Each test gets its own fresh directory.
class OutputTest : public ::testing::Test {
 protected:
  testutil::TempDir temp_;
  fs::path dir_ = temp_.path();
  fs::path target_ = dir_ / "out.gif";
};

TEST_F(OutputTest, CommitPutsTheFileInPlaceWithPlainCreatePermissions) {
  // With a mask of 027, a plain create at 0666 gives 0666 & ~027 = 0640, the mode checked below.
  // The mask is restored straight after the create so nothing else in the process sees it.
  mode_t old_mask = umask(027);
  std::FILE* out = CreateOutput(target_.c_str());
  umask(old_mask);
  ASSERT_NE(out, nullptr);
  std::fputs("GIF89a", out);
  EXPECT_FALSE(fs::exists(target_)) << "the name must stay free until the file is complete";
  // CommitOutput is handed fclose's result, so a failed close reaches it.
  ASSERT_TRUE(CommitOutput(std::fclose(out)));

  EXPECT_EQ(ReadAll(target_), "GIF89a");
  // A single name proves the temporary file was moved into place, not copied beside it.
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"out.gif"});
  struct stat st;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The new content is shorter than the old, so any leftover tail would show. Mode 0604 must survive
// even though a fresh create would not give it.
TEST_F(OutputTest, CommitReplacesAnEarlierFileKeepingItsPermissions) {
  WriteAll(target_, "an older and longer picture");
  ASSERT_EQ(chmod(target_.c_str(), 0604), 0);
  std::FILE* out = CreateOutput(target_.c_str());
  ASSERT_NE(out, nullptr);
  std::fputs("new", out);
  ASSERT_TRUE(CommitOutput(std::fclose(out)));
  EXPECT_EQ(ReadAll(target_), "new");
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"out.gif"});
  struct stat st;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The link must stay a link, the file it names must get the new bytes, and no temporary file may
// remain in the link target's directory.
TEST_F(OutputTest, ASymbolicLinkIsFollowed) {
  fs::create_directory(dir_ / "real");
  WriteAll(dir_ / "real" / "pic.gif", "old");
  fs::create_symlink("real/pic.gif", target_);
  std::FILE* out = CreateOutput(target_.c_str());
  ASSERT_NE(out, nullptr);
  std::fputs("new", out);
  ASSERT_TRUE(CommitOutput(std::fclose(out)));
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(ReadAll(dir_ / "real" / "pic.gif"), "new");
  EXPECT_EQ(Listing(dir_ / "real"), std::set<std::string>{"pic.gif"});
}

TEST_F(OutputTest, RefusesWhatAPlainCreateCannotMake) {
  fs::create_directory(dir_ / "taken.gif");
  for (const fs::path& name : {dir_ / "missing" / "out.gif", dir_ / "taken.gif"}) {
    SCOPED_TRACE(name);
    // Cleared first, so a nonzero value afterwards shows that CreateOutput itself set errno.
    errno = 0;
    EXPECT_EQ(CreateOutput(name.c_str()), nullptr);
    EXPECT_NE(errno, 0);
  }
  // No new name appears in the directory, and no temporary file is made inside the directory
  // called taken.gif.
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"taken.gif"});
  EXPECT_TRUE(fs::is_empty(dir_ / "taken.gif"));
}

// Every way a run can stop before its file is complete must leave the earlier
// file exactly as it was and no temporary file beside it.
struct EarlyStop {
  const char* name;
  std::function<void(std::FILE* out)> stop;
  // Of the exit status as RunInChild gives it (128 + a signal's number).
  std::function<bool(int status)> expected;
};
void PrintTo(const EarlyStop& c, std::ostream* os) {
  *os << c.name;
}

// Each stop runs in a child process after CreateOutput has succeeded. Its exit status is then
// tested with expected.
const EarlyStop kEarlyStops[] = {
    {"Discarded",
     [](std::FILE* out) {
       std::fclose(out);
       DiscardOutput();
     },
     [](int status) { return status == 0; }},
    {"EndReportedAFailure",
     [](std::FILE* out) {
       std::fclose(out);
       // If CommitOutput accepted EOF, the child would carry on and end with a status other than
       // 3.
       if (!CommitOutput(EOF)) {
         // _exit runs no exit handlers and flushes no stdio buffers, so the refusal by itself must
         // leave the directory as it was.
         _exit(3);
       }
     },
     [](int status) { return status == 3; }},
    {"WriteFailedOnAFullDisk",
     [](std::FILE* out) {
       // A file size limit makes the writes fail as a full disk would.
       signal(SIGXFSZ, SIG_IGN);
       // The limit is 16 bytes, and the 4096-byte write overflows it. SIGXFSZ is ignored so that
       // the write fails with EFBIG instead of killing the process.
       struct rlimit limit = {16, 16};
       setrlimit(RLIMIT_FSIZE, &limit);
       std::string block(4096, 'x');
       std::fwrite(block.data(), 1, block.size(), out);
       // fclose alone does not report a write that failed before it.
       int end = std::ferror(out) ? EOF : 0;
       if (std::fclose(out) != 0) {
         end = EOF;
       }
       if (!CommitOutput(end)) {
         // The status is 4 only if errno still holds EFBIG after the close and CommitOutput; any
         // other errno gives 5.
         _exit(errno == EFBIG ? 4 : 5);
       }
     },
     [](int status) { return status == 4; }},
    {"ExitWhileWriting",
     [](std::FILE* out) {
       std::fputs("half", out);
       // std::exit runs exit handlers and flushes "half" into the temporary file, and that file
       // must still be gone afterwards.
       std::exit(1);  // as FatalError does
     },
     [](int status) { return status == 1; }},
    {"TerminatedWhileWriting",
     [](std::FILE* out) {
       std::fputs("half", out);
       // The flush puts real data in the temporary file before the signal arrives. The SIGINT case
       // below leaves its data buffered.
       std::fflush(out);
       raise(SIGTERM);
     },
     [](int status) { return status == 128 + SIGTERM; }},
    {"InterruptedWhileWriting",
     [](std::FILE* out) {
       std::fputs("half", out);
       raise(SIGINT);
     },
     [](int status) { return status == 128 + SIGINT; }},
};

class OutputEarlyStop : public OutputTest, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(OutputEarlyStop, LeavesTheEarlierFileAndNoTemporaryFile) {
  WriteAll(target_, "the user's earlier picture");
  // The file is backdated by a day, so a rewrite, even one with identical bytes, would change its
  // modification time.
  fs::last_write_time(target_, fs::file_time_type::clock::now() - std::chrono::hours(24));
  auto before = fs::last_write_time(target_);
  const std::string name = target_.string();

  // A separate process keeps each case's exits and signals from ending the test run. The name is
  // copied into a plain string before the child starts.
  const int status = testutil::RunInChild([&] {
                       std::FILE* out = CreateOutput(name.c_str());
                       if (out == nullptr) {
                         // No case expects 100, so a failed create fails every case.
                         _exit(100);
                       }
                       GetParam().stop(out);
                     }).status;

  EXPECT_TRUE(GetParam().expected(status)) << "exit status " << status;
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"out.gif"});
  EXPECT_EQ(ReadAll(target_), "the user's earlier picture");
  EXPECT_EQ(fs::last_write_time(target_), before);
}

// Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(All, OutputEarlyStop, ::testing::ValuesIn(kEarlyStops),
                         [](const ::testing::TestParamInfo<EarlyStop>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
