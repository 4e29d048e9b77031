// The key of one installed AI interface: its short name and version as its
// info file gives them. A plain value; the AI library manager's tables are
// ordered by it and saved AI records carry it. Any thread. Unsynced.
#pragma once

#include "System/creg/Creg.h"

#include <string>

class AIInterfaceKey {
	CR_DECLARE_STRUCT(AIInterfaceKey)

public:
	AIInterfaceKey() = default;
	AIInterfaceKey(std::string shortName, std::string version)
	    : shortName(std::move(shortName)), version(std::move(version))
	{
	}

	const std::string& GetShortName() const { return shortName; }
	const std::string& GetVersion() const { return version; }
	/// No short name: the key names no interface, whatever its version.
	bool IsUnspecified() const { return shortName.empty(); }
	/// Short name, a blank, version.
	std::string ToString() const { return shortName + " " + version; }

	/// By short name, then version, each as a byte string.
	bool isLessThen(const AIInterfaceKey& other) const;
	bool isEqual(const AIInterfaceKey& other) const { return shortName == other.shortName && version == other.version; }

	bool operator<(const AIInterfaceKey& other) const { return isLessThen(other); }
	bool operator>(const AIInterfaceKey& other) const { return !isLessThen(other) && !isEqual(other); }
	bool operator<=(const AIInterfaceKey& other) const { return isLessThen(other) || isEqual(other); }
	bool operator>=(const AIInterfaceKey& other) const { return !isLessThen(other); }
	bool operator==(const AIInterfaceKey& other) const { return isEqual(other); }
	bool operator!=(const AIInterfaceKey& other) const { return !isEqual(other); }

private:
	std::string shortName;
	std::string version;
};
