// string.format. Float conversions go through the engine's number text so
// every machine writes the same digits; integer conversions take the number
// through 64 bits. A format item's width and precision have at most two
// digits each, which bounds every item's text.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaState.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

int LuaStrFormat(lua_State* L);
void LuaStrAddBytes(luaL_Buffer* b, const char* s, size_t l);

namespace {
// the flags are '-', '+', ' ', '#' and '0'
constexpr size_t MaxFlags = 5;
// "%", flags, two width digits, ".", two precision digits, a length modifier of two letters, the letter
constexpr size_t MaxFormat = 1 + MaxFlags + 2 + 1 + 2 + 2 + 1 + 1;
// the widest item: a width of 99 around a 64-bit integer or a 99-byte string slice
constexpr size_t MaxItem = 160;
// strings this long and without a precision skip printf; the width cannot reach them
constexpr size_t LongString = 100;

/// Whether c is a flag.
bool IsFlag(char c)
{
	return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

/// luaL_checknumber of argument arg where it is a finite number, without the API's lookups.
lua_Number NumArg(lua_State* L, int arg)
{
	const TValue* o = L->base + (arg - 1);
	if (o < L->top && ttisnumber(o)) {
		const lua_Number d = nvalue(o);
		// finite: an exponent below all ones (infinities and NaNs have all ones)
		if ((std::bit_cast<uint32_t>(d) & 0x7f800000u) != 0x7f800000u)
			return d;
	}
	return luaL_checknumber(L, arg); // converts, or raises as it must
}

/// luaL_checklstring of argument arg where it is a string, without the API's lookups.
const char* StrArg(lua_State* L, int arg, size_t* l)
{
	const TValue* o = L->base + (arg - 1);
	if (o < L->top && ttisstring(o)) {
		*l = tsvalue(o)->len;
		return svalue(o);
	}
	return luaL_checklstring(L, arg, l);
}

/// Reads one item's flags, width and precision from strfrmt into form (after a '%'); returns the letter's position.
const char* ScanFormat(lua_State* L, const char* strfrmt, char* form)
{
	const char* p = strfrmt;
	while (IsFlag(*p))
		p++;
	if (static_cast<size_t>(p - strfrmt) > MaxFlags)
		luaL_error(L, "invalid format (repeated flags)");
	if (isdigit(static_cast<unsigned char>(*p)))
		p++;
	if (isdigit(static_cast<unsigned char>(*p)))
		p++;
	if (*p == '.') {
		p++;
		if (isdigit(static_cast<unsigned char>(*p)))
			p++;
		if (isdigit(static_cast<unsigned char>(*p)))
			p++;
	}
	if (isdigit(static_cast<unsigned char>(*p)))
		luaL_error(L, "invalid format (width or precision too long)");
	*(form++) = '%';
	memcpy(form, strfrmt, p - strfrmt + 1);
	form[p - strfrmt + 1] = '\0';
	return p;
}

long long ToInt64(lua_Number n)
{
	if (n >= 9223372036854775808.0f)
		return LLONG_MAX;
	if (n <= -9223372036854775808.0f)
		return LLONG_MIN;
	return static_cast<long long>(n);
}

unsigned long long ToUInt64(lua_Number n)
{
	if (n <= 0.0f)
		return 0;
	if (n >= 18446744073709551616.0f)
		return ULLONG_MAX;
	return static_cast<unsigned long long>(n);
}

int ToInt32(lua_Number n)
{
	if (n >= 2147483648.0f)
		return INT_MAX;
	if (n <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(n);
}

void AddQuoted(lua_State* L, luaL_Buffer* b, int arg)
{
	size_t l;
	const char* s = StrArg(L, arg, &l);
	luaL_addchar(b, '"');
	for (const char* end = s + l; s < end; s++) {
		switch (*s) {
		case '"':
		case '\\':
		case '\n':
			luaL_addchar(b, '\\');
			luaL_addchar(b, *s);
			break;
		case '\r':
			LuaStrAddBytes(b, "\\r", 2);
			break;
		case '\0':
			LuaStrAddBytes(b, "\\000", 4);
			break;
		default:
			luaL_addchar(b, *s);
			break;
		}
	}
	luaL_addchar(b, '"');
}

/// An item's flags, width and precision (-1 for none), read from its form "%...x".
struct SItemSpec {
	bool left = false;  // '-'
	bool plus = false;  // '+'
	bool space = false; // ' '
	bool alt = false;   // '#'
	bool zero = false;  // '0'
	int width = 0;
	int precision = -1;
};

SItemSpec ReadSpec(const char* form)
{
	SItemSpec spec;
	const char* p = form + 1;
	for (;; p++) {
		if (*p == '-')
			spec.left = true;
		else if (*p == '+')
			spec.plus = true;
		else if (*p == ' ')
			spec.space = true;
		else if (*p == '#')
			spec.alt = true;
		else if (*p == '0')
			spec.zero = true;
		else
			break;
	}
	for (; isdigit(static_cast<unsigned char>(*p)); p++)
		spec.width = spec.width * 10 + (*p - '0');
	if (*p == '.') {
		spec.precision = 0;
		for (p++; isdigit(static_cast<unsigned char>(*p)); p++)
			spec.precision = spec.precision * 10 + (*p - '0');
	}
	return spec;
}

/// Writes prefix and body into buff as printf lays out an item of `spec`: padded to the
/// width with spaces, on the right when left-justified, or with zeros between prefix and
/// body when `zeroPad`; returns the length.
size_t LayOut(char* buff, const SItemSpec& spec, bool zeroPad, const char* prefix, size_t prefixLen, const char* body,
              size_t bodyLen)
{
	const size_t len = prefixLen + bodyLen;
	const size_t pad = (static_cast<size_t>(spec.width) > len) ? spec.width - len : 0;
	char* out = buff;
	if (!spec.left && !zeroPad) {
		memset(out, ' ', pad);
		out += pad;
	}
	memcpy(out, prefix, prefixLen);
	out += prefixLen;
	if (!spec.left && zeroPad) {
		memset(out, '0', pad);
		out += pad;
	}
	memcpy(out, body, bodyLen);
	out += bodyLen;
	if (spec.left) {
		memset(out, ' ', pad);
		out += pad;
	}
	return static_cast<size_t>(out - buff);
}

/// An integer conversion ('d', 'i', 'o', 'u', 'x' or 'X') of a value whose magnitude is
/// `magnitude`, as printf writes it; returns the length.
size_t FormatInteger(char* buff, const char* form, char conv, bool negative, unsigned long long magnitude)
{
	const SItemSpec spec = ReadSpec(form);
	const unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
	const char* digitsOf = (conv == 'X') ? "0123456789ABCDEF" : "0123456789abcdef";
	char digits[128]; // a precision has at most two digits
	char* end = digits + sizeof(digits);
	char* d = end;
	for (unsigned long long m = magnitude; m != 0; m /= base)
		*--d = digitsOf[m % base];
	// at least `precision` digits (one without a precision); a precision of 0 writes none for 0
	const int precision = (spec.precision < 0) ? 1 : spec.precision;
	while (end - d < precision)
		*--d = '0';
	if (conv == 'o' && spec.alt && (d == end || *d != '0'))
		*--d = '0';
	char prefix[2];
	size_t prefixLen = 0;
	if (conv == 'd' || conv == 'i') {
		if (negative)
			prefix[prefixLen++] = '-';
		else if (spec.plus)
			prefix[prefixLen++] = '+';
		else if (spec.space)
			prefix[prefixLen++] = ' ';
	} else if ((conv == 'x' || conv == 'X') && spec.alt && magnitude != 0) {
		prefix[prefixLen++] = '0';
		prefix[prefixLen++] = conv;
	}
	return LayOut(buff, spec, spec.zero && spec.precision < 0, prefix, prefixLen, d, static_cast<size_t>(end - d));
}

// The length of an item added to the buffer directly instead of through buff.
constexpr size_t AddedDirectly = static_cast<size_t>(-1);

/// Adds a "%s" item; returns the length of its text in buff, or AddedDirectly.
size_t FormatString(lua_State* L, luaL_Buffer* b, int arg, const char* form, char* buff)
{
	size_t l;
	const char* s = StrArg(L, arg, &l);
	if (form[1] == 's') { // the plain item: printf would only copy the text up to a zero byte
		LuaStrAddBytes(b, s, (l >= LongString) ? l : strnlen(s, l));
		return AddedDirectly;
	}
	if (strchr(form, '.') == nullptr && l >= LongString) {
		lua_pushvalue(L, arg);
		luaL_addvalue(b);
		return AddedDirectly;
	}
	const SItemSpec spec = ReadSpec(form);
	if (spec.plus || spec.space || spec.alt || spec.zero) {
		snprintf(buff, MaxItem, form, s); // flags printf leaves undefined for text: as it writes them
		return strlen(buff);
	}
	// the text up to its first zero byte, cut to the precision
	const size_t shown = strnlen(s, (spec.precision < 0) ? l : std::min(l, static_cast<size_t>(spec.precision)));
	return LayOut(buff, spec, false, "", 0, s, shown);
}

/// Formats one item whose letter is conv into buff; returns its length there, or AddedDirectly.
/// The lengths the layouts know are taken as they are: a scan of text just stored waits for it.
size_t FormatItem(lua_State* L, luaL_Buffer* b, int arg, char conv, char* form, char* buff)
{
	switch (conv) {
	case 'c':
		snprintf(buff, MaxItem, form, ToInt32(NumArg(L, arg)));
		return strlen(buff); // up to the zero byte: a zero character adds nothing
	case 'd':
	case 'i': {
		const long long v = ToInt64(NumArg(L, arg));
		const unsigned long long magnitude = (v < 0) ? 0 - static_cast<unsigned long long>(v) : v;
		return FormatInteger(buff, form, conv, v < 0, magnitude);
	}
	case 'o':
	case 'u':
	case 'x':
	case 'X':
		return FormatInteger(buff, form, conv, false, ToUInt64(NumArg(L, arg)));
	case 'e':
	case 'E':
	case 'f':
	case 'g':
	case 'G':
		tarnel_lua_format(NumArg(L, arg), form + 1, buff);
		return strlen(buff);
	case 'q':
		AddQuoted(L, b, arg);
		return AddedDirectly;
	case 's':
		return FormatString(L, b, arg, form, buff);
	default: {
		// as text, so that a format ending in '%' names no letter rather than a zero byte
		const char letter[2] = {conv, '\0'};
		luaL_error(L, "invalid option '%%%s' to 'format'", letter);
	}
	}
}
} // namespace

int LuaStrFormat(lua_State* L)
{
	const int top = lua_gettop(L);
	int arg = 1;
	size_t sfl;
	const char* strfrmt = StrArg(L, arg, &sfl);
	const char* strfrmtEnd = strfrmt + sfl;
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	while (strfrmt < strfrmtEnd) {
		const char* pct = static_cast<const char*>(memchr(strfrmt, '%', strfrmtEnd - strfrmt));
		if (pct == nullptr) {
			LuaStrAddBytes(&b, strfrmt, strfrmtEnd - strfrmt);
			break;
		}
		LuaStrAddBytes(&b, strfrmt, pct - strfrmt);
		strfrmt = pct + 1;
		if (*strfrmt == '%') {
			luaL_addchar(&b, '%');
			strfrmt++;
			continue;
		}
		if (++arg > top)
			luaL_argerror(L, arg, "no value");
		char form[MaxFormat];
		char buff[MaxItem];
		strfrmt = ScanFormat(L, strfrmt, form);
		const char conv = *strfrmt++;
		// the tarnel_lua_format output buffer must hold 128 bytes
		static_assert(MaxItem >= 128);
		if (const size_t len = FormatItem(L, &b, arg, conv, form, buff); len != AddedDirectly)
			LuaStrAddBytes(&b, buff, len);
	}
	luaL_pushresult(&b);
	return 1;
}
