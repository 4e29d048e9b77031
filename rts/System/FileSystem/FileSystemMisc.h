// Listings the application shell asks the file system for while it starts:
// the images the splash screen is chosen from. Stateless; called by the
// file-system start-up, reads only the settings and the disk. Unsynced.
#pragma once

#include <string>
#include <vector>

namespace FileSystemMisc {
/// The "*.png" and "*.jpg" files of the directory the setting SplashScreenDir
/// names, or else of the "base" directory beside the executable; may be empty.
std::vector<std::string> GetSplashScreenFiles();
} // namespace FileSystemMisc
