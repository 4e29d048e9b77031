/*
 * Ties a GL renderbuffer to a Lua userdata block and charges its size to a budget kept with the
 * environment's GL stores. Creation charges first, then makes the GL object, copies the record
 * into the block and lists it. Explicit deletion and garbage collection share one release path,
 * where a zero id marks a block already freed. The list's destructor deletes what remains by its
 * stored ids.
 */
#include "LuaUnsynced/LuaRBOs.h"

#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLSizes.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr const char* MetaName = "RBO";
} // namespace

LuaRBOs::~LuaRBOs()
{
	if (GL::fn.DeleteRenderbuffersEXT == nullptr)
		return;
	for (const SEntry& e : rbos)
		glDeleteRenderbuffersEXT(1, &e.id);
}

// A wrong type gives null rather than the Lua error luaL_checkudata raises. Both metatables are
// popped before index is used again, so a negative index still names the same slot.
LuaRBOs::RBO* LuaRBOs::GetLuaRBO(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0)
		return nullptr;
	luaL_getmetatable(L, MetaName);
	const bool same = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	return same ? static_cast<RBO*>(lua_touserdata(L, index)) : nullptr;
}

bool LuaRBOs::CreateMetatable(lua_State* L)
{
	luaL_newmetatable(L, MetaName);
	lua_pushcfunction(L, MetaGC);
	lua_setfield(L, -2, "__gc");
	lua_pushcfunction(L, MetaIndex);
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, MetaNewindex);
	lua_setfield(L, -2, "__newindex");
	// Lua's getmetatable returns this string instead of the real table, so scripts cannot reach
	// __gc through it.
	lua_pushliteral(L, "false");
	lua_setfield(L, -2, "__metatable");
	lua_pop(L, 1);
	return true;
}

bool LuaRBOs::PushEntries(lua_State* L)
{
	CreateMetatable(L);
	lua_pushcfunction(L, CreateRBO);
	lua_setfield(L, -2, "CreateRBO");
	lua_pushcfunction(L, DeleteRBO);
	lua_setfield(L, -2, "DeleteRBO");
	return true;
}

void LuaRBOs::Add(RBO* rbo)
{
	// The index must match the entry's position, which is how Free finds it without a search.
	rbo->index = static_cast<std::uint32_t>(rbos.size());
	rbos.push_back({rbo, rbo->id});
}

void LuaRBOs::Free(RBO* rbo)
{
	if (rbo->id == 0)
		return;
	glDeleteRenderbuffersEXT(1, &rbo->id);
	rbo->id = 0;
	const std::uint32_t at = rbo->index;
	rbo->index = ~0u;
	// A block that is not (or no longer) at its place is not this store's to move.
	if (at >= rbos.size() || rbos[at].block != rbo)
		return;
	// The last entry fills the gap: freeing slot 0 of three moves slot 2 there and sets its
	// block's index to 0.
	rbos[at] = rbos.back();
	rbos[at].block->index = at;
	rbos.pop_back();
}

int LuaRBOs::CreateRBO(lua_State* L)
{
	RBO rbo;
	// Checked before anything reaches the driver, which may take the window down when asked for far too much.
	rbo.xsize = LuaOpenGLSizes::CheckSize(L, "CreateRBO", "width", luaL_checknumber(L, 1), GL_MAX_RENDERBUFFER_SIZE,
	                                      "GL_MAX_RENDERBUFFER_SIZE");
	rbo.ysize = LuaOpenGLSizes::CheckSize(L, "CreateRBO", "height", luaL_checknumber(L, 2), GL_MAX_RENDERBUFFER_SIZE,
	                                      "GL_MAX_RENDERBUFFER_SIZE");
	if (lua_istable(L, 3)) {
		lua_getfield(L, 3, "target");
		if (lua_isnumber(L, -1) != 0)
			rbo.target = static_cast<std::uint32_t>(lua_tointeger(L, -1));
		lua_getfield(L, 3, "format");
		if (lua_isnumber(L, -1) != 0)
			rbo.format = static_cast<std::uint32_t>(lua_tointeger(L, -1));
		lua_getfield(L, 3, "samples");
		// Any number here selects the engine's msaaLevel; the number itself is not used.
		if (lua_isnumber(L, -1) != 0)
			rbo.samples = globalRendering != nullptr ? globalRendering->msaaLevel : 0;
		lua_pop(L, 3);
	}
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	if (stores == nullptr)
		return 0;
	LuaRBOs* store = &stores->rbos;
	// Four bytes a sample whatever the format: no renderbuffer format takes more than eight,
	// and the common ones take four.
	rbo.chargedBytes = std::uint64_t(rbo.xsize) * std::uint64_t(rbo.ysize) * 4 * std::uint64_t(std::max(rbo.samples, 1));
	// 1024 by 1024 costs 4194304 bytes with 0 or 1 samples and 16777216 with 4.
	stores->budget.Charge(L, "CreateRBO", rbo.chargedBytes);
	glGenRenderbuffersEXT(1, &rbo.id);
	glBindRenderbufferEXT(rbo.target, rbo.id);
	if (rbo.samples < 2)
		glRenderbufferStorageEXT(rbo.target, rbo.format, rbo.xsize, rbo.ysize);
	else
		glRenderbufferStorageMultisampleEXT(rbo.target, rbo.samples, rbo.format, rbo.xsize, rbo.ysize);
	glBindRenderbufferEXT(rbo.target, 0);

	auto* block = static_cast<RBO*>(lua_newuserdata(L, sizeof(RBO)));
	*block = rbo;
	// Set only after the record is copied in, since __gc reads the id from the block.
	luaL_getmetatable(L, MetaName);
	lua_setmetatable(L, -2);
	// FreeCharged returns early on a zero id and would never give the charge back, so that case is
	// settled here.
	if (block->id != 0)
		store->Add(block);
	else
		stores->budget.Release(block->chargedBytes);
	return 1;
}

int LuaRBOs::DeleteRBO(lua_State* L)
{
	if (lua_isnil(L, 1))
		return 0;
	FreeCharged(L, static_cast<RBO*>(luaL_checkudata(L, 1, MetaName)));
	return 0;
}

int LuaRBOs::MetaGC(lua_State* L)
{
	FreeCharged(L, static_cast<RBO*>(luaL_checkudata(L, 1, MetaName)));
	return 0;
}

void LuaRBOs::FreeCharged(lua_State* L, RBO* rbo)
{
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	// A block deleted explicitly is still collected later; the id that Free zeroes keeps its
	// charge from being released twice.
	if (stores == nullptr || rbo->id == 0)
		return;
	stores->rbos.Free(rbo);
	stores->budget.Release(rbo->chargedBytes);
	rbo->chargedBytes = 0;
}

int LuaRBOs::MetaIndex(lua_State* L)
{
	const RBO* rbo = static_cast<const RBO*>(luaL_checkudata(L, 1, MetaName));
	if (lua_type(L, 2) != LUA_TSTRING)
		return 0;
	const char* key = lua_tostring(L, 2);
	if (std::strcmp(key, "valid") == 0) {
		// After a delete the id is 0, which GL never reports as a renderbuffer, so valid reads
		// false while sizes and format stay readable.
		lua_pushboolean(L, GL::fn.IsRenderbufferEXT != nullptr && glIsRenderbufferEXT(rbo->id) == GL_TRUE);
		return 1;
	}
	const struct {
		const char* name;
		double value;
	} fields[] = {
	    {"target", double(rbo->target)}, {"format", double(rbo->format)},   {"xsize", double(rbo->xsize)},
	    {"ysize", double(rbo->ysize)},   {"samples", double(rbo->samples)},
	};
	for (const auto& f : fields) {
		if (std::strcmp(key, f.name) == 0) {
			lua_pushnumber(L, static_cast<lua_Number>(f.value));
			return 1;
		}
	}
	return 0;
}

// Assignments are dropped silently, which keeps the fields read-only to scripts.
int LuaRBOs::MetaNewindex(lua_State*)
{
	return 0;
}
