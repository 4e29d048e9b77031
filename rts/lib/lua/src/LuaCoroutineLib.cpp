// The coroutine table of the base library: create, resume, running, status,
// wrap and yield over lua_resume and lua_yield.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaCoInPlace.h"

#include <array>
#include <cstring>

int LuaCoroutineOpen(lua_State* L);

namespace {
enum class ECoStatus { Running, Suspended, Normal, Dead };

const char* const StatusNames[] = {"running", "suspended", "normal", "dead"};

ECoStatus CoStatus(lua_State* L, lua_State* co)
{
	if (L == co)
		return ECoStatus::Running;
	switch (co->status) {
	case LUA_YIELD:
		return ECoStatus::Suspended;
	case 0:
		if (co->ci > co->base_ci)
			return ECoStatus::Normal; // it has frames: it resumed another coroutine
		if (co->top == co->base)
			return ECoStatus::Dead;
		return ECoStatus::Suspended; // not started yet
	default:
		return ECoStatus::Dead; // finished with an error
	}
}

lua_State* GetCo(lua_State* L)
{
	lua_State* co = lua_tothread(L, 1);
	luaL_argcheck(L, co, 1, "coroutine expected");
	return co;
}

/// A status name with its length and string hash, measured once: a loop asking for a
/// coroutine's status then only finds the interned name.
struct SStatusName {
	const char* text;
	size_t len;
	unsigned int hash;
};
const SStatusName& MeasuredStatusName(ECoStatus status)
{
	static const auto names = [] {
		std::array<SStatusName, 4> measured{};
		for (size_t i = 0; i < measured.size(); ++i) {
			const size_t len = strlen(StatusNames[i]);
			measured[i] = {StatusNames[i], len, lua_calchash(StatusNames[i], len)};
		}
		return measured;
	}();
	return names[static_cast<size_t>(status)];
}

int LuaCoStatus(lua_State* L)
{
	lua_State* co = GetCo(L);
	const SStatusName& name = MeasuredStatusName(CoStatus(L, co));
	lua_pushhstring(L, name.hash, name.text, name.len);
	return 1;
}

/// Resumes co with narg values from L; answers the count of results moved to L, or -1 with the message on L.
/// With `flagged` the results (or the message) come after a boolean that says which they are.
template <bool flagged>
int AuxResume(lua_State* L, lua_State* co, int narg)
{
	// a resume catches the coroutine's errors, the stop among them
	luaE_chargesteps(L, ProtectedCallStepCost);
	if (!luaD_hasroom(co, narg) && !lua_checkstack(co, narg))
		luaL_error(L, "too many arguments to resume");
	const ECoStatus status = CoStatus(L, co);
	if (status != ECoStatus::Suspended) {
		if (flagged)
			lua_pushboolean(L, 0);
		lua_pushfstring(L, "cannot resume %s coroutine", StatusNames[static_cast<int>(status)]);
		return -1;
	}
	co->nCcalls = L->nCcalls; // lua_setlevel
	const int result = luaD_resumewith(L, co, narg);
	if (result == 0 || result == LUA_YIELD) {
		const int nres = cast_int(co->top - co->base);
		if (!luaD_hasroom(L, nres + 1) && !lua_checkstack(L, nres + 1))
			luaL_error(L, "too many results to resume");
		if (flagged)
			setbvalue(L->top++, 1); // in room: one slot more was asked for than the results need
		MoveValues(co, L, nres);
		return nres;
	}
	if (flagged)
		lua_pushboolean(L, 0);
	lua_xmove(co, L, 1); // only the error value crosses over
	return -1;
}

/// A wrapped coroutine's error, on the top of L, raised in L with the caller's position.
[[noreturn]] void RaiseWrapped(lua_State* L)
{
	if (lua_isstring(L, -1)) { // the caller's position goes in front
		luaL_where(L, 1);
		lua_insert(L, -2);
		lua_concat(L, 2);
	}
	lua_error(L);
}
} // namespace

int LuaCoResume(lua_State* L)
{
	// the thread straight from its slot: lua_tothread's index lookup, the same test
	const StkId arg = L->base;
	lua_State* co = (arg < L->top && ttisthread(arg)) ? thvalue(arg) : GetCo(L);
	const int r = AuxResume<true>(L, co, cast_int(L->top - L->base) - 1);
	return (r < 0) ? 2 : r + 1;
}

int LuaCoWrapped(lua_State* L)
{
	lua_State* co = thvalue(&curr_func(L)->c.upvalue[0]); // the thread wrap gave it
	const int r = AuxResume<false>(L, co, cast_int(L->top - L->base));
	if (r < 0)
		RaiseWrapped(L);
	return r;
}

namespace {
int LuaCoCreate(lua_State* L)
{
	lua_State* NL = lua_newthread(L);
	luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
	lua_pushvalue(L, 1);
	lua_xmove(L, NL, 1);
	return 1;
}

int LuaCoWrap(lua_State* L)
{
	LuaCoCreate(L);
	lua_pushcclosure(L, LuaCoWrapped, 1);
	return 1;
}
} // namespace

int LuaCoYield(lua_State* L)
{
	return lua_yield(L, cast_int(L->top - L->base));
}

namespace {
int LuaCoRunning(lua_State* L)
{
	if (lua_pushthread(L))
		lua_pushnil(L); // the main thread is not a coroutine
	return 1;
}

const luaL_Reg CoFuncs[] = {
    {"create", LuaCoCreate}, {"resume", LuaCoResume}, {"running", LuaCoRunning}, {"status", LuaCoStatus},
    {"wrap", LuaCoWrap},     {"yield", LuaCoYield},   {nullptr, nullptr},
};
} // namespace

int LuaCoroutineOpen(lua_State* L)
{
	luaL_register(L, LUA_COLIBNAME, CoFuncs);
	return 1;
}

void luaD_roomforresults(lua_State* L, int n)
{
	if (!lua_checkstack(L, n))
		luaL_error(L, "too many results to resume");
}

void luaD_leavehooked(lua_State* co, lua_State* L, int nres, SInPlaceRun::EKind kind)
{
	if (kind == SInPlaceRun::Resume)
		setbvalue(L->top++, 1); // in room: one slot more was asked for than the results need
	MoveValues(co, L, nres);
	luaD_returnfromresume(L, nres + (kind == SInPlaceRun::Resume ? 1 : 0), kind);
}

lua_State* luaD_leaveinplace(SInPlaceRun& run, SInPlaceRun::EKind& kind)
{
	return luaD_leave(run, kind);
}

lua_State* luaD_diedinplace(SInPlaceRun& run, SInPlaceRun::EKind& kind)
{
	const SInPlaceRun::SLevel& level = run.levels[--run.depth];
	lua_State* co = level.co;
	lua_State* L = level.resumer;
	kind = level.kind;
	// anything thrown that is not a Lua error ends the coroutine as well, as RunCatching has it
	int status = run.record.status;
	run.record.status = 0;
	if (status == 0)
		status = LUA_ERREXCEPTION;
	co->errorJmp = level.resumerJmp;
	co->status = cast_byte(status);
	luaD_seterrorobj(co, status, co->top);
	co->ci->top = co->top;
	--co->nCcalls;
	if (kind == SInPlaceRun::Resume) {
		lua_pushboolean(L, 0);
		lua_xmove(co, L, 1); // only the error value crosses over
		luaD_returnfromresume(L, 2, kind);
		return L;
	}
	lua_xmove(co, L, 1);
	RaiseWrapped(L);
}
