// Public interface of the engine's Lua 5.1 interpreter (single-precision
// numbers, pre-hashed strings). A state and its threads belong to one thread
// at a time; nothing here is synchronised except the allocator's counters.
// Compiled as C++: errors unwind as exceptions through the protected calls.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#define LUA_VERSION "Lua 5.1"
#define LUA_SIGNATURE "\033Lua"

#define LUA_MULTRET (-1)

// quoting of names in messages
#define LUA_QL(x) "'" x "'"
#define LUA_QS LUA_QL("%s")

#define LUA_REGISTRYINDEX (-10000)
#define LUA_ENVIRONINDEX (-10001)
#define LUA_GLOBALSINDEX (-10002)

// status codes
#define LUA_YIELD 1
#define LUA_ERRRUN 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5
#define LUA_ERREXCEPTION (-1)

#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8

#define LUA_MINSTACK 20

// garbage-collection options of lua_gc
#define LUA_GCSTOP 0
#define LUA_GCRESTART 1
#define LUA_GCCOLLECT 2
#define LUA_GCCOUNT 3
#define LUA_GCCOUNTB 4
#define LUA_GCSTEP 5
#define LUA_GCSETPAUSE 6
#define LUA_GCSETSTEPMUL 7

typedef float lua_Number;
typedef int lua_Integer;

struct lua_State;

typedef int (*lua_CFunction)(lua_State* L);
typedef const char* (*lua_Reader)(lua_State* L, void* ud, size_t* sz);
typedef int (*lua_Writer)(lua_State* L, const void* p, size_t sz, void* ud);
typedef void* (*lua_Alloc)(void* ud, void* ptr, size_t osize, size_t nsize);

struct lua_Debug;
typedef void (*lua_Hook)(lua_State* L, lua_Debug* ar);

// file and process hooks of a state; null means the operation is unavailable
typedef FILE* (*lua_Func_fopen)(lua_State* L, const char* filename, const char* mode);
typedef FILE* (*lua_Func_popen)(lua_State* L, const char* command, const char* mode);
typedef int (*lua_Func_pclose)(lua_State* L, FILE* stream);
typedef int (*lua_Func_system)(lua_State* L, const char* command);
typedef int (*lua_Func_remove)(lua_State* L, const char* path);
typedef int (*lua_Func_rename)(lua_State* L, const char* from, const char* to);

/// Creates a state whose every byte goes through `f` (called with `ud`); null when the first blocks cannot be had.
lua_State* lua_newstate(lua_Alloc f, void* ud);
void lua_close(lua_State* L);
lua_State* lua_newthread(lua_State* L);
lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf);

/// The string hash of the whole engine; pure, so callers may compute it ahead of time.
unsigned int lua_calchash(const char* s, size_t len);

// stack manipulation
void lua_settop(lua_State* L, int idx);
void lua_pushvalue(lua_State* L, int idx);
void lua_remove(lua_State* L, int idx);
void lua_insert(lua_State* L, int idx);
void lua_replace(lua_State* L, int idx);
/// 0 when more than 8000 slots would be needed; otherwise makes room for n more values.
int lua_checkstack(lua_State* L, int sz);
void lua_xmove(lua_State* from, lua_State* to, int n);
void lua_setlevel(lua_State* from, lua_State* to);

// access
int lua_isstring(lua_State* L, int idx);
int lua_iscfunction(lua_State* L, int idx);
int lua_isuserdata(lua_State* L, int idx);
const char* lua_typename(lua_State* L, int tp);
int lua_equal(lua_State* L, int idx1, int idx2);
int lua_rawequal(lua_State* L, int idx1, int idx2);
int lua_lessthan(lua_State* L, int idx1, int idx2);
/// Truncated toward zero, saturating at the int range; NaN and non-numbers give 0.
lua_Integer lua_tointeger(lua_State* L, int idx);
/// A number in the slot is replaced by its text; null for other non-strings.
const char* lua_tolstring(lua_State* L, int idx, size_t* len);
size_t lua_objlen(lua_State* L, int idx);
lua_CFunction lua_tocfunction(lua_State* L, int idx);
void* lua_touserdata(lua_State* L, int idx);
lua_State* lua_tothread(lua_State* L, int idx);
const void* lua_topointer(lua_State* L, int idx);

// push
void lua_pushnil(lua_State* L);
void lua_pushlstring(lua_State* L, const char* s, size_t len);
/// Like lua_pushlstring, with `hash` = lua_calchash(s, len) computed by the caller.
void lua_pushhstring(lua_State* L, unsigned int hash, const char* s, size_t len);
void lua_pushstring(lua_State* L, const char* s);
const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* lua_pushfstring(lua_State* L, const char* fmt, ...);
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
void lua_pushlightuserdata(lua_State* L, void* p);
int lua_pushthread(lua_State* L);

// get
void lua_gettable(lua_State* L, int idx);
void lua_getfield(lua_State* L, int idx, const char* k);
void lua_rawget(lua_State* L, int idx);
void lua_rawgeti(lua_State* L, int idx, int n);
/// lua_getfield with the key given by its text and `hash` = lua_calchash(s, len);
/// returns the pushed value's type. The key string is only made when a
/// metamethod may have to see it.
int lua_gethstr(lua_State* L, int idx, unsigned int hash, const char* s, size_t len);
/// Pushes t[k] of the table at idx without metamethods, k being the string of
/// len bytes at s with `hash` = lua_calchash(s, len); returns the pushed value's
/// type. Unlike pushing the key and lua_rawget, it creates no string.
int lua_rawgethstr(lua_State* L, int idx, unsigned int hash, const char* s, size_t len);
void lua_createtable(lua_State* L, int narr, int nrec);
void* lua_newuserdata(lua_State* L, size_t sz);
int lua_getmetatable(lua_State* L, int objindex);
void lua_getfenv(lua_State* L, int idx);

// set
void lua_settable(lua_State* L, int idx);
void lua_setfield(lua_State* L, int idx, const char* k);
void lua_rawset(lua_State* L, int idx);
void lua_rawseti(lua_State* L, int idx, int n);
int lua_setmetatable(lua_State* L, int objindex);
int lua_setfenv(lua_State* L, int idx);

// calls and chunks
void lua_call(lua_State* L, int nargs, int nresults);
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
int lua_cpcall(lua_State* L, lua_CFunction func, void* ud);
/// Loads a text chunk; a precompiled chunk is refused with "bytecode unsupported".
int lua_load(lua_State* L, lua_Reader reader, void* dt, const char* chunkname);
/// Loads a text or precompiled chunk; for the engine's trusted paths only.
int lua_load_privileged(lua_State* L, lua_Reader reader, void* dt, const char* chunkname);
int lua_dump(lua_State* L, lua_Writer writer, void* data);

// coroutines
int lua_yield(lua_State* L, int nresults);
int lua_resume(lua_State* L, int narg);
int lua_status(lua_State* L);

int lua_gc(lua_State* L, int what, int data);

// miscellaneous
[[noreturn]] int lua_error(lua_State* L);
int lua_next(lua_State* L, int idx);
void lua_concat(lua_State* L, int n);
lua_Alloc lua_getallocf(lua_State* L, void** ud);
/// 1 while a protected call (lua_pcall, lua_cpcall, a load) of the state runs, so an error
/// raised now is caught; 0 when it would reach the panic function.
int lua_isprotected(lua_State* L);
void lua_setallocf(lua_State* L, lua_Alloc f, void* ud);
const char* lua_getupvalue(lua_State* L, int funcindex, int n);
const char* lua_setupvalue(lua_State* L, int funcindex, int n);

// the host's file and process hooks; null removes one
void lua_set_fopen(lua_State* L, lua_Func_fopen fopen_func);
/// The state's fopen hook; null when the host set none.
lua_Func_fopen lua_get_fopen(lua_State* L);
/// Both or neither: a null in either clears the pair.
void lua_set_popen(lua_State* L, lua_Func_popen popen_func, lua_Func_pclose pclose_func);
void lua_set_system(lua_State* L, lua_Func_system system_func);
void lua_set_remove(lua_State* L, lua_Func_remove remove_func);
void lua_set_rename(lua_State* L, lua_Func_rename rename_func);

// The host's bound on the work one state does, shared by all its threads: entering a Lua
// function costs its length in instructions and a few more, a jump back costs the length of
// the loop it closes, a raised error a thousand (caught or not), a protected call or resume
// from Lua sixteen, the pattern matcher four steps per try of a pattern's rest and one per
// byte it scans or passes (one per sixteen in its byte and plain-string searches), string.rep
// one per byte it builds and table.sort one per comparison.
// So the cost of running code depends on the code alone, never on the machine or the clock.
// When the budget falls below zero the handler runs, in the middle of a call or a loop, so it
// must not touch the stack: it returns the text of the error that stops the running code (raised
// at the code's position), or null after setting a new budget. Without a handler the budget is
// unbounded, and it starts out so.
typedef const char* (*lua_StepsOut)(lua_State* L);
void lua_setstepbudget(lua_State* L, long long steps, lua_StepsOut handler);
/// What is left of the budget; below zero once it ran out.
long long lua_getstepbudget(lua_State* L);
/// Takes steps off the budget for work the host did on the code's behalf (a document it
/// built, say), so the bound reaches that work too; may raise the handler's error.
void lua_chargesteps(lua_State* L, long long steps);

// debug interface
#define LUA_HOOKCALL 0
#define LUA_HOOKRET 1
#define LUA_HOOKLINE 2
#define LUA_HOOKCOUNT 3
#define LUA_HOOKTAILRET 4

#define LUA_MASKCALL (1 << LUA_HOOKCALL)
#define LUA_MASKRET (1 << LUA_HOOKRET)
#define LUA_MASKLINE (1 << LUA_HOOKLINE)
#define LUA_MASKCOUNT (1 << LUA_HOOKCOUNT)

#define LUA_IDSIZE_PUBLIC 200

struct lua_Debug {
	int event;
	const char* name;
	const char* namewhat;
	const char* what;
	const char* source;
	int currentline;
	int nups;
	int linedefined;
	int lastlinedefined;
	char short_src[LUA_IDSIZE_PUBLIC];
	int i_ci; // private: the call record, 0 for a lost tail call
};

int lua_getstack(lua_State* L, int level, lua_Debug* ar);
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n);
const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n);
int lua_sethook(lua_State* L, lua_Hook func, int mask, int count);
lua_Hook lua_gethook(lua_State* L);
int lua_gethookmask(lua_State* L);
int lua_gethookcount(lua_State* L);

// The commonest stack calls of a C function, inline: reading its arguments and pushing
// its results then costs no call each. They take the thread's stack pointers and the
// stack's values at the places the interpreter keeps them (checked where it defines its
// state and values), byte-wise, so that they alias the interpreter's own view of the same
// memory; what they do not cover (pseudo-indices, conversions, a stack to grow) goes to
// the out-of-line forms below.
namespace lua_inline {
inline constexpr std::size_t TopAt = 16;
inline constexpr std::size_t BaseAt = 24;
inline constexpr std::size_t StackLastAt = 56;
inline constexpr std::size_t SlotSize = 16;
inline constexpr std::size_t TagAt = 8;

inline char* Field(const lua_State* L, std::size_t at)
{
	char* p;
	std::memcpy(&p, reinterpret_cast<const char*>(L) + at, sizeof(p));
	return p;
}
inline void SetTop(lua_State* L, char* top)
{
	std::memcpy(reinterpret_cast<char*>(L) + TopAt, &top, sizeof(top));
}
inline int Tag(const char* slot)
{
	int tag;
	std::memcpy(&tag, slot + TagAt, sizeof(tag));
	return tag;
}
template <typename T> T Low(const char* slot)
{
	T v;
	std::memcpy(&v, slot, sizeof(v));
	return v;
}
/// The whole value word with `v`'s bytes in its low half and zero in the high half, and the
/// tag, as the interpreter stores numbers and booleans.
template <typename T> void Store(char* slot, T v, int tag)
{
	static_assert(sizeof(T) == 4, "a number or boolean is the low half of its value word");
	std::uint64_t word = 0;
	std::memcpy(&word, &v, sizeof(v));
	std::memcpy(slot, &word, sizeof(word));
	std::memcpy(slot + TagAt, &tag, sizeof(tag));
}
/// The slot of an index into the running function's stack part, as the interpreter finds it;
/// null for a positive index past the top (no value) and for a pseudo-index (not covered).
inline const char* Slot(lua_State* L, int idx)
{
	if (idx > 0) {
		const char* o = Field(L, BaseAt) + std::size_t(idx - 1) * SlotSize;
		return (o < Field(L, TopAt)) ? o : nullptr;
	}
	if (idx > LUA_REGISTRYINDEX)
		return Field(L, TopAt) + std::ptrdiff_t(idx) * std::ptrdiff_t(SlotSize);
	return nullptr;
}
} // namespace lua_inline

// the out-of-line forms: every index and value
int lua_type_full(lua_State* L, int idx);
int lua_isnumber_full(lua_State* L, int idx);
lua_Number lua_tonumber_full(lua_State* L, int idx);
int lua_toboolean_full(lua_State* L, int idx);
void lua_pushnumber_full(lua_State* L, lua_Number n);

inline int lua_gettop(lua_State* L)
{
	return static_cast<int>((lua_inline::Field(L, lua_inline::TopAt) - lua_inline::Field(L, lua_inline::BaseAt)) /
	                        std::ptrdiff_t(lua_inline::SlotSize));
}
inline int lua_type(lua_State* L, int idx)
{
	if (idx > LUA_REGISTRYINDEX) {
		const char* o = lua_inline::Slot(L, idx);
		return (o != nullptr) ? lua_inline::Tag(o) : LUA_TNONE;
	}
	return lua_type_full(L, idx);
}
inline int lua_isnumber(lua_State* L, int idx)
{
	const char* o = lua_inline::Slot(L, idx);
	if (o != nullptr && lua_inline::Tag(o) == LUA_TNUMBER)
		return 1;
	return lua_isnumber_full(L, idx);
}
inline lua_Number lua_tonumber(lua_State* L, int idx)
{
	const char* o = lua_inline::Slot(L, idx);
	if (o != nullptr && lua_inline::Tag(o) == LUA_TNUMBER)
		return lua_inline::Low<lua_Number>(o);
	return lua_tonumber_full(L, idx);
}
inline int lua_toboolean(lua_State* L, int idx)
{
	const char* o = lua_inline::Slot(L, idx);
	if (o == nullptr)
		return lua_toboolean_full(L, idx);
	const int tag = lua_inline::Tag(o);
	return (tag == LUA_TNIL) ? 0 : (tag == LUA_TBOOLEAN) ? (lua_inline::Low<int>(o) != 0) : 1;
}
inline void lua_pushnumber(lua_State* L, lua_Number n)
{
	char* top = lua_inline::Field(L, lua_inline::TopAt);
	// a push that needs the stack to grow takes the interpreter's own path
	if (lua_inline::Field(L, lua_inline::StackLastAt) - top <= std::ptrdiff_t(lua_inline::SlotSize)) {
		lua_pushnumber_full(L, n);
		return;
	}
	lua_inline::Store(top, n, LUA_TNUMBER);
	lua_inline::SetTop(L, top + lua_inline::SlotSize);
}
inline void lua_pushinteger(lua_State* L, lua_Integer n)
{
	char* top = lua_inline::Field(L, lua_inline::TopAt);
	lua_inline::Store(top, static_cast<lua_Number>(n), LUA_TNUMBER);
	lua_inline::SetTop(L, top + lua_inline::SlotSize);
}
inline void lua_pushboolean(lua_State* L, int b)
{
	char* top = lua_inline::Field(L, lua_inline::TopAt);
	lua_inline::Store(top, int(b != 0), LUA_TBOOLEAN);
	lua_inline::SetTop(L, top + lua_inline::SlotSize);
}

// hooks compiled with the interpreter; all empty (a state is never shared between threads),
// and inline so that the calls at every jump and C call cost nothing
inline void LuaCreateMutex(lua_State*) {}
inline void LuaDestroyMutex(lua_State*) {}
inline void LuaLinkMutex(lua_State*, lua_State*) {}
inline void LuaMutexLock(lua_State*) {}
inline void LuaMutexUnlock(lua_State*) {}
inline void LuaMutexYield(lua_State*) {}

#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_tostring(L, i) lua_tolstring(L, (i), nullptr)
#define lua_newtable(L) lua_createtable(L, 0, 0)
#define lua_register(L, n, f) (lua_pushcfunction(L, (f)), lua_setglobal(L, (n)))
#define lua_pushcfunction(L, f) lua_pushcclosure(L, (f), 0)
#define lua_strlen(L, i) lua_objlen(L, (i))
#define lua_isfunction(L, n) (lua_type(L, (n)) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, (n)) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, (n)) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, (n)) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, (n)) == LUA_TBOOLEAN)
#define lua_isthread(L, n) (lua_type(L, (n)) == LUA_TTHREAD)
#define lua_isnone(L, n) (lua_type(L, (n)) == LUA_TNONE)
#define lua_isnoneornil(L, n) (lua_type(L, (n)) <= 0)
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua_setglobal(L, s) lua_setfield(L, LUA_GLOBALSINDEX, (s))
#define lua_getglobal(L, s) lua_getfield(L, LUA_GLOBALSINDEX, (s))
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)
