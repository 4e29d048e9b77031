// The "io" library of the interpreter. Named files are opened only through the
// host's fopen hook, so a state without one cannot touch the file system; the
// standard streams and io.tmpfile need no hook. Process pipes are not offered.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaState.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr int IoInput = 1;
constexpr int IoOutput = 2;
constexpr const char* FileHandle = "FILE*";
const char* const StdFileNames[] = {"input", "output"};

int PushResult(lua_State* L, bool ok, const char* fileName)
{
	const int en = errno; // pushing may allocate and change errno
	if (ok) {
		lua_pushboolean(L, 1);
		return 1;
	}
	lua_pushnil(L);
	if (fileName != nullptr)
		lua_pushfstring(L, "%s: %s", fileName, strerror(en));
	else
		lua_pushfstring(L, "%s", strerror(en));
	lua_pushinteger(L, en);
	return 3;
}

[[noreturn]] void FileError(lua_State* L, int arg, const char* fileName)
{
	lua_pushfstring(L, "%s: %s", fileName, strerror(errno));
	luaL_argerror(L, arg, lua_tostring(L, -1));
}

FILE** ToFilePointer(lua_State* L)
{
	return static_cast<FILE**>(luaL_checkudata(L, 1, FileHandle));
}

FILE* ToFile(lua_State* L)
{
	FILE** f = ToFilePointer(L);
	if (*f == nullptr)
		luaL_error(L, "attempt to use a closed file");
	return *f;
}

/// Pushes a closed handle; it takes the running function's environment, which says how it closes.
FILE** NewFile(lua_State* L)
{
	FILE** pf = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
	*pf = nullptr;
	luaL_getmetatable(L, FileHandle);
	lua_setmetatable(L, -2);
	return pf;
}

/// The file name argument: a name with a zero byte inside would reach the host's hook as a
/// shorter one, so it is refused.
const char* CheckFileName(lua_State* L, int arg)
{
	size_t length = 0;
	const char* name = luaL_checklstring(L, arg, &length);
	if (std::strlen(name) != length)
		luaL_argerror(L, arg, "file name holds a zero byte");
	return name;
}

/// Opens `name` through the host's hook into a new handle left on the stack; false (errno set) on failure.
bool OpenThroughHook(lua_State* L, const char* name, const char* mode)
{
	FILE** pf = NewFile(L);
	const lua_Func_fopen hook = G(L)->fopen_func;
	if (hook == nullptr) {
		errno = EIO;
		return false;
	}
	*pf = hook(L, name, mode);
	return *pf != nullptr;
}

int NoClose(lua_State* L)
{
	lua_pushnil(L);
	lua_pushliteral(L, "cannot close standard file");
	return 2;
}

int FileClose(lua_State* L)
{
	FILE** p = ToFilePointer(L);
	const bool ok = (fclose(*p) == 0);
	*p = nullptr;
	return PushResult(L, ok, nullptr);
}

/// Closes the handle at index 1 with the `__close` of its environment.
int AuxClose(lua_State* L)
{
	lua_getfenv(L, 1);
	lua_getfield(L, -1, "__close");
	return (lua_tocfunction(L, -1))(L);
}

int IoClose(lua_State* L)
{
	if (lua_isnone(L, 1))
		lua_rawgeti(L, LUA_ENVIRONINDEX, IoOutput);
	ToFile(L);
	return AuxClose(L);
}

int IoGc(lua_State* L)
{
	if (*ToFilePointer(L) != nullptr)
		AuxClose(L);
	return 0;
}

int IoToString(lua_State* L)
{
	FILE* f = *ToFilePointer(L);
	if (f == nullptr)
		lua_pushliteral(L, "file (closed)");
	else
		lua_pushfstring(L, "file (%p)", static_cast<void*>(f));
	return 1;
}

int IoOpen(lua_State* L)
{
	const char* name = CheckFileName(L, 1);
	const char* mode = luaL_optstring(L, 2, "r");
	if (!OpenThroughHook(L, name, mode))
		return PushResult(L, false, name);
	return 1;
}

int IoPopen(lua_State* L)
{
	luaL_checkstring(L, 1);
	luaL_optstring(L, 2, "r");
	return luaL_error(L, LUA_QL("popen") " not supported");
}

int IoTmpFile(lua_State* L)
{
	FILE** pf = NewFile(L);
	*pf = tmpfile();
	return (*pf == nullptr) ? PushResult(L, false, nullptr) : 1;
}

int IoType(lua_State* L)
{
	luaL_checkany(L, 1);
	void* ud = lua_touserdata(L, 1);
	lua_getfield(L, LUA_REGISTRYINDEX, FileHandle);
	if (ud == nullptr || !lua_getmetatable(L, 1) || !lua_rawequal(L, -2, -1))
		lua_pushnil(L);
	else if (*static_cast<FILE**>(ud) == nullptr)
		lua_pushliteral(L, "closed file");
	else
		lua_pushliteral(L, "file");
	return 1;
}

FILE* GetIoFile(lua_State* L, int findex)
{
	lua_rawgeti(L, LUA_ENVIRONINDEX, findex);
	FILE* f = *static_cast<FILE**>(lua_touserdata(L, -1));
	if (f == nullptr)
		luaL_error(L, "standard %s file is closed", StdFileNames[findex - 1]);
	return f;
}

int SetOrGetIoFile(lua_State* L, int findex, const char* mode)
{
	if (!lua_isnoneornil(L, 1)) {
		const char* name = lua_tostring(L, 1);
		if (name != nullptr) {
			if (!OpenThroughHook(L, name, mode))
				FileError(L, 1, name);
		} else {
			ToFile(L);
			lua_pushvalue(L, 1);
		}
		lua_rawseti(L, LUA_ENVIRONINDEX, findex);
	}
	lua_rawgeti(L, LUA_ENVIRONINDEX, findex);
	return 1;
}

int IoInputFile(lua_State* L)
{
	return SetOrGetIoFile(L, IoInput, "r");
}

int IoOutputFile(lua_State* L)
{
	return SetOrGetIoFile(L, IoOutput, "w");
}

int ReadLine(lua_State* L, FILE* f)
{
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	for (;;) {
		char* p = luaL_prepbuffer(&b);
		if (fgets(p, LUAL_BUFFERSIZE, f) == nullptr) {
			luaL_pushresult(&b);
			return lua_objlen(L, -1) > 0;
		}
		const size_t l = strlen(p);
		if (l == 0 || p[l - 1] != '\n') {
			luaL_addsize(&b, l);
		} else {
			luaL_addsize(&b, l - 1); // the line feed is not part of the line
			luaL_pushresult(&b);
			return 1;
		}
	}
}

int ReadNumber(lua_State* L, FILE* f)
{
	lua_Number d;
	if (fscanf(f, "%f", &d) == 1) {
		lua_pushnumber(L, d);
		return 1;
	}
	lua_pushnil(L); // placeholder, replaced by the caller's nil
	return 0;
}

int TestEof(lua_State* L, FILE* f)
{
	const int c = getc(f);
	ungetc(c, f);
	lua_pushliteral(L, "");
	return c != EOF;
}

int ReadChars(lua_State* L, FILE* f, size_t n)
{
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	size_t rlen = LUAL_BUFFERSIZE;
	size_t nr;
	do {
		char* p = luaL_prepbuffer(&b);
		if (rlen > n)
			rlen = n;
		nr = fread(p, 1, rlen, f);
		luaL_addsize(&b, nr);
		n -= nr;
	} while (n > 0 && nr == rlen);
	luaL_pushresult(&b);
	return n == 0 || lua_objlen(L, -1) > 0;
}

/// A byte count from Lua: negative counts read nothing rather than wrapping to a huge size.
size_t ToReadCount(lua_State* L, int idx)
{
	const lua_Integer n = lua_tointeger(L, idx);
	return (n > 0) ? static_cast<size_t>(n) : 0;
}

/// Reads one item for the format at index `n`; false when nothing could be read.
int ReadOne(lua_State* L, FILE* f, int n)
{
	if (lua_type(L, n) == LUA_TNUMBER) {
		const size_t count = ToReadCount(L, n);
		return (count == 0) ? TestEof(L, f) : ReadChars(L, f, count);
	}
	const char* p = lua_tostring(L, n);
	luaL_argcheck(L, p != nullptr && p[0] == '*', n, "invalid option");
	switch (p[1]) {
	case 'n':
		return ReadNumber(L, f);
	case 'l':
		return ReadLine(L, f);
	case 'a':
		ReadChars(L, f, ~static_cast<size_t>(0));
		return 1; // the rest of a file is never missing, at worst empty
	default:
		return luaL_argerror(L, n, "invalid format");
	}
}

int GenericRead(lua_State* L, FILE* f, int first)
{
	int nargs = lua_gettop(L) - 1;
	int success;
	int n;
	clearerr(f);
	if (nargs == 0) {
		success = ReadLine(L, f);
		n = first + 1;
	} else {
		luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
		success = 1;
		for (n = first; nargs-- && success; n++)
			success = ReadOne(L, f, n);
	}
	if (ferror(f))
		return PushResult(L, false, nullptr);
	if (!success) {
		lua_pop(L, 1);
		lua_pushnil(L);
	}
	return n - first;
}

int IoRead(lua_State* L)
{
	return GenericRead(L, GetIoFile(L, IoInput), 1);
}

int FileRead(lua_State* L)
{
	return GenericRead(L, ToFile(L), 2);
}

int IoReadLine(lua_State* L)
{
	FILE* f = *static_cast<FILE**>(lua_touserdata(L, lua_upvalueindex(1)));
	if (f == nullptr)
		luaL_error(L, "file is already closed");
	const int success = ReadLine(L, f);
	if (ferror(f))
		luaL_error(L, "%s", strerror(errno));
	if (success)
		return 1;
	if (lua_toboolean(L, lua_upvalueindex(2))) {
		lua_settop(L, 0);
		lua_pushvalue(L, lua_upvalueindex(1));
		AuxClose(L);
	}
	return 0;
}

void PushLinesIterator(lua_State* L, int idx, bool closeAtEof)
{
	lua_pushvalue(L, idx);
	lua_pushboolean(L, closeAtEof);
	lua_pushcclosure(L, IoReadLine, 2);
}

int FileLines(lua_State* L)
{
	ToFile(L);
	PushLinesIterator(L, 1, false);
	return 1;
}

int IoLines(lua_State* L)
{
	if (lua_isnoneornil(L, 1)) {
		lua_rawgeti(L, LUA_ENVIRONINDEX, IoInput);
		return FileLines(L);
	}
	const char* name = CheckFileName(L, 1);
	if (!OpenThroughHook(L, name, "r"))
		FileError(L, 1, name);
	PushLinesIterator(L, lua_gettop(L), true);
	return 1;
}

int GenericWrite(lua_State* L, FILE* f, int arg)
{
	int nargs = lua_gettop(L) - 1;
	bool ok = true;
	for (; nargs--; arg++) {
		if (lua_type(L, arg) == LUA_TNUMBER) {
			// widened so that the single-precision value shows its whole expansion
			const double d = lua_tonumber(L, arg);
			ok = ok && fprintf(f, "%.14g", d) > 0;
		} else {
			size_t l;
			const char* s = luaL_checklstring(L, arg, &l);
			ok = ok && (fwrite(s, 1, l, f) == l);
		}
	}
	return PushResult(L, ok, nullptr);
}

int IoWrite(lua_State* L)
{
	return GenericWrite(L, GetIoFile(L, IoOutput), 1);
}

int FileWrite(lua_State* L)
{
	return GenericWrite(L, ToFile(L), 2);
}

int FileSeek(lua_State* L)
{
	static const int modes[] = {SEEK_SET, SEEK_CUR, SEEK_END};
	static const char* const modeNames[] = {"set", "cur", "end", nullptr};
	FILE* f = ToFile(L);
	const int op = luaL_checkoption(L, 2, "cur", modeNames);
	const long offset = luaL_optlong(L, 3, 0);
	if (fseek(f, offset, modes[op]) != 0)
		return PushResult(L, false, nullptr);
	// a position past the integer range would wrap; a number keeps its magnitude
	lua_pushnumber(L, static_cast<lua_Number>(ftell(f)));
	return 1;
}

int FileSetVBuf(lua_State* L)
{
	static const int modes[] = {_IONBF, _IOFBF, _IOLBF};
	static const char* const modeNames[] = {"no", "full", "line", nullptr};
	FILE* f = ToFile(L);
	const int op = luaL_checkoption(L, 2, nullptr, modeNames);
	const lua_Integer sz = luaL_optinteger(L, 3, LUAL_BUFFERSIZE);
	// a negative size would wrap to a huge one
	const size_t size = (sz > 0) ? static_cast<size_t>(sz) : 0;
	return PushResult(L, setvbuf(f, nullptr, modes[op], size) == 0, nullptr);
}

int IoFlush(lua_State* L)
{
	return PushResult(L, fflush(GetIoFile(L, IoOutput)) == 0, nullptr);
}

int FileFlush(lua_State* L)
{
	return PushResult(L, fflush(ToFile(L)) == 0, nullptr);
}

const luaL_Reg IoFunctions[] = {
    {"close", IoClose},     {"flush", IoFlush},       {"input", IoInputFile}, {"lines", IoLines},
    {"open", IoOpen},       {"output", IoOutputFile}, {"popen", IoPopen},     {"read", IoRead},
    {"tmpfile", IoTmpFile}, {"type", IoType},         {"write", IoWrite},     {nullptr, nullptr},
};

const luaL_Reg FileMethods[] = {
    {"close", IoClose},         {"flush", FileFlush},     {"lines", FileLines}, {"read", FileRead},
    {"seek", FileSeek},         {"setvbuf", FileSetVBuf}, {"write", FileWrite}, {"__gc", IoGc},
    {"__tostring", IoToString}, {nullptr, nullptr},
};

void CreateMetatable(lua_State* L)
{
	luaL_newmetatable(L, FileHandle);
	lua_pushvalue(L, -1);
	lua_setfield(L, -2, "__index");
	luaL_register(L, nullptr, FileMethods);
}

void NewEnvironment(lua_State* L, lua_CFunction closer)
{
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, closer);
	lua_setfield(L, -2, "__close");
}

/// Expects the io table at -2 and the standard files' environment at -1.
void CreateStdFile(lua_State* L, FILE* f, int k, const char* name)
{
	*NewFile(L) = f;
	if (k > 0) {
		lua_pushvalue(L, -1);
		lua_rawseti(L, LUA_ENVIRONINDEX, k);
	}
	lua_pushvalue(L, -2);
	lua_setfenv(L, -2);
	lua_setfield(L, -3, name);
}
} // namespace

int luaopen_io(lua_State* L)
{
	CreateMetatable(L);
	// the library's functions and the files they open share this environment
	NewEnvironment(L, FileClose);
	lua_replace(L, LUA_ENVIRONINDEX);
	luaL_register(L, LUA_IOLIBNAME, IoFunctions);
	NewEnvironment(L, NoClose);
	CreateStdFile(L, stdin, IoInput, "stdin");
	CreateStdFile(L, stdout, IoOutput, "stdout");
	CreateStdFile(L, stderr, 0, "stderr");
	lua_pop(L, 1);
	return 1;
}
