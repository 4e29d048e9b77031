// What a state's read rights let it see of a unit, as inline tests: unit arguments
// run one per call and area reads one per unit, where a call per test costs more
// than the test. LuaUtils' sight functions answer through these.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Units/Unit.h"

#include <cstddef>

namespace LuaUtilsUnitSight {
constexpr unsigned LosInSight = CUnit::LOS_INLOS;
constexpr unsigned LosInRadar = CUnit::LOS_INRADAR;
constexpr unsigned LosPrevInSight = CUnit::LOS_PREVLOS;
constexpr unsigned LosContRadar = CUnit::LOS_CONTRADAR;

inline LuaUtils::SObjectReader Reader(const luaContextData& context)
{
	return {context.readAllyTeam, context.fullRead};
}

/// The unit's status byte for the reader's ally team; 0 for an ally team the array does not
/// hold, so a bad read team sees nothing instead of reading past it.
inline unsigned LosStatus(const CUnit* unit, int allyTeam)
{
	if (allyTeam < 0 || static_cast<std::size_t>(allyTeam) >= unit->losStatus.size())
		return 0;
	return unit->losStatus[static_cast<std::size_t>(allyTeam)];
}

inline bool IsTyped(unsigned status)
{
	const unsigned seenAndTracked = LosPrevInSight | LosContRadar;
	return (status & LosInSight) != 0 || (status & seenAndTracked) == seenAndTracked;
}

inline bool IsVisible(unsigned status)
{
	return (status & (LosInSight | LosInRadar)) != 0;
}

inline bool IsInLos(unsigned status)
{
	return (status & LosInSight) != 0;
}

/// The answers share one shape: a reader without an ally team answers its full read, an
/// allied reader true, any other reader by the status bits.
template <typename Test> bool UnitStatusTest(const LuaUtils::SObjectReader& reader, const CUnit* unit, Test&& test)
{
	if (reader.allyTeam < 0)
		return reader.fullRead;
	if (unit->allyteam == reader.allyTeam)
		return true;
	return test(LosStatus(unit, reader.allyTeam));
}
} // namespace LuaUtilsUnitSight
