// The camera and view functions of the unsynced API, what the view shows, and the
// world additions of the interface's cursor icons. They reach the camera handler and the interface,
// which sit above the rest of the unsynced API, so their library hands them to
// the API's tables while the program starts; a program without a camera (the
// headless one) links none of them. Without an active camera or handler every
// camera function answers nothing. Main thread only.
#include "Game/Camera.h"
#include "Game/Camera/DollyController.h"
#include "Game/CameraHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/Features/FeatureDrawerData.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"
#include "System/InstalledHooks.h"
#include "System/Nurbs.h"
#include "lib/lua/include/lauxlib.h"

#include <SDL2/SDL_rect.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {
// How many units ahead the view walk asks for a unit's memory.
constexpr std::size_t PrefetchAhead = 4;
// Bounds the memory a script may ask one curve evaluation for: a million samples
// made a table of three million numbers, over 200 MB in an instrumented build; a
// camera path never needs more than a few thousand.
constexpr int MaxCurveSamples = 65536;

// A required number; NaN and the infinities raise, a camera or marker there is lost.
float CheckFloat(lua_State* L, int index)
{
	// The check comes first because it raises for an argument that is no number; lua_tofloat alone
	// would turn such an argument into 0 without a word.
	luaL_checknumber(L, index);
	return lua_tofloat(L, index);
}

float3 CheckFloat3(lua_State* L, int index)
{
	// x and y are read in statements of their own because C++ leaves the evaluation order of call
	// arguments open; this way the first bad argument is the one reported.
	const float x = CheckFloat(L, index);
	const float y = CheckFloat(L, index + 1);
	return float3(x, y, CheckFloat(L, index + 2));
}

// Gives the dolly controller whichever controller is active, so scripts can prepare a path before
// switching to it. The cast is unchecked: the dolly slot must hold a CDollyController. An empty
// slot stays null through the cast, which is why callers test the result.
CDollyController* Dolly()
{
	if (camHandler == nullptr)
		return nullptr;
	return static_cast<CDollyController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_DOLLY));
}

// Returns the number of values pushed, so that a caller can pass it straight on as its own result
// count.
int PushFloat3(lua_State* L, const float3& v)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.z);
	return 3;
}

// Expects the target table on top of the stack and leaves it there. The vector becomes an array
// table with x, y, z at 1, 2, 3.
void PushNamedFloat3(lua_State* L, const char* key, const float3& v)
{
	lua_pushstring(L, key);
	lua_createtable(L, 3, 0);
	for (int i = 0; i < 3; ++i) {
		lua_pushnumber(L, v[i]);
		lua_rawseti(L, -2, i + 1);
	}
	// Key and filled array lie above the target table, which puts it at -3; the call pops both.
	lua_rawset(L, -3);
}

// A curve's degree, control points and knots from arguments index, +1, +2.
void ReadCurve(lua_State* L, int index, int& degree, std::vector<float4>& points, std::vector<float>& knots)
{
	// Everything is read into the caller's locals, and a wrong argument raises from here, so the
	// callers touch the dolly controller only once the whole curve has been read.
	degree = static_cast<int>(luaL_checkinteger(L, index));
	luaL_checktype(L, index + 1, LUA_TTABLE);
	luaL_checktype(L, index + 2, LUA_TTABLE);
	LuaUtils::ParseFloat4Vector(L, index + 1, points);
	// An infinite or NaN knot raises here.
	LuaUtils::ParseFloatVector(L, index + 2, knots);
}

// Takes arguments 3 and 4 as the new transition factor and exponent. An omitted or non-finite one
// keeps the handler's present value, so a script can change one of the two alone. The caller must
// have checked camHandler.
void ReadTransitionSettings(lua_State* L)
{
	const CCameraHandler::CamTransitionState& s = camHandler->GetTransitionState();
	const float factor = luaL_TarnelOpt<float>(L, 3, s.timeFactor, "SetCameraState");
	const float exponent = luaL_TarnelOpt<float>(L, 4, s.timeExponent, "SetCameraState");
	camHandler->SetTransitionTimes(std::isfinite(factor) ? factor : s.timeFactor,
	                               std::isfinite(exponent) ? exponent : s.timeExponent);
}

// A "mode" as an integer: NaN, infinities, negatives and numbers past the slots name no
// controller (an unsigned conversion would wrap a negative one onto a valid slot).
bool ModeIsValid(float value)
{
	// The lower bound is -1 and not 0 because the cast cuts towards zero: -0.5 becomes slot 0 and
	// passes, 2.9 becomes 2, while -1 is refused. The range test has to come before the cast,
	// since converting a float that does not fit the integer type is undefined.
	if (!std::isfinite(value) || value <= -1.0f || value >= static_cast<float>(CCameraHandler::CAMERA_MODE_LAST))
		return false;
	return static_cast<int64_t>(value) >= 0;
}

// Rows of GetCameraState(false) by controller index.
const std::vector<const char*>& StateKeys(uint32_t mode)
{
	// The order inside a row is the order in which GetCameraState returns the values, so scripts
	// depend on it. A controller index past the rows gets the empty list; both are static, so the
	// returned reference stays valid.
	static const std::vector<const char*> rows[] = {
	    {"oldHeight"},
	    {"height", "angle", "flipped"},
	    {"rx", "ry", "rz", "dist"},
	    {"oldHeight"},
	    {"rx", "ry", "rz", "vx", "vy", "vz", "avx", "avy", "avz"},
	};
	static const std::vector<const char*> none;
	return (mode < std::size(rows)) ? rows[mode] : none;
}

// Size goes before position, unlike the member order of SDL_Rect: a 1920 by 1080 rectangle at (0,
// 0) gives 1920, 1080, 0, 0.
int PushRect(lua_State* L, const SDL_Rect& r)
{
	lua_pushnumber(L, r.w);
	lua_pushnumber(L, r.h);
	lua_pushnumber(L, r.x);
	lua_pushnumber(L, r.y);
	return 4;
}

// Leaves one array table on the stack: 1 to 3 hold the point the ray hit, 4 to 6 its point on the
// horizontal plane.
void PushCoordinates(lua_State* L, const float3& hit, const float3& plane)
{
	lua_createtable(L, 6, 0);
	const float values[] = {hit.x, hit.y, hit.z, plane.x, plane.y, plane.z};
	for (int i = 0; i < 6; ++i) {
		lua_pushnumber(L, values[i]);
		lua_rawseti(L, -2, i + 1);
	}
}
} // namespace

namespace {
// Collects the quad-field cells the view covers that hold objects of one kind.
template <class Object> class CVisibleCells final : public ViewGround::IQuadDrawer {
public:
	using List = std::vector<Object*>;
	// The member pointer picks which list of a quad is collected, so one class serves units,
	// features and projectiles.
	explicit CVisibleCells(const List CQuadField::Quad::*field) : field(field) {}

	void ResetState() override
	{
		// clear() keeps the capacity, so the static collectors of the functions below stop
		// allocating once they have grown to the size of the usual view.
		cellLists.clear();
		if (cellLists.capacity() < 64)
			cellLists.reserve(64);
		objectCount = 0;
	}
	void DrawQuad(int x, int z) override
	{
		// Cells are numbered row by row: with 10 columns, x = 3 and z = 2 give 23. The bounds must
		// be tested per axis, because x = 10 in row 2 would give 30, a valid index that belongs to
		// row 3.
		const int index = z * quadField.GetNumQuadsX() + x;
		if (x < 0 || z < 0 || x >= quadField.GetNumQuadsX() || z >= quadField.GetNumQuadsZ())
			return;
		const List& list = quadField.GetQuad(index).*field;
		if (list.empty())
			return;
		// The cell's own list is referenced, not copied. The pointers hold only while the quad
		// field stays unchanged, so a caller must finish with them in the same call that walked
		// the view.
		cellLists.push_back(&list);
		// Objects lying in several cells are counted once per cell, which makes this an upper
		// bound for the result, good enough for reserving.
		objectCount += static_cast<int>(list.size());
	}

	std::vector<const List*> cellLists;
	int objectCount = 0;

private:
	const List CQuadField::Quad::*field;
};

// An object in several cells is listed once. The walk keeps its own stamps, by object id:
// the synced visit counter would list objects twice inside a synced walk that a call-in
// interrupts, and only on the clients running this script.
class CVisitStamps {
public:
	// Starts a new walk without touching the stamps: raising the generation makes all older ones
	// stale at once. Zero is the stamp of ids not yet seen, so when the counter wraps, the stamps
	// are wiped and counting restarts at 1.
	void Begin()
	{
		if (++generation == 0) {
			std::fill(stamps.begin(), stamps.end(), 0u);
			generation = 1;
		}
	}
	/// True the first time the id is seen in this walk.
	bool Visit(int id)
	{
		// A negative id would turn into a huge index in the cast below.
		if (id < 0)
			return false;
		const auto at = static_cast<std::size_t>(id);
		if (at >= stamps.size())
			stamps.resize(at + 1, 0u);
		// Begin must have run before the first Visit: with the generation still 0, a fresh stamp
		// of 0 would match it and a new id would look already seen.
		if (stamps[at] == generation)
			return false;
		stamps[at] = generation;
		return true;
	}

private:
	// Indexed by object id, this grows to the largest id met and does not shrink.
	std::vector<uint32_t> stamps;
	uint32_t generation = 0;
};

// What the view walk reads of the drawers' records: an object is listed where it is drawn
// this frame, which lies between the last two simulation positions.
struct SDrawnState {
	std::uint8_t drawFlag;
	bool noDraw;
	float3 drawMidPos;
};

// The drawers keep the draw flags, Lua's switches and the positions in their own records,
// not in the objects. The flags and switches are read the way every unsynced reader
// reaches them; without a drawer (a program that draws nothing) nothing is drawn and
// the objects stand where the simulation has them.
SDrawnState DrawnStateOf(const SObjectDrawSwitchAccess& access, const CSolidObject* o, const float3& drawMidPos)
{
	// Each hook may be missing on its own: without switches an object counts as not hidden, and
	// without a flag reader it carries no draw flag. The position is chosen by the two overloads
	// below, independently of the hooks.
	const SObjectDrawSwitches* switches = (access.switchesOf != nullptr) ? access.switchesOf(o->id) : nullptr;
	return {(access.drawFlagOf != nullptr) ? access.drawFlagOf(o->id) : std::uint8_t(DRAW_FLAG_NONE),
	        switches != nullptr && switches->noDraw, drawMidPos};
}

SDrawnState DrawnStateOf(const CUnitDrawerData* data, const CUnit* u)
{
	return DrawnStateOf(InstalledHooks<SUnitDrawSwitchHooks>(), u,
	                    (data != nullptr) ? data->GetRecord(u).drawMidPos : float3(u->midPos));
}

SDrawnState DrawnStateOf(const CFeatureDrawerData* data, const CFeature* f)
{
	return DrawnStateOf(InstalledHooks<SFeatureDrawSwitchHooks>(), f,
	                    (data != nullptr) ? data->GetRecord(f).drawMidPos : float3(f->midPos));
}

// Fills cells with the lists of the quads in view. False means there is no map, camera or quad
// field, and the callers then return no value at all; true with no lists gives the script an empty
// table.
template <class Object> bool WalkView(CVisibleCells<Object>& cells)
{
	if (readMap == nullptr || CCamera::GetActive() == nullptr || quadField.GetNumQuadsX() <= 0)
		return false;
	// Clearing here matters when there is no culling view: GridVisibility is then skipped, and the
	// static collector would otherwise still hold the cells of the last call.
	cells.ResetState();
	// The walk's cells must be the quad field's, whatever size this game gave them.
	const int cellSquares = std::max(1, mapDims.mapx / quadField.GetNumQuadsX());
	// The cell size is given in map squares: a map 512 squares wide with 32 quads per row gives
	// 16. The lower limit of 1 covers a field with more quads than squares, where the division
	// gives 0.
	if (const std::optional<STerrainView> view = ViewGround::CullingView())
		ViewGround::GridVisibility(*view, &cells, 1e9f, cellSquares);
	return true;
}

// A radius argument: (factor on the object's draw radius, fixed radius).
std::pair<float, float> RadiusArgument(lua_State* L, int index, float defaultFactor)
{
	// Only a real number counts; a numeric string falls back to the default factor. A value of 30
	// means the draw radius plus 30, so an object of radius 50 is tested with 80. A value of -30
	// means exactly 30, whatever the object's size.
	if (lua_type(L, index) != LUA_TNUMBER)
		return {defaultFactor, 0.0f};
	const float r = lua_tofloat(L, index);
	return {(r >= 0.0f) ? 1.0f : 0.0f, std::fabs(r)};
}

// Needs an ally team of 0 or above; the caller skips this test for an unfiltered query. Without a
// sight handler, only projectiles marked as always visible pass.
bool ProjectileInLos(const CProjectile* p, int allyTeam)
{
	if (p->alwaysVisible)
		return true;
	if (losHandler == nullptr)
		return false;
	if (losHandler->HasGlobalLOS(allyTeam))
		return true;
	// Testing the position one step of speed ahead as well lists a projectile that is just about
	// to enter sight, and keeps one that is just leaving it.
	const float3 next = p->pos + float3(p->speed.x, p->speed.y, p->speed.z);
	if (p->useAirLos)
		return losHandler->InAirLos(p->pos, allyTeam) || losHandler->InAirLos(next, allyTeam);
	return losHandler->InLos(p->pos, allyTeam) || losHandler->InLos(next, allyTeam);
}

// Stores the ids from key 1 upwards, so the length operator and ipairs work on the result. They go
// through float, which holds whole numbers exactly up to 16777216.
void PushIds(lua_State* L, const std::vector<int>& ids)
{
	lua_createtable(L, static_cast<int>(ids.size()), 0);
	for (std::size_t i = 0; i < ids.size(); ++i) {
		lua_pushnumber(L, static_cast<float>(ids[i]));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

// The ally team whose sight decides what the caller may see: a handle without full read
// sees with its own ally team whatever the argument asks; the argument only filters.
int SightAllyTeam(const luaContextData& d, int queryAllyTeam)
{
	return d.fullRead ? queryAllyTeam : d.readAllyTeam;
}
/// The sight filter of a query whose first argument names an ally team (-1 or none:
/// every one with full read, else the handle's own); nothing when the query sees nothing.
std::optional<int> ArgumentSightAllyTeam(lua_State* L, const luaContextData& d, const char* caller)
{
	// A result of -1 means no sight filter, which is different from no result. For example, a
	// handle without full read and with ally team 2 gets 2 even when it asks for 0, while an ally
	// team past the last one gives no result for any handle.
	int allyTeam = luaL_TarnelOpt<int>(L, 1, -1, caller);
	if (allyTeam >= 0) {
		if (allyTeam >= teamHandler.AllyTeamCount())
			return std::nullopt;
	} else {
		allyTeam = d.fullRead ? -1 : d.readAllyTeam;
	}
	const int sightAllyTeam = SightAllyTeam(d, allyTeam);
	// This catches handles whose own ally team is negative: without full read, -1 must not pass as
	// "unfiltered".
	if (sightAllyTeam < -1 || (sightAllyTeam == -1 && !d.fullRead))
		return std::nullopt;
	return sightAllyTeam;
}
// A rectangle of viewport pixels (vertical axis upwards), corners in any order, borders in.
struct SScreenRect {
	// x0 <= x1 and y0 <= y1 must hold, or Holds refuses every point; ReadScreenRect sorts the
	// corners to ensure it.
	float x0, x1, y0, y1;
	/// Inside the rectangle, in front of the camera and not beyond its far plane.
	bool Holds(const float3& p) const
	{
		return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1 && p.z >= 0.0f && p.z <= 1.0f;
	}
};

SScreenRect ReadScreenRect(lua_State* L)
{
	// The arguments are two corners, each x then y, so 0 pairs with 2 and 1 with 3: (300, 10, 100,
	// 50) becomes x from 100 to 300 and y from 10 to 50.
	float v[4];
	for (int i = 0; i < 4; ++i) {
		luaL_checknumber(L, i + 1);
		v[i] = lua_tofloat(L, i + 1);
	}
	return {std::min(v[0], v[2]), std::max(v[0], v[2]), std::min(v[1], v[3]), std::max(v[1], v[3])};
}
} // namespace

// The functions scripts call follow Lua's rule for C functions: they return how many values they
// left on the stack, and 0 reads as nil in the script. No state is kept in instances; the view
// walks keep scratch buffers in function statics.
class LuaUnsyncedCamera {
public:
	static int GetVisibleUnits(lua_State* L)
	{
		const luaContextData& d = *luaContextData::Get(L);
		// The team argument is also a selector: -1 takes all units, -2 the handle's own team, -3
		// its allies, -4 everyone else, and 0 or above one team. A handle that has no team of its
		// own turns -2 into -1.
		int teamID = luaL_TarnelOpt<int>(L, 1, -1, "GetVisibleUnits");
		if (teamID == -2)
			teamID = (d.readTeam >= 0) ? d.readTeam : -1;
		int queryAllyTeam = d.readAllyTeam;
		if (teamID >= 0) {
			if (teamID >= teamHandler.TeamCount())
				return 0;
			// For a handle with full read this also sets whose sight applies: asking for team 3
			// lists those units of team 3 that its ally team has in sight.
			queryAllyTeam = teamHandler.AllyTeamOf(teamID);
		}
		if (queryAllyTeam < 0 && !d.fullRead)
			return 0;
		const int sightAllyTeam = SightAllyTeam(d, queryAllyTeam);
		const bool icons = luaL_TarnelOpt<bool>(L, 3, true, "GetVisibleUnits");
		const auto [factor, fixed] = RadiusArgument(L, 2, 1.0f);

		// The statics are working memory reused between calls and carry no result over. That
		// relies on the main-thread rule and on the loop not calling back into Lua, since a nested
		// call would overwrite them.
		static CVisibleCells<CUnit> cells(&CQuadField::Quad::units);
		static CVisitStamps stamps;
		static std::vector<int> ids;
		// May be null here; WalkView checks the same active camera and ends the function before
		// cam is used.
		const CCamera* cam = CCamera::GetActive();
		const CUnitDrawerData* drawerData = CUnitDrawer::GetDrawerData();
		if (!WalkView(cells))
			return 0;
		stamps.Begin();
		ids.clear();
		ids.reserve(static_cast<std::size_t>(cells.objectCount));
		for (const auto* list : cells.cellLists) {
			const std::size_t count = list->size();
			for (std::size_t i = 0; i < count; ++i) {
				const CUnit* u = (*list)[i];
				// Cells list units in no memory order: each is a cache miss unless asked early.
				if (i + PrefetchAhead < count) {
					// The bound on i keeps the look-ahead inside the list: with 10 units, i = 5
					// asks for unit 9 and from i = 6 on nothing is asked. Prefetching is a hint
					// and does not change what the loop computes.
					const CUnit* next = (*list)[i + PrefetchAhead];
					__builtin_prefetch(&next->id);
					__builtin_prefetch(&next->midPos);
				}
				// Stamping comes before the other tests, so a unit that fails one of them is not
				// tested again in the next cell it lies in.
				if (!stamps.Visit(u->id))
					continue;
				// A negative sight ally team means no filter and must not reach the losStatus
				// index.
				if (sightAllyTeam >= 0 &&
				    (u->losStatus[static_cast<std::size_t>(sightAllyTeam)] & CUnit::LOS_INLOS) == 0)
					continue;
				const SDrawnState drawn = DrawnStateOf(drawerData, u);
				if (drawn.noDraw)
					continue;
				if (!icons && (drawn.drawFlag & 128u) != 0)
					continue;
				// -3 and -4 compare with the handle's own ally team, because queryAllyTeam is
				// replaced only when a team of 0 or above was named. A selector of -1 matches none
				// of the three conditions and keeps the unit.
				if ((teamID == -3 && u->allyteam != queryAllyTeam) || (teamID == -4 && u->allyteam == queryAllyTeam) ||
				    (teamID >= 0 && u->team != teamID))
					continue;
				// The test uses the position where the unit is drawn, which can differ from its
				// simulation position, so that the list agrees with the picture on screen.
				if (!cam->InView(drawn.drawMidPos, factor * u->GetDrawRadius() + fixed))
					continue;
				ids.push_back(u->id);
			}
		}
		PushIds(L, ids);
		return 1;
	}

	static int GetVisibleFeatures(lua_State* L)
	{
		const luaContextData& d = *luaContextData::Get(L);
		const std::optional<int> sight = ArgumentSightAllyTeam(L, d, "GetVisibleFeatures");
		if (!sight)
			return 0;
		const int sightAllyTeam = *sight;
		const bool icons = luaL_TarnelOpt<bool>(L, 3, true, "GetVisibleFeatures");
		const bool geothermal = luaL_TarnelOpt<bool>(L, 4, true, "GetVisibleFeatures");
		// The default factor is 0 here, not 1 as for units: without a radius argument a feature is
		// listed only when its middle point is in view. Passing 0 brings its draw radius in.
		const auto [factor, fixed] = RadiusArgument(L, 2, 0.0f);

		static CVisibleCells<CFeature> cells(&CQuadField::Quad::features);
		static CVisitStamps stamps;
		static std::vector<int> ids;
		const CCamera* cam = CCamera::GetActive();
		const CFeatureDrawerData* drawerData = CFeatureDrawer::GetDrawerData();
		if (!WalkView(cells))
			return 0;
		stamps.Begin();
		ids.clear();
		ids.reserve(static_cast<std::size_t>(cells.objectCount));
		// Skipping the sight test takes both: the local player watching with full view, and a
		// handle with full read.
		const bool fullView = gu->spectatingFullView && d.fullRead;
		for (const auto* list : cells.cellLists) {
			for (const CFeature* f : *list) {
				if (!stamps.Visit(f->id))
					continue;
				const SDrawnState drawn = DrawnStateOf(drawerData, f);
				if (drawn.noDraw)
					continue;
				if (!icons && drawn.drawFlag == 128u)
					continue;
				// A feature without a definition cannot be recognised as geothermal and stays in
				// the list.
				if (!geothermal && f->def != nullptr && f->def->geoThermal)
					continue;
				if (!fullView && !f->IsInLosForAllyTeam(sightAllyTeam))
					continue;
				if (!cam->InView(drawn.drawMidPos, factor * f->GetDrawRadius() + fixed))
					continue;
				ids.push_back(f->id);
			}
		}
		PushIds(L, ids);
		return 1;
	}

	static int GetVisibleProjectiles(lua_State* L)
	{
		const luaContextData& d = *luaContextData::Get(L);
		const std::optional<int> sight = ArgumentSightAllyTeam(L, d, "GetVisibleProjectiles");
		if (!sight)
			return 0;
		const int sightAllyTeam = *sight;
		// Argument 2 is read but does not influence the list; weapons and pieces are at positions
		// 3 and 4, which scripts rely on.
		static_cast<void>(luaL_TarnelOpt<bool>(L, 2, true, "GetVisibleProjectiles"));
		const bool weapons = luaL_TarnelOpt<bool>(L, 3, true, "GetVisibleProjectiles");
		const bool pieces = luaL_TarnelOpt<bool>(L, 4, true, "GetVisibleProjectiles");

		static CVisibleCells<CProjectile> cells(&CQuadField::Quad::projectiles);
		static CVisitStamps stamps;
		static std::vector<int> ids;
		const CCamera* cam = CCamera::GetActive();
		if (!WalkView(cells))
			return 0;
		stamps.Begin();
		ids.clear();
		ids.reserve(static_cast<std::size_t>(cells.objectCount));
		for (const auto* list : cells.cellLists) {
			for (const CProjectile* p : *list) {
				// Only simulation projectiles: the synced reads take their ids.
				if (!p->synced || !stamps.Visit(p->id))
					continue;
				if (sightAllyTeam >= 0 && !ProjectileInLos(p, sightAllyTeam))
					continue;
				// Projectiles are tested at their simulation position with their plain draw
				// radius; this function takes no radius argument.
				if (!cam->InView(p->pos, p->GetDrawRadius()))
					continue;
				// Switching both kinds off still leaves projectiles that are neither weapon nor
				// piece.
				if ((!weapons && p->weapon) || (!pieces && p->piece))
					continue;
				ids.push_back(p->id);
			}
		}
		PushIds(L, ids);
		return 1;
	}

	static int GetUnitsInScreenRectangle(lua_State* L)
	{
		const SScreenRect rect = ReadScreenRect(L);
		// Comes after the four rectangle numbers. 0 and above names a team; -2, -3 and -4 select
		// the handle's team, its allies and the rest, and other negative values filter nothing.
		const int allegiance = LuaUtils::ParseAllegiance(L, "GetUnitsInScreenRectangle", 5);
		const luaContextData& d = *luaContextData::Get(L);
		static CVisibleCells<CUnit> cells(&CQuadField::Quad::units);
		static CVisitStamps stamps;
		static std::vector<int> ids;
		const CCamera* cam = CCamera::GetActive();
		// Only cells the camera covers are searched, so the part of a rectangle that reaches
		// beyond the view adds no units.
		if (!WalkView(cells))
			return 0;
		stamps.Begin();
		ids.clear();
		for (const auto* list : cells.cellLists) {
			for (const CUnit* u : *list) {
				if (!stamps.Visit(u->id))
					continue;
				if ((allegiance >= 0 && u->team != allegiance) || (allegiance == -2 && u->team != d.readTeam) ||
				    (allegiance == -3 && u->allyteam != d.readAllyTeam) ||
				    (allegiance == -4 && u->allyteam == d.readAllyTeam))
					continue;
				// The unit's base position decides, not its outline: a unit whose body reaches
				// into the rectangle while its position lies outside is left out.
				if (!LuaUtils::IsUnitVisible(L, u) || !rect.Holds(cam->CalcViewPortCoordinates(u->pos)))
					continue;
				ids.push_back(u->id);
			}
		}
		PushIds(L, ids);
		return 1;
	}

	static int GetFeaturesInScreenRectangle(lua_State* L)
	{
		const SScreenRect rect = ReadScreenRect(L);
		static CVisibleCells<CFeature> cells(&CQuadField::Quad::features);
		static CVisitStamps stamps;
		static std::vector<int> ids;
		const CCamera* cam = CCamera::GetActive();
		if (!WalkView(cells))
			return 0;
		stamps.Begin();
		ids.clear();
		for (const auto* list : cells.cellLists) {
			for (const CFeature* f : *list) {
				// Visit has to stand first: it stamps the id even when the rectangle test fails,
				// which saves projecting the same feature again for its other cells.
				if (stamps.Visit(f->id) && rect.Holds(cam->CalcViewPortCoordinates(f->pos)))
					ids.push_back(f->id);
			}
		}
		PushIds(L, ids);
		return 1;
	}

	static int IsUnitVisible(lua_State* L)
	{
		const CUnit* unit = LuaUnsyncedRead::ParseUnit(L, "IsUnitVisible", 1);
		const CCamera* cam = CCamera::GetActive();
		if (unit == nullptr || cam == nullptr)
			return 0;
		const float radius = luaL_TarnelOpt<float>(L, 2, unit->radius, "IsUnitVisible");
		// An omitted argument reads as false, so icons count as visible here unless the script
		// asks for the check.
		const bool checkIcons = lua_toboolean(L, 3) != 0;
		const int readAllyTeam = luaContextData::Get(L)->readAllyTeam;
		// A negative ally team skips the sight test and must not be used as an index. Out of sight
		// and shown as an icon both answer false, whereas an unknown unit gives no value.
		if ((readAllyTeam >= 0 && (unit->losStatus[static_cast<std::size_t>(readAllyTeam)] & CUnit::LOS_INLOS) == 0) ||
		    (checkIcons && (DrawnStateOf(CUnitDrawer::GetDrawerData(), unit).drawFlag & 128u) != 0)) {
			lua_pushboolean(L, false);
			return 1;
		}
		// A radius that is not finite falls back to 0, which tests the middle point alone.
		lua_pushboolean(L, cam->InView(unit->midPos, std::isfinite(radius) ? radius : 0.0f));
		return 1;
	}

	static int IsUnitInView(lua_State* L)
	{
		const CUnit* unit = LuaUnsyncedRead::ParseUnit(L, "IsUnitInView", 1);
		const CCamera* cam = CCamera::GetActive();
		if (unit == nullptr || cam == nullptr)
			return 0;
		lua_pushboolean(L, cam->InView(unit->midPos, unit->radius));
		return 1;
	}

	static int SetCameraTarget(lua_State* L)
	{
		if (mouse == nullptr || camHandler == nullptr || CCamera::GetActive() == nullptr)
			return 0;
		const float3 pos = CheckFloat3(L, 1);
		// std::max returns its first argument when the comparison with NaN fails, so a NaN time
		// turns into 0, an immediate change; an infinite one survives and is refused below.
		const float transTime = std::max(0.0f, luaL_TarnelOpt<float>(L, 4, 0.5f, "SetCameraTarget"));
		const float3 fwd = CCamera::GetActive()->GetForward();
		// Each component has its own default, so leaving all three out keeps the present view
		// direction and only moves the camera.
		const float3 dir(luaL_TarnelOpt<float>(L, 5, fwd.x, "SetCameraTarget"),
		                 luaL_TarnelOpt<float>(L, 6, fwd.y, "SetCameraTarget"),
		                 luaL_TarnelOpt<float>(L, 7, fwd.z, "SetCameraTarget"));
		// A camera at NaN never draws again.
		if (!std::isfinite(transTime) || !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z))
			return luaL_error(L, "[SetCameraTarget] numbers must be finite");
		// All arguments have been checked by now, so a call that raises leaves the camera as it
		// was. The controller gets its new place first, then the transition towards it is started.
		CCameraController& cc = camHandler->GetCurrentController();
		cc.SetPos(pos);
		cc.SetDir(dir);
		camHandler->CameraTransition(transTime);
		return 0;
	}

	static int SetCameraOffset(lua_State* L)
	{
		CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return 0;
		// Both offsets are replaced as a whole: an omitted or non-finite number becomes 0, so
		// calling this without arguments removes them.
		float v[6];
		for (int i = 0; i < 6; ++i) {
			v[i] = luaL_TarnelOpt<float>(L, i + 1, 0.0f, "SetCameraOffset");
			if (!std::isfinite(v[i]))
				v[i] = 0.0f;
		}
		cam->posOffset = float3(v[0], v[1], v[2]);
		cam->tiltOffset = float3(v[3], v[4], v[5]);
		return 0;
	}

	static int SetCameraState(lua_State* L)
	{
		if (mouse == nullptr || camHandler == nullptr)
			return 0;
		CCameraController::StateMap sm;
		if (lua_istable(L, 1)) {
			// The factor and exponent are set before CameraTransition runs below, so they are in
			// place for this very transition.
			ReadTransitionSettings(L);
			// lua_pop sits in the loop header so that a continue also drops the value; lua_next
			// needs the key alone on top to find the next pair.
			for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
				// Testing the type first is required: lua_tostring rewrites a number key in place
				// as a string, and lua_next would then lose its way in the table.
				if (lua_type(L, -2) != LUA_TSTRING)
					continue;
				const std::string key = lua_tostring(L, -2);
				// States hold floats only: true is stored as 1 and false as -1, and values of
				// other types are passed over.
				if (lua_type(L, -1) == LUA_TNUMBER)
					sm[key] = lua_tofloat(L, -1);
				else if (lua_isboolean(L, -1))
					sm[key] = lua_toboolean(L, -1) ? 1.0f : -1.0f;
			}
		} else if (lua_isnil(L, 1) && !lua_isnone(L, 1)) {
			// An explicit nil applies the present state again, which lets a script change just the
			// transition settings. A call with no argument at all goes to the error instead.
			ReadTransitionSettings(L);
			sm = camHandler->GetState();
		} else {
			return luaL_error(L,
			                  "[%s([ stateTable[, camTransTime[, transTimeFactor[, transTimeExpon] ] ] ])] "
			                  "incorrect arguments",
			                  "SetCameraState");
		}
		bool result = false;
		const auto* mode = sm.find("mode");
		// A table without "mode" is allowed and is passed on as it is. A bad mode skips SetState
		// and answers false, yet the transition below is still started.
		if (mode == sm.end() || ModeIsValid(mode->second))
			result = camHandler->SetState(sm);
		float transTime = luaL_TarnelOpt<float>(L, 2, 0.0f, "SetCameraState");
		if (!std::isfinite(transTime) || transTime < 0.0f)
			transTime = 0.0f;
		camHandler->CameraTransition(transTime);
		// A synced handle gets false whatever happened: the camera differs between clients, and
		// synced code that branched on the real answer would run differently on each.
		lua_pushboolean(L, result && !luaContextData::Get(L)->synced);
		return 1;
	}

	static int GetCameraPosition(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? PushFloat3(L, cam->GetPos()) : 0;
	}

	static int GetCameraDirection(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? PushFloat3(L, cam->GetForward()) : 0;
	}

	static int GetCameraRotation(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? PushFloat3(L, cam->GetRot()) : 0;
	}

	static int GetCameraFOV(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return 0;
		lua_pushnumber(L, cam->GetVFOV());
		lua_pushnumber(L, cam->GetHFOV());
		return 2;
	}

	static int GetCameraVectors(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return 0;
		// Takes the plane's normal and leaves out its fourth component, the distance.
		const auto plane = [cam](int i) {
			const float4& p = cam->frustum.planes[i];
			return float3(p.x, p.y, p.z);
		};
		lua_createtable(L, 0, 7);
		PushNamedFloat3(L, "forward", cam->GetForward());
		PushNamedFloat3(L, "up", cam->GetUp());
		PushNamedFloat3(L, "right", cam->GetRight());
		// The names are tied to the order of the frustum's planes: 0 left, 1 right, 2 bottom, 3
		// top. Reordering the planes in the camera would swap these silently.
		PushNamedFloat3(L, "topFrustumPlane", plane(3));
		PushNamedFloat3(L, "botFrustumPlane", plane(2));
		PushNamedFloat3(L, "lftFrustumPlane", plane(0));
		PushNamedFloat3(L, "rgtFrustumPlane", plane(1));
		return 1;
	}

	static int GetCameraNames(lua_State* L)
	{
		if (camHandler == nullptr)
			return 0;
		lua_createtable(L, 0, CCameraHandler::CAMERA_MODE_LAST);
		for (uint32_t i = 0; i < CCameraHandler::CAMERA_MODE_LAST; ++i) {
			// Slots without a controller are skipped, so the table maps names to the true mode
			// numbers, which may have gaps.
			const CCameraController* cc = camHandler->GetController(i);
			if (cc == nullptr)
				continue;
			lua_pushstring(L, cc->GetName().c_str());
			lua_pushnumber(L, static_cast<float>(i));
			lua_rawset(L, -3);
		}
		return 1;
	}

	static int GetCameraState(lua_State* L)
	{
		if (camHandler == nullptr)
			return 0;
		const CCameraController::StateMap sm = camHandler->GetState();
		const std::string name = camHandler->GetCurrentController().GetName();
		// With true or no argument the answer is one table of the whole state plus the name; with
		// false it is a flat list of values.
		if (luaL_TarnelOpt<bool>(L, 1, true, "GetCameraState")) {
			lua_createtable(L, 0, static_cast<int>(sm.size()) + 1);
			LuaPushNamedString(L, "name", name);
			for (const auto& [key, value] : sm) {
				lua_pushlstring(L, key.data(), key.size());
				lua_pushnumber(L, value);
				lua_rawset(L, -3);
			}
			return 1;
		}
		lua_pushlstring(L, name.data(), name.size());
		const std::vector<const char*>& keys = StateKeys(camHandler->GetCurrentControllerNum());
		for (const char* key : keys) {
			const auto* it = sm.find(key);
			// A key missing from the state is returned as 0, not left out, so the later values
			// keep their places. Controller 1, for instance, gives four results: the name, then
			// height, angle and flipped.
			lua_pushnumber(L, (it != sm.end()) ? it->second : 0.0f);
		}
		return 1 + static_cast<int>(keys.size());
	}

	static int SetDollyCameraMode(lua_State* L)
	{
		// The argument is checked before the controller is looked up, so a wrong type raises even
		// where there is no dolly. Numbers outside the two modes are pulled in: 0 becomes 1 and 7
		// becomes 2.
		const auto mode = static_cast<int>(luaL_checkinteger(L, 1));
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->mode = std::clamp(mode, 1, 2);
		return 0;
	}

	static int SetDollyCameraRelativeMode(lua_State* L)
	{
		const auto mode = static_cast<int>(luaL_checkinteger(L, 1));
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->relativeMode = std::clamp(mode, 1, 2);
		return 0;
	}

	static int SetDollyCameraPosition(lua_State* L)
	{
		const float3 pos = CheckFloat3(L, 1);
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->position = pos;
		return 0;
	}

	static int SetDollyCameraCurve(lua_State* L)
	{
		int degree = 0;
		std::vector<float4> points;
		std::vector<float> knots;
		ReadCurve(L, 1, degree, points, knots);
		// Sets the path the camera travels; what it looks at is set apart from this, by the three
		// look functions below.
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->SetNURBS(degree, points, knots);
		return 0;
	}

	static int SetDollyCameraLookCurve(lua_State* L)
	{
		int degree = 0;
		std::vector<float4> points;
		std::vector<float> knots;
		ReadCurve(L, 1, degree, points, knots);
		if (CDollyController* dolly = Dolly(); dolly != nullptr) {
			// The curve, position and unit variants each switch lookMode along with their data, so
			// the last one called decides where the camera looks.
			dolly->lookMode = CDollyController::DOLLY_LOOKMODE_CURVE;
			dolly->SetLookCurve(degree, points, knots);
		}
		return 0;
	}

	static int SetDollyCameraLookPosition(lua_State* L)
	{
		const float3 pos = CheckFloat3(L, 1);
		if (CDollyController* dolly = Dolly(); dolly != nullptr) {
			dolly->lookMode = CDollyController::DOLLY_LOOKMODE_POSITION;
			dolly->SetLookPosition(pos);
		}
		return 0;
	}

	static int SetDollyCameraLookUnit(lua_State* L)
	{
		const auto unitID = static_cast<int>(luaL_checkinteger(L, 1));
		if (CDollyController* dolly = Dolly(); dolly != nullptr) {
			dolly->lookMode = CDollyController::DOLLY_LOOKMODE_UNIT;
			dolly->SetLookUnit(unitID);
		}
		return 0;
	}

	static int RunDollyCamera(lua_State* L)
	{
		const float duration = CheckFloat(L, 1);
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->Run(duration);
		return 0;
	}

	static int PauseDollyCamera(lua_State* L)
	{
		// -1 stands for "no fraction given", and a non-finite number is treated the same way.
		float fraction = luaL_TarnelOpt<float>(L, 1, -1.0f, "PauseDollyCamera");
		if (!std::isfinite(fraction))
			fraction = -1.0f;
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->Pause(fraction);
		return 0;
	}

	static int ResumeDollyCamera(lua_State*)
	{
		if (CDollyController* dolly = Dolly(); dolly != nullptr)
			dolly->Resume();
		return 0;
	}

	static int SolveNURBSCurve(lua_State* L)
	{
		int degree = 0;
		std::vector<float4> points;
		std::vector<float> knots;
		ReadCurve(L, 1, degree, points, knots);
		const auto samples = static_cast<int>(luaL_checkinteger(L, 4));
		std::vector<float3> curve;
		// A negative count skips the solver and yields an empty table rather than an error; a
		// count above the limit is cut down silently.
		if (samples >= 0)
			curve =
			    NURBS::SolveNURBSCurve(degree, points, knots, static_cast<float>(std::min(samples, MaxCurveSamples)));
		// The points are flattened into one array, three numbers each: the second point lies at
		// keys 4, 5 and 6.
		lua_createtable(L, static_cast<int>(curve.size() * 3), 0);
		int n = 0;
		for (const float3& p : curve) {
			for (int i = 0; i < 3; ++i) {
				lua_pushnumber(L, p[i]);
				lua_rawseti(L, -2, ++n);
			}
		}
		return 1;
	}

	static int GetViewGeometry(lua_State* L)
	{
		if (globalRendering == nullptr)
			return 0;
		const CGlobalRendering& g = *globalRendering;
		const int values[] = {g.viewSizeX, g.viewSizeY, g.viewPosX, g.viewPosY};
		for (const int v : values)
			lua_pushnumber(L, static_cast<float>(v));
		return 4;
	}

	static int GetDualViewGeometry(lua_State* L)
	{
		if (globalRendering == nullptr)
			return 0;
		const CGlobalRendering& g = *globalRendering;
		const int values[] = {g.dualViewSizeX, g.dualViewSizeY, g.dualViewPosX, g.dualViewPosY};
		for (const int v : values)
			lua_pushnumber(L, static_cast<float>(v));
		return 4;
	}

	static int GetScreenGeometry(lua_State* L)
	{
		const int display = luaL_TarnelOpt<int>(L, 1, -1, "GetScreenGeometry");
		const bool usable = luaL_TarnelOpt<bool>(L, 2, false, "GetScreenGeometry");
		if (globalRendering == nullptr)
			return 0;
		const CGlobalRendering& g = *globalRendering;
		int results = 0;
		SDL_Rect r{};
		// -1 takes the values the renderer already holds; any other number asks for the bounds of
		// that display.
		if (display == -1) {
			r = SDL_Rect{g.screenPosX, g.screenPosY, g.screenSizeX, g.screenSizeY};
		} else {
			g.GetDisplayBounds(r, &display);
		}
		results += PushRect(L, r);
		// Asking for the usable area appends four values to the first four, so the script receives
		// eight.
		if (!usable)
			return results;
		SDL_Rect u{};
		g.GetUsableDisplayBounds(u, (display == -1) ? nullptr : &display);
		return results + PushRect(L, u);
	}

	static int WorldToScreenCoords(lua_State* L)
	{
		const float3 p = CheckFloat3(L, 1);
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? PushFloat3(L, cam->CalcViewPortCoordinates(p)) : 0;
	}

	static int GetPixelDir(lua_State* L)
	{
		// Pixels far beyond any view give the same direction as the view's far edge would,
		// without the camera's offsets wrapping an int.
		constexpr int MaxPixel = 1 << 24;
		const int x = std::clamp(static_cast<int>(luaL_checkinteger(L, 1)), -MaxPixel, MaxPixel);
		const int y = std::clamp(static_cast<int>(luaL_checkinteger(L, 2)), -MaxPixel, MaxPixel);
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? PushFloat3(L, cam->CalcPixelDir(x, y)) : 0;
	}

	static int IsAABBInView(lua_State* L)
	{
		const float3 a = CheckFloat3(L, 1);
		const float3 b = CheckFloat3(L, 4);
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return 0;
		// The two corners may come in any order, as they are sorted per axis: (5, 0, 9) and (1, 4,
		// 2) give the box from (1, 0, 2) to (5, 4, 9).
		const AABB box{float3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
		               float3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))};
		lua_pushboolean(L, cam->InView(box));
		return 1;
	}

	static int IsSphereInView(lua_State* L)
	{
		const float3 p = CheckFloat3(L, 1);
		float radius = 0.0f;
		// A missing, non-number or non-finite radius leaves 0, so the call then tests a single
		// point.
		if (lua_type(L, 4) == LUA_TNUMBER && std::isfinite(lua_tonumber(L, 4)))
			radius = lua_tonumber(L, 4);
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return 0;
		lua_pushboolean(L, cam->InView(p, radius));
		return 1;
	}

	/// The minimap's answer for a view point over it (x from the view's left, y from its
	/// bottom): the unit picked there or the ground; false elsewhere.
	static bool TraceMiniMap(lua_State* L, int x, int y, bool onlyCoords)
	{
		if (minimap == nullptr || minimap->GetMinimized())
			return false;
		// The caller must have checked globalRendering. The sums are made in 64 bits because x and
		// y come straight from the script and could overflow an int.
		const std::int64_t vx = std::int64_t(x) + globalRendering->viewPosX;
		const std::int64_t vy = std::int64_t(y) + globalRendering->viewPosY;
		const int2 pos = minimap->curPos;
		const int2 size = minimap->size;
		// The left and bottom edges belong to the minimap, the right and top ones do not: with
		// pos.x = 10 and size.x = 200, 10 to 209 are inside.
		if (vx < pos.x || vx >= std::int64_t(pos.x) + size.x || vy < pos.y || vy >= std::int64_t(pos.y) + size.y)
			return false;
		// inside the minimap the point is inside the window: no overflow here
		const float3 mapPos =
		    minimap->GetMapPosition(x + globalRendering->viewPosX, globalRendering->viewSizeY - 1 - y);
		// Each path that returns true has pushed exactly two values, a kind and its data, which
		// the caller's fixed result count of 2 depends on.
		if (!onlyCoords) {
			if (const CUnit* unit = minimap->GetSelectUnit(mapPos); unit != nullptr) {
				lua_pushstring(L, "unit");
				lua_pushnumber(L, static_cast<float>(unit->id));
				return true;
			}
		}
		lua_pushstring(L, "ground");
		lua_createtable(L, 3, 0);
		// The height is looked up from the ground at x and z rather than taken from the minimap's
		// position.
		const float coords[3] = {mapPos.x, readMap != nullptr ? ViewGround::GetHeightReal(mapPos.x, mapPos.z) : 0.0f,
		                         mapPos.z};
		for (int i = 0; i < 3; ++i) {
			lua_pushnumber(L, coords[i]);
			lua_rawseti(L, -2, i + 1);
		}
		return true;
	}

	static int TraceScreenRay(lua_State* L)
	{
		const auto x = static_cast<int>(luaL_checkinteger(L, 1));
		const auto y = static_cast<int>(luaL_checkinteger(L, 2));
		// Two argument orders are accepted. With a number in third place it is the plane height
		// and the four switches follow at 4 to 7; otherwise the switches are at 3 to 6 and the
		// height comes last, at 7.
		const bool heightFirst = lua_type(L, 3) == LUA_TNUMBER;
		const int flags = heightFirst ? 4 : 3;
		float planeHeight = luaL_TarnelOpt<float>(L, heightFirst ? 3 : 7, 0.0f, "TraceScreenRay");
		const bool onlyCoords = luaL_TarnelOpt<bool>(L, flags, false, "TraceScreenRay");
		const bool useMinimap = luaL_TarnelOpt<bool>(L, flags + 1, false, "TraceScreenRay");
		const bool includeSky = luaL_TarnelOpt<bool>(L, flags + 2, false, "TraceScreenRay");
		const bool ignoreWater = luaL_TarnelOpt<bool>(L, flags + 3, false, "TraceScreenRay");
		if (!std::isfinite(planeHeight))
			planeHeight = 0.0f;

		if (globalRendering == nullptr)
			return 0;
		const CGlobalRendering& g = *globalRendering;
		// The minimap is asked first because it lies over the view; when it gives no answer, the
		// ray goes into the world as usual.
		if (useMinimap && TraceMiniMap(L, x, y, onlyCoords))
			return 2;

		// the ray needs the ground it could hit
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr || readMap == nullptr)
			return 0;
		if (x < 0 || y < 0 || x >= g.viewSizeX || y >= g.viewSizeY)
			return 0;
		const int wx = x + g.viewPosX;
		// Scripts count y from the bottom of the view, the camera's pixels from the top: in a view
		// 1080 high, 0 becomes 1079.
		const int wy = g.viewSizeY - 1 - y;
		const float3 pos = cam->GetPos();
		const float3 dir = cam->CalcPixelDir(wx, wy);
		const float length = cam->frustum.scales.w * 1.4f;

		// Both start as null and are filled in by the trace; a unit is reported ahead of a
		// feature. The ray itself yields d, the distance to what it hit.
		const CUnit* unit = nullptr;
		const CFeature* feature = nullptr;
		const SViewer viewer{gu->myAllyTeam, gu->spectatingFullView};
		const float d = TraceRay::GuiTraceRay(viewer, pos, dir, length, nullptr, unit, feature, true, onlyCoords,
		                                      ignoreWater, [](const CUnit* u) { return UnitDrawnAsIcon(u->id); });
		// Computed apart from the trace: the same ray cut with the horizontal plane at
		// planeHeight, for the last three coordinates of the answer.
		const float p = CGround::LinePlaneCol(pos, dir, length, planeHeight);

		if (unit != nullptr) {
			lua_pushstring(L, "unit");
			lua_pushnumber(L, static_cast<float>(unit->id));
			return 2;
		}
		if (feature != nullptr) {
			lua_pushstring(L, "feature");
			lua_pushnumber(L, static_cast<float>(feature->id));
			return 2;
		}
		const char* kind = nullptr;
		// Hits in the last 300 units of the ray do not count as ground: with a length of 10000,
		// 9700 is still ground and 9701 is sky. Without includeSky such a ray returns nothing.
		if (d >= 0.0f && d <= length - 300.0f)
			kind = "ground";
		else if (includeSky)
			kind = "sky";
		if (kind == nullptr)
			return 0;
		lua_pushstring(L, kind);
		PushCoordinates(L, pos + dir * d, pos + dir * p);
		return 2;
	}

	static int AddWorldIcon(lua_State* L)
	{
		const auto cmdID = static_cast<int>(luaL_checkinteger(L, 1));
		const float3 pos = CheckFloat3(L, 2);
		cursorIcons.AddIcon(cmdID, pos);
		return 0;
	}

	static int AddWorldText(lua_State* L)
	{
		const std::string text = luaL_checksstring(L, 1);
		const float3 pos = CheckFloat3(L, 2);
		cursorIcons.AddIconText(text, pos);
		return 0;
	}

	static int AddWorldUnit(lua_State* L)
	{
		const auto defID = static_cast<int>(luaL_checkinteger(L, 1));
		// An unknown definition returns quietly before the remaining arguments are read, so a bad
		// position does not raise in that case.
		if (unitDefHandler->GetUnitDefByID(defID) == nullptr)
			return 0;
		const float3 pos = CheckFloat3(L, 2);
		const auto team = static_cast<int>(luaL_checkinteger(L, 5));
		const auto facing = static_cast<int>(luaL_checkinteger(L, 6));
		if (team < 0 || team >= teamHandler.TeamCount())
			return 0;
		// The definition id is passed negated, in the manner of a build command: definition 12
		// goes in as -12.
		cursorIcons.AddBuildIcon(-defID, pos, team, facing);
		return 0;
	}
};

namespace {

std::span<const SLuaApiEntry> CameraEntries()
{
	using C = LuaUnsyncedCamera;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// The array is static so that the span returned below stays valid after the call.
	// SetCameraState has a policy of its own, matching the false it returns to synced handles; the
	// other functions that change something are Acts, and the reading ones Absent.
	static constexpr SLuaApiEntry entries[] = {
	    {"AddWorldIcon", Section::ObjectDrawing, C::AddWorldIcon, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"AddWorldText", Section::ObjectDrawing, C::AddWorldText, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"AddWorldUnit", Section::ObjectDrawing, C::AddWorldUnit, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"SetCameraState", Section::Camera, C::SetCameraState, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 0},
	    {"SetCameraTarget", Section::Camera, C::SetCameraTarget, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"RunDollyCamera", Section::Camera, C::RunDollyCamera, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"PauseDollyCamera", Section::Camera, C::PauseDollyCamera, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"ResumeDollyCamera", Section::Camera, C::ResumeDollyCamera, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SetDollyCameraMode", Section::Camera, C::SetDollyCameraMode, Policy::Acts, Table::UnsyncedCtrl, 5},
	    {"SetDollyCameraPosition", Section::Camera, C::SetDollyCameraPosition, Policy::Acts, Table::UnsyncedCtrl, 6},
	    {"SetDollyCameraCurve", Section::Camera, C::SetDollyCameraCurve, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SetDollyCameraLookCurve", Section::Camera, C::SetDollyCameraLookCurve, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetDollyCameraLookPosition", Section::Camera, C::SetDollyCameraLookPosition, Policy::Acts,
	     Table::UnsyncedCtrl, 9},
	    {"SetDollyCameraLookUnit", Section::Camera, C::SetDollyCameraLookUnit, Policy::Acts, Table::UnsyncedCtrl, 10},
	    {"SetDollyCameraRelativeMode", Section::Camera, C::SetDollyCameraRelativeMode, Policy::Acts,
	     Table::UnsyncedCtrl, 11},
	    {"SetCameraOffset", Section::Camera, C::SetCameraOffset, Policy::Acts, Table::UnsyncedCtrl, 12},
	    {"GetUnitsInScreenRectangle", Section::Selection, C::GetUnitsInScreenRectangle, Policy::Absent,
	     Table::UnsyncedRead, 6},
	    {"GetFeaturesInScreenRectangle", Section::Selection, C::GetFeaturesInScreenRectangle, Policy::Absent,
	     Table::UnsyncedRead, 7},
	    {"IsUnitInView", Section::VisibleObjects, C::IsUnitInView, Policy::Absent, Table::UnsyncedRead, 1},
	    {"IsUnitVisible", Section::VisibleObjects, C::IsUnitVisible, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetVisibleUnits", Section::VisibleObjects, C::GetVisibleUnits, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetVisibleFeatures", Section::VisibleObjects, C::GetVisibleFeatures, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetVisibleProjectiles", Section::VisibleObjects, C::GetVisibleProjectiles, Policy::Absent,
	     Table::UnsyncedRead, 8},
	    {"GetViewGeometry", Section::Camera, C::GetViewGeometry, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetDualViewGeometry", Section::Camera, C::GetDualViewGeometry, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetScreenGeometry", Section::Camera, C::GetScreenGeometry, Policy::Absent, Table::UnsyncedRead, 2},
	    {"IsAABBInView", Section::Camera, C::IsAABBInView, Policy::Absent, Table::UnsyncedRead, 3},
	    {"IsSphereInView", Section::Camera, C::IsSphereInView, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetCameraNames", Section::Camera, C::GetCameraNames, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetCameraState", Section::Camera, C::GetCameraState, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetCameraPosition", Section::Camera, C::GetCameraPosition, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetCameraDirection", Section::Camera, C::GetCameraDirection, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetCameraRotation", Section::Camera, C::GetCameraRotation, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetCameraFOV", Section::Camera, C::GetCameraFOV, Policy::Absent, Table::UnsyncedRead, 10},
	    {"GetCameraVectors", Section::Camera, C::GetCameraVectors, Policy::Absent, Table::UnsyncedRead, 11},
	    {"WorldToScreenCoords", Section::Camera, C::WorldToScreenCoords, Policy::Absent, Table::UnsyncedRead, 12},
	    {"TraceScreenRay", Section::Camera, C::TraceScreenRay, Policy::Absent, Table::UnsyncedRead, 13},
	    {"GetPixelDir", Section::Camera, C::GetPixelDir, Policy::Absent, Table::UnsyncedRead, 14},
	    {"SolveNURBSCurve", Section::Camera, C::SolveNURBSCurve, Policy::Absent, Table::UnsyncedRead, 15},
	};
	return entries;
}

// Runs during static initialisation, before main. The entries are constexpr and thus ready
// whatever order the program's initialisers run in.
const bool cameraRegistered = LuaApiRegistry::Add(CameraEntries());
} // namespace
