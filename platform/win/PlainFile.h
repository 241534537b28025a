// The one way the program reads a file whole, its own (layouts, tables, pictures, the formula
// store) as the user's (settings texts, the registry, drawings, caches): only a plain file is
// read, and only as large as its kind may be. Whatever else stands in a file's place (a FIFO, a
// socket, a device, also behind a link such as one to /dev/zero, or a folder) is refused at once,
// never waited on; a file larger than its kind (a 2 GB file where a layout belongs) is refused
// unread. The same holds for the one file the program appends to, its log.
//
// Paths are native ("/" separates). Stateless and thread-safe; every call may wait for the disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace win {

// What a file holds, which bounds how large it may be.
enum class FileKind {
  kConfig,    // a small text: "server.ini", "logger.cfg", the registry, a system fact (1 MiB)
  kResource,  // a layout, language table, menu, UI definition or skin table (8 MiB)
  kPicture,   // an image of a theme, a skin or the picture cache (32 MiB)
  kData,      // the formula store, a drawing file, a cached list (64 MiB)
};
size_t MaxFileSize(FileKind kind);

struct PlainFile {
  enum Fault { kNone, kMissing, kNotPlain, kTooLarge, kUnreadable };
  Fault fault = kNone;
  // What stands in the way, to follow the path in a message ("is a FIFO", "cannot be read
  // (Permission denied)"); empty when read.
  std::string why;
  std::string bytes;  // the whole content, when read
  explicit operator bool() const { return fault == kNone; }
};

// The file's content, or why it was not read. A file that grows past the bound while it is read
// is refused too.
PlainFile ReadPlainFile(const std::string& path, FileKind kind);
PlainFile ReadPlainFile(const std::string& path, size_t maxBytes);
// Whether ReadPlainFile would read the file (opened, a plain file, within the bound), without
// reading it: a look over many files at once.
PlainFile ProbePlainFile(const std::string& path, FileKind kind);

// Opens the file to append to (made with mode, less the umask, when missing); -1, with *why
// saying what stands there, for anything but a plain file, which is never waited on (an open
// for writing of a FIFO waits for a reader).
int OpenPlainFileToAppend(const std::string& path, mode_t mode, std::string* why);

}  // namespace win
