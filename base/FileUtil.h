// Whole-file reads and writes of the program's small files, and a few folder helpers.
// Paths are UTF-8; both "\" and "/" separate components. Stateless; each file should have one
// writer at a time.
#pragma once

#include <optional>
#include <string>

#include "platform/win/PlainFile.h"

// Writes the content whole, creating missing folders. A path without a folder part is refused.
// The content goes to a temporary file that replaces the target only when every byte was
// written and synced, so a full disk never leaves a cut file behind and is reported as false;
// true means on the disk: a power cut at any moment leaves the old file or the new, and after
// true, the new. It waits for the disk: call it from a worker. With ownerOnly the file is
// readable by its owner alone (for what holds a secret).
bool SaveStringToFile(const std::string& path, const std::string& content, bool ownerOnly = false);
// Empty for a missing or unreadable file, for anything but a plain file (a folder, a FIFO, a
// device), which is never waited on, and for a file larger than its kind may be, which is not
// read (callers treat empty as absent). win::ReadPlainFile says which of these it was.
std::string ReadFileToString(const std::string& path, win::FileKind kind = win::FileKind::kData);

// Folder part of the path, up to and including its last separator (position 0 is never
// looked at); a path ending in a separator is returned whole. False when there is none.
bool GetDirectoryPart(const std::string& path, std::string* out);

// Create the folder and every missing parent; an existing folder is success.
bool CreateDirectoryTree(const std::u16string& path);
// The same for a path in the system code page.
bool CreateDirectoryTreeA(const std::string& path);
// Deletes a folder with its content. Nothing at the path is success; a plain file is refused.
bool DeleteDirectoryTree(const std::string& path);

// folder joined with a relative path made from server or user text (an account number, an
// instrument code, a name read from a file), or nothing when the result would not lie inside
// folder: an absolute or empty path, a ".." that climbs out, a NUL. Either separator counts;
// the check is on the text, so build every such path through here.
std::optional<std::string> PathInside(const std::string& folder, const std::string& relative);

bool IsPathSeparator(char c);
bool StartsWithPathSeparator(const std::string& text);
