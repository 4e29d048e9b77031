/*
 * Gives Lua code paths and extra node costs from `pathManager`. RequestPath wraps a path id in
 * userdata whose metatable leads to PathNext, PathNodes and PathGC; id 0 means the path is gone.
 * The cost functions work on `costOverlays`: an array is created in a slot, can be filled node by
 * node, and is put in force by SetPathNodeCosts, which passes its address on. Since the finder
 * holds that address, an array is deactivated before its storage goes, and changes are refused in
 * a multithreaded section. PushEntries must run before RequestPath, as it creates the metatable.
 */
#include "LuaSynced/LuaPathFinder.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/IPathManager.h"
#include "System/Exceptions.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Registry name of the metatable; creating it, attaching it and checking a userdata argument must
// use the same one.
constexpr const char* PathMeta = "Path";
/// Slots are numbered by game code; a bound keeps a stray number from allocating a huge list.
constexpr unsigned MaxSlots = 1024;
constexpr size_t InitialSlots = 4;

// An empty `costs` marks a free slot. In an occupied one its length is sizeX * sizeZ, and it must
// not be reallocated while the path manager uses it.
struct SNodeCostOverlay {
	std::vector<float> costs;
	unsigned sizeX = 0;
	unsigned sizeZ = 0;
};

/// Unsynced [0] and synced [1] callers each own a list, so a user interface reloading its
/// read table never frees the array the synced path finder reads.
std::array<std::vector<SNodeCostOverlay>, 2> costOverlays = {std::vector<SNodeCostOverlay>(InitialSlots),
                                                             std::vector<SNodeCostOverlay>(InitialSlots)};

bool PathSynced(lua_State* L)
{
	return LuaSyncedArgs::Access(L).synced;
}

std::vector<SNodeCostOverlay>& Overlays(lua_State* L)
{
	return costOverlays[PathSynced(L) ? 1 : 0];
}

/// The occupied slot of the integer argument, or null.
SNodeCostOverlay* Slot(lua_State* L, int index)
{
	// A negative number wraps to a huge unsigned one, -1 to 4294967295, so the single upper bound
	// below rejects it too.
	const unsigned slot = static_cast<unsigned>(luaL_checkint(L, index));
	std::vector<SNodeCostOverlay>& list = Overlays(L);
	if (slot >= list.size() || list[slot].costs.empty())
		return nullptr;
	return &list[slot];
}

/// Switches the array off in the path manager when it is the one in force there.
void Deactivate(const SNodeCostOverlay& overlay, bool synced)
{
	// The array in force is recognised by its address, so freeing one overlay leaves another that
	// is active untouched.
	if (!overlay.costs.empty() && pathManager->GetNodeExtraCosts(synced) == overlay.costs.data())
		pathManager->SetNodeExtraCosts(nullptr, 1, 1, synced);
}

int PushPathBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}

/// The path manager searches with the arrays on worker threads; they change only outside.
bool InParallelPhase()
{
	return ThreadPool::IsInMultiThreadedSection();
}

unsigned* PathID(lua_State* L)
{
	return static_cast<unsigned*>(luaL_checkudata(L, 1, PathMeta));
}

int PathGC(lua_State* L)
{
	// Lua code can run the finaliser itself before the collector does. Setting the id to 0
	// afterwards makes a second run do nothing and turns the path's other methods into no-ops.
	unsigned* id = PathID(L);
	if (*id != 0)
		pathManager->DeletePath(*id, false);
	*id = 0;
	return 0;
}

int PathNext(lua_State* L)
{
	const unsigned id = *PathID(L);
	if (id == 0)
		return 0;
	float3 pos;
	// Argument 1 is the path itself, so a count above 3 means x, y and z were all given; with
	// fewer, the default-constructed position is used.
	if (lua_gettop(L) > 3)
		pos = float3(LuaSyncedArgs::CheckFloat(L, 2), LuaSyncedArgs::CheckFloat(L, 3), LuaSyncedArgs::CheckFloat(L, 4));
	const float radius = LuaSyncedArgs::OptFiniteFloat(L, 5, 0.0f, "path:Next");
	const float3 next = pathManager->NextWayPoint(nullptr, id, 0, pos, radius, PathSynced(L));
	// The path manager's answer (-1, -1, -1) stands for no waypoint, and Lua then gets no result
	// at all.
	if (next.x == -1.0f && next.y == -1.0f && next.z == -1.0f)
		return 0;
	lua_pushnumber(L, next.x);
	lua_pushnumber(L, next.y);
	lua_pushnumber(L, next.z);
	return 3;
}

int PathNodes(lua_State* L)
{
	return LuaPathFinder::PushPathNodes(L, *PathID(L));
}

int PathIndex(lua_State* L)
{
	if (*PathID(L) == 0)
		return 0;
	const char* key = luaL_checkstring(L, 2);
	if (std::strcmp(key, "Next") == 0) {
		lua_pushcfunction(L, PathNext);
		return 1;
	}
	if (std::strcmp(key, "GetPathWayPoints") == 0) {
		lua_pushcfunction(L, PathNodes);
		return 1;
	}
	return 0;
}

int PathNewIndex(lua_State* /*L*/)
{
	// Assignments to a path object are swallowed without an error.
	return 0;
}

void CreatePathMetatable(lua_State* L)
{
	luaL_newmetatable(L, PathMeta);
	LuaPushNamedCFunc(L, "__gc", PathGC);
	LuaPushNamedCFunc(L, "__index", PathIndex);
	LuaPushNamedCFunc(L, "__newindex", PathNewIndex);
	lua_pop(L, 1);
}

int RequestPath(lua_State* L)
{
	const MoveDef* md = nullptr;
	// The exact type is tested because lua_isstring also accepts numbers, which would send the
	// index 3 to the lookup by name.
	if (lua_type(L, 1) == LUA_TSTRING) {
		md = moveDefHandler.GetMoveDefByName(lua_tostring(L, 1));
		if (md == nullptr)
			return 0;
	} else {
		const unsigned index = static_cast<unsigned>(luaL_checkint(L, 1));
		if (index >= moveDefHandler.GetNumMoveDefs())
			luaL_error(L, "Invalid moveID passed to RequestPath");
		md = moveDefHandler.GetMoveDefByPathType(index);
	}
	using LuaSyncedArgs::CheckFloat;
	const float3 start(CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4));
	const float3 goal(CheckFloat(L, 5), CheckFloat(L, 6), CheckFloat(L, 7));
	const float radius = LuaSyncedArgs::OptFiniteFloat(L, 8, 8.0f, __func__);
	const unsigned id = pathManager->RequestPath(nullptr, md, start, goal, radius, PathSynced(L), true);
	// Id 0 means no path was found, so no userdata is made and PathGC has nothing to delete.
	if (id == 0)
		return 0;
	unsigned* path = static_cast<unsigned*>(lua_newuserdata(L, sizeof(unsigned)));
	*path = id;
	// Attaching the metatable is what hands the path to the garbage collector; without it the id
	// would never be deleted.
	luaL_getmetatable(L, PathMeta);
	lua_setmetatable(L, -2);
	return 1;
}

int InitPathNodeCostsArray(lua_State* L)
{
	const unsigned slot = static_cast<unsigned>(luaL_checkint(L, 1));
	const int sizeX = luaL_checkint(L, 2);
	const int sizeZ = luaL_checkint(L, 3);
	// Positive sizes whose product fits the node grid, so that a negative size cannot
	// wrap into a huge allocation and the path finder never reads past the array.
	const int64_t nodes = int64_t{sizeX} * sizeZ;
	// The product is formed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass as
	// small.
	if (sizeX <= 0 || sizeZ <= 0 || nodes > int64_t{mapDims.mapx} * mapDims.mapy)
		return PushPathBool(L, false);
	if (slot >= MaxSlots || InParallelPhase())
		return PushPathBool(L, false);
	std::vector<SNodeCostOverlay>& list = Overlays(L);
	// Growth at least doubles the list: from 4 slots, slot 4 gives max(8, 5) = 8 and slot 100
	// gives max(8, 101) = 101. Growing moves the vectors, which keeps their buffers, so the
	// address of an active array stays valid.
	if (slot >= list.size())
		list.resize(std::max<size_t>(list.size() * 2, size_t{slot} + 1));
	SNodeCostOverlay& overlay = list[slot];
	// An occupied slot is refused, not overwritten, because its array may be in force; it has to
	// be freed first.
	if (!overlay.costs.empty())
		return PushPathBool(L, false);
	overlay.costs.assign(static_cast<size_t>(nodes), 0.0f);
	overlay.sizeX = static_cast<unsigned>(sizeX);
	overlay.sizeZ = static_cast<unsigned>(sizeZ);
	return PushPathBool(L, true);
}

int FreePathNodeCostsArray(lua_State* L)
{
	SNodeCostOverlay* overlay = Slot(L, 1);
	if (overlay == nullptr || InParallelPhase())
		return PushPathBool(L, false);
	// This has to come before the slot is reset, since it compares and withdraws the address that
	// the reset frees.
	Deactivate(*overlay, PathSynced(L));
	*overlay = SNodeCostOverlay();
	return PushPathBool(L, true);
}

int SetPathNodeCosts(lua_State* L)
{
	const SNodeCostOverlay* overlay = Slot(L, 1);
	if (overlay == nullptr || InParallelPhase())
		return PushPathBool(L, false);
	// The array is handed over by address, so later SetPathNodeCost calls on this slot change the
	// costs already in force.
	return PushPathBool(L, pathManager->SetNodeExtraCosts(overlay->costs.data(), overlay->sizeX, overlay->sizeZ, PathSynced(L)));
}

int GetPathNodeCosts(lua_State* L)
{
	const SNodeCostOverlay* overlay = Slot(L, 1);
	if (overlay == nullptr)
		return PushPathBool(L, false);
	// Lua receives a copy with 1-based keys, so node 0 is at key 1, whereas SetPathNodeCost takes
	// the 0-based node.
	lua_createtable(L, static_cast<int>(overlay->costs.size()), 0);
	for (size_t i = 0; i < overlay->costs.size(); ++i) {
		lua_pushnumber(L, overlay->costs[i]);
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

int SetPathNodeCost(lua_State* L)
{
	SNodeCostOverlay* overlay = Slot(L, 1);
	const unsigned node = static_cast<unsigned>(luaL_checkint(L, 2));
	if (overlay == nullptr || node >= overlay->costs.size() || InParallelPhase())
		return PushPathBool(L, false);
	overlay->costs[node] = LuaSyncedArgs::CheckFloat(L, 3);
	return PushPathBool(L, true);
}

// Asks the path manager by node coordinates, so it answers from what is in force there for this
// kind of caller, not from a slot.
int GetPathNodeCost(lua_State* L)
{
	const unsigned x = static_cast<unsigned>(luaL_checkint(L, 1));
	const unsigned z = static_cast<unsigned>(luaL_checkint(L, 2));
	lua_pushnumber(L, pathManager->GetNodeExtraCost(x, z, PathSynced(L)));
	return 1;
}
} // namespace

namespace LuaPathFinder {
bool PushEntries(lua_State* L)
{
	CreatePathMetatable(L);
	// A new environment of this kind starts without arrays; the one in force goes out of
	// use before its storage is freed.
	const bool synced = PathSynced(L);
	std::vector<SNodeCostOverlay>& list = costOverlays[synced ? 1 : 0];
	for (const SNodeCostOverlay& overlay : list)
		Deactivate(overlay, synced);
	list.assign(InitialSlots, SNodeCostOverlay());

	const LuaSyncedArgs::SFunction entries[] = {
	    {"RequestPath", RequestPath},
	    {"InitPathNodeCostsArray", InitPathNodeCostsArray},
	    {"FreePathNodeCostsArray", FreePathNodeCostsArray},
	    {"SetPathNodeCosts", SetPathNodeCosts},
	    {"GetPathNodeCosts", GetPathNodeCosts},
	    {"SetPathNodeCost", SetPathNodeCost},
	    {"GetPathNodeCost", GetPathNodeCost},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	return true;
}

void SerializeSyncedOverlays(creg::ISerializer* s)
{
	std::vector<SNodeCostOverlay>& list = costOverlays[1];
	// An address means nothing in a saved game, so the array in force is stored as its slot
	// number, or -1 when none of these is active.
	const float* inUse = pathManager->GetNodeExtraCosts(true);
	std::int32_t count = static_cast<std::int32_t>(list.size());
	std::int32_t active = -1;
	for (std::size_t i = 0; i < list.size(); ++i) {
		if (!list[i].costs.empty() && list[i].costs.data() == inUse)
			active = static_cast<std::int32_t>(i);
	}
	// Both numbers precede the arrays because loading needs the count to size the list; reading
	// and writing share this one order.
	s->SerializeInt(&count, sizeof(count));
	s->SerializeInt(&active, sizeof(active));
	if (!s->IsWriting()) {
		// Checked before anything is replaced: a count of 4 allows an active slot from -1 to 3.
		if (count < 0 || count > std::int32_t{MaxSlots} || active < -1 || active >= count)
			throw content_error("the saved path cost arrays are damaged");
		// The array in force goes out of use before its storage is replaced.
		for (const SNodeCostOverlay& overlay : list)
			Deactivate(overlay, true);
		list.assign(static_cast<std::size_t>(count), SNodeCostOverlay());
	}
	const std::unique_ptr<creg::IType> costsType = creg::DeduceType<std::vector<float>>::Get();
	const int64_t mapNodes = int64_t{mapDims.mapx} * mapDims.mapy;
	for (SNodeCostOverlay& overlay : list) {
		s->SerializeInt(&overlay.sizeX, sizeof(overlay.sizeX));
		s->SerializeInt(&overlay.sizeZ, sizeof(overlay.sizeZ));
		costsType->Serialize(s, &overlay.costs);
		// The checks below concern loaded data alone; a slot must be wholly empty or have a length
		// matching its sizes and within the map.
		if (s->IsWriting())
			continue;
		const int64_t nodes = int64_t{overlay.sizeX} * overlay.sizeZ;
		const bool empty = overlay.costs.empty() && overlay.sizeX == 0 && overlay.sizeZ == 0;
		if (!empty && (nodes == 0 || nodes > mapNodes || std::size_t(nodes) != overlay.costs.size()))
			throw content_error("a saved path cost array does not fit this map");
	}
	if (s->IsWriting() || active < 0)
		return;
	// Activation waits until the loop has loaded the arrays, because the address is final only
	// then.
	const SNodeCostOverlay& used = list[static_cast<std::size_t>(active)];
	if (used.costs.empty() || !pathManager->SetNodeExtraCosts(used.costs.data(), used.sizeX, used.sizeZ, true))
		throw content_error("the saved path cost array in use cannot be used on this map");
}

int PushPathNodes(lua_State* L, unsigned int pathID)
{
	if (pathID == 0)
		return 0;
	std::vector<float3> points;
	std::vector<int> starts;
	pathManager->GetPathWayPoints(pathID, points, starts);
	lua_createtable(L, static_cast<int>(points.size()), 0);
	for (size_t i = 0; i < points.size(); ++i) {
		lua_createtable(L, 3, 0);
		for (int c = 0; c < 3; ++c) {
			lua_pushnumber(L, points[i][c]);
			lua_rawseti(L, -2, c + 1);
		}
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	lua_createtable(L, static_cast<int>(starts.size()), 0);
	for (size_t i = 0; i < starts.size(); ++i) {
		// Turns a 0-based start into a Lua index: a section starting at points[0] is reported as
		// 1, matching the keys of the first table.
		lua_pushnumber(L, static_cast<float>(starts[i] + 1));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 2;
}
} // namespace LuaPathFinder
