// Finds the settings files: the writable "tarnelsettings.cfg" first, then the
// versioned, plain and legacy files of the writable and the data directories
// that exist. Stateless; called from the main thread during start-up. Unsynced.
#pragma once

#include <string>
#include <vector>

namespace ConfigLocater {
/// A settings file named on the command line, made absolute against the current
/// working directory; call it before start-up moves there to the writable directory.
/// An empty or absolute path is returned as it is.
std::string ResolveCommandLinePath(const std::string& path);

/// Appends the settings files of the located data directories, writable one first.
void GetDefaultLocations(std::vector<std::string>& locations);

/// Appends the settings files found in the writable directory and then in the
/// data directories; every directory must end in a separator. The first file
/// is created when missing.
void GetLocations(const std::string& writeDir, const std::vector<std::string>& dataDirs,
                  std::vector<std::string>& locations);
} // namespace ConfigLocater
