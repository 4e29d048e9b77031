// The auxiliary library: argument checks, metatables by name, references,
// loaders, library registration and string buffers.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaSmallBlocks.h"

#include "streflop/streflop_libm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns a relative index into one that survives pushes: with 5 values, -1 becomes 5 - 1 + 1 = 5.
// Pseudo-indices pass unchanged. The argument is evaluated more than once, so it must have no side
// effects.
#define abs_index(L, i) ((i) > 0 || (i) <= LUA_REGISTRYINDEX ? (i) : lua_gettop(L) + (i) + 1)

namespace {
constexpr int FreeListRef = 0; // the reference table's slot of the free-list head

int TagError(lua_State* L, int narg, int tag)
{
	luaL_typerror(L, narg, lua_typename(L, tag));
}

lua_Number CheckNumberType(lua_State* L, int narg)
{
	const lua_Number d = lua_tonumber(L, narg);
	// Zero is also what a failed conversion gives, so only then is the second, slower test needed.
	if (d == 0 && !lua_isnumber(L, narg))
		TagError(L, narg, LUA_TNUMBER);
	return d;
}
} // namespace

int luaL_argerror(lua_State* L, int narg, const char* extramsg)
{
	lua_Debug ar;
	// Without an active function there is no name to report, so the message has just the position.
	if (!lua_getstack(L, 0, &ar))
		luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
	lua_getinfo(L, "n", &ar);
	if (strcmp(ar.namewhat, "method") == 0) {
		// In a method call self is argument 1 but is not written in the parentheses: for obj:f(x)
		// a bad x arrives as 2 and is reported as #1. A count of 0 means self was the bad value.
		narg--;
		if (narg == 0)
			luaL_error(L, "calling " LUA_QS " on bad self (%s)", ar.name, extramsg);
	}
	if (ar.name == nullptr)
		ar.name = "?";
	luaL_error(L, "bad argument #%d to " LUA_QS " (%s)", narg, ar.name, extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname)
{
	const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
	luaL_argerror(L, narg, msg);
}

void luaL_where(lua_State* L, int level)
{
	lua_Debug ar;
	if (lua_getstack(L, level, &ar)) {
		lua_getinfo(L, "Sl", &ar);
		if (ar.currentline > 0) {
			lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
			return;
		}
	}
	// Something is pushed in every case, because luaL_error joins exactly two strings.
	lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...)
{
	va_list argp;
	va_start(argp, fmt);
	// Level 1 is the function that called the failing C function, so the message names the
	// script's line. The position must be pushed before the message for the join to come out in
	// order.
	luaL_where(L, 1);
	lua_pushvfstring(L, fmt, argp);
	va_end(argp);
	lua_concat(L, 2);
	lua_error(L);
}

// Returns the position of the argument in the null-terminated list. With a null def the argument
// is required.
int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[])
{
	const char* name = (def != nullptr) ? luaL_optstring(L, narg, def) : luaL_checkstring(L, narg);
	for (int i = 0; lst[i] != nullptr; i++)
		if (strcmp(lst[i], name) == 0)
			return i;
	return luaL_argerror(L, narg, lua_pushfstring(L, "invalid option " LUA_QS, name));
}

int luaL_newmetatable(lua_State* L, const char* tname)
{
	lua_getfield(L, LUA_REGISTRYINDEX, tname);
	if (!lua_isnil(L, -1))
		return 0; // the name is taken; its value stays pushed
	lua_pop(L, 1);
	lua_newtable(L);
	// lua_setfield pops its value, so a second reference is pushed to leave the table on the stack
	// for the caller.
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_REGISTRYINDEX, tname);
	return 1;
}

void* luaL_checkudata(lua_State* L, int ud, const char* tname)
{
	void* p = lua_touserdata(L, ud);
	if (p != nullptr && lua_getmetatable(L, ud)) {
		lua_getfield(L, LUA_REGISTRYINDEX, tname);
		// The metatable itself is the proof of type, so identity is compared and no metamethod can
		// interfere. A name that was not registered gives nil, which does not match.
		if (lua_rawequal(L, -1, -2)) {
			lua_pop(L, 2);
			return p;
		}
	}
	luaL_typerror(L, ud, tname);
}

void luaL_checkstack(lua_State* L, int space, const char* mes)
{
	if (!lua_checkstack(L, space))
		luaL_error(L, "stack overflow (%s)", mes);
}

void luaL_checktype(lua_State* L, int narg, int t)
{
	if (lua_type(L, narg) != t)
		TagError(L, narg, t);
}

void luaL_checkany(lua_State* L, int narg)
{
	if (lua_type(L, narg) == LUA_TNONE)
		luaL_argerror(L, narg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len)
{
	// A number is accepted and turned into a string in its stack slot.
	const char* s = lua_tolstring(L, narg, len);
	if (s == nullptr)
		TagError(L, narg, LUA_TSTRING);
	return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len)
{
	// Nil counts as absent too, so a script can skip an argument by passing nil.
	if (lua_isnoneornil(L, narg)) {
		if (len != nullptr)
			*len = (def != nullptr) ? strlen(def) : 0;
		return def;
	}
	return luaL_checklstring(L, narg, len);
}

lua_Number luaL_checknumber_full(lua_State* L, int narg)
{
	// Numeric strings pass as well; the finite checks then look at the converted value.
	const lua_Number d = CheckNumberType(L, narg);
	// synced code that divides by zero should fail where it happens, not spread non-finite values
	if (streflop_libm::__isinff(d))
		luaL_argerror(L, narg, "number expected, got +-Inf (check your code for div0)");
	if (streflop_libm::__isnanf(d))
		luaL_argerror(L, narg, "number expected, got +-NaN (check your code for div0)");
	return d;
}

// For callers that must be able to receive infinities and NaN.
lua_Number luaL_checknumber_noassert(lua_State* L, int narg)
{
	return CheckNumberType(L, narg);
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def)
{
	return luaL_opt(L, luaL_checknumber, narg, def);
}

lua_Integer luaL_checkinteger(lua_State* L, int narg)
{
	const lua_Integer d = lua_tointeger(L, narg);
	if (d == 0 && !lua_isnumber(L, narg))
		TagError(L, narg, LUA_TNUMBER);
	return d;
}

lua_Integer luaL_optinteger(lua_State* L, int narg, lua_Integer def)
{
	return luaL_opt(L, luaL_checkinteger, narg, def);
}

int luaL_getmetafield(lua_State* L, int obj, const char* event)
{
	if (!lua_getmetatable(L, obj))
		return 0;
	lua_pushstring(L, event);
	// Raw access, so an __index on the metatable cannot supply the field. When there is no field,
	// both pushed values are removed again.
	lua_rawget(L, -2);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 2);
		return 0;
	}
	lua_remove(L, -2);
	return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* event)
{
	// Must be made absolute first, as the metafield pushed next would shift a relative index.
	obj = abs_index(L, obj);
	if (!luaL_getmetafield(L, obj, event))
		return 0;
	lua_pushvalue(L, obj);
	lua_call(L, 1, 1);
	return 1;
}

void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l)
{
	luaI_openlib(L, libname, l, 0);
}

// Fills a table with functions that get their own copies of the nup values on top of the stack.
// With a null libname the table must already lie just below those values. The table is left on
// top.
void luaI_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup)
{
	if (libname != nullptr) {
		int size = 0;
		for (const luaL_Reg* r = l; r->name != nullptr; r++)
			size++;
		luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
		lua_getfield(L, -1, libname);
		if (!lua_istable(L, -1)) {
			lua_pop(L, 1);
			// The name may be dotted; a non-table found along the path is a conflict. The new
			// table is also recorded in _LOADED, so a later registration under the same name
			// extends it.
			if (luaL_findtable(L, LUA_GLOBALSINDEX, libname, size) != nullptr)
				luaL_error(L, "name conflict for module " LUA_QS, libname);
			lua_pushvalue(L, -1);
			lua_setfield(L, -3, libname);
		}
		lua_remove(L, -2);
		// Moves the library table below the upvalues: [u1 u2 lib] becomes [lib u1 u2], the layout
		// the loop expects.
		lua_insert(L, -(nup + 1));
	}
	for (; l->name != nullptr; l++) {
		// The same index copies them all in order, because every push shifts it: in [lib u1 u2],
		// -2 is first u1 and after that push u2.
		for (int i = 0; i < nup; i++)
			lua_pushvalue(L, -nup);
		lua_pushcclosure(L, l->func, nup);
		lua_setfield(L, -(nup + 2), l->name);
	}
	lua_pop(L, nup);
}

const char* luaL_gsub(lua_State* L, const char* s, const char* p, const char* r)
{
	const size_t l = strlen(p);
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	const char* wild;
	while ((wild = strstr(s, p)) != nullptr) {
		luaL_addlstring(&b, s, wild - s);
		luaL_addstring(&b, r);
		// Continues behind the match, so the replacement text is not searched again.
		s = wild + l;
	}
	luaL_addstring(&b, s);
	luaL_pushresult(&b);
	return lua_tostring(L, -1);
}

// Walks a dotted name from the table at idx, creating missing tables, and leaves the last one
// pushed. Returns null on success; on a conflict nothing stays pushed.
const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint)
{
	lua_pushvalue(L, idx);
	do {
		const char* e = strchr(fname, '.');
		if (e == nullptr)
			e = fname + strlen(fname);
		lua_pushlstring(L, fname, e - fname);
		lua_rawget(L, -2);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 1);
			// An intermediate table is sized for the one field it is about to receive, the last
			// one for szhint.
			lua_createtable(L, 0, (*e == '.' ? 1 : szhint));
			lua_pushlstring(L, fname, e - fname);
			lua_pushvalue(L, -2);
			lua_settable(L, -4);
		} else if (!lua_istable(L, -1)) {
			lua_pop(L, 2);
			return fname; // the part of the name where a non-table was found
		}
		// Drops the parent, so one table is on the stack at each turn.
		lua_remove(L, -2);
		// At the end of the name e is the terminator, so the loop test reads that byte through
		// fname - 1 and stops.
		fname = e + 1;
	} while (*(fname - 1) == '.');
	return nullptr;
}

// Stores the value on top under an integer key and pops it. Freed keys form a list: slot 0 holds
// the latest one, and each freed slot holds the one freed before it.
int luaL_ref(lua_State* L, int t)
{
	t = abs_index(L, t);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		return LUA_REFNIL;
	}
	lua_rawgeti(L, t, FreeListRef);
	int ref = static_cast<int>(lua_tointeger(L, -1));
	lua_pop(L, 1);
	if (ref != 0) {
		// Takes the head off the list: after unref of 5 and then 2, slot 0 holds 2 and slot 2
		// holds 5, so this returns 2 and makes 5 the head.
		lua_rawgeti(L, t, ref);
		lua_rawseti(L, t, FreeListRef);
	} else {
		ref = static_cast<int>(lua_objlen(L, t)) + 1;
	}
	lua_rawseti(L, t, ref);
	return ref;
}

void luaL_unref(lua_State* L, int t, int ref)
{
	// Negative references such as LUA_REFNIL own no slot.
	if (ref < 0)
		return;
	t = abs_index(L, t);
	lua_rawgeti(L, t, FreeListRef);
	lua_rawseti(L, t, ref);
	lua_pushinteger(L, ref);
	lua_rawseti(L, t, FreeListRef);
}

namespace {
// State of the file reader between calls: extraline asks for one newline ahead of the file's
// contents.
struct SLoadF {
	int extraline;
	FILE* f;
	char buff[LUAL_BUFFERSIZE];
};

const char* GetF(lua_State*, void* ud, size_t* size)
{
	SLoadF* lf = static_cast<SLoadF*>(ud);
	if (lf->extraline) {
		lf->extraline = 0;
		*size = 1;
		return "\n";
	}
	if (feof(lf->f))
		return nullptr;
	*size = fread(lf->buff, 1, sizeof(lf->buff), lf->f);
	return (*size > 0) ? lf->buff : nullptr;
}

int ErrFile(lua_State* L, const char* what, int fnameindex)
{
	// Taken first, as the Lua calls below could change errno.
	const char* serr = strerror(errno);
	// Skips the leading "@" or "=" of the chunk name.
	const char* filename = lua_tostring(L, fnameindex) + 1;
	lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
	lua_remove(L, fnameindex);
	return LUA_ERRFILE;
}

struct SLoadS {
	const char* s;
	size_t size;
};

const char* GetS(lua_State*, void* ud, size_t* size)
{
	SLoadS* ls = static_cast<SLoadS*>(ud);
	// The whole buffer is handed over in one piece; the second call finds size 0 and ends the
	// chunk. The text is not copied here, so it must outlive the load.
	if (ls->size == 0)
		return nullptr;
	*size = ls->size;
	ls->size = 0;
	return ls->s;
}

int Panic(lua_State* L)
{
	fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
	return 0;
}
} // namespace

int luaL_loadfile(lua_State* L, const char* filename)
{
	SLoadF lf;
	// The chunk name will occupy this slot; it serves for error messages and is removed at the
	// end.
	const int fnameindex = lua_gettop(L) + 1;
	lf.extraline = 0;
	// A host that hooks fopen decides which files its scripts may open, these too; such a
	// host's program has no console whose input a script could wait on for good.
	const lua_Func_fopen hook = lua_get_fopen(L);
	const auto open = [&](const char* mode) { return (hook != nullptr) ? hook(L, filename, mode) : fopen(filename, mode); };
	if (filename == nullptr) {
		lua_pushliteral(L, "=stdin");
		if (hook != nullptr) {
			errno = EPERM;
			return ErrFile(L, "open", fnameindex);
		}
		lf.f = stdin;
	} else {
		lua_pushfstring(L, "@%s", filename);
		lf.f = open("r");
		if (lf.f == nullptr)
			return ErrFile(L, "open", fnameindex);
	}
	int c = getc(lf.f);
	if (c == '#') { // a first line for the shell is skipped; its newline keeps the line numbers
		lf.extraline = 1;
		while ((c = getc(lf.f)) != EOF && c != '\n') {
		}
		if (c == '\n')
			c = getc(lf.f);
	}
	if (c == LUA_SIGNATURE[0] && filename != nullptr) {
		fclose(lf.f);
		// A precompiled chunk is reopened in binary mode, since text mode may translate bytes on
		// some platforms.
		lf.f = open("rb");
		if (lf.f == nullptr)
			return ErrFile(L, "reopen", fnameindex);
		// Reading starts over from the beginning, so a leading "#" line is passed again up to the
		// signature byte. No newline may precede that byte, so extraline is cleared.
		while ((c = getc(lf.f)) != EOF && c != LUA_SIGNATURE[0]) {
		}
		lf.extraline = 0;
	}
	// Gives back the byte read ahead, so the reader sees it; for an empty file c is EOF and this
	// does nothing.
	ungetc(c, lf.f);
	const int status = lua_load(L, GetF, &lf, lua_tostring(L, -1));
	// Must be asked before the file is closed.
	const int readstatus = ferror(lf.f);
	if (filename != nullptr)
		fclose(lf.f);
	if (readstatus) {
		// Discards what the load produced, even a success, because it came from incomplete input;
		// the name remains for the message.
		lua_settop(L, fnameindex);
		return ErrFile(L, "read", fnameindex);
	}
	lua_remove(L, fnameindex);
	return status;
}

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
	return luaL_loadbuffer_privileged(L, buff, size, name, false);
}

int luaL_loadbuffer_privileged(lua_State* L, const char* buff, size_t size, const char* name, bool privileged)
{
	SLoadS ls;
	ls.s = buff;
	ls.size = size;
	if (privileged)
		return lua_load_privileged(L, GetS, &ls, name);
	return lua_load(L, GetS, &ls, name);
}

int luaL_loadstring(lua_State* L, const char* s)
{
	// The text doubles as its own chunk name, which is how errors refer to it.
	return luaL_loadbuffer(L, s, strlen(s), s);
}

lua_State* luaL_newstate()
{
	SLuaBlockPool* pool = luaM_newpool();
	if (pool == nullptr)
		return nullptr;
	// The pool is passed as the allocator's user data, so each state made here has its own.
	lua_State* L = lua_newstate(luaM_poolalloc, pool);
	if (L != nullptr)
		lua_atpanic(L, &Panic);
	return L;
}

namespace {
constexpr int MaxPartials = 9; // partial strings on the stack before they are merged

int BufferLength(const luaL_Buffer* B)
{
	return static_cast<int>(B->p - B->buffer);
}

int BufferFree(const luaL_Buffer* B)
{
	return LUAL_BUFFERSIZE - BufferLength(B);
}

// Moves the buffered bytes to the stack as a string and counts it in lvl. The result tells callers
// whether the stack grew.
bool EmptyBuffer(luaL_Buffer* B)
{
	const size_t l = BufferLength(B);
	if (l == 0)
		return false;
	lua_pushlstring(B->L, B->buffer, l);
	B->p = B->buffer;
	B->lvl++;
	return true;
}

// Merges the newest pieces so that few stay on the stack and long ones are not copied again and
// again.
void AdjustStack(luaL_Buffer* B)
{
	if (B->lvl <= 1)
		return;
	lua_State* L = B->L;
	int toget = 1;
	size_t toplen = lua_strlen(L, -1);
	do {
		const size_t l = lua_strlen(L, -(toget + 1));
		// With lengths 400, 50, 100 from the bottom, 100 > 50 joins them to 150, which is not
		// above 400, so the loop stops at toget 2 and lvl goes from 3 to 2. At 9 pieces at least
		// one merge is forced.
		if (B->lvl - toget + 1 >= MaxPartials || toplen > l) {
			toplen += l;
			toget++;
		} else {
			break;
		}
	} while (toget < B->lvl);
	lua_concat(L, toget);
	B->lvl = B->lvl - toget + 1;
}
} // namespace

char* luaL_prepbuffer(luaL_Buffer* B)
{
	if (EmptyBuffer(B))
		AdjustStack(B);
	return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l)
{
	// Block-wise, flushing exactly where adding byte by byte would.
	while (l > 0) {
		// A full buffer is flushed only when another byte arrives.
		if (B->p >= B->buffer + LUAL_BUFFERSIZE)
			luaL_prepbuffer(B);
		const size_t n = std::min(l, static_cast<size_t>(B->buffer + LUAL_BUFFERSIZE - B->p));
		memcpy(B->p, s, n);
		B->p += n;
		s += n;
		l -= n;
	}
}

void luaL_addstring(luaL_Buffer* B, const char* s)
{
	luaL_addlstring(B, s, strlen(s));
}

void luaL_pushresult(luaL_Buffer* B)
{
	EmptyBuffer(B);
	// With no pieces this pushes an empty string; with one it leaves that string as it is.
	lua_concat(B->L, B->lvl);
	B->lvl = 1;
}

// Adds the string or number on top of the stack, which must lie directly above the buffer's own
// pieces.
void luaL_addvalue(luaL_Buffer* B)
{
	lua_State* L = B->L;
	size_t vl;
	const char* s = lua_tolstring(L, -1, &vl);
	if (vl <= static_cast<size_t>(BufferFree(B))) {
		// Copied before the pop, while the stack still keeps the string alive.
		memcpy(B->p, s, vl);
		B->p += vl;
		lua_pop(L, 1);
	} else {
		if (EmptyBuffer(B))
			lua_insert(L, -2); // the value goes above the flushed buffer
		// The value itself becomes a piece; EmptyBuffer has already counted the flushed text.
		B->lvl++;
		AdjustStack(B);
	}
}

// While the buffer is in use its pieces lie on top of the stack, so the caller must remove
// whatever else it pushes before adding more.
void luaL_buffinit(lua_State* L, luaL_Buffer* B)
{
	B->L = L;
	B->p = B->buffer;
	B->lvl = 0;
}
