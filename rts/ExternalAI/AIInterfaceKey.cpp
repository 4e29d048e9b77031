#include "ExternalAI/AIInterfaceKey.h"

CR_BIND(AIInterfaceKey)
CR_REG_METADATA(AIInterfaceKey, (CR_MEMBER(shortName), CR_MEMBER(version)))

bool AIInterfaceKey::isLessThen(const AIInterfaceKey& other) const
{
	// std::string compares through char_traits<char>, which orders as unsigned bytes
	if (shortName != other.shortName)
		return shortName < other.shortName;
	return version < other.version;
}
