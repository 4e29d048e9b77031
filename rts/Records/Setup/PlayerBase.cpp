/*
 * Registers the controller, player and statistics records with creg, and turns the key-value pairs
 * of a player's script section into typed fields, with a map taking whatever matches no field.
 */
#include "Records/Setup/PlayerBase.h"

#include "Records/Setup/PlayerStatistics.h"
#include "Records/Setup/StartScriptNumbers.h"

CR_BIND(TeamController)
CR_REG_METADATA(TeamController, (CR_MEMBER(team), CR_MEMBER(name)))

CR_BIND_DERIVED(PlayerBase, TeamController)
CR_REG_METADATA(PlayerBase,
                (CR_MEMBER(rank), CR_MEMBER(countryCode), CR_MEMBER(spectator), CR_MEMBER(isFromDemo),
                 CR_MEMBER(readyToStart), CR_MEMBER(desynced), CR_MEMBER(cpuUsage), CR_MEMBER(customValues)))

// The saved order differs from the memory order.
CR_BIND(PlayerStatistics)
CR_REG_METADATA(PlayerStatistics, (CR_MEMBER(mousePixels), CR_MEMBER(mouseClicks), CR_MEMBER(keyPresses),
                                   CR_MEMBER(numCommands), CR_MEMBER(unitCommands)))

PlayerBase::PlayerBase()
{
	customValues.reserve(8);
}

void PlayerBase::SetValue(const std::string& key, const std::string& value)
{
	using StartScriptNumbers::HashKey;
	using StartScriptNumbers::ToInt;

	// The empty key skips the table: its hash is no known key's anyway.
	switch (key.empty() ? 0 : HashKey(key)) {
	case HashKey("name"): {
		name = value;
	} break;
	case HashKey("rank"): {
		rank = ToInt(value);
	} break;
	case HashKey("team"): {
		// Unreadable text gives team 0, not the -1 that stands for no team.
		team = ToInt(value);
	} break;
	case HashKey("isfromdemo"): {
		// A nonzero leading number sets the flag: "2x" reads as 2 and gives true, while "true"
		// reads as 0 and gives false.
		isFromDemo = (ToInt(value) != 0);
	} break;
	case HashKey("spectator"): {
		spectator = (ToInt(value) != 0);
	} break;
	case HashKey("countrycode"): {
		countryCode = value;
	} break;
	default: {
		// A repeated key overwrites its earlier value.
		customValues[key] = value;
	} break;
	}
}
