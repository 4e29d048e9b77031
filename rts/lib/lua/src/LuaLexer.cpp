// Lexer: reserved words through the interned strings' reserved byte, long
// brackets without a nesting rule, short strings with decimal escapes, and
// numerals read as single-precision numbers.
#include "lib/lua/src/LuaLexer.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaParser.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>

// Turns a chunk's characters into tokens, always holding one unread character in current.
// luaX_init must mark the reserved words and luaX_setinput must load the first character before
// luaX_next or luaX_lookahead calls Lex. Lex empties the shared buffer, picks a reader by the
// current character, and the readers collect text there for conversion to a number or interned
// string. Errors leave through luaX_lexerror, which does not return. This table is indexed by
// token minus FIRST_RESERVED, so its order must match enum RESERVED.
const char* const luaX_tokens[] = {
    "and",   "break", "do",  "else", "elseif", "end",      "false",  "for",      "function", "if",    "in",
    "local", "nil",   "not", "or",   "repeat", "return",   "then",   "true",     "until",    "while", "..",
    "...",   "==",    ">=",  "<=",   "~=",     "<number>", "<name>", "<string>", "<eof>",    nullptr};

namespace {
constexpr size_t MAXSRC = 80;

inline void Next(LexState* ls)
{
	ls->current = zgetc(ls->z);
}

inline bool CurrIsNewline(const LexState* ls)
{
	return ls->current == '\n' || ls->current == '\r';
}

// Appends one character, doubling the buffer when full: with n and buffsize both 32 it grows to 64
// first. No terminator is added, so callers needing a C string save '\0' themselves.
void Save(LexState* ls, int c)
{
	Mbuffer* b = ls->buff;
	if (b->n + 1 > b->buffsize) {
		// Token 0 keeps the error path from calling TxtToken, which would call Save again on the
		// full buffer.
		if (b->buffsize >= MAX_SIZET / 2)
			luaX_lexerror(ls, "lexical element too long", 0);
		const size_t newsize = b->buffsize * 2;
		luaZ_resizebuffer(ls->L, b, newsize);
	}
	b->buffer[b->n++] = cast(char, c);
}

inline void SaveAndNext(LexState* ls)
{
	Save(ls, ls->current);
	Next(ls);
}

const char* TxtToken(LexState* ls, int token)
{
	switch (token) {
	case TK_NAME:
	case TK_STRING:
	case TK_NUMBER:
		Save(ls, '\0');
		return luaZ_buffer(ls->buff);
	default:
		return luaX_token2str(ls, token);
	}
}

void IncLineNumber(LexState* ls)
{
	const int old = ls->current;
	Next(ls);
	if (CurrIsNewline(ls) && ls->current != old) // "\n\r" and "\r\n" are one line break
		Next(ls);
	if (++ls->linenumber >= MAX_INT)
		luaX_syntaxerror(ls, "chunk has too many lines");
}

bool CheckNext(LexState* ls, const char* set)
{
	// strchr also matches the terminator of set, so a zero byte in the source has to be ruled out
	// beforehand.
	if (ls->current == '\0' || ls->current == EOZ || strchr(set, ls->current) == nullptr)
		return false;
	SaveAndNext(ls);
	return true;
}

void BuffReplace(LexState* ls, char from, char to)
{
	size_t n = luaZ_bufflen(ls->buff);
	char* p = luaZ_buffer(ls->buff);
	while (n--) {
		if (p[n] == from)
			p[n] = to;
	}
}

void TryDecPoint(LexState* ls, SemInfo* seminfo)
{
	const lconv* cv = localeconv();
	// ReadNumeral has already replaced '.' with this character, so it is the one to search for
	// now.
	const char old = ls->decpoint;
	ls->decpoint = (cv ? cv->decimal_point[0] : '.');
	BuffReplace(ls, old, ls->decpoint);
	if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r)) {
		// The error message quotes the buffer, so the point goes back to the way the source wrote
		// it.
		BuffReplace(ls, ls->decpoint, '.');
		luaX_lexerror(ls, "malformed number", TK_NUMBER);
	}
}

void ReadNumeral(LexState* ls, SemInfo* seminfo)
{
	// Takes digits and points without counting the points, so "1..2" is collected as one numeral
	// and then refused by the conversion. When Lex comes here from '.', that point is already in
	// the buffer.
	do {
		SaveAndNext(ls);
	} while (isdigit(ls->current) || ls->current == '.');
	if (CheckNext(ls, "Ee"))
		CheckNext(ls, "+-");
	// letters after digits (a hexadecimal numeral) are collected and judged by the conversion
	while (isalnum(ls->current) || ls->current == '_')
		SaveAndNext(ls);
	Save(ls, '\0');
	BuffReplace(ls, '.', ls->decpoint);
	if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r))
		TryDecPoint(ls, seminfo);
}

/// Level of a long bracket at the current '[' or ']'; negative when it is not one.
int SkipSep(LexState* ls)
{
	int count = 0;
	const int s = ls->current;
	SaveAndNext(ls);
	while (ls->current == '=') {
		SaveAndNext(ls);
		count++;
	}
	// A failed match gives -1 for a lone bracket and -2 or lower once '=' was seen: "[=x" gives
	// -2. The second bracket stays unread in either case.
	return (ls->current == s) ? count : (-count) - 1;
}

void ReadLongString(LexState* ls, SemInfo* seminfo, int sep)
{
	SaveAndNext(ls);
	// A line break right after the opening bracket is counted but not saved, so it is not part of
	// the string.
	if (CurrIsNewline(ls))
		IncLineNumber(ls);
	for (;;) {
		switch (ls->current) {
		case EOZ:
			luaX_lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
		case ']':
			// After a mismatch the second ']' is still current and may start the real closer: at
			// level 0, "]=]]" fails with level 1 at the first bracket, then matches at the second.
			if (SkipSep(ls) == sep) {
				SaveAndNext(ls);
				// The buffer holds both delimiters, each 2 + sep long. For "[==[ab]==]" sep is 2,
				// so the text starts at 4 and has 10 - 8 = 2 characters.
				if (seminfo)
					seminfo->ts =
					    luaX_newstring(ls, luaZ_buffer(ls->buff) + (2 + sep), luaZ_bufflen(ls->buff) - 2 * (2 + sep));
				return;
			}
			break;
		case '\n':
		case '\r':
			Save(ls, '\n');
			IncLineNumber(ls);
			if (!seminfo)
				luaZ_resetbuffer(ls->buff); // a comment's text is never needed
			break;
		default:
			if (seminfo)
				SaveAndNext(ls);
			else
				Next(ls);
		}
	}
}

int EscapeChar(int c)
{
	switch (c) {
	case 'a':
		return '\a';
	case 'b':
		return '\b';
	case 'f':
		return '\f';
	case 'n':
		return '\n';
	case 'r':
		return '\r';
	case 't':
		return '\t';
	case 'v':
		return '\v';
	default:
		return -1;
	}
}

void ReadEscape(LexState* ls)
{
	Next(ls); // the backslash itself is not kept
	const int c = EscapeChar(ls->current);
	if (c >= 0) {
		Save(ls, c);
		Next(ls);
		return;
	}
	if (CurrIsNewline(ls)) {
		Save(ls, '\n');
		IncLineNumber(ls);
		return;
	}
	if (ls->current == EOZ)
		return; // reported as an unfinished string by the caller's loop
	// Other characters stand for themselves. An escaped quote is consumed here, so the loop in
	// ReadString never sees it as the closing delimiter.
	if (!isdigit(ls->current)) {
		SaveAndNext(ls);
		return;
	}
	int value = 0;
	int i = 0;
	// At most three digits are taken: "\0651" gives 65, and the '1' stays as ordinary text.
	do {
		value = 10 * value + (ls->current - '0');
		Next(ls);
	} while (++i < 3 && isdigit(ls->current));
	if (value > UCHAR_MAX)
		luaX_lexerror(ls, "escape sequence too large", TK_STRING);
	Save(ls, value);
}

void ReadString(LexState* ls, int del, SemInfo* seminfo)
{
	SaveAndNext(ls);
	while (ls->current != del) {
		switch (ls->current) {
		case EOZ:
			luaX_lexerror(ls, "unfinished string", TK_EOS);
		case '\n':
		case '\r':
			luaX_lexerror(ls, "unfinished string", TK_STRING);
		case '\\':
			ReadEscape(ls);
			break;
		default:
			SaveAndNext(ls);
		}
	}
	SaveAndNext(ls);
	seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + 1, luaZ_bufflen(ls->buff) - 2);
}

int ReadComparison(LexState* ls, int single, int twoChars)
{
	Next(ls);
	if (ls->current != '=')
		return single;
	Next(ls);
	return twoChars;
}

int ReadOther(LexState* ls, SemInfo* seminfo)
{
	if (isdigit(ls->current)) {
		ReadNumeral(ls, seminfo);
		return TK_NUMBER;
	}
	if (isalpha(ls->current) || ls->current == '_') {
		do {
			SaveAndNext(ls);
		} while (isalnum(ls->current) || ls->current == '_');
		TString* ts = luaX_newstring(ls, luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff));
		// Zero means an ordinary name. luaX_init stores index + 1, so "and" holds 1 and gives 1 -
		// 1 + 257 = TK_AND.
		if (ts->tsv.reserved > 0)
			return ts->tsv.reserved - 1 + FIRST_RESERVED;
		seminfo->ts = ts;
		return TK_NAME;
	}
	// A single character is its own token; character codes stay below FIRST_RESERVED and cannot
	// collide with named tokens.
	const int c = ls->current;
	Next(ls);
	return c;
}

int Lex(LexState* ls, SemInfo* seminfo)
{
	luaZ_resetbuffer(ls->buff);
	for (;;) {
		switch (ls->current) {
		case '\n':
		case '\r':
			IncLineNumber(ls);
			continue;
		case '-': {
			Next(ls);
			if (ls->current != '-')
				return '-';
			Next(ls);
			if (ls->current == '[') {
				const int sep = SkipSep(ls);
				// SkipSep saved the bracket characters, which belong to the comment and must not
				// lead the next token's text.
				luaZ_resetbuffer(ls->buff);
				if (sep >= 0) {
					ReadLongString(ls, nullptr, sep);
					luaZ_resetbuffer(ls->buff);
					continue;
				}
			}
			while (!CurrIsNewline(ls) && ls->current != EOZ)
				Next(ls);
			continue;
		}
		case '[': {
			const int sep = SkipSep(ls);
			if (sep >= 0) {
				ReadLongString(ls, seminfo, sep);
				return TK_STRING;
			}
			// Only a lone '[' is a token; one followed by '=' without a second '[' is an error.
			if (sep == -1)
				return '[';
			luaX_lexerror(ls, "invalid long string delimiter", TK_STRING);
		}
		case '=':
			return ReadComparison(ls, '=', TK_EQ);
		case '<':
			return ReadComparison(ls, '<', TK_LE);
		case '>':
			return ReadComparison(ls, '>', TK_GE);
		case '~':
			return ReadComparison(ls, '~', TK_NE);
		case '"':
		case '\'':
			ReadString(ls, ls->current, seminfo);
			return TK_STRING;
		case '.':
			// The point is saved because it may begin a numeral such as ".5".
			SaveAndNext(ls);
			if (CheckNext(ls, "."))
				return CheckNext(ls, ".") ? TK_DOTS : TK_CONCAT;
			if (!isdigit(ls->current))
				return '.';
			ReadNumeral(ls, seminfo);
			return TK_NUMBER;
		case EOZ:
			return TK_EOS;
		default:
			if (isspace(ls->current)) {
				Next(ls);
				continue;
			}
			return ReadOther(ls, seminfo);
		}
	}
}
} // namespace

void luaX_init(lua_State* L)
{
	for (int i = 0; i < NUM_RESERVED; i++) {
		TString* ts = luaS_new(L, luaX_tokens[i]);
		// Fixing keeps the collector from freeing the string, and the reserved mark with it.
		luaS_fix(ts);
		ts->tsv.reserved = cast_byte(i + 1);
	}
}

const char* luaX_token2str(LexState* ls, int token)
{
	if (token < FIRST_RESERVED) {
		return iscntrl(token) ? luaO_pushfstring(ls->L, "char(%d)", token) : luaO_pushfstring(ls->L, "%c", token);
	}
	return luaX_tokens[token - FIRST_RESERVED];
}

void luaX_lexerror(LexState* ls, const char* msg, int token)
{
	char buff[MAXSRC];
	luaO_chunkid(buff, getstr(ls->source), MAXSRC);
	msg = luaO_pushfstring(ls->L, "%s:%d: %s", buff, ls->linenumber, msg);
	// Token 0 leaves out the "near" part. Whichever message was pushed last is on top of the stack
	// for the throw.
	if (token)
		luaO_pushfstring(ls->L, "%s near '%s'", msg, TxtToken(ls, token));
	luaD_throw(ls->L, LUA_ERRSYNTAX);
}

void luaX_syntaxerror(LexState* ls, const char* msg)
{
	luaX_lexerror(ls, msg, ls->t.token);
}

TString* luaX_newstring(LexState* ls, const char* str, size_t l)
{
	lua_State* L = ls->L;
	TString* ts = luaS_newlstr(L, str, l);
	// Needs ls->fs, which luaX_setinput clears, so the parser must set it before a name or string
	// is read.
	TValue* o = luaH_setstr(L, ls->fs->h, ts); // anchored until the function is complete
	if (ttisnil(o)) {
		setbvalue(o, 1);
		luaC_checkGC(L);
	}
	return ts;
}

void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TString* source)
{
	ls->decpoint = '.';
	ls->L = L;
	// TK_EOS marks the lookahead slot as empty.
	ls->lookahead.token = TK_EOS;
	ls->z = z;
	ls->fs = nullptr;
	ls->linenumber = 1;
	ls->lastline = 1;
	ls->source = source;
	// ls->buff must already point to a buffer, since it is resized but not assigned here.
	luaZ_resizebuffer(ls->L, ls->buff, LUA_MINBUFFER);
	Next(ls);
}

void luaX_next(LexState* ls)
{
	// Taken before reading on, so that lastline keeps the line reached before this advance.
	ls->lastline = ls->linenumber;
	if (ls->lookahead.token != TK_EOS) {
		ls->t = ls->lookahead;
		ls->lookahead.token = TK_EOS;
	} else {
		ls->t.token = Lex(ls, &ls->t.seminfo);
	}
}

void luaX_lookahead(LexState* ls)
{
	// Overwrites the slot, so it must be empty: one token of lookahead at most. A real TK_EOS here
	// looks like an empty slot, which is harmless because Lex leaves EOZ current and returns
	// TK_EOS again.
	ls->lookahead.token = Lex(ls, &ls->lookahead.seminfo);
}
