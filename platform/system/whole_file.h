// Reading a small file whole, and replacing one whole without ever leaving it half written.
#pragma once

#include <string>

namespace kestravo {

enum class ReadResult { Read, Missing, Failed };

// Reads the regular file at path into contents. Missing when neither the file nor its folder
// exists; Failed when it exists but cannot be read (a folder, a device, no permission).
ReadResult readWholeFile(const char* path, std::string& contents);

// Writes contents to a temporary file in the file's folder and renames it over path, so that
// path holds either its old or its new contents, whatever fails. A symbolic link is followed
// and its target replaced; an existing file keeps its permission bits.
bool replaceWholeFile(const char* path, const std::string& contents);

}  // namespace kestravo
