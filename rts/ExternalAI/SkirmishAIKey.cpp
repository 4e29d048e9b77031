/*
 * Registers the key's three parts with creg, interface included, for serialization.
 */
#include "ExternalAI/SkirmishAIKey.h"

CR_BIND(SkirmishAIKey)
CR_REG_METADATA(SkirmishAIKey, (CR_MEMBER(shortName), CR_MEMBER(version), CR_MEMBER(interface)))
