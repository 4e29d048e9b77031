// Display lists of the `gl` table: compiled into GL lists where the driver batches
// immediate-mode calls (or when forced), otherwise deferred (the function and its
// arguments are kept and called again on every replay).
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstdlib>

namespace {
// Upper bound on deferred entries in use within one store; compiled lists are not checked against
// it.
constexpr std::size_t DeferredCap = 8192;

bool forceCompileRead = false;
bool forceCompile = false;
bool loggedCompileMode = false;
bool loggedCap = false;
// Store size at which the next report is logged. It doubles each time, so the reports come at 64,
// 128, 256 and so on.
std::uint32_t nextReport = 64;
int callCount = 0;

bool ListFlush()
{
	return DiagSwitches::IsOn(DiagSwitches::ListFlush);
}

// Decides between the two kinds of list. The environment variable is read once and only its
// presence counts, whatever its value; the batching support is looked up on each call.
bool Compiling()
{
	if (!forceCompileRead) {
		forceCompileRead = true;
		forceCompile = std::getenv("TARNEL_COMPILE_LISTS") != nullptr;
	}
	const bool batching = globalRendering != nullptr && globalRendering->supportImmediateModeBatching;
	if (!loggedCompileMode) {
		loggedCompileMode = true;
		LOG_L(L_NOTICE, "[DeferList] batching=%d forceCompile=%d, lists will be %s", batching ? 1 : 0,
		      forceCompile ? 1 : 0, (batching || forceCompile) ? "compiled" : "deferred");
	}
	return batching || forceCompile;
}

// The order of the values must match the field order of SMatrixState.
CLuaDisplayLists::SMatrixState StateOf(const GLMatrixStateTracker& t)
{
	return {t.matrixMode, t.modelViewDepth, t.projectionDepth, t.textureDepth};
}

// Records the function's GL calls into a new GL list and stores the list with its net effect on
// the matrix stacks. Returns 0 when GL gives no list or the function fails.
int CreateCompiled(lua_State* L, luaContextData& lcd, CLuaDisplayLists& store)
{
	const GLuint id = glGenLists(1);
	if (id == 0)
		return 0;
	// Drawing counts as enabled while the function records, and the earlier value comes back
	// afterwards.
	const bool wasDrawing = lcd.drawingEnabled;
	lcd.drawingEnabled = true;
	if (ListFlush())
		glFlush();
	glNewList(id, GL_COMPILE);

	GLMatrixStateTracker& tracker = lcd.glMatrixTracker;
	// A fresh tracker counts only what this list does. In list mode PushMatrix and PopMatrix skip
	// their limits, so a function that pops once more than it pushes records a depth of -1, which
	// CallList later adds to the caller's depth.
	const GLMatrixStateTracker saved = tracker;
	tracker = GLMatrixStateTracker{};
	tracker.listMode = true;
	const int error = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
	// Must be read before the caller's tracker is put back on the next line.
	const CLuaDisplayLists::SMatrixState state = StateOf(tracker);
	tracker = saved;

	glEndList();
	if (ListFlush())
		glFlush();
	lcd.drawingEnabled = wasDrawing;
	if (error != 0) {
		// A half-recorded list is discarded. The error is logged and not raised, and the script
		// gets 0.
		glDeleteLists(id, 1);
		LOG_L(L_ERROR, "gl.CreateList: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		return 0;
	}
	return static_cast<int>(store.NewCompiledDList(id, state));
}

// Keeps the function and its arguments in a registry table instead of recording GL calls;
// CallDeferred runs them on each replay.
int CreateDeferred(lua_State* L, CLuaDisplayLists& store)
{
	// Used entries count against the cap: freed indices are handed out again first.
	if (store.Size() - store.FreeCount() >= DeferredCap) {
		if (!loggedCap) {
			loggedCap = true;
			LOG_L(L_ERROR,
			      "gl.CreateList: refusing to create more than %u lists. Something is creating lists every frame "
			      "without deleting them.",
			      static_cast<unsigned>(DeferredCap));
		}
		return 0;
	}
	const int args = lua_gettop(L);
	// CreateList(f, 10, 20) stores {f, 10, 20}: the function at 1 and its arguments after it.
	lua_createtable(L, args, 0);
	for (int i = 1; i <= args; ++i) {
		lua_pushvalue(L, i);
		lua_rawseti(L, -2, i);
	}
	// Pops the table and keeps it alive in the registry until luaL_unref, called by DeleteList or
	// after a failed replay.
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	const std::uint32_t index = store.NewDeferredDList(ref);
	if (store.Size() >= nextReport) {
		LOG_L(L_NOTICE, "[DeferList] %u lists live (latest index=%u ref=%i args=%i)",
		      static_cast<unsigned>(store.Size()), index, ref, args);
		nextReport *= 2;
	}
	return static_cast<int>(index);
}

// Replays a deferred list. A function that raises is logged and its entry dropped, so a broken
// list does not report the same error every frame.
void CallDeferred(lua_State* L, CLuaDisplayLists& store, std::uint32_t index, int ref)
{
	lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
	const int table = lua_gettop(L);
	const int n = static_cast<int>(lua_objlen(L, table));
	++callCount;
	if (callCount <= 40)
		LOG_L(L_NOTICE, "[DeferList] call #%i index=%u ref=%i numVals=%i", callCount, index, ref, n);
	// Raises if the Lua stack cannot grow by the number of stored values.
	luaL_checkstack(L, n, "gl.CallList");
	// Unpacks in order, which leaves the function below its arguments as lua_pcall expects; hence
	// n - 1 arguments.
	for (int i = 1; i <= n; ++i)
		lua_rawgeti(L, table, i);
	const int error = n > 0 ? lua_pcall(L, n - 1, 0, 0) : 0;
	if (error == 0) {
		lua_remove(L, table);
		return;
	}
	LOG_L(L_ERROR, "gl.CallList: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
	// Removes the error message and the call table.
	lua_pop(L, 2);
	// The function may have deleted its own list (and the index been reused): only the
	// entry that still holds this call table is freed.
	const CLuaDisplayLists::SEntry* now = store.Find(index);
	if (now == nullptr || now->luaRef != ref)
		return;
	store.Free(index);
	luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
} // namespace

// Creates the stores on first use, one set per Lua context. The cast relies on glStores holding a
// CLuaGLStores.
CLuaGLStores* CLuaGLStores::Of(lua_State* L)
{
	luaContextData* lcd = luaContextData::Get(L);
	if (lcd == nullptr)
		return nullptr;
	if (lcd->glStores == nullptr)
		lcd->glStores = std::make_unique<CLuaGLStores>();
	return static_cast<CLuaGLStores*>(lcd->glStores.get());
}

CLuaDisplayLists::~CLuaDisplayLists()
{
	// Without the loaded GL function there is nothing to call, so the lists are left alone.
	if (GL::fn.DeleteLists == nullptr)
		return;
	// Starts at 1 because index 0 means "no list". Deferred and free entries have id 0, which GL
	// ignores.
	for (std::size_t i = 1; i < lists.size(); ++i)
		glDeleteLists(lists[i].id, 1);
}

// Reuses the most recently freed index first: after freeing 3 and then 7, the next list gets 7.
std::uint32_t CLuaDisplayLists::Place(const SEntry& entry)
{
	if (!freeIndices.empty()) {
		const std::uint32_t index = freeIndices.back();
		freeIndices.pop_back();
		lists[index] = entry;
		return index;
	}
	lists.push_back(entry);
	return static_cast<std::uint32_t>(lists.size() - 1);
}

std::uint32_t CLuaDisplayLists::NewDeferredDList(int luaRef)
{
	// A luaRef of 0 marks an entry as not deferred, so it cannot be stored as a reference.
	if (luaRef == 0)
		return 0;
	return Place(SEntry{0, SMatrixState{}, luaRef});
}

std::uint32_t CLuaDisplayLists::NewCompiledDList(std::uint32_t id, const SMatrixState& state)
{
	return Place(SEntry{id, state, 0});
}

// Hands the old entry back so that the caller can release its GL list or registry reference. An
// unknown or already free index gives an empty entry, so deleting twice does not queue the index
// twice.
CLuaDisplayLists::SEntry CLuaDisplayLists::Free(std::uint32_t index)
{
	if (index >= lists.size() || lists[index].IsFree())
		return {};
	const SEntry old = lists[index];
	lists[index] = SEntry{};
	freeIndices.push_back(index);
	return old;
}

int LuaOpenGL::CreateList(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	if (lua_gettop(L) < 1 || !lua_isfunction(L, 1))
		luaL_error(L, "Incorrect arguments to gl.CreateList(func [, arg1, arg2, etc ...])");
	luaContextData* lcd = luaContextData::Get(L);
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	if (lcd == nullptr || stores == nullptr)
		return 0;
	// A list created while another one compiles would nest glNewList, which GL refuses,
	// leaving the outer list's recording in an unknown state.
	if (lcd->glMatrixTracker.listMode && Compiling()) {
		lua_pushnumber(L, 0);
		return 1;
	}
	const int index =
	    Compiling() ? CreateCompiled(L, *lcd, stores->displayLists) : CreateDeferred(L, stores->displayLists);
	lua_pushnumber(L, static_cast<lua_Number>(index));
	return 1;
}

int LuaOpenGL::CallList(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const auto index = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	const CLuaDisplayLists::SEntry* found = stores->displayLists.Find(index);
	if (found == nullptr || found->IsFree())
		return 0;
	const CLuaDisplayLists::SEntry entry = *found;
	// A non-zero luaRef marks a deferred list; the matrix bookkeeping below is for compiled ones,
	// whose calls do not pass through PushMatrix again.
	if (entry.luaRef != 0) {
		CallDeferred(L, stores->displayLists, index, entry.luaRef);
		return 0;
	}
	GLMatrixStateTracker& tracker = LuaOpenGLUtils::MatrixTracker(L);
	// Current depth plus the net change recorded for the list. A depth of 2 with a list of -3
	// gives -1 and raises underflow; 250 with +5 gives 255 and raises overflow.
	const int sums[3] = {tracker.modelViewDepth + entry.matrixState.modelViewDepth,
	                     tracker.projectionDepth + entry.matrixState.projectionDepth,
	                     tracker.textureDepth + entry.matrixState.textureDepth};
	// All three sums are checked before the tracker changes, so an error leaves it as it was and
	// the list uncalled.
	for (int sum : sums) {
		if (sum < 0)
			luaL_error(L, "Matrix stack %sflow in gl.CallList", "under");
		if (sum > 254)
			luaL_error(L, "Matrix stack %sflow in gl.CallList", "over");
	}
	tracker.matrixMode = entry.matrixState.mode;
	tracker.modelViewDepth = sums[0];
	tracker.projectionDepth = sums[1];
	tracker.textureDepth = sums[2];
	glCallList(entry.id);
	if (ListFlush())
		glFlush();
	return 0;
}

int LuaOpenGL::DeleteList(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	// An explicit nil is accepted and does nothing, while a call with no argument raises below.
	if (lua_isnil(L, 1) && lua_gettop(L) >= 1)
		return 0;
	const auto index = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	if (stores == nullptr)
		return 0;
	// A stored entry has either a GL id or a Lua reference, so at most one of the two releases
	// below runs.
	const CLuaDisplayLists::SEntry old = stores->displayLists.Free(index);
	if (old.id != 0)
		glDeleteLists(old.id, 1);
	if (old.luaRef != 0)
		luaL_unref(L, LUA_REGISTRYINDEX, old.luaRef);
	return 0;
}
