// Small object utilities: value equality, size-hint bytes, logarithms,
// internal formatted messages and chunk identifiers.
#include "lib/lua/src/LuaObject.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaString.h"

#include <cstdio>
#include <cstring>
#include <string>

// A message travels from luaO_pushfstring, which only packs its arguments, to luaO_pushvfstring,
// which builds the text in a std::string and leaves it as a string value on the stack top. The
// pointer handed back leads into that value. The other functions work on their arguments alone and
// need no state.
const TValue luaO_nilobject_ = {{nullptr}, LUA_TNIL};

int luaO_int2fb(unsigned int x)
{
	int e = 0;
	while (x >= 16) {
		// Halving rounds up, so the hint does not fall short: 17 becomes 9 with e = 1, is coded as
		// 17, and luaO_fb2int reads that as 18.
		x = (x + 1) >> 1;
		e++;
	}
	if (x < 8)
		return static_cast<int>(x);
	return ((e + 1) << 3) | (static_cast<int>(x) - 8);
}

int luaO_rawequalObj(const TValue* t1, const TValue* t2)
{
	if (ttype(t1) != ttype(t2))
		return 0;
	switch (ttype(t1)) {
	case LUA_TNIL:
		return 1;
	case LUA_TNUMBER:
		return luai_numeq(nvalue(t1), nvalue(t2));
	case LUA_TBOOLEAN:
		return bvalue(t1) == bvalue(t2);
	case LUA_TLIGHTUSERDATA:
		return pvalue(t1) == pvalue(t2);
	default:
		// Collectable values are equal only as the same object. For strings this relies on equal
		// text sharing one object.
		return gcvalue(t1) == gcvalue(t2);
	}
}

namespace {
void AppendNumber(std::string& out, lua_Number n)
{
	char buf[LUAI_MAXNUMBER2STR];
	out.append(buf, lua_number2str(buf, n));
}
} // namespace

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
	const LuaDestructorScope holdsText(L); // making the string or growing the stack may raise
	std::string out;
	for (const char* e; (e = strchr(fmt, '%')) != nullptr; fmt = e + 2) {
		out.append(fmt, e);
		switch (e[1]) {
		case 's': {
			const char* s = va_arg(argp, char*);
			out += (s == nullptr) ? "(null)" : s;
			break;
		}
		case 'c':
			out += static_cast<char>(va_arg(argp, int));
			break;
		case 'd':
			AppendNumber(out, cast_num(va_arg(argp, int)));
			break;
		case 'f':
			AppendNumber(out, static_cast<lua_Number>(va_arg(argp, double)));
			break;
		case 'p': {
			char buf[4 * sizeof(void*) + 8];
			snprintf(buf, sizeof(buf), "%p", va_arg(argp, void*));
			out += buf;
			break;
		}
		case '%':
			out += '%';
			break;
		case '\0':
			// a trailing '%' ends the format; never step past the terminator
			out += '%';
			// The jump skips the tail append, since fmt still points at the piece already copied.
			goto done;
		default:
			out.append(e, 2);
			break;
		}
	}
	out += fmt;
done:
	setsvalue2s(L, L->top, luaS_newlstr(L, out.data(), out.size()));
	incr_top(L);
	return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...)
{
	va_list argp;
	va_start(argp, fmt);
	const char* msg = luaO_pushvfstring(L, fmt, argp);
	va_end(argp);
	return msg;
}

void luaO_chunkid(char* out, const char* source, size_t bufflen)
{
	if (*source == '=') {
		strncpy(out, source + 1, bufflen);
		// strncpy writes no terminator when the name fills the buffer.
		out[bufflen - 1] = '\0';
		return;
	}
	if (*source == '@') {
		source++;
		bufflen -= sizeof(" '...' ");
		const size_t l = strlen(source);
		strcpy(out, "");
		if (l > bufflen) {
			// A long path loses its beginning, so the file name at its end stays readable.
			source += (l - bufflen);
			strcat(out, "...");
		}
		strcat(out, source);
		return;
	}
	size_t len = strcspn(source, "\n\r");
	bufflen -= sizeof(" [string \"...\"] ");
	if (len > bufflen)
		len = bufflen;
	strcpy(out, "[string \"");
	// A character left at len means that a line break or the size limit cut the text.
	if (source[len] != '\0') {
		strncat(out, source, len);
		strcat(out, "...");
	} else {
		strcat(out, source);
	}
	strcat(out, "\"]");
}
