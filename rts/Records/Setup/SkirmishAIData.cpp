/*
 * Registers the AI records with creg, each class listing only the members it adds to its base.
 */
#include "Records/Setup/SkirmishAIData.h"

CR_BIND_DERIVED(SkirmishAIBase, TeamController)
CR_REG_METADATA(SkirmishAIBase, (CR_MEMBER(hostPlayer), CR_MEMBER(status)))

CR_BIND_DERIVED(SkirmishAIData, SkirmishAIBase)
CR_REG_METADATA(SkirmishAIData, (CR_MEMBER(shortName), CR_MEMBER(version), CR_MEMBER(optionKeys), CR_MEMBER(options),
                                 CR_MEMBER(isLuaAI)))
