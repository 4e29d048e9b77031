// Ground and minimap drawing of the `gl` table: circles on the terrain, range rings
// of ballistic weapons, quads that follow the height map, and the minimap calls.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/glExtra.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Color.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cmath>

namespace {
/// More points than a ring needs on any screen; bounds the work of one call.
constexpr int MaxCircleDivisions = 4096;

std::uint8_t ColourChannel(float c)
{
	// Clamped: a component above 1 stays full instead of wrapping to a dark value.
	if (!(c > 0.0f))
		return 0;
	return static_cast<std::uint8_t>(std::min(c * 255.0f, 255.0f));
}

SColor CurrentColour()
{
	const float4& c = LuaOpenGL::color;
	SColor col;
	col.r = ColourChannel(c.x);
	col.g = ColourChannel(c.y);
	col.b = ColourChannel(c.z);
	col.a = ColourChannel(c.w);
	return col;
}

int CornerIndex(float pos, float maxPos, int corners)
{
	const float clamped = std::clamp(pos, 0.0f, std::max(maxPos, 0.0f));
	return std::clamp(static_cast<int>((clamped + 0.5f) / 8.0f), 0, std::max(corners, 0));
}
} // namespace

void LuaOpenGL::DrawGroundMesh(const SGroundMesh& mesh, float x0, float z0, float x1, float z1, const float* tex)
{
	if (mesh.heights == nullptr)
		return;
	const int xs = CornerIndex(x0, mesh.maxX, mesh.cornersX);
	const int xe = CornerIndex(x1, mesh.maxX, mesh.cornersX);
	const int zs = CornerIndex(z0, mesh.maxZ, mesh.cornersZ);
	const int ze = CornerIndex(z1, mesh.maxZ, mesh.cornersZ);
	if (xs >= xe || zs >= ze)
		return;
	// The corner array holds cornersX * cornersZ heights; an index past it would read
	// outside the map when the extent and the corner counts disagree.
	const auto height = [&mesh](int i, int j) {
		const std::size_t at = std::size_t(j) * std::size_t(mesh.cornersX) + std::size_t(i);
		return at < mesh.count ? mesh.heights[at] : 0.0f;
	};
	const float sStep = tex != nullptr ? (tex[2] - tex[0]) / float(xe - xs) : 0.0f;
	const float tStep = tex != nullptr ? (tex[3] - tex[1]) / float(ze - zs) : 0.0f;
	float s = tex != nullptr ? tex[0] : 0.0f;
	for (int i = xs; i < xe; ++i) {
		const float sNext = s + sStep;
		float t = tex != nullptr ? tex[1] : 0.0f;
		BeginBatch(GL_TRIANGLE_STRIP);
		for (int j = zs; j <= ze; ++j) {
			if (tex != nullptr)
				EmitTexCoord(2, sNext, t, 0.0f, 1.0f);
			EmitVertex(3, float(i + 1) * 8.0f, height(i + 1, j), float(j) * 8.0f, 1.0f);
			if (tex != nullptr)
				EmitTexCoord(2, s, t, 0.0f, 1.0f);
			EmitVertex(3, float(i) * 8.0f, height(i, j), float(j) * 8.0f, 1.0f);
			t += tStep;
		}
		glEnd();
		s = sNext;
	}
}

int LuaOpenGL::DrawGroundQuad(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const float x0 = luaL_checknumber(L, 1);
	const float z0 = luaL_checknumber(L, 2);
	const float x1 = luaL_checknumber(L, 3);
	const float z1 = luaL_checknumber(L, 4);
	float tex[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	const float* texCoords = nullptr;
	if (lua_gettop(L) == 9) {
		for (int i = 0; i < 4; ++i)
			tex[i] = luaL_checknumber(L, 6 + i);
		texCoords = tex;
	} else if (lua_isboolean(L, 6) && lua_toboolean(L, 6) != 0) {
		texCoords = tex;
	}
	if (readMap == nullptr)
		return 0;
	const SGroundMesh mesh{readMap->GetCornerHeightMap(false),
	                       std::size_t(mapDims.mapxp1) * std::size_t(mapDims.mapyp1),
	                       mapDims.mapxp1,
	                       mapDims.mapyp1,
	                       float3::maxxpos,
	                       float3::maxzpos};
	DrawGroundMesh(mesh, x0, z0, x1, z1, texCoords);
	return 0;
}

int LuaOpenGL::DrawGroundCircle(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const float3 centre = {luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)};
	const float radius = luaL_checknumber(L, 4);
	const int divisions = static_cast<int>(luaL_checkinteger(L, 5));
	// Fewer than three points make no ring; a huge count would stall the frame.
	if (divisions < 3)
		return 0;
	const auto points = static_cast<unsigned int>(std::min(divisions, MaxCircleDivisions));
	if (lua_gettop(L) <= 5 || lua_isnumber(L, 6) == 0) {
		glSurfaceCircleLua(centre, radius, CurrentColour(), points);
		return 0;
	}
	const int weaponDefID = luaL_TarnelOpt(L, 8, 0, __func__);
	const WeaponDef* def = weaponDefHandler != nullptr ? weaponDefHandler->GetWeaponDefByID(weaponDefID) : nullptr;
	if (def == nullptr)
		return 0;
	const float slope = luaL_checknumber(L, 6);
	const float gravity = luaL_TarnelOpt(L, 7, mapInfo != nullptr ? mapInfo->map.gravity : 0.0f, __func__);
	glBallisticCircleLua(def, CurrentColour(), points, centre, float3(radius, slope, gravity));
	return 0;
}

// The minimap belongs to the interface above this library: the program shell hands it over
// through the world hooks, and without one the three functions do nothing.
int LuaOpenGL::DrawMiniMap(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const SLuaOpenGLWorldHooks& world = InstalledHooks<SLuaOpenGLWorldHooks>();
	const int state = world.miniMapSlaveState();
	if (state < 0)
		return 0;
	if (drawMode != DRAW_SCREEN)
		luaL_error(L, "gl.DrawMiniMap() can only be used within DrawScreenItems()");
	if (state == 0)
		luaL_error(L, "gl.DrawMiniMap() can only be used if the minimap is in slave mode");
	if (!luaL_TarnelOpt<bool>(L, 1, true, __func__)) {
		world.drawMiniMap(false);
		return 0;
	}
	// The picture's unit square becomes the whole view.
	glPushMatrix();
	glScalef(float(globalRendering->viewSizeX), float(globalRendering->viewSizeY), 1.0f);
	world.drawMiniMap(true);
	glPopMatrix();
	return 0;
}

int LuaOpenGL::SlaveMiniMap(lua_State* L)
{
	const SLuaOpenGLWorldHooks& world = InstalledHooks<SLuaOpenGLWorldHooks>();
	if (world.miniMapSlaveState() < 0)
		return 0;
	luaL_checktype(L, 1, LUA_TBOOLEAN);
	world.setMiniMapSlave(lua_toboolean(L, 1) != 0);
	return 0;
}

int LuaOpenGL::ConfigMiniMap(lua_State* L)
{
	const SLuaOpenGLWorldHooks& world = InstalledHooks<SLuaOpenGLWorldHooks>();
	if (world.miniMapSlaveState() < 0)
		return 0;
	const int posX = static_cast<int>(luaL_checkinteger(L, 1));
	const int posY = static_cast<int>(luaL_checkinteger(L, 2));
	const int sizeX = static_cast<int>(luaL_checkinteger(L, 3));
	const int sizeY = static_cast<int>(luaL_checkinteger(L, 4));
	world.setMiniMapGeometry(posX, posY, sizeX, sizeY);
	return 0;
}
