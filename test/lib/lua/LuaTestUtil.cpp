/*
 * Gives the tests a Lua state on the plain heap and short ways to load, run, dump and inspect
 * chunks on it. Loading goes through a reader that hands over a whole string, and dumping through
 * a writer that appends to one. Most results are read from the top of the stack, so callers must
 * keep track of what lies there.
 */
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaState.h"

#include <cstdlib>

namespace {
void* PlainAlloc(void*, void* ptr, size_t, size_t nsize)
{
	if (nsize == 0) {
		free(ptr);
		return nullptr;
	}
	return realloc(ptr, nsize);
}

struct SReadOnce {
	const std::string* bytes;
	bool done;
};

// Hands out the whole string once, then null to end the input. The string isn't copied here, so it
// must outlive the load.
const char* ReadOnce(lua_State*, void* ud, size_t* size)
{
	SReadOnce* r = static_cast<SReadOnce*>(ud);
	if (r->done)
		return nullptr;
	r->done = true;
	*size = r->bytes->size();
	return r->bytes->data();
}

int AppendWriter(lua_State*, const void* p, size_t sz, void* ud)
{
	static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
	return 0;
}
} // namespace

CTestLuaState::CTestLuaState() : L(lua_newstate(PlainAlloc, nullptr)) {}

CTestLuaState::~CTestLuaState()
{
	if (L != nullptr)
		lua_close(L);
}

int LoadBytes(lua_State* L, const std::string& bytes, const char* name, bool privileged)
{
	SReadOnce r{&bytes, false};
	return privileged ? lua_load_privileged(L, ReadOnce, &r, name) : lua_load(L, ReadOnce, &r, name);
}

size_t UncountedBytes(lua_State* L)
{
	size_t bytes = UncountedStateBytes;
	// every thread, the main one too, is on the collector's list until it is freed
	for (GCObject* o = G(L)->rootgc; o != nullptr; o = o->gch.next) {
		if (o->gch.tt == LUA_TTHREAD)
			bytes += size_t(gco2th(o)->size_ci) * (sizeof(CallInfo) - CountedCallInfoBytes);
	}
	return bytes;
}

const Proto* TopProto(lua_State* L)
{
	const TValue* o = L->top - 1;
	if (!ttisfunction(o) || clvalue(o)->c.isC)
		return nullptr;
	return clvalue(o)->l.p;
}

std::string TopText(lua_State* L)
{
	size_t len = 0;
	// The type is checked first because lua_tolstring would turn a number on the stack into a
	// string in place.
	const char* s = (lua_type(L, -1) == LUA_TSTRING) ? lua_tolstring(L, -1, &len) : nullptr;
	return (s != nullptr) ? std::string(s, len) : std::string("<not a string>");
}

std::string CompileError(lua_State* L, const std::string& source, const char* name)
{
	const int status = LoadBytes(L, source, name);
	std::string msg = (status == 0) ? std::string() : TopText(L);
	// Success leaves the closure and failure the message, so one pop restores the stack either
	// way.
	lua_pop(L, 1);
	return msg;
}

std::string DumpTop(lua_State* L)
{
	std::string out;
	lua_dump(L, AppendWriter, &out);
	return out;
}

#include "lib/lua/src/LuaDo.h"

namespace {
void CallBody(lua_State*, void* ud)
{
	(*static_cast<const std::function<void()>*>(ud))();
}
} // namespace

int RunProtected(lua_State* L, const std::function<void()>& body)
{
	// The top is passed as an offset, since the stack may be reallocated while the body runs;
	// after an error the stack is cut back to it and the message put there.
	return luaD_pcall(L, CallBody, const_cast<std::function<void()>*>(&body), savestack(L, L->top), 0);
}

std::string EvalLua(lua_State* L, const std::string& code)
{
	int status = luaL_loadstring(L, code.c_str());
	if (status == 0)
		status = lua_pcall(L, 0, LUA_MULTRET, 0);
	std::string out = (status == 0) ? "" : "error: ";
	// Walks from index 1, so the stack must be empty on entry or older values join the output. The
	// results 1, true and nil give "1", "true" and "nil" with tabs between.
	for (int i = 1; i <= lua_gettop(L); i++) {
		if (i > 1)
			out += "\t";
		const char* s = lua_tostring(L, i);
		out +=
		    (s != nullptr) ? s : (lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false") : luaL_typename(L, i));
	}
	lua_settop(L, 0);
	return out;
}
