#include "base/FileUtil.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "tests/support/FileCuts.h"
#include "tests/support/WaitLimit.h"

namespace fs = std::filesystem;

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("fileutil_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string P(const std::string& rel) const { return (root_ / rel).string(); }
  size_t EntriesIn(const fs::path& dir) const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path root_;
};

TEST_F(FileUtilTest, SaveCreatesMissingFoldersAndReplaces) {
  std::string path = P("a/b/c/file.bin");
  std::string content("x\0y", 3);
  ASSERT_TRUE(SaveStringToFile(path, content));
  EXPECT_EQ(ReadFileToString(path), content);
  ASSERT_TRUE(SaveStringToFile(path, "new"));
  EXPECT_EQ(ReadFileToString(path), "new");
  ASSERT_TRUE(SaveStringToFile(path, ""));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(EntriesIn(root_ / "a/b/c"), 1u);  // no temporary left behind
}

TEST_F(FileUtilTest, BackslashesSeparateFolders) {
  std::string path = root_.string() + "\\cache\\areaCode.json";
  ASSERT_TRUE(SaveStringToFile(path, "[]"));
  EXPECT_TRUE(fs::exists(root_ / "cache" / "areaCode.json"));
  EXPECT_EQ(ReadFileToString(path), "[]");
}

TEST_F(FileUtilTest, RefusesBareNameAndFolderTarget) {
  EXPECT_FALSE(SaveStringToFile("bare_name_never_written.txt", "x"));
  EXPECT_FALSE(fs::exists("bare_name_never_written.txt"));
  fs::create_directories(root_ / "dir");
  EXPECT_FALSE(SaveStringToFile(P("dir"), "x"));
  EXPECT_TRUE(fs::is_directory(root_ / "dir"));
  EXPECT_EQ(EntriesIn(root_), 1u);
}

TEST_F(FileUtilTest, ShortWriteIsReportedAndKeepsOldContent) {
  std::string path = P("big.bin");
  ASSERT_TRUE(SaveStringToFile(path, "old"));
  // A file-size limit makes the write come up short, as a full disk would.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool saved = SaveStringToFile(path, std::string(100000, 'z'));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileToString(path), "old");
  EXPECT_EQ(EntriesIn(root_), 1u);
}

// A drawing saved is a drawing kept: a power cut at any moment of a save leaves the file as it
// was or as saved, whole, and once the save has answered, as saved, in a folder made for it too.
TEST_F(FileUtilTest, APowerCutLeavesTheOldFileOrTheNewAndAfterTrueTheNew) {
  const struct {
    const char* name;
    const char* file;
    const char* before;  // null: no file yet
  } cases[] = {
      {"a file replaced", "drawtool/key_draw_index.idx", "old index"},
      {"the first file of a new folder", "UserData/100042/drawtool/key_draw_index.idx", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P("case" + std::to_string(&c - cases) + "/" + c.file);
    std::map<std::string, std::string> before;
    if (c.before) {
      ASSERT_TRUE(SaveStringToFile(path, c.before));
      before[path] = c.before;
    }
    filecuts::Recorder disk({root_.string()}, before);
    {
      filecuts::Recorder::Watch watch(&disk);
      ASSERT_TRUE(SaveStringToFile(path, "new index"));
    }
    for (const std::string& fault : disk.ReplaceFaults(path, c.before ? std::optional<std::string>(c.before) : std::nullopt, "new index"))
      ADD_FAILURE() << fault;
  }
}

TEST_F(FileUtilTest, ReadWholeFileOrEmpty) {
  EXPECT_EQ(ReadFileToString(P("missing")), "");
  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::ofstream(P("big"), std::ios::binary) << big;
  EXPECT_EQ(ReadFileToString(P("big")), big);
  EXPECT_EQ(ReadFileToString(root_.string()), "");  // a folder reads as nothing
}

// A FIFO put where a file was, with no writer or with one that keeps it open, reads as nothing
// and at once, as a folder does: a read that waited would hold its thread, and a quit that
// joins it, for ever.
TEST_F(FileUtilTest, WhatIsNoPlainFileReadsAsNothingAtOnce) {
  const std::string fifo = P("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    bool writer;  // the FIFO is held open by a writer that has written a few bytes
  } cases[] = {
      {"a FIFO nobody writes", fifo, false},
      {"a FIFO a writer holds open", fifo, true},
      {"a folder", root_.string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int writer = -1;
    if (c.writer) {
      writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, "\x89PNG", 4), 4);
    }
    auto read = std::async(std::launch::async, [&] { return ReadFileToString(c.path); });
    const bool waited = read.wait_for(dravik_test::WaitLimit()) != std::future_status::ready;
    // A read that waits is let go (its writer gone, or one come and gone), so that a failure
    // does not hold the suite.
    if (writer >= 0) ::close(writer);
    while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    EXPECT_FALSE(waited) << "the read waited on what is no plain file";
    EXPECT_EQ(read.get(), "");
  }
}

TEST(GetDirectoryPart, Cases) {
  const std::tuple<std::string, bool, std::string> cases[] = {
      {"C:\\data\\file.txt", true, "C:\\data\\"}, {"folder/file", true, "folder/"},
      {"/file", false, ""},                      {"dir/", true, "dir/"},
      {"a", false, ""},                          {"", false, ""},
      {"name", false, ""},                        {"a\\b/c", true, "a\\b/"},
  };
  for (const auto& [path, ok, dir] : cases) {
    std::string out;
    EXPECT_EQ(GetDirectoryPart(path, &out), ok) << path;
    EXPECT_EQ(out, dir) << path;
  }
}

TEST_F(FileUtilTest, DirectoryTrees) {
  EXPECT_TRUE(CreateDirectoryTree(u"" + std::u16string()) == false);
  std::string deep = P("x/y/z");
  EXPECT_TRUE(CreateDirectoryTreeA(deep));
  EXPECT_TRUE(CreateDirectoryTreeA(deep));  // already there
  EXPECT_TRUE(fs::is_directory(deep));
  std::ofstream(P("x/y/z/f")) << "1";
  EXPECT_TRUE(DeleteDirectoryTree(P("x")));
  EXPECT_FALSE(fs::exists(P("x")));
  EXPECT_TRUE(DeleteDirectoryTree(P("nothing_here")));
  std::ofstream(P("plain")) << "1";
  EXPECT_FALSE(DeleteDirectoryTree(P("plain")));
  EXPECT_TRUE(fs::exists(P("plain")));
  EXPECT_FALSE(CreateDirectoryTreeA(P("plain/sub")));
}

TEST(PathSeparators, Cases) {
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_FALSE(IsPathSeparator('\0'));
  EXPECT_FALSE(IsPathSeparator(':'));
  EXPECT_TRUE(StartsWithPathSeparator("/x"));
  EXPECT_FALSE(StartsWithPathSeparator(""));
  EXPECT_FALSE(StartsWithPathSeparator("x/"));
}

// Server and user texts become folder and file names; none may lead out of its folder.
TEST(PathInside, OnlyPathsThatStayInTheFolderAreBuilt) {
  struct Case {
    const char* name;
    std::string relative;
    std::optional<std::string> path;
  } cases[] = {
      {"an account number", "100042", "/opt/app/UserData/100042"},
      {"a sub-folder", "100042/drawtool/", "/opt/app/UserData/100042/drawtool/"},
      {"a dot folder inside", "./a/../b", "/opt/app/UserData/b"},
      {"two up", "../../x", std::nullopt},
      {"one up after one down", "a/../../x", std::nullopt},
      {"back-slashes up", "..\\..\\x", std::nullopt},
      {"up and back in", "../UserData/x", std::nullopt},
      {"absolute", "/etc/passwd", std::nullopt},
      {"absolute with back-slash", "\\etc\\passwd", std::nullopt},
      {"the folder itself", ".", std::nullopt},
      {"down and up again", "a/..", std::nullopt},
      {"empty", "", std::nullopt},
      {"NUL", std::string("ok\0/../..", 9), std::nullopt},
      {"dots in a name", "..x", "/opt/app/UserData/..x"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathInside("/opt/app/UserData", c.relative), c.path) << c.name;
  EXPECT_EQ(PathInside("/opt/app/UserData/", "1"), "/opt/app/UserData/1") << "a final separator is kept once";
  EXPECT_EQ(PathInside("", "1"), std::nullopt);
}

}  // namespace
