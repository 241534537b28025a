// The one reader of whole files: whatever stands in a file's place that is no plain file, or a
// file larger than its kind may be, is refused at once and unread; a plain file within the bound
// is read whole. Each read runs on a thread of its own, so that a reader that waits (a FIFO
// without a writer) or reads without end (/dev/zero) fails the case instead of holding it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/PlainFile.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/WithoutRootPowers.h"

namespace {

namespace fs = std::filesystem;

class PlainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(DRAVIK_BINARY_DIR) / "tmp" /
              ("plainfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    std::error_code ec;
    fs::permissions(folder_ / "closed", fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }

  // A listening socket at path, as a program that serves one leaves it.
  void Socket(const fs::path& path) {
    // Bound at a short name (a socket's name has room for 107 bytes), then moved in place.
    const std::string shortName = "/tmp/dravik-socket-" + std::to_string(::getpid());
    ::unlink(shortName.c_str());
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, shortName.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << shortName;
    ASSERT_EQ(::listen(socket_, 1), 0);
    ASSERT_EQ(::rename(shortName.c_str(), path.c_str()), 0) << path;
  }

  fs::path folder_;
  int socket_ = -1;
};

// The read on a thread of its own; nullopt when it has not ended within the wait limit (the
// thread is left behind: the case has failed anyway).
std::optional<win::PlainFile> ReadApart(const std::string& path, win::FileKind kind) {
  auto done = std::make_shared<std::promise<win::PlainFile>>();
  std::future<win::PlainFile> result = done->get_future();
  std::thread([done, path, kind] { done->set_value(win::ReadPlainFile(path, kind)); }).detach();
  if (result.wait_for(dravik_test::WaitLimit()) != std::future_status::ready) return std::nullopt;
  return result.get();
}

TEST_F(PlainFileTest, WhatIsNoPlainFileOrTooLargeIsRefusedAtOnceAndUnread) {
  const fs::path fifo = folder_ / "fifo", socket = folder_ / "socket", big = folder_ / "big";
  const fs::path toZero = folder_ / "to-zero", file = folder_ / "file";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Socket(socket);
  fs::create_directory(folder_ / "folder");
  fs::create_symlink("/dev/zero", toZero);
  std::ofstream(file, std::ios::binary) << "<layout/>";
  // Larger than a layout may be, without taking the disk: a file with a hole.
  {
    std::ofstream(big).put('x');
    fs::resize_file(big, win::MaxFileSize(win::FileKind::kResource) + 1);
  }
  // A FIFO a writer holds open and never writes to: an open that does not wait still reads on.
  const fs::path heldFifo = folder_ / "held-fifo";
  ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
  const int reader = ::open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(heldFifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);

  const struct {
    const char* name;
    fs::path path;
    win::PlainFile::Fault fault;
    const char* why;  // in the refusal's words
  } cases[] = {
      {"a FIFO without a writer", fifo, win::PlainFile::kNotPlain, "is a FIFO"},
      {"a FIFO a writer holds", heldFifo, win::PlainFile::kNotPlain, "is a FIFO"},
      {"a folder", folder_ / "folder", win::PlainFile::kNotPlain, "is a folder"},
      {"a socket", socket, win::PlainFile::kNotPlain, "is a socket"},
      {"/dev/zero", "/dev/zero", win::PlainFile::kNotPlain, "is a device"},
      {"a link to /dev/zero", toZero, win::PlainFile::kNotPlain, "is a device"},
      {"a file larger than its kind", big, win::PlainFile::kTooLarge, "more than a file of its kind may hold"},
      {"nothing", folder_ / "missing", win::PlainFile::kMissing, "is missing"},
      {"a plain file", file, win::PlainFile::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<win::PlainFile> read = ReadApart(c.path.string(), win::FileKind::kResource);
    ASSERT_TRUE(read) << "the read waits on what stands there";
    EXPECT_EQ(read->fault, c.fault) << read->why;
    EXPECT_NE(read->why.find(c.why), std::string::npos) << read->why;
    EXPECT_EQ(read->bytes, c.fault == win::PlainFile::kNone ? "<layout/>" : "") << "something was read";
    // A look says what a read would, without reading.
    EXPECT_EQ(win::ProbePlainFile(c.path.string(), win::FileKind::kResource).fault, c.fault);
  }
  ::close(writer);
  if (reader >= 0) ::close(reader);
}

// The bound is the kind's: a file a picture may be is too large for a small text.
TEST_F(PlainFileTest, TheBoundIsTheKinds) {
  const fs::path file = folder_ / "two-mib";
  std::ofstream(file).put('x');
  fs::resize_file(file, size_t{2} << 20);
  EXPECT_EQ(win::ReadPlainFile(file.string(), win::FileKind::kConfig).fault, win::PlainFile::kTooLarge);
  const win::PlainFile picture = win::ReadPlainFile(file.string(), win::FileKind::kPicture);
  EXPECT_TRUE(picture) << picture.why;
  EXPECT_EQ(picture.bytes.size(), size_t{2} << 20);
}

// A file that says it is empty and has content (as the kernel's own do) is held by the bound too.
TEST_F(PlainFileTest, AFileThatSaysItIsEmptyIsHeldByTheBound) {
  const win::PlainFile small = win::ReadPlainFile("/proc/self/status", size_t{1} << 20);
  EXPECT_TRUE(small) << small.why;
  EXPECT_NE(small.bytes.find("Pid:"), std::string::npos);
  const win::PlainFile bounded = win::ReadPlainFile("/proc/self/status", 16);
  EXPECT_EQ(bounded.fault, win::PlainFile::kTooLarge);
  EXPECT_TRUE(bounded.bytes.empty());
}

TEST_F(PlainFileTest, AFileClosedToTheUserIsToldUnreadable) {
  dravik_test::WithoutRootPowers user;
  ASSERT_TRUE(user.Ok());
  const fs::path file = folder_ / "closed";
  std::ofstream(file) << "secret";
  fs::permissions(file, fs::perms::none);
  const win::PlainFile read = win::ReadPlainFile(file.string(), win::FileKind::kConfig);
  EXPECT_EQ(read.fault, win::PlainFile::kUnreadable);
  EXPECT_NE(read.why.find("Permission denied"), std::string::npos) << read.why;
}

// The log is appended to only where a plain file is or none was: a FIFO without a reader, which
// an open for writing waits on, a folder, a socket and a device are refused.
TEST_F(PlainFileTest, TheAppendedFileIsAPlainOneOrRefused) {
  const fs::path fifo = folder_ / "fifo", socket = folder_ / "socket";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Socket(socket);
  fs::create_directory(folder_ / "folder");
  const struct {
    const char* name;
    fs::path path;
    const char* why;
  } cases[] = {
      {"a FIFO", fifo, "is a FIFO"},
      {"a folder", folder_ / "folder", "is a folder"},
      {"a socket", socket, "is a socket"},
      {"/dev/null", "/dev/null", "is a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = std::make_shared<std::promise<std::pair<int, std::string>>>();
    std::future<std::pair<int, std::string>> result = done->get_future();
    const std::string path = c.path.string();
    std::thread([done, path] {
      std::string why;
      const int fd = win::OpenPlainFileToAppend(path, 0600, &why);
      done->set_value({fd, why});
    }).detach();
    ASSERT_EQ(result.wait_for(dravik_test::WaitLimit()), std::future_status::ready) << "the open waits";
    const auto [fd, why] = result.get();
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  std::string why;
  const int fd = win::OpenPlainFileToAppend((folder_ / "day.log").string(), 0600, &why);
  ASSERT_GE(fd, 0) << why;
  EXPECT_EQ(::write(fd, "line\n", 5), 5);
  ::close(fd);
  EXPECT_EQ(fs::file_size(folder_ / "day.log"), 5u);
}

}  // namespace
