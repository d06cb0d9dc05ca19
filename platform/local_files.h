#pragma once
// Local files at the toolkit boundary. This Qt decodes file names as UTF-8 and turns any other
// byte into U+FFFD, and encodes them back as such, so a path under a directory whose name is not
// UTF-8 cannot be named to Qt at all. Files are therefore read here by their bytes (the file
// level writes them), and documents go to the desktop's launcher as those bytes.

#include <sys/stat.h>

#include <QString>
#include <filesystem>
#include <string>

namespace platform {

// The whole of a regular file; false when it is missing, not a regular file or unreadable.
bool readLocalFile(const std::filesystem::path& file, std::string& bytes);

// The same, telling why not: 0, the errno of the failed step (ENOENT: there is no such file),
// or kNotRegularFile. `loaded`, where given, gets the file's status as it was read.
inline constexpr int kNotRegularFile = -1;
int loadLocalFile(const std::filesystem::path& file, std::string& bytes, struct stat* loaded = nullptr);

// A path as text for people to read: its bytes as UTF-8 where they are, else as Latin-1.
QString displayPath(const std::filesystem::path& file);

// The system's English description of an errno ("No space left on device"), whatever the locale.
QString errorText(int error);

}  // namespace platform
