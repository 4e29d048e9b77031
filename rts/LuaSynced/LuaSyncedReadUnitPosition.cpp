// The unit reads of where a unit is, how it is turned and shaped, how far it
// is from others, and how an ally team's sight and radar see it. Positions of
// units the reader sees only on radar carry the reader's radar error.
#include "LuaSynced/LuaSyncedReadUnitPosition.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedObjectReads.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaSyncedUnitArg.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "lib/lua/include/lauxlib.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <utility>

namespace {
namespace Reads = LuaSyncedObjectReads;

// Returns the number of values pushed, so a caller can return it directly or add it to what it
// pushed before.
int PushFloat3(lua_State* L, const float3& v)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.z);
	return 3;
}

// Leaves exactly one new table on the stack, since each rawseti pops the number above it; three
// calls therefore make three results.
void PushFloat3Table(lua_State* L, const float3& v)
{
	lua_createtable(L, 3, 0);
	lua_pushnumber(L, v.x);
	lua_rawseti(L, -2, 1);
	lua_pushnumber(L, v.y);
	lua_rawseti(L, -2, 2);
	lua_pushnumber(L, v.z);
	lua_rawseti(L, -2, 3);
}

int PushBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}

// Flat distance ignores height: for a difference of (3, 100, 4) it is 5.
float Distance(const float3& a, const float3& b, bool flat)
{
	const float3 d = a - b;
	return math::sqrt(flat ? (d.x * d.x + d.z * d.z) : d.SqLength());
}

// Gives the middle of the unit where the reader sees it, so the separations agree with the
// reported positions.
float3 ErrorMidPos(lua_State* L, const CUnit* unit)
{
	return float3(unit->midPos) + Reads::RadarError(L, unit);
}

int GetUnitPosition(lua_State* L)
{
	// Both names report the one function the reads were once a single entry of.
	const CUnit* unit = LuaSyncedUnitArg::Seen(L, "GetUnitPosition", 1);
	if (unit == nullptr)
		return 0;
	// Taken once, before the paths split, so the short and the general path shift the unit by the
	// same error.
	const float3 error = LuaSyncedUnitArg::RadarError(LuaSyncedStack::Context(L), unit);
	// The read most scripts make for many units a frame: the base position, no flags.
	if (LuaSyncedStack::ArgCount(L) <= 1) {
		const float3 pos = float3(unit->pos) + error;
		LuaSyncedStack::PushNumbers(L, pos.x, pos.y, pos.z);
		return 3;
	}
	// With further arguments the shared reader handles them and decides how many values are
	// returned.
	return Reads::GetSolidObjectPosition(L, unit, error);
}

int GetUnitVelocity(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	if (unit == nullptr)
		return 0;
	PushFloat3(L, float3(unit->speed));
	// The fourth result is the stored w component, not a length worked out here from x, y and z.
	lua_pushnumber(L, unit->speed.w);
	return 4;
}

int GetUnitRotation(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	return (unit == nullptr) ? 0 : Reads::GetSolidObjectRotation(L, unit);
}

int GetUnitDirection(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	if (unit == nullptr)
		return 0;
	// Nine plain numbers in the order front, right, up. GetUnitVectors uses front, up, right, so
	// the two are not interchangeable by position.
	PushFloat3(L, float3(unit->frontdir));
	PushFloat3(L, float3(unit->rightdir));
	return 6 + PushFloat3(L, float3(unit->updir));
}

int GetUnitVectors(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	if (unit == nullptr)
		return 0;
	// Three tables of three numbers each; up comes before right here, unlike in GetUnitDirection.
	PushFloat3Table(L, float3(unit->frontdir));
	PushFloat3Table(L, float3(unit->updir));
	PushFloat3Table(L, float3(unit->rightdir));
	return 3;
}

int GetUnitHeading(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	if (unit == nullptr)
		return 0;
	const short heading = unit->heading;
	// By default the stored 16-bit heading is returned as it is; only a true second argument
	// converts it to radians.
	if (!luaL_TarnelOpt<bool>(L, 2, false, __func__)) {
		lua_pushnumber(L, static_cast<float>(heading));
		return 1;
	}
	// A full turn is 65536 steps, so 16384 becomes a quarter turn, pi/2.
	float a = static_cast<float>(heading) * math::TWOPI / 65536.0f;
	// The floor moves the angle into 0 to 2 pi, and the next test brings the upper half down,
	// giving -pi up to but not including pi. Heading -16384 goes from -pi/2 to 3 pi/2 and back to
	// -pi/2; -32768 ends as -pi.
	a -= math::floor(a / math::TWOPI) * math::TWOPI;
	if (a >= math::PI)
		a -= math::TWOPI;
	lua_pushnumber(L, a);
	return 1;
}

int GetUnitHeight(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr)
		return 0;
	lua_pushnumber(L, unit->height);
	return 1;
}

int GetUnitRadius(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr)
		return 0;
	lua_pushnumber(L, unit->radius);
	return 1;
}

int GetUnitBlocking(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	return (unit == nullptr) ? 0 : Reads::GetSolidObjectBlocking(L, unit);
}

int GetUnitCollisionVolumeData(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	return (unit == nullptr) ? 0 : LuaUtils::PushColVolData(L, &unit->collisionVolume);
}

int GetUnitSeparation(lua_State* L)
{
	const CUnit* first = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitVisible);
	const CUnit* second = LuaSyncedRead::ParseUnit(L, __func__, 2, LuaUtils::IsUnitVisible);
	if (first == nullptr || second == nullptr)
		return 0;
	// Each unit gets its own error, so the distance is between the two places the reader sees.
	const float3 a = ErrorMidPos(L, first);
	const float3 b = ErrorMidPos(L, second);
	const bool flat = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	const bool surface = luaL_TarnelOpt<bool>(L, 4, false, __func__);
	float distance = Distance(a, b, flat);
	// Surface distance takes both radii off: 100 apart with radii 30 and 20 gives 50, and
	// overlapping units give 0, never a negative number. With the flat flag the radii come off the
	// horizontal distance.
	if (surface)
		distance = std::max(distance - first->radius - second->radius, 0.0f);
	lua_pushnumber(L, distance);
	return 1;
}

int GetUnitFeatureSeparation(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitVisible);
	if (!lua_isnumber(L, 2))
		luaL_error(L, "[%s] featureID (arg #%d) not a number\n", __func__, 2);
	const CFeature* feature = featureHandler->GetFeature(lua_tointeger(L, 2));
	// The null test must come before the visibility test, which is handed the feature.
	if (unit == nullptr || feature == nullptr || !LuaUtils::IsFeatureVisible(L, feature))
		return 0;
	const float3 a = ErrorMidPos(L, unit);
	// Features carry no radar error, so only the unit's end of the distance is shifted.
	const float3 b = float3(feature->midPos);
	lua_pushnumber(L, Distance(a, b, luaL_TarnelOpt<bool>(L, 3, false, __func__)));
	return 1;
}

int GetUnitDefDimensions(lua_State* L)
{
	const int id = luaL_checkint(L, 1);
	// Id 0 is refused along with negative ones, and the size itself is out of range: with 100
	// entries the valid ids are 1 to 99. This check must precede the lookup, whose result is used
	// without a null test.
	if (id <= 0 || id >= static_cast<int>(unitDefHandler->GetUnitDefsVec().size()))
		return 0;
	const S3DModel* model = unitDefHandler->GetUnitDefByID(id)->LoadModel();
	if (model == nullptr)
		return 0;
	const std::pair<const char*, float> fields[] = {
	    {"height", model->height},    {"radius", model->radius},    {"midx", model->relMidPos.x},
	    {"minx", model->mins.x},      {"maxx", model->maxs.x},      {"midy", model->relMidPos.y},
	    {"miny", model->mins.y},      {"maxy", model->maxs.y},      {"midz", model->relMidPos.z},
	    {"minz", model->mins.z},      {"maxz", model->maxs.z},
	};
	// 11 is the number of fields above, so the table need not grow while it is filled; change both
	// together.
	lua_createtable(L, 0, 11);
	for (const auto& [name, value] : fields) {
		lua_pushstring(L, name);
		lua_pushnumber(L, value);
		lua_rawset(L, -3);
	}
	return 1;
}

int GetUnitPosErrorParams(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsAllyUnit);
	if (unit == nullptr)
		return 0;
	const int given = luaL_TarnelOpt<int>(L, 2, 0, __func__);
	const int allyTeam = std::clamp(given, 0, teamHandler.AllyTeamCount());
	PushFloat3(L, unit->GetPosErrorVector());
	PushFloat3(L, unit->GetPosErrorDelta());
	lua_pushnumber(L, static_cast<float>(unit->nextPosErrorUpdate));
	// The mask holds 32 ally teams per word: team 37 is bit 5 of word 1.
	const bool masked = (unit->posErrorMask[allyTeam / 32] & (1u << (allyTeam & 31))) != 0;
	lua_pushboolean(L, masked ? 1 : 0);
	// Two vectors of three numbers, the next update and the mask flag make the eight results.
	return 8;
}

// Only true states are stored. A false one is absent and reads as nil, and a unit with none gives
// an empty table.
void PushLosTable(lua_State* L, bool los, bool radar, bool typed)
{
	lua_createtable(L, 0, 3);
	const std::pair<const char*, bool> fields[] = {{"los", los}, {"radar", radar}, {"typed", typed}};
	for (const auto& [name, set] : fields) {
		if (!set)
			continue;
		lua_pushstring(L, name);
		lua_pushboolean(L, 1);
		lua_rawset(L, -3);
	}
}

int GetUnitLosState(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitVisible);
	if (unit == nullptr)
		return 0;
	const int allyTeam = LuaUtils::GetEffectiveLosAllyTeam(L, 2);
	const bool raw = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	// Negative teams are handled first because they cannot index the status array. -2 stands for
	// seeing everything, so all states are set; any other negative value sets none.
	if (allyTeam < 0) {
		const bool all = (allyTeam == -2);
		if (raw)
			lua_pushnumber(L, all ? 255.0f : 0.0f);
		else
			PushLosTable(L, all, all, all);
		return 1;
	}
	const unsigned status = unit->losStatus[allyTeam];
	// Both bits are needed: having been seen before counts only together with unbroken radar
	// contact.
	const bool typed = (status & CUnit::LOS_PREVLOS) != 0 && (status & CUnit::LOS_CONTRADAR) != 0;
	if (raw) {
		// A reader without full access gets only the low bits: four when the unit's type is known,
		// else two. A typed status of 0x1F is thus returned as 0x0F.
		const unsigned kept = LuaSyncedArgs::Access(L).fullRead ? status : (status & (typed ? 0x0Fu : 0x03u));
		lua_pushnumber(L, static_cast<float>(kept));
		return 1;
	}
	const bool los = (status & CUnit::LOS_INLOS) != 0;
	// Being in sight also sets typed in the table, even when the two-bit test above fails.
	PushLosTable(L, los, (status & CUnit::LOS_INRADAR) != 0, los || typed);
	return 1;
}

// The sight test is a template argument, so the four reads share one body. JammerRules changes
// only how a negative ally team is treated: an argument error instead of a yes for -2 and a no for
// the rest.
template <bool (CLosHandler::*Test)(const CUnit*, int) const, bool JammerRules>
int IsUnitIn(lua_State* L, const char* caller)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, caller, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr)
		return 0;
	const int allyTeam = LuaUtils::GetEffectiveLosAllyTeam(L, 2);
	if (allyTeam < 0) {
		if (JammerRules)
			luaL_argerror(L, 2, "Invalid allyTeam");
		return PushBool(L, allyTeam == -2);
	}
	// Without a sight handler the answer is false rather than no value.
	return PushBool(L, losHandler != nullptr && (losHandler->*Test)(unit, allyTeam));
}

// Within this namespace the bare name is this Lua function; the filter handed to ParseUnit
// elsewhere is LuaUtils::IsUnitInLos, and the prefix keeps them apart.
int IsUnitInLos(lua_State* L)
{
	return IsUnitIn<&CLosHandler::InLos, false>(L, __func__);
}
int IsUnitInAirLos(lua_State* L)
{
	return IsUnitIn<&CLosHandler::InAirLos, false>(L, __func__);
}
int IsUnitInRadar(lua_State* L)
{
	return IsUnitIn<&CLosHandler::InRadar, false>(L, __func__);
}
int IsUnitInJammer(lua_State* L)
{
	return IsUnitIn<&CLosHandler::InJammer, true>(L, __func__);
}
} // namespace

namespace LuaSyncedReadUnitPosition {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetUnitPosition", GetUnitPosition},
	    {"GetUnitBasePosition", GetUnitPosition},
	    {"GetUnitVelocity", GetUnitVelocity},
	    {"GetUnitRotation", GetUnitRotation},
	    {"GetUnitDirection", GetUnitDirection},
	    {"GetUnitVectors", GetUnitVectors},
	    {"GetUnitHeading", GetUnitHeading},
	    {"GetUnitHeight", GetUnitHeight},
	    {"GetUnitRadius", GetUnitRadius},
	    {"GetUnitBlocking", GetUnitBlocking},
	    {"GetUnitCollisionVolumeData", GetUnitCollisionVolumeData},
	    {"GetUnitSeparation", GetUnitSeparation},
	    {"GetUnitFeatureSeparation", GetUnitFeatureSeparation},
	    {"GetUnitDefDimensions", GetUnitDefDimensions},
	    {"GetUnitPosErrorParams", GetUnitPosErrorParams},
	    {"GetUnitLosState", GetUnitLosState},
	    {"IsUnitInLos", IsUnitInLos},
	    {"IsUnitInAirLos", IsUnitInAirLos},
	    {"IsUnitInRadar", IsUnitInRadar},
	    {"IsUnitInJammer", IsUnitInJammer},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadUnitPosition
