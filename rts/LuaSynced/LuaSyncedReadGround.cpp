// The map, sight, move and heading reads of the synced Lua API. Terrain
// queries pass the caller's synced flag on, so unsynced code reads the
// unsynced copy of the heights.
#include "LuaSynced/LuaSyncedReadGround.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Map/GrassMap.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Features/Feature.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cstdint>

namespace {
using LuaSyncedArgs::CheckFloat;
using LuaSyncedArgs::OptFiniteFloat;
using LuaSyncedUnitArgs::SaturatingInt;

bool Synced(lua_State* L)
{
	return LuaSyncedArgs::Access(L).synced;
}

// Pushes the values in the order given and returns their number, which the Lua functions below
// pass on as their result count.
int PushFloats(lua_State* L, std::initializer_list<float> values)
{
	for (const float v : values)
		lua_pushnumber(L, v);
	return static_cast<int>(values.size());
}

int PushGroundBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}

/// The ally team sees (x, z): global sight or its sight raster.
bool InLosOf(int allyTeam, const float3& pos)
{
	// The sign test comes first, since a negative ally team means no particular team and must not
	// reach the sight lookup.
	return allyTeam >= 0 && losHandler != nullptr && losHandler->InLos(pos, allyTeam);
}

/// The reader sees the position: in its ally team's sight, or full read without an ally team.
bool PositionVisible(lua_State* L, const float3& pos)
{
	const luaContextData& a = LuaSyncedArgs::Access(L);
	// An ally team's sight takes precedence: full read decides only when the reader has no ally
	// team.
	return (a.readAllyTeam >= 0) ? InLosOf(a.readAllyTeam, pos) : a.fullRead;
}

// Both far edges count as inside: x equal to mapx * SQUARE_SIZE still gives true.
int IsPosInMap(lua_State* L)
{
	const float x = CheckFloat(L, 1);
	const float z = CheckFloat(L, 2);
	const bool in = x >= 0.0f && x <= mapDims.mapx * SQUARE_SIZE && z >= 0.0f && z <= mapDims.mapy * SQUARE_SIZE;
	// The same answer is pushed twice, so scripts that unpack two values get two.
	PushGroundBool(L, in);
	return 1 + PushGroundBool(L, in);
}

int GetWaterPlaneLevel(lua_State* L)
{
	return PushFloats(L, {0.0f});
}

int GetWaterLevel(lua_State* L)
{
	// The level is 0 everywhere, but the coordinates are still checked, so a bad argument raises
	// an error here as in the other ground reads.
	CheckFloat(L, 1);
	CheckFloat(L, 2);
	return PushFloats(L, {0.0f});
}

int GetGroundHeight(lua_State* L)
{
	return PushFloats(L, {CGround::GetHeightReal(CheckFloat(L, 1), CheckFloat(L, 2), Synced(L))});
}

int GetGroundOrigHeight(lua_State* L)
{
	return PushFloats(L, {CGround::GetOrigHeight(CheckFloat(L, 1), CheckFloat(L, 2))});
}

int GetGroundNormal(lua_State* L)
{
	const float x = CheckFloat(L, 1);
	const float z = CheckFloat(L, 2);
	// By default the smoothed normal is returned; true as third argument selects the unsmoothed
	// one. The slope, the fourth result, does not depend on this choice.
	const bool raw = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	const bool synced = Synced(L);
	const float3 n = raw ? CGround::GetNormal(x, z, synced) : CGround::GetSmoothNormal(x, z, synced);
	return PushFloats(L, {n.x, n.y, n.z, CGround::GetSlope(x, z, synced)});
}

// Pushes index and name. The index is not checked here or in PushTerrainTypeValues, so the caller
// must have it in range.
int PushTerrainType(lua_State* L, int index)
{
	const CMapInfo::TerrainType& tt = mapInfo->terrainTypes[static_cast<size_t>(index)];
	lua_pushnumber(L, static_cast<float>(index));
	lua_pushlstring(L, tt.name.data(), tt.name.size());
	return 2;
}

int PushTerrainTypeValues(lua_State* L, int index)
{
	const CMapInfo::TerrainType& tt = mapInfo->terrainTypes[static_cast<size_t>(index)];
	PushFloats(L, {tt.hardness, tt.tankSpeed, tt.kbotSpeed, tt.hoverSpeed, tt.shipSpeed});
	// Five floats and one boolean: 6 results, which callers add to their own count.
	return 5 + PushGroundBool(L, tt.receiveTracks);
}

// Nine results: terrain type index, its name, the metal amount, then the six values of
// PushTerrainTypeValues. Positions off the map are clamped and read the nearest edge.
int GetGroundInfo(lua_State* L)
{
	const float x = std::clamp(CheckFloat(L, 1), 0.0f, float3::maxxpos);
	const float z = std::clamp(CheckFloat(L, 2), 0.0f, float3::maxzpos);
	if (mapInfo == nullptr || readMap == nullptr)
		return 0;
	// The type map has half the resolution of the square grid, so a cell spans two squares in each
	// direction.
	const int mx = static_cast<int>(x / (2 * SQUARE_SIZE));
	const int mz = static_cast<int>(z / (2 * SQUARE_SIZE));
	// Rows lie one after another: with hmapx 4, cell (1, 2) is 1 + 4 * 2 = 9. The upper cap here
	// and the lower one in the next line keep a position on the far edge from reading past the
	// array.
	const int cell = std::min(mx + mapDims.hmapx * mz, mapDims.hmapx * mapDims.hmapy - 1);
	const int type = readMap->GetTypeMapSynced()[std::max(cell, 0)];
	PushTerrainType(L, type);
	lua_pushnumber(L, metalMap.GetMetalAmount(mx, mz));
	return 3 + PushTerrainTypeValues(L, type);
}

int GetTerrainTypeData(lua_State* L)
{
	const int index = luaL_checkint(L, 1);
	// The helpers index the terrain types unchecked, so this test has to come before them.
	if (index < 0 || index >= CMapInfo::NUM_TERRAIN_TYPES || mapInfo == nullptr)
		return 0;
	return PushTerrainType(L, index) + PushTerrainTypeValues(L, index);
}

/// The first visible occupant of the squares [x1, x2] x [z1, z2], rows outside.
int BlockedIn(lua_State* L, int x1, int z1, int x2, int z2)
{
	// Goes row by row and stops at the first object the reader may see, returning its kind and id
	// as two results. If there is none, the single result is false.
	const luaContextData& access = LuaSyncedArgs::Access(L);
	for (int z = z1; z <= z2; ++z) {
		for (int x = x1; x <= x2; ++x) {
			// A free square gives null; both casts then give null too and the scan moves on.
			CSolidObject* object = groundBlockingObjectMap.GroundBlocked(x, z);
			if (const auto* feature = dynamic_cast<const CFeature*>(object)) {
				// A hidden feature is passed over as if the square were free, so the answer does
				// not give it away. Hidden units are treated the same below.
				if (!LuaUtils::IsFeatureVisible(L, feature))
					continue;
				lua_pushliteral(L, "feature");
				lua_pushnumber(L, static_cast<float>(feature->id));
				return 2;
			}
			const auto* unit = dynamic_cast<const CUnit*>(object);
			if (unit == nullptr)
				continue;
			// Radar contact is not enough: without full read, the unit must have the in-sight bit
			// set for the reader's ally team.
			const bool seen = access.fullRead || (access.readAllyTeam >= 0 &&
			                                      (unit->losStatus[access.readAllyTeam] & CUnit::LOS_INLOS) != 0);
			if (!seen)
				continue;
			lua_pushliteral(L, "unit");
			lua_pushnumber(L, static_cast<float>(unit->id));
			return 2;
		}
	}
	return PushGroundBool(L, false);
}

int GetGroundBlocked(lua_State* L)
{
	const luaContextData& access = LuaSyncedArgs::Access(L);
	// A reader with neither an ally team nor full read gets no result at all, not false, which
	// would claim that the ground is free.
	if (access.readAllyTeam < 0 && !access.fullRead)
		return 0;
	// Two arguments name one position, four name two corners. Any other count raises an error.
	const int args = lua_gettop(L);
	if (args != 2 && args != 4)
		luaL_error(L, "Incorrect arguments to %s()", __func__);
	// Turns a world coordinate into a square index and clamps it to the map: a coordinate of -20
	// becomes square 0, one past the far edge the last square. BlockedIn relies on this, as it
	// checks no bounds itself.
	const auto square = [&](int index, int maxIndex) {
		return std::min(std::max(SaturatingInt(CheckFloat(L, index) / SQUARE_SIZE), 0), maxIndex);
	};
	const int x1 = square(1, mapDims.mapxm1);
	const int z1 = square(2, mapDims.mapym1);
	// The corners are not reordered: a reversed range visits nothing.
	const int x2 = (args == 4) ? square(3, mapDims.mapxm1) : x1;
	const int z2 = (args == 4) ? square(4, mapDims.mapym1) : z1;
	return BlockedIn(L, x1, z1, x2, z2);
}

int GetGroundExtremes(lua_State* L)
{
	// The lowest and highest point of the map as it started, then the same two for the map as it
	// is now.
	return PushFloats(L, {readMap->GetInitMinHeight(), readMap->GetInitMaxHeight(), readMap->GetCurrMinHeight(),
	                      readMap->GetCurrMaxHeight()});
}

int GetGrass(lua_State* L)
{
	float3 pos(CheckFloat(L, 1), 0.0f, CheckFloat(L, 2));
	// Positions off the map read the grass at the nearest edge.
	pos.ClampInBounds();
	return PushFloats(L, {static_cast<float>(grassMap.GetGrass(pos))});
}

int GetSmoothMeshHeight(lua_State* L)
{
	return PushFloats(L, {smoothGround.GetHeight(CheckFloat(L, 1), CheckFloat(L, 2))});
}

// The result can be null, for instance for ids of 0 or less, so every caller has to test it. An
// argument that is no number raises an error.
const UnitDef* UnitDefArg(lua_State* L, int index)
{
	const int id = luaL_checkint(L, index);
	return (id > 0) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
}

// Tells whether a unit of the definition could stand at the position. Unless the script says
// otherwise, terrain and objects are both tested, the whole footprint counts and the direction is
// zero.
int TestMoveOrder(lua_State* L)
{
	const UnitDef* ud = UnitDefArg(L, 1);
	const float3 pos(CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4));
	const float3 dir(OptFiniteFloat(L, 5, 0.0f, __func__), OptFiniteFloat(L, 6, 0.0f, __func__),
	                 OptFiniteFloat(L, 7, 0.0f, __func__));
	const bool testTerrain = luaL_TarnelOpt<bool>(L, 8, true, __func__);
	const bool testObjects = luaL_TarnelOpt<bool>(L, 9, true, __func__);
	const bool centerOnly = luaL_TarnelOpt<bool>(L, 10, false, __func__);
	// The sign is tested before the cast, since a negative path type would turn into a huge
	// unsigned number. A definition without a usable path type answers false.
	if (ud == nullptr || ud->pathType < 0 || static_cast<unsigned>(ud->pathType) >= moveDefHandler.GetNumMoveDefs())
		return PushGroundBool(L, false);
	// An unseen place answers false just like a blocked one, so a script cannot use this test to
	// probe ground outside its sight.
	if (!PositionVisible(L, pos))
		return PushGroundBool(L, false);
	const MoveDef* md = moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(ud->pathType));
	MoveTypes::CheckCollisionQuery query(md, pos);
	// The position serves as both ends of the range, so only this one spot is tested.
	return PushGroundBool(L, md->TestMoveSquareRange(query, pos, pos, dir, testTerrain, testObjects, centerOnly));
}

int PushGroundFloat3(lua_State* L, const float3& v)
{
	return PushFloats(L, {v.x, v.y, v.z});
}

int TestBuildOrder(lua_State* L)
{
	const UnitDef* ud = UnitDefArg(L, 1);
	// This comes before the position is read: for an unknown definition the answer is 0 even if
	// the other arguments are bad.
	if (ud == nullptr)
		return PushFloats(L, {0.0f});
	const float3 pos(CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4));
	BuildInfo bi(ud, pos, LuaUtils::ParseFacing(L, __func__, 5));
	const bool synced = Synced(L);
	// The site is moved to its proper build position first, so the test below covers the place
	// where the unit would really stand, not the raw coordinates.
	bi.pos = CGameHelper::Pos2BuildPos(bi, synced);
	// Filled in by the test when a feature is involved. Its id is then the second result;
	// otherwise there is only the status.
	CFeature* feature = nullptr;
	const int allyTeam = LuaSyncedArgs::Access(L).readAllyTeam;
	int status = CGameHelper::TestUnitBuildSquare(bi, feature, allyTeam, synced);
	// An open site and one with a reclaimable feature in the way read alike.
	if (status == CGameHelper::SQUARE_OPEN)
		status = CGameHelper::SQUARE_RECLAIMABLE;
	PushFloats(L, {static_cast<float>(status)});
	if (feature == nullptr)
		return 1;
	return 1 + PushFloats(L, {static_cast<float>(feature->id)});
}

int Pos2BuildPos(lua_State* L)
{
	const UnitDef* ud = UnitDefArg(L, 1);
	const float3 pos(CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4));
	// All arguments are read before the definition is tested, so a bad one raises an error even
	// when the definition is unknown.
	const int facing = luaL_TarnelOpt<int>(L, 5, 0, __func__);
	if (ud == nullptr)
		return 0;
	return PushGroundFloat3(L, CGameHelper::Pos2BuildPos(BuildInfo(ud, pos, facing), Synced(L)));
}

// A search that cannot start returns (-1, 0, 0). Scripts should therefore look at x before using
// the position.
int ClosestBuildPos(lua_State* L)
{
	const int team = luaL_checkint(L, 1);
	const UnitDef* ud = UnitDefArg(L, 2);
	const float3 pos(CheckFloat(L, 3), CheckFloat(L, 4), CheckFloat(L, 5));
	const float searchRadius = CheckFloat(L, 6);
	const int minDistance = SaturatingInt(CheckFloat(L, 7));
	const int facing = luaL_checkint(L, 8);
	// The search reads the team's units and yards: an unknown team finds nothing, as an
	// unknown definition does.
	if (ud == nullptr || !teamHandler.ValidTeam(team))
		return PushGroundFloat3(L, float3(-1.0f, 0.0f, 0.0f));
	return PushGroundFloat3(L,
	                        CGameHelper::ClosestBuildPos(team, ud, pos, searchRadius, minDistance, facing, Synced(L)));
}

// Like InAirLosOf, this does not test the sign of the ally team: callers answer negative values
// themselves and pass on only real ally teams.
bool InRadarOf(int allyTeam, const float3& pos)
{
	return losHandler != nullptr && losHandler->InRadar(pos, allyTeam);
}
bool InAirLosOf(int allyTeam, const float3& pos)
{
	return losHandler != nullptr && losHandler->InAirLos(pos, allyTeam);
}

/// The test for the ally team of argument 4 (GetEffectiveLosAllyTeam); -1 sees nothing, -2
/// everything.
int PositionTest(lua_State* L, bool (*test)(int allyTeam, const float3& pos))
{
	// The three functions below differ only in the test they hand in, so argument order and the
	// rule for negative ally teams stay the same for all of them.
	const float3 pos(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3));
	const int allyTeam = LuaUtils::GetEffectiveLosAllyTeam(L, 4);
	return PushGroundBool(L, (allyTeam < 0) ? (allyTeam == -2) : test(allyTeam, pos));
}

int IsPosInLos(lua_State* L)
{
	return PositionTest(L, InLosOf);
}
int IsPosInRadar(lua_State* L)
{
	return PositionTest(L, InRadarOf);
}
int IsPosInAirLos(lua_State* L)
{
	return PositionTest(L, InAirLosOf);
}

// Four booleans: sight or radar, sight, radar, jammer. Jammer cover does not count towards the
// first.
int GetPositionLosState(lua_State* L)
{
	const float3 pos(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3));
	const int allyTeam = LuaUtils::GetEffectiveLosAllyTeam(L, 4);
	// Without a particular ally team all four answers are alike: true for -2, false for any other
	// negative value.
	if (allyTeam < 0) {
		for (int i = 0; i < 4; ++i)
			PushGroundBool(L, allyTeam == -2);
		return 4;
	}
	const bool inLos = InLosOf(allyTeam, pos);
	const bool inRadar = InRadarOf(allyTeam, pos);
	const bool inJammer = losHandler != nullptr && losHandler->InJammer(pos, allyTeam);
	for (const bool b : {inRadar || inLos, inLos, inRadar, inJammer})
		PushGroundBool(L, b);
	return 4;
}

int GetClosestValidPosition(lua_State* /*L*/)
{
	return 0;
}

/// A number truncated to an integer and wrapped to 16 bits, as headings are kept.
int16_t HeadingArg(lua_State* L, int index)
{
	const int value = SaturatingInt(CheckFloat(L, index));
	// The detour through unsigned types makes the wrap well defined for negative values too: 65536
	// becomes 0, 40000 becomes 40000 - 65536 = -25536, and -1 stays -1.
	return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The suffix keeps the name apart from the free function it calls; scripts see the name without
// it.
int GetHeadingFromVectorLua(lua_State* L)
{
	return PushFloats(L, {static_cast<float>(GetHeadingFromVector(CheckFloat(L, 1), CheckFloat(L, 2)))});
}

int GetVectorFromHeadingLua(lua_State* L)
{
	const float3 v = GetVectorFromHeading(HeadingArg(L, 1));
	// Only x and z are returned, so a script receives two values, not a full vector.
	return PushFloats(L, {v.x, v.z});
}

int GetHeadingFromFacing(lua_State* L)
{
	const int facing = SaturatingInt(CheckFloat(L, 1));
	return PushFloats(L, {static_cast<float>(CSolidObject::GetHeadingFromFacing(facing))});
}

int GetFacingFromHeading(lua_State* L)
{
	return PushFloats(L, {static_cast<float>(CSolidObject::GetFacingFromHeading(HeadingArg(L, 1)))});
}

int GetTidal(lua_State* L)
{
	return PushFloats(L, {envResHandler.GetCurrentTidalStrength()});
}

int GetWind(lua_State* L)
{
	const float3& vec = envResHandler.GetCurrentWindVec();
	const float3& dir = envResHandler.GetCurrentWindDir();
	// Seven results: the wind vector, its strength, then its direction.
	return PushFloats(L, {vec.x, vec.y, vec.z, envResHandler.GetCurrentWindStrength(), dir.x, dir.y, dir.z});
}
} // namespace

namespace LuaSyncedReadGround {
// Expects the API table on top of the stack. A function of this file reaches scripts only through
// this list, where the key is the name they call.
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetTidal", GetTidal},
	    {"GetWind", GetWind},
	    {"GetHeadingFromVector", GetHeadingFromVectorLua},
	    {"GetVectorFromHeading", GetVectorFromHeadingLua},
	    {"GetHeadingFromFacing", GetHeadingFromFacing},
	    {"GetFacingFromHeading", GetFacingFromHeading},
	    {"IsPosInMap", IsPosInMap},
	    {"GetWaterPlaneLevel", GetWaterPlaneLevel},
	    {"GetWaterLevel", GetWaterLevel},
	    {"GetGroundHeight", GetGroundHeight},
	    {"GetGroundOrigHeight", GetGroundOrigHeight},
	    {"GetGroundNormal", GetGroundNormal},
	    {"GetGroundInfo", GetGroundInfo},
	    {"GetGroundBlocked", GetGroundBlocked},
	    {"GetGroundExtremes", GetGroundExtremes},
	    {"GetTerrainTypeData", GetTerrainTypeData},
	    {"GetGrass", GetGrass},
	    {"GetSmoothMeshHeight", GetSmoothMeshHeight},
	    {"TestMoveOrder", TestMoveOrder},
	    {"TestBuildOrder", TestBuildOrder},
	    {"Pos2BuildPos", Pos2BuildPos},
	    {"ClosestBuildPos", ClosestBuildPos},
	    {"GetPositionLosState", GetPositionLosState},
	    {"IsPosInLos", IsPosInLos},
	    {"IsPosInRadar", IsPosInRadar},
	    {"IsPosInAirLos", IsPosInAirLos},
	    {"GetClosestValidPosition", GetClosestValidPosition},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	// The ray functions have their own registration; calling it here lets one call to PushEntries
	// install both groups.
	PushRayEntries(L);
}
} // namespace LuaSyncedReadGround
