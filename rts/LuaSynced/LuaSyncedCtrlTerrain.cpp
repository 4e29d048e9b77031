// The terrain control functions of the synced Lua API. The three height
// surfaces (synced corners, original corners, smoothed mesh cells) share one
// rectangle reader and one batch runner; only the synced corners shape the
// current terrain, so only their edits recalculate the derived data.
#include "LuaSynced/LuaSyncedCtrlTerrain.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "Map/GrassMap.h"
#include "Map/MapDamage.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Records/GlobalConstants.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/World/BuildingMaskMap.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {
using LuaSyncedCtrlState::SState;
using LuaSyncedUnitArgs::SaturatingInt;

/// One editable height grid: its spacing, its largest indices and how to read, revert and write it.
struct SSurface {
	float cellSize = SQUARE_SIZE;
	int maxX = 0;
	int maxZ = 0;
	int stride = 0;
	float (*get)(int index) = nullptr;
	/// The value a factor-1 revert returns to.
	float (*reference)(int index) = nullptr;
	void (*set)(int index, float value) = nullptr;

	bool Empty() const { return maxX < 0 || maxZ < 0; }
	int Index(int x, int z) const { return z * stride + x; }
};

SSurface HeightMap()
{
	SSurface s;
	s.maxX = mapDims.mapx;
	s.maxZ = mapDims.mapy;
	s.stride = mapDims.mapxp1;
	s.get = [](int i) { return readMap->GetCornerHeightMapSynced()[i]; };
	s.reference = [](int i) { return readMap->GetOriginalHeightMapSynced()[i]; };
	s.set = [](int i, float v) { readMap->SetCornerHeightSynced(i, v); };
	return s;
}

SSurface OriginalHeightMap()
{
	SSurface s = HeightMap();
	s.get = [](int i) { return readMap->GetOriginalHeightMapSynced()[i]; };
	s.reference = [](int i) { return readMap->GetMapFileHeightMapSynced()[i]; };
	s.set = [](int i, float v) { readMap->GetOriginalHeightMapSyncedMutable()[i] = v; };
	return s;
}

SSurface SmoothMesh()
{
	SSurface s;
	// A resolution below one world unit per cell would divide the map into nonsense.
	s.cellSize = std::max(1.0f, std::floor(smoothGround.GetResolution()));
	s.maxX = smoothGround.GetMaxX() - 1;
	s.maxZ = smoothGround.GetMaxY() - 1;
	s.stride = smoothGround.GetMaxX();
	s.get = [](int i) { return smoothGround.GetMeshData()[static_cast<size_t>(i)]; };
	s.reference = [](int i) { return smoothGround.GetOriginalMeshData()[static_cast<size_t>(i)]; };
	s.set = [](int i, float v) { smoothGround.SetHeight(i, v); };
	return s;
}

struct SRect {
	int x1 = 0;
	int z1 = 0;
	int x2 = 0;
	int z2 = 0;
	float value = 0.0f;
};

/// (x, z, value) or (x1, z1, x2, z2, value) in world units, as an inclusive index
/// rectangle clamped onto the grid.
SRect ParseRect(lua_State* L, const char* caller, const SSurface& s)
{
	float x1 = 0.0f, z1 = 0.0f, x2 = 0.0f, z2 = 0.0f;
	SRect r;
	if (lua_gettop(L) == 3) {
		x1 = x2 = LuaSyncedStack::CheckFloat(L, 1);
		z1 = z2 = LuaSyncedStack::CheckFloat(L, 2);
		r.value = LuaSyncedStack::CheckFloat(L, 3);
	} else if (lua_gettop(L) == 5) {
		x1 = LuaSyncedStack::CheckFloat(L, 1);
		z1 = LuaSyncedStack::CheckFloat(L, 2);
		x2 = LuaSyncedStack::CheckFloat(L, 3);
		z2 = LuaSyncedStack::CheckFloat(L, 4);
		r.value = LuaSyncedStack::CheckFloat(L, 5);
		if (x1 > x2)
			std::swap(x1, x2);
		if (z1 > z2)
			std::swap(z1, z2);
	} else {
		luaL_error(L, "Incorrect arguments to %s()", caller);
	}
	const float cell = std::floor(s.cellSize);
	const auto index = [&](float c, int maxIndex) { return std::clamp(SaturatingInt(c / cell), 0, maxIndex); };
	r.x1 = index(x1, s.maxX);
	r.x2 = index(x2, s.maxX);
	r.z1 = index(z1, s.maxZ);
	r.z2 = index(z2, s.maxZ);
	return r;
}

enum class ERectEdit { Level, Adjust, Revert };

/// Edits every index of the rectangle, rows outside and columns inside; false when the grid
/// is empty (nothing to edit).
template <ERectEdit Edit> bool EditRect(lua_State* L, const char* caller, const SSurface& s, SRect& outRect)
{
	if (s.Empty())
		return false;
	outRect = ParseRect(L, caller, s);
	const float v = outRect.value;
	for (int z = outRect.z1; z <= outRect.z2; ++z) {
		for (int x = outRect.x1; x <= outRect.x2; ++x) {
			const int i = s.Index(x, z);
			if constexpr (Edit == ERectEdit::Level)
				s.set(i, v);
			else if constexpr (Edit == ERectEdit::Adjust)
				s.set(i, s.get(i) + v);
			else
				s.set(i, (v == 1.0f) ? s.reference(i) : v * s.reference(i) + (1.0f - v) * s.get(i));
		}
	}
	return true;
}

template <ERectEdit Edit> int EditHeightMap(lua_State* L, const char* caller)
{
	if (mapDamage->Disabled())
		return 0;
	SRect r;
	if (EditRect<Edit>(L, caller, HeightMap(), r))
		mapDamage->RecalcArea(r.x1, r.x2, r.z1, r.z2);
	return 0;
}

template <ERectEdit Edit> int EditOriginalHeightMap(lua_State* L, const char* caller)
{
	if (mapDamage->Disabled())
		return 0;
	SRect r;
	EditRect<Edit>(L, caller, OriginalHeightMap(), r);
	return 0;
}

template <ERectEdit Edit> int EditSmoothMesh(lua_State* L, const char* caller)
{
	SRect r;
	EditRect<Edit>(L, caller, SmoothMesh(), r);
	return 0;
}

int LevelHeightMap(lua_State* L)
{
	return EditHeightMap<ERectEdit::Level>(L, __func__);
}
int AdjustHeightMap(lua_State* L)
{
	return EditHeightMap<ERectEdit::Adjust>(L, __func__);
}
int RevertHeightMap(lua_State* L)
{
	return EditHeightMap<ERectEdit::Revert>(L, __func__);
}
int LevelOriginalHeightMap(lua_State* L)
{
	return EditOriginalHeightMap<ERectEdit::Level>(L, __func__);
}
int AdjustOriginalHeightMap(lua_State* L)
{
	return EditOriginalHeightMap<ERectEdit::Adjust>(L, __func__);
}
int RevertOriginalHeightMap(lua_State* L)
{
	return EditOriginalHeightMap<ERectEdit::Revert>(L, __func__);
}
int LevelSmoothMesh(lua_State* L)
{
	return EditSmoothMesh<ERectEdit::Level>(L, __func__);
}
int AdjustSmoothMesh(lua_State* L)
{
	return EditSmoothMesh<ERectEdit::Adjust>(L, __func__);
}
int RevertSmoothMesh(lua_State* L)
{
	return EditSmoothMesh<ERectEdit::Revert>(L, __func__);
}

/// One kind of batch: its name in the texts ("HeightMap" for SetHeightMapFunc, AddHeightMap
/// and SetHeightMap), its flag and running total, and whether it keeps a rectangle to
/// recalculate (the synced corners only).
struct SBatchKind {
	const char* name;
	bool SState::*flag;
	float SState::*amount;
	SSurface (*surface)();
	bool deformation;
};
constexpr SBatchKind HeightBatch = {"HeightMap", &SState::inHeightMap, &SState::heightMapAmountChanged, HeightMap,
                                    true};
constexpr SBatchKind OriginalBatch = {"OriginalHeightMap", &SState::inOriginalHeightMap,
                                      &SState::originalHeightMapAmountChanged, OriginalHeightMap, true};
constexpr SBatchKind SmoothBatch = {"SmoothMesh", &SState::inSmoothMesh, &SState::smoothMeshAmountChanged, SmoothMesh,
                                    false};

void RecalcBatchRect(const SState& st)
{
	if (st.heightMapx2 >= 0)
		mapDamage->RecalcArea(st.heightMapx1, st.heightMapx2, st.heightMapz1, st.heightMapz2);
}

int RunBatch(lua_State* L, const SBatchKind& kind)
{
	if (kind.deformation && mapDamage->Disabled())
		return 0;
	if (!lua_isfunction(L, 1))
		luaL_error(L, "Incorrect arguments to Tarnel.Set%sFunc(func, ...)", kind.name);
	SState& st = LuaSyncedCtrlState::Get();
	if (st.*kind.flag)
		luaL_error(L, "Set%sFunc() recursion is not permitted", kind.name);
	const bool tracksRect = (&kind == &HeightBatch);
	if (tracksRect) {
		st.heightMapx1 = mapDims.mapx;
		st.heightMapz1 = mapDims.mapy;
		st.heightMapx2 = -1;
		st.heightMapz2 = 0;
	}
	st.*kind.amount = 0.0f;
	int error = 0;
	{
		CLuaFlagGuard running(st.*kind.flag);
		error = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
	}
	if (error != 0) {
		const char* message = lua_tostring(L, -1);
		LOG_L(L_ERROR, "Tarnel.Set%sFunc: error(%i) = %s", kind.name, error, (message != nullptr) ? message : "?");
		// The corners changed before the failure stay; what derives from them must follow.
		if (tracksRect)
			RecalcBatchRect(st);
		lua_error(L);
	}
	if (tracksRect)
		RecalcBatchRect(st);
	lua_pushnumber(L, st.*kind.amount);
	return 1;
}

/// Raises the kind's error unless its batch runs; the program's control state otherwise.
SState& RequireBatch(lua_State* L, const SBatchKind& kind, const char* verb)
{
	SState& st = LuaSyncedCtrlState::Get();
	if (!(st.*kind.flag))
		luaL_error(L, "%s%s() can only be called in Set%sFunc()", verb, kind.name, kind.name);
	return st;
}

/// A batch member's point and number: x, z and the third argument, finite. A batch calls its
/// member once per corner, so the common case, three plain numbers, is read in one pass over
/// the arguments; anything else takes the checking readers in argument order for their texts.
struct SBatchArgs {
	float x;
	float z;
	float value;
};
[[gnu::noinline]] SBatchArgs CheckBatchArgs(lua_State* L)
{
	const float x = LuaSyncedStack::CheckFloat(L, 1);
	const float z = LuaSyncedStack::CheckFloat(L, 2);
	return {x, z, LuaSyncedStack::CheckFloat(L, 3)};
}
// In each member's own body: the call and the returned record cost more than the reads.
[[gnu::always_inline]] inline SBatchArgs ReadBatchArgs(lua_State* L)
{
	if (LuaSyncedStack::ArgCount(L) >= 3) {
		const TValue* a = LuaSyncedStack::Slot(L, 1);
		if (ttisnumber(a) && ttisnumber(a + 1) && ttisnumber(a + 2)) {
			const SBatchArgs r = {nvalue(a), nvalue(a + 1), nvalue(a + 2)};
			if (std::isfinite(r.x) && std::isfinite(r.z) && std::isfinite(r.value))
				return r;
		}
	}
	return CheckBatchArgs(L);
}

struct SGridPoint {
	int index;
	int x;
	int z;
};

/// The grid of a kind known when compiling: the corner grids are read and written in place,
/// the smoothed mesh through its surface record.
template <const SBatchKind& Kind> struct SBatchGrid {
	static constexpr bool Corners = (&Kind != &SmoothBatch);
	SSurface s;

	SBatchGrid()
	{
		if constexpr (Corners) {
			s.maxX = mapDims.mapx;
			s.maxZ = mapDims.mapy;
			s.stride = mapDims.mapxp1;
		} else {
			s = Kind.surface();
		}
	}
	/// The grid point of (x, z) given in world units; its index is -1 off the grid.
	SGridPoint Point(float px, float pz) const
	{
		// The corners lie a power of two apart: the product by its inverse is the quotient.
		constexpr float InvSquare = 1.0f / SQUARE_SIZE;
		if constexpr (Corners) {
			// Truncation toward zero puts exactly (-1, max + 1) on the grid: inside it the
			// plain conversion is the saturating one, with no range tests of its own.
			const float fx = px * InvSquare;
			const float fz = pz * InvSquare;
			if (fx > -1.0f && fx < static_cast<float>(s.maxX + 1) && fz > -1.0f &&
			    fz < static_cast<float>(s.maxZ + 1)) {
				const int x = static_cast<int>(fx);
				const int z = static_cast<int>(fz);
				return {s.Index(x, z), x, z};
			}
		}
		const int x = SaturatingInt(Corners ? px * InvSquare : px / s.cellSize);
		const int z = SaturatingInt(Corners ? pz * InvSquare : pz / s.cellSize);
		if (x < 0 || x > s.maxX || z < 0 || z > s.maxZ)
			return {-1, x, z};
		return {s.Index(x, z), x, z};
	}
	float Get(int i) const
	{
		if constexpr (&Kind == &HeightBatch)
			return readMap->GetCornerHeightMapSynced()[i];
		else if constexpr (&Kind == &OriginalBatch)
			return readMap->GetOriginalHeightMapSynced()[i];
		else
			return s.get(i);
	}
	void Set(const SGridPoint& p, float v) const
	{
		if constexpr (&Kind == &HeightBatch)
			readMap->SetCornerHeightSynced(p.x, p.z, v);
		else if constexpr (&Kind == &OriginalBatch)
			readMap->GetOriginalHeightMapSyncedMutable()[p.index] = v;
		else
			s.set(p.index, v);
	}
};

/// Widens the synced corners' batch rectangle by the corner (x, z).
// A batch walks its corners in runs: the rectangle rarely grows, so it is stored only when it does.
void WidenBatchRect(SState& st, int x, int z)
{
	if (x < st.heightMapx1)
		st.heightMapx1 = x;
	if (x > st.heightMapx2)
		st.heightMapx2 = x;
	if (z < st.heightMapz1)
		st.heightMapz1 = z;
	if (z > st.heightMapz2)
		st.heightMapz2 = z;
}

/// Pushes one number in place (a C function starts with LUA_MINSTACK free slots).
void PushResult(lua_State* L, float value)
{
	setnvalue(L->top, value);
	L->top++;
}

template <const SBatchKind& Kind> int AddInBatch(lua_State* L)
{
	SState& st = RequireBatch(L, Kind, "Add");
	const SBatchArgs a = ReadBatchArgs(L);
	const SBatchGrid<Kind> grid;
	const SGridPoint p = grid.Point(a.x, a.z);
	const int i = p.index;
	if (i < 0)
		return 0;
	if constexpr (&Kind == &HeightBatch)
		WidenBatchRect(st, p.x, p.z);
	st.*Kind.amount += std::fabs(a.value);
	const float result = grid.Get(i) + a.value;
	grid.Set(p, result);
	PushResult(L, result);
	return 1;
}

template <const SBatchKind& Kind> int SetInBatch(lua_State* L)
{
	SState& st = RequireBatch(L, Kind, "Set");
	const SBatchArgs a = ReadBatchArgs(L);
	// A numeric string is no factor.
	const TValue* factorArg = LuaSyncedStack::Slot(L, 4);
	const bool hasFactor = (factorArg < L->top && ttisnumber(factorArg));
	const float factor = !hasFactor ? 1.0f : std::isfinite(nvalue(factorArg)) ? nvalue(factorArg) : lua_tofloat(L, 4);
	const SBatchGrid<Kind> grid;
	const SGridPoint p = grid.Point(a.x, a.z);
	const int i = p.index;
	if (i < 0)
		return 0;
	if constexpr (&Kind == &HeightBatch)
		WidenBatchRect(st, p.x, p.z);
	const float old = grid.Get(i);
	const float target = hasFactor ? old + (a.value - old) * factor : a.value;
	st.*Kind.amount += std::fabs(target - old);
	grid.Set(p, target);
	PushResult(L, target - old);
	return 1;
}

int SetHeightMapFunc(lua_State* L)
{
	return RunBatch(L, HeightBatch);
}
int AddHeightMap(lua_State* L)
{
	return AddInBatch<HeightBatch>(L);
}
int SetHeightMap(lua_State* L)
{
	return SetInBatch<HeightBatch>(L);
}
int SetOriginalHeightMapFunc(lua_State* L)
{
	return RunBatch(L, OriginalBatch);
}
int AddOriginalHeightMap(lua_State* L)
{
	return AddInBatch<OriginalBatch>(L);
}
int SetOriginalHeightMap(lua_State* L)
{
	return SetInBatch<OriginalBatch>(L);
}
int SetSmoothMeshFunc(lua_State* L)
{
	return RunBatch(L, SmoothBatch);
}
int AddSmoothMesh(lua_State* L)
{
	return AddInBatch<SmoothBatch>(L);
}
int SetSmoothMesh(lua_State* L)
{
	return SetInBatch<SmoothBatch>(L);
}

int RebuildSmoothMesh(lua_State* /*L*/)
{
	if (smoothGround.GetMaxX() > 0 && smoothGround.GetMaxY() > 0)
		smoothGround.MakeSmoothMesh();
	return 0;
}

int SetMapSquareTerrainType(lua_State* L)
{
	const int x = SaturatingInt(LuaSyncedStack::CheckFloat(L, 1) / SQUARE_SIZE);
	const int z = SaturatingInt(LuaSyncedStack::CheckFloat(L, 2) / SQUARE_SIZE);
	if (x < 0 || x >= mapDims.mapx || z < 0 || z >= mapDims.mapy)
		luaL_error(L, "Out of range: x = %d z = %d!", x, z);
	const int type = std::clamp(luaL_checkint(L, 3), 0, 255);
	uint8_t& entry = readMap->GetTypeMapSyncedMutable()[(z / 2) * mapDims.hmapx + x / 2];
	const uint8_t previous = entry;
	entry = static_cast<uint8_t>(type);
	pathManager->TerrainChange(static_cast<unsigned>(x), static_cast<unsigned>(z), static_cast<unsigned>(x + 1),
	                           static_cast<unsigned>(z + 1), 1);
	lua_pushnumber(L, previous);
	return 1;
}

int SetTerrainTypeData(lua_State* L)
{
	const int index = luaL_checkint(L, 1);
	if (index < 0 || index >= CMapInfo::NUM_TERRAIN_TYPES || mapInfo == nullptr) {
		lua_pushboolean(L, 0);
		return 1;
	}
	CMapInfo::TerrainType& tt = mapInfo->terrainTypes[static_cast<size_t>(index)];
	const CMapInfo::TerrainType before = tt;
	float* speeds[] = {&tt.tankSpeed, &tt.kbotSpeed, &tt.hoverSpeed, &tt.shipSpeed};
	const int args = lua_gettop(L);
	for (int i = 2; i <= std::min(args, 5); ++i) {
		if (lua_isnumber(L, i))
			*speeds[i - 2] = lua_tofloat(L, i);
	}
	if (args >= 6 && lua_isnumber(L, 6))
		tt.hardness = lua_tofloat(L, 6);
	if (args >= 7 && lua_isboolean(L, 7))
		tt.receiveTracks = lua_toboolean(L, 7) != 0;
	if (args >= 8 && lua_isstring(L, 8))
		tt.name = lua_tostring(L, 8);
	if (tt.hardness != before.hardness)
		mapDamage->TerrainTypeHardnessChanged(index);
	if (tt.tankSpeed != before.tankSpeed || tt.kbotSpeed != before.kbotSpeed || tt.hoverSpeed != before.hoverSpeed ||
	    tt.shipSpeed != before.shipSpeed)
		mapDamage->TerrainTypeSpeedModChanged(index);
	lua_pushboolean(L, 1);
	return 1;
}

int SetTidal(lua_State* L)
{
	envResHandler.curTidalStrength = LuaSyncedArgs::OptFiniteFloat(L, 1, envResHandler.curTidalStrength, __func__);
	return 0;
}

int SetWind(lua_State* L)
{
	const float minStrength = LuaSyncedArgs::OptFiniteFloat(L, 1, envResHandler.GetMinWindStrength(), __func__);
	const float maxStrength = LuaSyncedArgs::OptFiniteFloat(L, 2, envResHandler.GetMaxWindStrength(), __func__);
	envResHandler.LoadWind(minStrength, maxStrength);
	return 0;
}

int SetSquareBuildingMask(lua_State* L)
{
	const int x = luaL_checkint(L, 1);
	const int z = luaL_checkint(L, 2);
	const int mask = luaL_checkint(L, 3);
	if (mask < 0 || mask > 0xFFFF)
		luaL_error(L, "Incorrect value of mask: %s(%d, %d, %d)", __func__, x, z, mask);
	if (!buildingMaskMap.SetTileMask(static_cast<unsigned>(x), static_cast<unsigned>(z), static_cast<uint16_t>(mask)))
		luaL_error(L, "Invalid values supplied: %s(%d, %d, %d)", __func__, x, z, mask);
	return 0;
}

float3 GrassPoint(lua_State* L)
{
	float3 pos(LuaSyncedStack::CheckFloat(L, 1), 0.0f, LuaSyncedStack::CheckFloat(L, 2));
	pos.ClampInBounds();
	return pos;
}

int AddGrass(lua_State* L)
{
	const float3 pos = GrassPoint(L);
	const int type = luaL_TarnelOpt<int>(L, 3, 1, __func__);
	grassMap.AddGrass(pos, static_cast<uint8_t>(type));
	return 0;
}

int RemoveGrass(lua_State* L)
{
	grassMap.RemoveGrass(GrassPoint(L));
	return 0;
}
} // namespace

namespace LuaSyncedCtrlTerrain {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"AddGrass", AddGrass},
	    {"RemoveGrass", RemoveGrass},
	    {"LevelHeightMap", LevelHeightMap},
	    {"AdjustHeightMap", AdjustHeightMap},
	    {"RevertHeightMap", RevertHeightMap},
	    {"AddHeightMap", AddHeightMap},
	    {"SetHeightMap", SetHeightMap},
	    {"SetHeightMapFunc", SetHeightMapFunc},
	    {"LevelOriginalHeightMap", LevelOriginalHeightMap},
	    {"AdjustOriginalHeightMap", AdjustOriginalHeightMap},
	    {"RevertOriginalHeightMap", RevertOriginalHeightMap},
	    {"AddOriginalHeightMap", AddOriginalHeightMap},
	    {"SetOriginalHeightMap", SetOriginalHeightMap},
	    {"SetOriginalHeightMapFunc", SetOriginalHeightMapFunc},
	    {"RebuildSmoothMesh", RebuildSmoothMesh},
	    {"LevelSmoothMesh", LevelSmoothMesh},
	    {"AdjustSmoothMesh", AdjustSmoothMesh},
	    {"RevertSmoothMesh", RevertSmoothMesh},
	    {"AddSmoothMesh", AddSmoothMesh},
	    {"SetSmoothMesh", SetSmoothMesh},
	    {"SetSmoothMeshFunc", SetSmoothMeshFunc},
	    {"SetMapSquareTerrainType", SetMapSquareTerrainType},
	    {"SetTerrainTypeData", SetTerrainTypeData},
	    {"SetTidal", SetTidal},
	    {"SetWind", SetWind},
	    {"SetSquareBuildingMask", SetSquareBuildingMask},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedCtrlTerrain
