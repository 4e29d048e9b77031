// The root the rules parameter fuzz program loads and its seed writer saves:
// two parameter maps, as an owner's saved state holds them. Included by one
// source of each program, which defines the registration.
#pragma once

#include "LuaHosting/LuaRulesParams.h"

struct SRulesParamsPackage {
	CR_DECLARE_STRUCT(SRulesParamsPackage)

	LuaRulesParams::Params game;
	LuaRulesParams::Params team;
};

CR_BIND(SRulesParamsPackage)
CR_REG_METADATA(SRulesParamsPackage, (CR_MEMBER(game), CR_MEMBER(team)))
