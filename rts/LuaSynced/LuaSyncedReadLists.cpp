// The read table's unit lists: every unit, a team's units (plain, grouped,
// counted, by definition), the area queries, the centroids and the nearest
// units, each filtered by what the caller may see.
#include "LuaSynced/LuaSyncedRead.h"

#include "LuaHosting/LuaHashString.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/float4.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {
// A filter is one int: these negative values name groups, and any value from zero up is a team id.
// ParseAllegiance's result is compared with them directly, so the two must agree.
constexpr int AllUnits = -1;
constexpr int MyUnits = -2;
constexpr int AllyUnits = -3;
constexpr int EnemyUnits = -4;
// Stands for "no limit" when the caller gives no range. Its square, 1e18, still fits a float.
constexpr float DefaultRange = 1.0e9f;

const LuaHashString hs_n("n");
// Scratch lists of the team queries, reused by every call (one thread runs the game's Lua).
std::vector<int> gtuObjectIDs;
// Holds (definition id, count) pairs indexed by definition id, so slot 0 stays unused.
std::vector<std::pair<int, int>> gtuDefCounts;

int NumUnitDefs()
{
	// Doubles as the highest valid definition id: ids start at 1, so loops run from 1 up to and
	// including this number.
	return static_cast<int>(unitDefHandler->NumUnitDefs());
}

/// Appends the unit's id to the array on top of the stack.
void Append(lua_State* L, int& count, const CUnit* unit)
{
	// Expects the array on top of the stack and leaves it there, since lua_rawseti pops the id.
	// The count is raised before it is used, so the first unit lands at index 1.
	lua_pushnumber(L, static_cast<float>(unit->id));
	lua_rawseti(L, -2, ++count);
}

/// The team argument of the team queries; raises "Bad teamID in <caller>\n" for a team the game lacks.
int ParseReadTeam(lua_State* L, const char* caller)
{
	const int team = luaL_checkint(L, 1);
	if (!teamHandler.ValidTeam(team))
		luaL_error(L, "Bad teamID in %s\n", caller);
	// luaL_error does not return, so a team that gets here is valid and callers need no test of
	// their own.
	return team;
}

// The team queries ask this before they parse arguments, so a reader without access gets no values
// even for a bad team id, rather than an error.
bool NoAccess(lua_State* L)
{
	return LuaSyncedArgs::Access(L).readAllyTeam == CEventClient::NoAccessTeam;
}

// Definition 0 selects all the team's units, whatever their definition; that works because real
// definition ids start at 1.
const std::vector<CUnit*>& TeamUnits(int team, int defID = 0)
{
	return unitHandler->GetUnitsByTeamAndDef(team, defID);
}

// MyUnits compares teams, while AllyUnits and EnemyUnits compare ally teams, so AllyUnits includes
// the reader's own units. This tests allegiance only; visibility is a separate question.
bool PassesFilter(const luaContextData& access, const CUnit* unit, int filter)
{
	switch (filter) {
	case AllUnits:
		return true;
	case MyUnits:
		return unit->team == access.readTeam;
	case AllyUnits:
		return unit->allyteam == access.readAllyTeam;
	case EnemyUnits:
		return unit->allyteam != access.readAllyTeam;
	default:
		return unit->team == filter;
	}
}

// A full reader gets the true middle of the unit. Others get it displaced by their ally team's
// error vector, so an area query answers by where the reader sees the unit and does not give its
// real place away.
float3 SeenPosition(const luaContextData& access, const CUnit* unit)
{
	if (access.fullRead)
		return unit->midPos;
	return unit->midPos + unit->GetErrorVector(access.readAllyTeam);
}

/// The caller's read rights, taken once for a query's whole walk: no call-in runs inside one.
struct SQueryReader {
	explicit SQueryReader(lua_State* L) : access(LuaSyncedArgs::Access(L)), objects(LuaUtils::ObjectReader(L)) {}

	/// The unit passes the allegiance filter and the reader sees it.
	bool Passes(const CUnit* unit, int filter) const
	{
		return PassesFilter(access, unit, filter) && objects.IsUnitVisible(unit);
	}
	float3 Seen(const CUnit* unit) const { return SeenPosition(access, unit); }

	// Held by reference, so a reader must stay a local of the query that made it.
	const luaContextData& access;
	LuaUtils::SObjectReader objects;
};

/// Widens the query rectangle by the radar error where radar-only units may be displaced into it.
void ApplyPlanarTeamError(lua_State* L, int filter, float3& mins, float3& maxs)
{
	const luaContextData& access = LuaSyncedArgs::Access(L);
	// A reader without an ally team sees no foreign unit, so nothing can be displaced into view.
	if (access.fullRead || access.readAllyTeam < 0 || losHandler == nullptr ||
	    !losHandler->IsValidAllyTeam(access.readAllyTeam))
		return;
	// Own and allied units are not displaced, so MyUnits, AllyUnits and an allied team's id leave
	// the rectangle as it is.
	const bool foreign = filter == AllUnits || filter == EnemyUnits || (filter >= 0 && !LuaUtils::IsAlliedTeam(L, filter));
	if (!foreign)
		return;
	// With an error size of 100, x from 1000 to 2000 becomes 900 to 2100. This only gathers more
	// candidates; QueryArea still tests each seen position against the caller's own bounds.
	const float error = losHandler->radarErrorSizes[access.readAllyTeam];
	mins.x -= error;
	mins.z -= error;
	maxs.x += error;
	maxs.z += error;
}

/// Collects the units whose base lies in the rectangle and whose seen position passes `inside`.
template <typename Inside> int QueryArea(lua_State* L, int filter, float3 mins, float3 maxs, Inside&& inside)
{
	// Must come before the quad field lookup, which selects by real position: a unit really
	// outside the area may be seen inside it.
	ApplyPlanarTeamError(L, filter, mins, maxs);
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, mins, maxs);
	const int candidates = (qfq.units != nullptr) ? static_cast<int>(qfq.units->size()) : 0;
	// The candidate count is only a size hint and an upper bound. With no candidates the caller
	// still gets an empty table, not nil.
	lua_createtable(L, candidates, 0);
	const SQueryReader reader(L);
	int count = 0;
	for (int i = 0; i < candidates; ++i) {
		const CUnit* unit = (*qfq.units)[i];
		// For bounds ending at x = 2000 and an error size of 100, a unit really at 2040 but seen
		// at 1980 is listed, and one really at 1990 but seen at 2030 is not.
		if (reader.Passes(unit, filter) && inside(reader.Seen(unit)))
			Append(L, count, unit);
	}
	return 1;
}

/// The ids of a definition block, shuffled for unsynced readers so that they learn nothing from the order.
void ShuffleForUnsynced(lua_State* L, std::vector<int>& ids, size_t blockStart)
{
	if (LuaSyncedArgs::Access(L).synced)
		return;
	// Shuffles only from blockStart on, so earlier definitions' blocks stay put. With blocks of 3
	// and 2 ids, the second call starts at 3 and mixes only the last two.
	tarnel::random_shuffle(ids.begin() + static_cast<std::ptrdiff_t>(blockStart), ids.end(), guRNG);
}

void PushIdArray(lua_State* L, const std::vector<int>& ids)
{
	lua_createtable(L, static_cast<int>(ids.size()), 0);
	for (size_t i = 0; i < ids.size(); ++i) {
		lua_pushnumber(L, static_cast<float>(ids[i]));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

/// The typed units of `defID` and of the decoys imitating it, for a non-allied reader.
template <typename Visit> void ForEachImitating(int team, int defID, Visit&& visit)
{
	// Visits units without any visibility test; the callback has to make it. Real units come
	// first, then those of each decoy definition, and a null decoy list means there are none.
	for (CUnit* unit : TeamUnits(team, defID))
		visit(unit);
	if (const std::vector<int>* decoys = unitDefHandler->GetDecoyDefIDs(defID)) {
		for (const int decoy : *decoys) {
			for (CUnit* unit : TeamUnits(team, decoy))
				visit(unit);
		}
	}
}

// keyOrValue is a stack index that is valid during the lua_next walk: -1 is the entry's value, for
// arrays of ids, and -2 its key, for tables keyed by id.
int TableCentroid(lua_State* L, int keyOrValue, const char* caller)
{
	if (!lua_istable(L, 1))
		luaL_error(L, "[%s] argument must be a table", caller);
	float3 sum;
	int count = 0;
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		if (!lua_isnumber(L, keyOrValue))
			luaL_error(L, "[%s] unitID (arg #%d) not a number\n", caller, keyOrValue);
		// lua_tointeger does not change the value on the stack. That matters when it is the key,
		// because lua_next needs the original key to go on.
		const int id = lua_tointeger(L, keyOrValue);
		const CUnit* unit = unitHandler->GetUnit(id);
		// Unknown ids and units the reader can't see are skipped silently, so the centroid covers
		// the visible units alone. An id listed twice in an array weighs twice.
		if (unit == nullptr || !LuaUtils::IsUnitVisible(L, unit))
			continue;
		sum += unit->midPos;
		++count;
	}
	// Returning no values here also avoids dividing by zero below.
	if (count == 0)
		return 0;
	// Two units at x = 100 and x = 300 give a sum of 400 and a scale of 0.5, so x = 200.
	const float scale = 1.0f / static_cast<float>(count);
	lua_pushnumber(L, sum.x * scale);
	lua_pushnumber(L, sum.y * scale);
	lua_pushnumber(L, sum.z * scale);
	return 3;
}

int PushUnitOrNothing(lua_State* L, const CUnit* unit)
{
	if (unit == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(unit->id));
	return 1;
}
} // namespace

int LuaSyncedRead::GetAllUnits(lua_State* L)
{
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	// A full reader skips the test per unit. A reader that sees nothing gets an empty table here,
	// unlike the team queries, which return no value.
	const bool fullRead = LuaSyncedArgs::Access(L).fullRead;
	lua_createtable(L, static_cast<int>(units.size()), 0);
	int count = 0;
	for (const CUnit* unit : units) {
		if (fullRead || LuaUtils::IsUnitVisible(L, unit))
			Append(L, count, unit);
	}
	return 1;
}

int LuaSyncedRead::GetTeamUnits(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	const bool allied = LuaUtils::IsAlliedTeam(L, team);
	const std::vector<CUnit*>& units = TeamUnits(team);
	lua_createtable(L, static_cast<int>(units.size()), 0);
	int count = 0;
	for (const CUnit* unit : units) {
		// An allied reader gets the whole list; for others a unit need only be visible, even if
		// its type is unknown to them.
		if (allied || LuaUtils::IsUnitVisible(L, unit))
			Append(L, count, unit);
	}
	return 1;
}

// Builds a table from definition id to an array of unit ids, with "unknown" for visible units
// whose type the reader can't tell and "n" for the number of those keys.
int LuaSyncedRead::GetTeamUnitsSorted(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	const int numDefs = NumUnitDefs();
	int keys = 0;
	lua_createtable(L, numDefs, 1);
	if (LuaUtils::IsAlliedTeam(L, team)) {
		// Allied readers see decoys under their own definition, so no decoy handling is needed in
		// this branch.
		for (int d = 1; d <= numDefs; ++d) {
			const std::vector<CUnit*>& units = TeamUnits(team, d);
			if (units.empty())
				continue;
			lua_createtable(L, static_cast<int>(units.size()), 0);
			int count = 0;
			for (const CUnit* unit : units)
				Append(L, count, unit);
			lua_rawseti(L, -2, d);
			++keys;
		}
	} else {
		gtuObjectIDs.clear();
		gtuObjectIDs.reserve(16);
		for (int d = 1; d <= numDefs; ++d) {
			// A decoy definition gets no key of its own, as that would expose the decoys. Their
			// units are reached through the definition they imitate.
			if (unitDefHandler->GetUnitDefByID(d)->decoyDef != nullptr)
				continue;
			int count = 0;
			ForEachImitating(team, d, [&](const CUnit* unit) {
				if (!LuaUtils::IsUnitVisible(L, unit))
					return;
				if (!LuaUtils::IsUnitTyped(L, unit)) {
					// Kept aside rather than pushed, because the definition's array may already be
					// open on the stack.
					gtuObjectIDs.push_back(unit->id);
					return;
				}
				// The inner array is made at its first unit, so definitions without typed units
				// leave no key. From then on it lies on top of the stack, where Append expects it.
				if (count == 0)
					lua_newtable(L);
				Append(L, count, unit);
			});
			// The count is above zero exactly when the inner array was pushed. Without this test
			// lua_rawseti would pop something else.
			if (count > 0) {
				lua_rawseti(L, -2, d);
				++keys;
			}
		}
		if (!gtuObjectIDs.empty()) {
			lua_pushliteral(L, "unknown");
			PushIdArray(L, gtuObjectIDs);
			lua_rawset(L, -3);
			++keys;
		}
	}
	// Counts keys, not units: units under definitions 5 and 9 plus some unknown ones give n = 3.
	hs_n.Push(L);
	lua_pushnumber(L, static_cast<float>(keys));
	lua_rawset(L, -3);
	return 1;
}

// Has the same keys as GetTeamUnitsSorted, but each holds a number instead of an array.
int LuaSyncedRead::GetTeamUnitsCounts(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	const int numDefs = NumUnitDefs();
	int keys = 0;
	if (LuaUtils::IsAlliedTeam(L, team)) {
		lua_newtable(L);
		for (int d = 1; d <= numDefs; ++d) {
			const size_t size = TeamUnits(team, d).size();
			if (size == 0)
				continue;
			lua_pushnumber(L, static_cast<float>(size));
			lua_rawseti(L, -2, d);
			++keys;
		}
	} else {
		// Resets every slot left from the previous call. The extra element lets a definition id up
		// to numDefs serve as the index directly.
		gtuDefCounts.assign(static_cast<size_t>(numDefs) + 1, {0, 0});
		int unknown = 0;
		for (const CUnit* unit : TeamUnits(team)) {
			if (!LuaUtils::IsUnitVisible(L, unit))
				continue;
			if (!LuaUtils::IsUnitTyped(L, unit)) {
				++unknown;
				continue;
			}
			// Counts the unit under the definition this reader is shown, not necessarily the one
			// it has.
			const int shown = LuaUtils::EffectiveUnitDef(L, unit)->id;
			gtuDefCounts[static_cast<size_t>(shown)] = {shown, gtuDefCounts[static_cast<size_t>(shown)].second + 1};
		}
		lua_createtable(L, static_cast<int>(gtuDefCounts.size()), 1);
		// Slots never touched have a count of zero and are skipped, slot 0 among them.
		for (const auto& [def, count] : gtuDefCounts) {
			if (count <= 0)
				continue;
			lua_pushnumber(L, static_cast<float>(count));
			lua_rawseti(L, -2, def);
			++keys;
		}
		if (unknown != 0) {
			LuaPushNamedNumber(L, "unknown", static_cast<float>(unknown));
			++keys;
		}
	}
	// Four units of definition 7 and two untyped ones give [7] = 4, unknown = 2 and n = 2.
	hs_n.Push(L);
	lua_pushnumber(L, static_cast<float>(keys));
	lua_rawset(L, -3);
	return 1;
}

int LuaSyncedRead::GetTeamUnitsByDefs(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	const bool allied = LuaUtils::IsAlliedTeam(L, team);
	const int numDefs = NumUnitDefs();
	std::vector<int> defIDs;
	// Ids out of range are dropped without an error, and the range test must come first because
	// the id is then looked up. A reader who is not allied also loses decoy definitions, so asking
	// for one shows nothing.
	const auto keep = [&](int id) {
		if (id < 1 || id > numDefs)
			return;
		if (!allied && unitDefHandler->GetUnitDefByID(id)->decoyDef != nullptr)
			return;
		defIDs.push_back(id);
	};
	if (lua_isnumber(L, 2)) {
		keep(lua_tointeger(L, 2));
	} else if (lua_istable(L, 2)) {
		for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
			// Values that are not numbers are ignored, and the table's keys play no part.
			if (lua_isnumber(L, -1))
				keep(lua_tointeger(L, -1));
		}
	} else {
		luaL_error(L, "Incorrect arguments to GetTeamUnitsByDefs()");
	}
	// std::unique removes only neighbouring duplicates, so the sort has to come first. {7, 3, 7}
	// becomes {3, 7}; otherwise the units of definition 7 would be listed twice.
	std::sort(defIDs.begin(), defIDs.end());
	defIDs.erase(std::unique(defIDs.begin(), defIDs.end()), defIDs.end());

	gtuObjectIDs.clear();
	for (const int def : defIDs) {
		// Marks where this definition's ids begin, so that the shuffle below stays within them.
		// The result is one flat array in ascending order of definition.
		const size_t blockStart = gtuObjectIDs.size();
		for (const CUnit* unit : TeamUnits(team)) {
			const UnitDef* ud = unit->unitDef;
			// An allied reader matches the exact definition. Others match typed units that either
			// have the definition or imitate it, and the two can't be told apart in the result.
			const bool match = allied ? (ud->id == def)
			                          : (LuaUtils::IsUnitTyped(L, unit) &&
			                             (ud->id == def || (ud->decoyDef != nullptr && ud->decoyDef->id == def)));
			if (match)
				gtuObjectIDs.push_back(unit->id);
		}
		ShuffleForUnsynced(L, gtuObjectIDs, blockStart);
	}
	PushIdArray(L, gtuObjectIDs);
	return 1;
}

int LuaSyncedRead::GetTeamUnitDefCount(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	const int def = luaL_checkint(L, 2);
	// Raises an error for a bad id, where GetTeamUnitsByDefs would ignore it. It also guards the
	// definition lookup below.
	if (def < 1 || def > NumUnitDefs())
		luaL_error(L, "Bad unitDefID in GetTeamUnitDefCount()");
	int count = 0;
	if (LuaUtils::IsAlliedTeam(L, team)) {
		count = static_cast<int>(TeamUnits(team, def).size());
	} else if (unitDefHandler->GetUnitDefByID(def)->decoyDef == nullptr) {
		// Three typed real units and two typed decoys count as 5. For a decoy definition the
		// branch is not entered and the answer is 0.
		ForEachImitating(team, def, [&](const CUnit* unit) { count += LuaUtils::IsUnitTyped(L, unit) ? 1 : 0; });
	}
	lua_pushnumber(L, static_cast<float>(count));
	return 1;
}

int LuaSyncedRead::GetTeamUnitCount(lua_State* L)
{
	if (NoAccess(L))
		return 0;
	const int team = ParseReadTeam(L, __func__);
	int count = 0;
	if (LuaUtils::IsAlliedTeam(L, team)) {
		count = static_cast<int>(TeamUnits(team).size());
	} else {
		// Being visible is enough here, so units of unknown type are counted as well.
		for (const CUnit* unit : TeamUnits(team))
			count += LuaUtils::IsUnitVisible(L, unit) ? 1 : 0;
	}
	lua_pushnumber(L, static_cast<float>(count));
	return 1;
}

int LuaSyncedRead::GetUnitsInRectangle(lua_State* L)
{
	const float x1 = LuaSyncedStack::CheckFloat(L, 1);
	const float z1 = LuaSyncedStack::CheckFloat(L, 2);
	const float x2 = LuaSyncedStack::CheckFloat(L, 3);
	const float z2 = LuaSyncedStack::CheckFloat(L, 4);
	const int filter = LuaUtils::ParseAllegiance(L, __func__, 5);
	// The edges are inclusive. Corners are not reordered, so with x1 > x2 or z1 > z2 no position
	// passes and the table is empty.
	return QueryArea(L, filter, float3(x1, 0.0f, z1), float3(x2, 0.0f, z2), [&](const float3& p) {
		return p.x >= x1 && p.x <= x2 && p.z >= z1 && p.z <= z2;
	});
}

int LuaSyncedRead::GetUnitsInBox(lua_State* L)
{
	const float x1 = LuaSyncedStack::CheckFloat(L, 1);
	const float y1 = LuaSyncedStack::CheckFloat(L, 2);
	const float z1 = LuaSyncedStack::CheckFloat(L, 3);
	const float x2 = LuaSyncedStack::CheckFloat(L, 4);
	const float y2 = LuaSyncedStack::CheckFloat(L, 5);
	const float z2 = LuaSyncedStack::CheckFloat(L, 6);
	const int filter = LuaUtils::ParseAllegiance(L, __func__, 7);
	// The area lookup gets only the x and z bounds; the heights y1 and y2 are tested here alone,
	// against the seen position.
	return QueryArea(L, filter, float3(x1, 0.0f, z1), float3(x2, 0.0f, z2), [&](const float3& p) {
		return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2 && p.z >= z1 && p.z <= z2;
	});
}

int LuaSyncedRead::GetUnitsInSphere(lua_State* L)
{
	const float3 centre(LuaSyncedStack::CheckFloat(L, 1), LuaSyncedStack::CheckFloat(L, 2), LuaSyncedStack::CheckFloat(L, 3));
	const float radius = LuaSyncedStack::CheckFloat(L, 4);
	const int filter = LuaUtils::ParseAllegiance(L, __func__, 5);
	// The lookup takes the square around the sphere; the distance test below cuts off its corners.
	const float3 mins(centre.x - radius, 0.0f, centre.z - radius);
	const float3 maxs(centre.x + radius, 0.0f, centre.z + radius);
	const float radiusSq = radius * radius;
	return QueryArea(L, filter, mins, maxs, [&](const float3& p) {
		const float3 d = p - centre;
		// Compares squares to avoid a root. With radius 50, an offset of (30, 0, 40) gives 2500 <=
		// 2500 and is still inside.
		return (d.x * d.x + d.y * d.y) + d.z * d.z <= radiusSq;
	});
}

int LuaSyncedRead::GetUnitsInCylinder(lua_State* L)
{
	const float x = LuaSyncedStack::CheckFloat(L, 1);
	const float z = LuaSyncedStack::CheckFloat(L, 2);
	const float radius = LuaSyncedStack::CheckFloat(L, 3);
	const int filter = LuaUtils::ParseAllegiance(L, __func__, 4);
	const float3 mins(x - radius, 0.0f, z - radius);
	const float3 maxs(x + radius, 0.0f, z + radius);
	const float radiusSq = radius * radius;
	// Height is ignored, so the cylinder has no top or bottom.
	return QueryArea(L, filter, mins, maxs, [&](const float3& p) {
		const float dx = p.x - x;
		const float dz = p.z - z;
		return dx * dx + dz * dz <= radiusSq;
	});
}

int LuaSyncedRead::GetUnitsInPlanes(lua_State* L)
{
	if (!lua_istable(L, 1))
		luaL_error(L, "Incorrect arguments to GetUnitsInPlanes()");
	std::vector<float4> planes;
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		float plane[4];
		// An entry that does not yield four numbers is skipped. With no planes left nothing
		// rejects a unit, and every unit that passes the filter is returned.
		if (lua_istable(L, -1) && LuaUtils::ParseFloatArray(L, -1, plane, 4) == 4)
			planes.emplace_back(plane[0], plane[1], plane[2], plane[3]);
	}
	const int filter = LuaUtils::ParseAllegiance(L, __func__, 2);
	const SQueryReader reader(L);
	const luaContextData& access = reader.access;

	lua_newtable(L);
	int count = 0;
	// Walks team lists instead of the quad field, since planes need not enclose a bounded
	// rectangle. The result table must stay on top of the stack for Append.
	const auto walkTeam = [&](int team) {
		for (const CUnit* unit : TeamUnits(team)) {
			if (!reader.Passes(unit, filter))
				continue;
			const float3 p = reader.Seen(unit);
			const bool inside = std::none_of(planes.begin(), planes.end(), [&](const float4& pl) {
				// A unit is out once its whole sphere lies on a plane's positive side, so normals
				// point outwards and should have unit length. For plane (1, 0, 0, -100) and radius
				// 20, x = 115 gives -5 and stays, while x = 130 gives 10 and is rejected.
				return ((pl.x * p.x + pl.y * p.y) + pl.z * p.z) + pl.w - unit->radius > 0.0f;
			});
			if (inside)
				Append(L, count, unit);
		}
	};
	if (filter >= 0) {
		walkTeam(filter);
	} else if (filter == MyUnits) {
		// A reader without an ally team or a team of its own has no units to walk.
		if (access.readAllyTeam >= 0 && teamHandler.ValidTeam(access.readTeam))
			walkTeam(access.readTeam);
	} else {
		// Leaving out whole teams only saves work; Passes still applies the filter to each unit.
		for (int team = 0; team < teamHandler.TeamCount(); ++team) {
			if (filter == AllyUnits && !LuaUtils::IsAlliedTeam(L, team))
				continue;
			if (filter == EnemyUnits && LuaUtils::IsAlliedTeam(L, team))
				continue;
			walkTeam(team);
		}
	}
	return 1;
}

int LuaSyncedRead::GetUnitArrayCentroid(lua_State* L)
{
	return TableCentroid(L, -1, __func__);
}

int LuaSyncedRead::GetUnitMapCentroid(lua_State* L)
{
	return TableCentroid(L, -2, __func__);
}

int LuaSyncedRead::GetUnitNearestAlly(lua_State* L)
{
	const CUnit* unit = ParseAllyUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	const float range = luaL_TarnelOpt<float>(L, 2, DefaultRange, __func__);
	// Searches around the unit's own position and for the unit's ally team, not the reader's.
	return PushUnitOrNothing(L, CGameHelper::GetClosestFriendlyUnit(unit, unit->pos, range, unit->allyteam));
}

int LuaSyncedRead::GetUnitNearestEnemy(lua_State* L)
{
	const CUnit* unit = ParseAllyUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	bool losTest = true;
	// Only an explicit boolean changes the default. For false, a reader without full read still
	// gets true, so it can't turn the sight test off.
	if (lua_isboolean(L, 3))
		losTest = lua_toboolean(L, 3) != 0 || !LuaSyncedArgs::Access(L).fullRead;
	const bool spherical = luaL_TarnelOpt<bool>(L, 4, false, __func__);
	const bool sightLimited = luaL_TarnelOpt<bool>(L, 5, false, __func__);
	const float range = luaL_TarnelOpt<float>(L, 2, DefaultRange, __func__);
	// The spherical and sightLimited options reach only the search without the sight test;
	// otherwise they have no effect.
	const CUnit* found =
	    losTest ? CGameHelper::GetClosestEnemyUnit(unit, unit->pos, range, unit->allyteam)
	            : CGameHelper::GetClosestEnemyUnitNoLosTest(unit, unit->pos, range, unit->allyteam, spherical, sightLimited);
	return PushUnitOrNothing(L, found);
}

int LuaSyncedRead::GetClosestEnemyUnit(lua_State* L)
{
	const float3 pos(LuaSyncedStack::CheckFloat(L, 1), LuaSyncedStack::CheckFloat(L, 2), LuaSyncedStack::CheckFloat(L, 3));
	const float range = luaL_TarnelOpt<float>(L, 4, DefaultRange, __func__);
	const luaContextData& access = LuaSyncedArgs::Access(L);
	// A full reader must name the ally team in argument 5. For anyone else that argument is
	// ignored and their own ally team is used.
	const int allyTeam = access.fullRead ? luaL_checkint(L, 5) : access.readAllyTeam;
	const bool losTest = luaL_TarnelOpt<bool>(L, 6, true, __func__);
	const bool spherical = luaL_TarnelOpt<bool>(L, 7, false, __func__);
	const bool sightLimited = luaL_TarnelOpt<bool>(L, 8, false, __func__);
	// Also ends the call for a reader that has no valid ally team, before any search runs.
	if (!teamHandler.ValidAllyTeam(allyTeam))
		return 0;
	// Skipping the sight test takes both the request and full read. The unit argument is null
	// because the search starts from a bare position.
	const CUnit* found = (!losTest && access.fullRead)
	                         ? CGameHelper::GetClosestEnemyUnitNoLosTest(nullptr, pos, range, allyTeam, spherical, sightLimited)
	                         : CGameHelper::GetClosestEnemyUnit(nullptr, pos, range, allyTeam);
	return PushUnitOrNothing(L, found);
}
