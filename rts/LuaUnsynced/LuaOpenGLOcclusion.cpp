// Occlusion queries and debug labels of the `gl` table.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <string>

namespace {
// GL allows one active query per target, so a second gl.RunQuery from inside the callback has to
// be refused.
bool queryRunning = false;

/// The record a handle names, found in the live list first: a deleted query's handle
/// is never read through.
LuaOpenGL::OcclusionQuery* FindQuery(lua_State* L, int index, const char* expects)
{
	if (!lua_islightuserdata(L, index))
		luaL_error(L, "%s", expects);
	auto* query = static_cast<LuaOpenGL::OcclusionQuery*>(lua_touserdata(L, index));
	const auto& live = LuaOpenGL::occlusionQueries;
	// A wrong argument type raises a Lua error above and does not return. A null or deleted handle
	// gives null here, which the callers treat as nothing to do.
	if (query == nullptr || std::find(live.begin(), live.end(), query) == live.end())
		return nullptr;
	return query;
}
} // namespace

int LuaOpenGL::CreateQuery(lua_State* L)
{
	GLuint id = 0;
	glGenQueries(1, &id);
	if (id == 0)
		return 0;
	// The index is the record's slot in the list, taken before the push: the third query gets 2.
	// DeleteQuery relies on it to find the slot without a search.
	auto* query = new OcclusionQuery{static_cast<std::uint32_t>(occlusionQueries.size()), id};
	occlusionQueries.push_back(query);
	// Lua does not collect light userdata, so the record and its GL query live on until they are
	// deleted explicitly.
	lua_pushlightuserdata(L, query);
	return 1;
}

int LuaOpenGL::DeleteQuery(lua_State* L)
{
	// An explicit nil is accepted quietly, while a missing argument goes on to FindQuery and
	// raises its error.
	if (lua_isnil(L, 1) && lua_gettop(L) >= 1)
		return 0;
	OcclusionQuery* query = FindQuery(L, 1, "gl.DeleteQuery(q) expects a userdata query");
	if (query == nullptr)
		return 0;
	glDeleteQueries(1, &query->id);
	// Fills the gap with the last record instead of shifting the list. With A, B, C, D, deleting B
	// moves D to slot 1 and sets its index to 1. Deleting the last one just assigns it to itself
	// before the pop.
	OcclusionQuery* last = occlusionQueries.back();
	occlusionQueries[query->index] = last;
	last->index = query->index;
	occlusionQueries.pop_back();
	delete query;
	return 0;
}

int LuaOpenGL::RunQuery(lua_State* L)
{
	if (queryRunning)
		luaL_error(L, "gl.RunQuery(q,f) can not be called recursively");
	const OcclusionQuery* query = FindQuery(L, 1, "gl.RunQuery(q,f) expects a userdata query");
	if (query == nullptr)
		return 0;
	if (!lua_isfunction(L, 2))
		luaL_error(L, "gl.RunQuery(q,f) expects a function");
	queryRunning = true;
	glBeginQuery(GL_SAMPLES_PASSED, query->id);
	// The protected call makes sure a script error cannot skip glEndQuery or leave queryRunning
	// set. Arguments after the function are passed on: q, f, a, b gives a top of 4 and so two
	// arguments.
	const int error = lua_pcall(L, lua_gettop(L) - 2, 0, 0);
	glEndQuery(GL_SAMPLES_PASSED);
	queryRunning = false;
	if (error != 0) {
		LOG_L(L_ERROR, "gl.RunQuery: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		// Raised again once the query is closed, so the caller still sees the script's error.
		lua_error(L);
	}
	return 0;
}

int LuaOpenGL::GetQuery(lua_State* L)
{
	const OcclusionQuery* query = FindQuery(L, 1, "gl.GetQuery(q) expects a userdata query");
	if (query == nullptr)
		return 0;
	GLuint count = 0;
	// Asking for the result makes the driver wait until it is ready, so reading a query right
	// after running it can stall the frame.
	glGetQueryObjectuiv(query->id, GL_QUERY_RESULT, &count);
	lua_pushnumber(L, static_cast<lua_Number>(count));
	return 1;
}

int LuaOpenGL::PushDebugGroup(lua_State* L)
{
	const auto id = static_cast<GLuint>(luaL_checkinteger(L, 1));
	std::string message = luaL_checkstring(L, 2);
	const bool thirdParty = luaL_TarnelOpt(L, 3, false, __func__);
	GLint maxLength = 0;
	glGetIntegerv(GL_MAX_DEBUG_MESSAGE_LENGTH, &maxLength);
	if (maxLength <= 0)
		return 0;
	// The limit counts the terminating zero, so a message of exactly that length is already too
	// long. With a limit of 10, a longer text keeps 4 characters plus the 5 of the marker, 9 in
	// all.
	if (message.size() >= static_cast<std::size_t>(maxLength)) {
		// Room for the "(...)" marker needs six characters; a shorter limit only cuts.
		if (maxLength > 5)
			message = message.substr(0, std::size_t(maxLength) - 6) + "(...)";
		else
			message.resize(std::size_t(maxLength) - 1);
	}
	glPushDebugGroup(thirdParty ? GL_DEBUG_SOURCE_THIRD_PARTY : GL_DEBUG_SOURCE_APPLICATION, id, -1, message.c_str());
	return 0;
}

int LuaOpenGL::PopDebugGroup(lua_State*)
{
	// No depth is tracked here, so scripts have to pair this with their own pushes.
	glPopDebugGroup();
	return 0;
}

int LuaOpenGL::ObjectLabel(lua_State* L)
{
	const auto identifier = static_cast<GLenum>(luaL_checkinteger(L, 1));
	constexpr GLenum Accepted[] = {GL_BUFFER,
	                               GL_SHADER,
	                               GL_PROGRAM,
	                               GL_VERTEX_ARRAY,
	                               GL_QUERY,
	                               GL_PROGRAM_PIPELINE,
	                               GL_TRANSFORM_FEEDBACK,
	                               GL_TEXTURE,
	                               GL_RENDERBUFFER,
	                               GL_FRAMEBUFFER};
	// An identifier outside the list is logged and dropped without a Lua error, before the other
	// arguments are read.
	if (std::find(std::begin(Accepted), std::end(Accepted), identifier) == std::end(Accepted)) {
		LOG_L(L_ERROR, "gl.%s: invalid identifier (%u)", "ObjectLabel", identifier);
		return 0;
	}
	const auto name = static_cast<GLuint>(luaL_checkinteger(L, 2));
	const char* label = luaL_checkstring(L, 3);
	glObjectLabel(identifier, name, -1, label);
	return 0;
}
