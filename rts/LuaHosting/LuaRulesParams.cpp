/*
 * Lists Param's access bits and value for the creg serialiser.
 */
#include "LuaHosting/LuaRulesParams.h"

namespace LuaRulesParams {
CR_BIND(Param)
CR_REG_METADATA(Param, (CR_MEMBER(los), CR_MEMBER(value)))
} // namespace LuaRulesParams
