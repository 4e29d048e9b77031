// The rules parameters that synced Lua attaches to the game, teams, players,
// units and features: a bool, number or text per name with the access bits
// that decide which readers see it. This is the record and its maps; the Lua
// functions that set and read them are the synced API's. Saved with the game.
// Synced; one thread at a time (the thread that runs the game's Lua code).
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <string>
#include <variant>

namespace LuaRulesParams {
/// Access bits: a parameter reaches a reader when the two share a bit.
enum {
	RULESPARAMLOS_PRIVATE = 1,
	RULESPARAMLOS_ALLIED = 2,
	RULESPARAMLOS_INLOS = 4,
	RULESPARAMLOS_TYPED = 8,
	RULESPARAMLOS_INRADAR = 16,
	RULESPARAMLOS_PUBLIC = 32,
};

struct Param {
	CR_DECLARE_STRUCT(Param)

	int los = RULESPARAMLOS_PRIVATE;
	/// Alternative 0 bool, 1 number, 2 text; the saved form names the alternative by index.
	std::variant<bool, float, std::string> value = false;

	bool operator==(const Param& other) const = default;
};

/// The synced hash keeps the slot order, which readers walk, the same on every client.
using Params = emilib::HashMap<std::string, Param, tarnel::synced_hash<std::string>>;
} // namespace LuaRulesParams
