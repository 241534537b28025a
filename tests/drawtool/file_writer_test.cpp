// The drawing store's file writer: what lands on the disk after a run of writes and removals,
// whether they were carried out one by one or queued behind a held writer; waiting for one path;
// a failed write; the end of the writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/FileUtil.h"
#include "drawtool/DrawFileWriter.h"
#include "platform/kit/SLogger.h"

namespace {

namespace fs = std::filesystem;

class DrawFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("drawwriter-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Every file in the folder tree with its text.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder_))
      if (e.is_regular_file()) files[fs::relative(e.path(), folder_).string()] = ReadFileToString(e.path().string());
    return files;
  }

  fs::path folder_;
};

TEST_F(DrawFileWriterTest, TheDiskHoldsTheLastStateOfEachPathHeldOrNot) {
  struct Op {
    const char* path;
    std::optional<std::string> text;  // none: remove
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> before;
    std::vector<Op> ops;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"the last write wins", {}, {{"a", "1"}, {"a", "2"}, {"a", "3"}}, {{"a", "3"}}},
      {"a removal after writes", {{"a", "0"}}, {{"a", "1"}, {"a", std::nullopt}}, {}},
      {"a write after a removal", {{"a", "0"}}, {{"a", std::nullopt}, {"a", "2"}}, {{"a", "2"}}},
      {"each path its own last",
       {{"b", "0"}},
       {{"a", "1"}, {"b", "1"}, {"a", "2"}, {"b", std::nullopt}, {"c", "1"}},
       {{"a", "2"}, {"c", "1"}}},
      {"an empty text is a file", {}, {{"a", "1"}, {"a", ""}}, {{"a", ""}}},
      {"a folder made for the file", {}, {{"sub/d", "1"}}, {{"sub/d", "1"}}},
  };
  for (const auto& c : cases)
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (held ? ", queued behind a held writer" : ", one by one"));
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      for (const auto& [name, text] : c.before) ASSERT_TRUE(SaveStringToFile(Path(name), text));
      DrawFileWriter writer;
      if (held) writer.Hold();
      for (const Op& op : c.ops) {
        if (op.text)
          writer.Write(Path(op.path), *op.text, "drawing file");
        else
          writer.Remove(Path(op.path));
      }
      if (held) {
        EXPECT_EQ(Files(), c.before) << "the held writer touched the disk";
      }
      writer.Flush();
      EXPECT_EQ(Files(), c.after);
    }
}

TEST_F(DrawFileWriterTest, AWaitForOnePathCarriesOutWhatIsQueuedUpToIt) {
  DrawFileWriter writer;
  writer.Hold();
  writer.Write(Path("a"), "1", "drawing file");
  writer.Write(Path("b"), "1", "drawing file");
  writer.WaitFor(Path("a"));
  EXPECT_EQ(ReadFileToString(Path("a")), "1");
  writer.WaitFor(Path("nothing queued"));  // returns at once
  writer.Write(Path("a"), "2", "drawing file");
  writer.Flush();
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"a", "2"}, {"b", "1"}}));
}

// A write that fails is logged from the writer's thread and the writes after it go on.
TEST_F(DrawFileWriterTest, AFailedWriteIsLoggedAndTheOthersStillLand) {
  std::mutex mutex;
  std::vector<std::string> lines;
  kit::SLogger::Sink before = kit::SLogger::Get().SetSink([&](kit::LogLevel, const std::string& tag, const std::string& line) {
    std::lock_guard lock(mutex);
    if (tag == "drawtool") lines.push_back(line);
  });
  fs::create_directories(folder_ / "a folder");
  {
    DrawFileWriter writer;
    writer.Write(Path("a folder"), "1", "drawing index");
    writer.Write(Path("b"), "1", "drawing file");
    writer.Flush();
  }
  kit::SLogger::Get().SetSink(before);
  EXPECT_TRUE(fs::is_directory(folder_ / "a folder"));
  EXPECT_EQ(ReadFileToString(Path("b")), "1");
  EXPECT_EQ(lines, std::vector<std::string>{"drawing index not written: " + Path("a folder")});
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"b", "1"}})) << "a temporary was left behind";
}

// The program's end: what is still queued reaches the disk before the writer is gone.
TEST_F(DrawFileWriterTest, TheEndOfTheWriterCarriesOutWhatIsQueued) {
  {
    DrawFileWriter writer;
    writer.Hold();
    writer.Write(Path("a"), "1", "drawing file");
    writer.Remove(Path("b"));
  }
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"a", "1"}}));
}

}  // namespace
