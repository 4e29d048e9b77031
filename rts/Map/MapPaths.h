// The rule for file names that come from map files and map configurations:
// they name files inside the mounted content, and nothing they say may reach
// a file outside it. Stateless; any thread.
#pragma once

#include <string>

/// False for an empty name, an absolute one (leading separator or drive letter) and one
/// with a ".." part; such names are treated as naming no file.
bool IsContainedMapPath(const std::string& name);
