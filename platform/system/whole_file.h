// Reading a small file whole, and replacing one whole without ever leaving it half written.
#pragma once

#include <cstddef>
#include <string>

namespace kestravo {

enum class ReadResult { Read, Missing, Failed, TooLarge };

// Reads the regular file at path into contents. Missing when neither the file nor its folder
// exists; Failed when it exists but cannot be read (a folder, a device, no permission);
// TooLarge when it holds more than limit bytes (contents is then left empty).
ReadResult readWholeFile(const char* path, std::string& contents, std::size_t limit);

// Writes contents to an unnamed temporary file in the file's folder and renames it over path,
// so that path holds either its old or its new contents, whatever fails or kills the process.
// A symbolic link is followed, also one whose target does not exist yet, and its target
// replaced. An existing file keeps its permission bits (and, written by root, its owner and
// group), and one that is read-only (no write
// bit, or not writable by this user) is not replaced: the write fails, as it does on Windows.
bool replaceWholeFile(const char* path, const std::string& contents);

}  // namespace kestravo
