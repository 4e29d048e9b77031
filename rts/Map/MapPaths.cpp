/*
 * Judges a name by its text alone, without asking the file system: absolute forms are refused
 * first, then a scan looks at the parts between separators.
 */
#include "Map/MapPaths.h"

#include <cctype>

bool IsContainedMapPath(const std::string& name)
{
	if (name.empty() || name[0] == '/' || name[0] == '\\')
		return false;
	if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0)
		return false;

	size_t partStart = 0;
	while (partStart <= name.size()) {
		size_t partEnd = name.find_first_of("/\\", partStart);
		if (partEnd == std::string::npos)
			partEnd = name.size();
		// Compares whole parts, so "a/../b" is refused while "a..b" passes.
		if (name.compare(partStart, partEnd - partStart, "..") == 0)
			return false;
		partStart = partEnd + 1;
	}
	return true;
}
