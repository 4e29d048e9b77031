// The rules parameters that synced Lua attaches to teams, players, units and
// features: a number, a text and the read access level, by name. This form is
// the record only; the Lua API adds its setters and readers. Synced; main
// thread only.
#pragma once

#include <map>
#include <string>
#include <tuple>

namespace LuaRulesParams {
/// Number, text and access level of one parameter.
using Param = std::tuple<float, std::string, int>;
/// Ordered by name, so every client walks them alike.
using Params = std::map<std::string, Param>;
} // namespace LuaRulesParams
