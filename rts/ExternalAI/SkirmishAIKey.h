// The key of one installed skirmish AI library: its short name, its version and
// the key of the AI interface that loads it. Tables keyed by it treat two keys
// that differ only in their interface as one. A plain value; any thread. Unsynced.
#pragma once

#include "ExternalAI/AIInterfaceKey.h"
#include "System/creg/Creg.h"

#include <string>

class SkirmishAIKey {
	CR_DECLARE_STRUCT(SkirmishAIKey)

public:
	SkirmishAIKey() = default;
	SkirmishAIKey(std::string shortName, std::string version, AIInterfaceKey interfaceKey = {})
	    : shortName(std::move(shortName)), version(std::move(version)), interface(std::move(interfaceKey))
	{
	}
	/// The other key's short name and version with the given interface.
	SkirmishAIKey(const SkirmishAIKey& base, const AIInterfaceKey& interfaceKey)
	    : shortName(base.shortName), version(base.version), interface(interfaceKey)
	{
	}

	const std::string& GetShortName() const { return shortName; }
	const std::string& GetVersion() const { return version; }
	const AIInterfaceKey& GetInterface() const { return interface; }
	/// No short name: the empty key.
	bool IsUnspecified() const { return shortName.empty(); }
	/// Short name, a blank, version.
	std::string ToString() const { return shortName + " " + version; }

	/// By short name, then version, as byte strings; the interface takes no part.
	bool operator<(const SkirmishAIKey& other) const
	{
		if (shortName != other.shortName)
			return shortName < other.shortName;
		return version < other.version;
	}
	/// All three parts equal (the order alone ignores the interface).
	bool operator==(const SkirmishAIKey& other) const
	{
		return shortName == other.shortName && version == other.version && interface == other.interface;
	}

private:
	std::string shortName;
	std::string version;
	AIInterfaceKey interface;
};
