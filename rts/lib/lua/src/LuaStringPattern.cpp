// The string library's pattern matcher and the functions built on it: find,
// match, gmatch and gsub. Patterns are read up to their first zero byte;
// subjects are Lua strings, so the byte at the subject's end is always a
// readable zero.
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaState.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>

int LuaStrFind(lua_State* L);
int LuaStrMatch(lua_State* L);
int LuaStrGmatch(lua_State* L);
int LuaStrGsub(lua_State* L);
void LuaStrAddBytes(luaL_Buffer* b, const char* s, size_t l);

namespace {
constexpr char Esc = '%';
constexpr const char* Specials = "^$*+?.([%-";
constexpr int MaxCaptures = 32;
constexpr ptrdiff_t CapUnfinished = -1;
constexpr ptrdiff_t CapPosition = -2;
// Each pattern item that repeats, is optional or opens a capture nests one
// call deeper; this bounds the C stack a long pattern can take.
constexpr int MaxMatchDepth = 200;
// Steps of the budget (lua_setstepbudget) one try costs: about what a try takes against a
// loop instruction, so that both run about as long before the budget stops them.
constexpr int PatternTryCost = 4;
// Bytes a search for one byte or a plain string (memchr, memmem) passes for one step: those
// run many bytes in the time of one loop instruction. Every other byte the matcher passes
// costs a step of its own.
constexpr ptrdiff_t FastScanBytesPerStep = 16;

struct SMatchState {
	const char* srcInit;
	const char* srcEnd;
	lua_State* L;
	int level; // captures opened so far
	int depthLeft;
	struct {
		const char* init;
		ptrdiff_t len;
	} capture[MaxCaptures];

	void Reset()
	{
		level = 0;
		depthLeft = MaxMatchDepth;
	}
};

const char* Match(SMatchState* ms, const char* s, const char* p);

/// Charges the bytes the matcher passed between `from` and `to`.
void ChargeScan(SMatchState* ms, const char* from, const char* to, ptrdiff_t bytesPerStep = 1)
{
	luaE_chargesteps(ms->L, (to - from) / bytesPerStep);
}

int CheckCapture(SMatchState* ms, int l)
{
	l -= '1';
	if (l < 0 || l >= ms->level || ms->capture[l].len == CapUnfinished)
		luaL_error(ms->L, "invalid capture index");
	return l;
}

int CaptureToClose(SMatchState* ms)
{
	for (int level = ms->level - 1; level >= 0; level--)
		if (ms->capture[level].len == CapUnfinished)
			return level;
	luaL_error(ms->L, "invalid pattern capture");
}

/// The end of the single-character class that starts at p.
const char* ClassEnd(SMatchState* ms, const char* p)
{
	switch (*p++) {
	case Esc:
		if (*p == '\0')
			luaL_error(ms->L, "malformed pattern (ends with '%%')");
		return p + 1;
	case '[':
		if (*p == '^')
			p++;
		do { // the first character of a set is never its end, so "[]]" holds a ']'
			if (*p == '\0')
				luaL_error(ms->L, "malformed pattern (missing ']')");
			if (*(p++) == Esc && *p != '\0')
				p++;
		} while (*p != ']');
		return p + 1;
	default:
		return p;
	}
}

constexpr unsigned Alpha = 1u << 0;
constexpr unsigned Cntrl = 1u << 1;
constexpr unsigned Digit = 1u << 2;
constexpr unsigned Lower = 1u << 3;
constexpr unsigned Punct = 1u << 4;
constexpr unsigned Space = 1u << 5;
constexpr unsigned Upper = 1u << 6;
constexpr unsigned Alnum = 1u << 7;
constexpr unsigned XDigit = 1u << 8;
constexpr unsigned Zero = 1u << 9;

/// The classes of the C locale, in which the engine runs; fixed here so
/// that a host that changes its locale cannot change what synced code matches.
constexpr unsigned ClassesOf(int c)
{
	const bool lower = (c >= 'a' && c <= 'z');
	const bool upper = (c >= 'A' && c <= 'Z');
	const bool digit = (c >= '0' && c <= '9');
	const bool alnum = lower || upper || digit;
	unsigned b = 0;
	b |= (lower || upper) ? Alpha : 0u;
	b |= (c < 32 || c == 127) ? Cntrl : 0u;
	b |= digit ? Digit : 0u;
	b |= lower ? Lower : 0u;
	b |= (c > 32 && c < 127 && !alnum) ? Punct : 0u;
	b |= ((c >= 9 && c <= 13) || c == ' ') ? Space : 0u;
	b |= upper ? Upper : 0u;
	b |= alnum ? Alnum : 0u;
	b |= (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ? XDigit : 0u;
	b |= (c == 0) ? Zero : 0u;
	return b;
}

/// The class letter's test against ByteClasses: a class bit, the same bit
/// shifted up for the complement (upper-case letter), or 0 for no class.
constexpr unsigned LetterMaskOf(int cl)
{
	constexpr const char* Letters = "acdlpsuwxz";
	for (int i = 0; Letters[i] != '\0'; i++) {
		if (cl == Letters[i])
			return 1u << i;
		if (cl == Letters[i] - 'a' + 'A')
			return 1u << (i + 16);
	}
	return 0;
}

struct SClassTables {
	unsigned byteClasses[256]; // a byte's classes in the low half, the complements in the high half
	unsigned letterMasks[256];
};

constexpr SClassTables MakeClassTables()
{
	SClassTables t{};
	for (int c = 0; c < 256; c++) {
		const unsigned b = ClassesOf(c);
		t.byteClasses[c] = b | ((~b & 0xffffu) << 16);
		t.letterMasks[c] = LetterMaskOf(c);
	}
	return t;
}

constexpr SClassTables ClassTables = MakeClassTables();

bool MatchClass(int c, int cl)
{
	const unsigned mask = ClassTables.letterMasks[cl];
	if (mask == 0)
		return cl == c;
	return (ClassTables.byteClasses[c] & mask) != 0;
}

/// p points at the set's '[', ec at its ']'.
bool MatchBracketClass(int c, const char* p, const char* ec)
{
	bool sig = true;
	if (*(p + 1) == '^') {
		sig = false;
		p++;
	}
	while (++p < ec) {
		if (*p == Esc) {
			p++;
			if (MatchClass(c, static_cast<unsigned char>(*p)))
				return sig;
		} else if (*(p + 1) == '-' && p + 2 < ec) {
			p += 2;
			if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
				return sig;
		} else if (static_cast<unsigned char>(*p) == c) {
			return sig;
		}
	}
	return !sig;
}

bool SingleMatch(int c, const char* p, const char* ep)
{
	switch (*p) {
	case '.':
		return true;
	case Esc:
		return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
	case '[':
		return MatchBracketClass(c, p, ep - 1);
	default:
		return static_cast<unsigned char>(*p) == c;
	}
}

bool SingleMatchAt(SMatchState* ms, const char* s, const char* p, const char* ep)
{
	return s < ms->srcEnd && SingleMatch(static_cast<unsigned char>(*s), p, ep);
}

const char* MatchBalance(SMatchState* ms, const char* s, const char* p)
{
	if (*p == '\0' || *(p + 1) == '\0')
		luaL_error(ms->L, "unbalanced pattern");
	if (s >= ms->srcEnd || *s != *p)
		return nullptr;
	const char b = *p;
	const char e = *(p + 1);
	const char* from = s;
	int cont = 1;
	while (++s < ms->srcEnd) {
		if (*s == e) {
			if (--cont == 0) {
				ChargeScan(ms, from, s);
				return s + 1;
			}
		} else if (*s == b) {
			cont++;
		}
	}
	ChargeScan(ms, from, s);
	return nullptr;
}

/// How many bytes from s on the single-character class p..ep matches in a row. A class
/// letter is tested against its mask straight away, without looking at the item again.
ptrdiff_t RunLength(SMatchState* ms, const char* s, const char* p, const char* ep)
{
	const ptrdiff_t room = ms->srcEnd - s;
	ptrdiff_t i = 0;
	if (*p == '.')
		return room;
	const unsigned mask = (*p == Esc) ? ClassTables.letterMasks[static_cast<unsigned char>(*(p + 1))] : 0u;
	if (mask != 0) {
		while (i < room && (ClassTables.byteClasses[static_cast<unsigned char>(s[i])] & mask) != 0)
			i++;
		return i;
	}
	while (SingleMatchAt(ms, s + i, p, ep))
		i++;
	return i;
}

/// The byte any match of the pattern rest q must start with, when q begins with a plain byte
/// that must be there once (no class, capture, anchor or repetition), maybe after captures
/// closing (which consume nothing); -1 otherwise, or where trying q could raise instead: a
/// capture closed with none open, or the depth used up by the closing captures' nesting.
int LeadingByte(const SMatchState* ms, const char* q)
{
	int closes = 0;
	for (; *q == ')'; q++)
		closes++;
	switch (*q) {
	case '(':
	case '\0':
	case '$':
	case Esc:
	case '.':
	case '[':
		return -1;
	default:
		break;
	}
	switch (*(q + 1)) {
	case '?':
	case '*':
	case '+':
	case '-':
		return -1;
	default:
		break;
	}
	if (ms->depthLeft <= closes)
		return -1;
	int open = 0;
	for (int level = 0; level < ms->level; level++)
		open += (ms->capture[level].len == CapUnfinished) ? 1 : 0;
	return (open >= closes) ? static_cast<unsigned char>(*q) : -1;
}

/// Whether trying the rest of the pattern at s can be left out: it must start with `lead`,
/// which s does not hold (the subject's end holds a zero, never a leading byte).
bool CannotStartAt(const char* s, int lead)
{
	return lead >= 0 && static_cast<unsigned char>(*s) != lead;
}

const char* MaxExpand(SMatchState* ms, const char* s, const char* p, const char* ep)
{
	// the captures and the depth stay as they are between the tries, each undoing its own
	const int lead = LeadingByte(ms, ep + 1);
	const ptrdiff_t run = RunLength(ms, s, p, ep);
	luaE_chargesteps(ms->L, run);
	for (ptrdiff_t i = run; i >= 0; i--) { // the longest run first, giving back one byte at a time
		if (CannotStartAt(s + i, lead))
			continue;
		if (const char* res = Match(ms, s + i, ep + 1))
			return res;
	}
	return nullptr;
}

const char* MinExpand(SMatchState* ms, const char* s, const char* p, const char* ep)
{
	const int lead = LeadingByte(ms, ep + 1);
	for (;;) {
		if (!CannotStartAt(s, lead)) {
			if (const char* res = Match(ms, s, ep + 1))
				return res;
		}
		if (!SingleMatchAt(ms, s, p, ep))
			return nullptr;
		// every byte the shortest run grows by is paid, the ones no try starts at too
		luaE_chargesteps(ms->L, 1);
		s++;
	}
}

const char* StartCapture(SMatchState* ms, const char* s, const char* p, ptrdiff_t what)
{
	const int level = ms->level;
	if (level >= MaxCaptures)
		luaL_error(ms->L, "too many captures");
	ms->capture[level].init = s;
	ms->capture[level].len = what;
	ms->level = level + 1;
	const char* res = Match(ms, s, p);
	if (res == nullptr)
		ms->level--;
	return res;
}

const char* EndCapture(SMatchState* ms, const char* s, const char* p)
{
	const int l = CaptureToClose(ms);
	ms->capture[l].len = s - ms->capture[l].init;
	const char* res = Match(ms, s, p);
	if (res == nullptr)
		ms->capture[l].len = CapUnfinished;
	return res;
}

const char* MatchCapture(SMatchState* ms, const char* s, int l)
{
	l = CheckCapture(ms, l);
	const size_t len = static_cast<size_t>(ms->capture[l].len);
	luaE_chargesteps(ms->L, static_cast<long long>(len) / FastScanBytesPerStep);
	if (static_cast<size_t>(ms->srcEnd - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
		return s + len;
	return nullptr;
}

/// A frontier %f[set] at p (just after the "%f"); the byte before the subject counts as zero.
bool MatchFrontier(SMatchState* ms, const char* s, const char* p, const char* ep)
{
	const int previous = (s == ms->srcInit) ? 0 : static_cast<unsigned char>(*(s - 1));
	return !MatchBracketClass(previous, p, ep - 1) && MatchBracketClass(static_cast<unsigned char>(*s), p, ep - 1);
}

/// The end of the match of pattern p at s, or null. Plain items loop here;
/// only captures and repetitions recurse.
const char* MatchItems(SMatchState* ms, const char* s, const char* p)
{
	for (;;) {
		switch (*p) {
		case '(':
			if (*(p + 1) == ')')
				return StartCapture(ms, s, p + 2, CapPosition);
			return StartCapture(ms, s, p + 1, CapUnfinished);
		case ')':
			return EndCapture(ms, s, p + 1);
		case '\0':
			return s;
		case '$':
			if (*(p + 1) == '\0')
				return (s == ms->srcEnd) ? s : nullptr;
			break;
		case Esc:
			if (*(p + 1) == 'b') {
				s = MatchBalance(ms, s, p + 2);
				if (s == nullptr)
					return nullptr;
				p += 4;
				continue;
			}
			if (*(p + 1) == 'f') {
				p += 2;
				if (*p != '[')
					luaL_error(ms->L, "missing '[' after '%%f' in pattern");
				const char* ep = ClassEnd(ms, p);
				if (!MatchFrontier(ms, s, p, ep))
					return nullptr;
				p = ep;
				continue;
			}
			if (isdigit(static_cast<unsigned char>(*(p + 1)))) {
				s = MatchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
				if (s == nullptr)
					return nullptr;
				p += 2;
				continue;
			}
			break;
		default:
			break;
		}
		const char* ep = ClassEnd(ms, p);
		const bool m = SingleMatchAt(ms, s, p, ep);
		switch (*ep) {
		case '?':
			if (m) {
				if (const char* res = Match(ms, s + 1, ep + 1))
					return res;
			}
			p = ep + 1;
			continue;
		case '*':
			return MaxExpand(ms, s, p, ep);
		case '+':
			return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
		case '-':
			return MinExpand(ms, s, p, ep);
		default:
			if (!m)
				return nullptr;
			s++;
			p = ep;
			continue;
		}
	}
}

const char* Match(SMatchState* ms, const char* s, const char* p)
{
	// each try of the rest of a pattern costs the state's budget what some instructions of a
	// loop do: a pattern that backtracks without end is stopped as a loop is
	luaE_chargesteps(ms->L, PatternTryCost);
	if (ms->depthLeft-- == 0)
		luaL_error(ms->L, "pattern too complex");
	const char* res = MatchItems(ms, s, p);
	ms->depthLeft++;
	return res;
}

void InitMatch(SMatchState* ms, lua_State* L, const char* s, size_t ls)
{
	ms->L = L;
	ms->srcInit = s;
	ms->srcEnd = s + ls;
	ms->Reset();
}

/// What the byte at the start of any match must be, when the pattern tells: the first item
/// that consumes bytes (captures opening before it consume none), when it is a single-character
/// class that must match once (not followed by '*', '?' or '-'); or, when that item may match
/// nothing, either it or the single class after it, which must then match once. The search
/// loops pass over the positions where no match can start without entering the matcher. Found
/// on the first Skip, so that a pattern that is never tried raises nothing; the items looked
/// at are the ones any first match attempt reads, so the same errors come in the same order.
class CFirstItem {
public:
	explicit CFirstItem(const char* pattern) : p(pattern) {}

	/// The first position from s on where a match may start; srcEnd when none can.
	const char* Skip(SMatchState* ms, const char* s)
	{
		if (kind == EKind::Unscanned)
			Scan(ms);
		switch (kind) {
		case EKind::Literal: {
			const void* hit = memchr(s, static_cast<unsigned char>(literal), ms->srcEnd - s);
			const char* found = (hit != nullptr) ? static_cast<const char*>(hit) : ms->srcEnd;
			ChargeScan(ms, s, found, FastScanBytesPerStep);
			return found;
		}
		case EKind::Class: {
			const char* from = s;
			while (s < ms->srcEnd && !Matches(static_cast<unsigned char>(*s), item, ep, itemMask))
				s++;
			ChargeScan(ms, from, s);
			return s;
		}
		case EKind::EitherClass: {
			const char* from = s;
			while (s < ms->srcEnd && !Matches(static_cast<unsigned char>(*s), item, ep, itemMask) &&
			       !Matches(static_cast<unsigned char>(*s), next, nextEnd, nextMask))
				s++;
			ChargeScan(ms, from, s);
			return s;
		}
		default:
			return s;
		}
	}

private:
	enum class EKind { Unscanned, Any, Literal, Class, EitherClass };

	static bool IsSingleClass(const char* p)
	{
		switch (*p) {
		case '(':
		case ')':
		case '\0':
			return false;
		case '$':
			return *(p + 1) != '\0';
		case Esc:
			return *(p + 1) != 'b' && *(p + 1) != 'f' && !isdigit(static_cast<unsigned char>(*(p + 1)));
		default:
			return true;
		}
	}

	static bool MayMatchNothing(const char* ep) { return *ep == '*' || *ep == '?' || *ep == '-'; }

	/// The class letter's mask of an item such as "%a", tested without reading the item again; 0 for other items.
	static unsigned LetterMask(const char* item)
	{
		return (*item == Esc) ? ClassTables.letterMasks[static_cast<unsigned char>(*(item + 1))] : 0u;
	}

	static bool Matches(int c, const char* item, const char* itemEnd, unsigned mask)
	{
		return (mask != 0) ? (ClassTables.byteClasses[c] & mask) != 0 : SingleMatch(c, item, itemEnd);
	}

	void Scan(SMatchState* ms)
	{
		kind = EKind::Any;
		item = p;
		// past too many captures the matcher raises before it reaches the item
		for (int captures = 0; *item == '('; captures++) {
			if (captures == MaxCaptures)
				return;
			item += (*(item + 1) == ')') ? 2 : 1;
		}
		if (!IsSingleClass(item))
			return;
		ep = ClassEnd(ms, item);
		itemMask = LetterMask(item);
		if (MayMatchNothing(ep)) {
			next = ep + 1;
			if (!IsSingleClass(next))
				return;
			nextEnd = ClassEnd(ms, next);
			nextMask = LetterMask(next);
			if (!MayMatchNothing(nextEnd))
				kind = EKind::EitherClass;
			return;
		}
		if (*item == Esc && ClassTables.letterMasks[static_cast<unsigned char>(*(item + 1))] == 0) {
			literal = *(item + 1); // an escaped byte that names no class stands for itself
			kind = EKind::Literal;
		} else if (*item == '.' || *item == Esc || *item == '[') {
			kind = EKind::Class;
		} else {
			literal = *item;
			kind = EKind::Literal;
		}
	}

	const char* p;
	const char* item = nullptr;
	const char* ep = nullptr;
	const char* next = nullptr;
	const char* nextEnd = nullptr;
	unsigned itemMask = 0;
	unsigned nextMask = 0;
	char literal = '\0';
	EKind kind = EKind::Unscanned;
};

/// Capture i of a match from s to e; with no captures at all, index 0 is the whole match.
void PushOneCapture(SMatchState* ms, int i, const char* s, const char* e)
{
	if (i >= ms->level) {
		if (i != 0)
			luaL_error(ms->L, "invalid capture index");
		lua_pushlstring(ms->L, s, e - s);
		return;
	}
	const ptrdiff_t l = ms->capture[i].len;
	if (l == CapUnfinished)
		luaL_error(ms->L, "unfinished capture");
	if (l == CapPosition)
		lua_pushinteger(ms->L, static_cast<lua_Integer>(ms->capture[i].init - ms->srcInit + 1));
	else
		lua_pushlstring(ms->L, ms->capture[i].init, l);
}

/// Pushes the captures (or the whole match when s is given and there are none); returns their count.
int PushCaptures(SMatchState* ms, const char* s, const char* e)
{
	const int nlevels = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
	luaL_checkstack(ms->L, nlevels, "too many captures");
	for (int i = 0; i < nlevels; i++)
		PushOneCapture(ms, i, s, e);
	return nlevels;
}

/// A relative position made absolute: negative counts from the end; below zero becomes zero.
ptrdiff_t PosRelat(ptrdiff_t pos, size_t len)
{
	if (pos < 0)
		pos += static_cast<ptrdiff_t>(len) + 1;
	return (pos >= 0) ? pos : 0;
}

const char* FindPlain(const char* s1, size_t l1, const char* s2, size_t l2)
{
	if (l2 == 0)
		return s1;
	if (l2 > l1)
		return nullptr;
	return static_cast<const char*>(memmem(s1, l1, s2, l2));
}

int FindAux(lua_State* L, bool find)
{
	size_t l1;
	size_t l2;
	const char* s = luaL_checklstring(L, 1, &l1);
	const char* p = luaL_checklstring(L, 2, &l2);
	ptrdiff_t init = PosRelat(luaL_optinteger(L, 3, 1), l1) - 1;
	if (init < 0)
		init = 0;
	else if (static_cast<size_t>(init) > l1)
		init = static_cast<ptrdiff_t>(l1);
	if (find && (lua_toboolean(L, 4) || strpbrk(p, Specials) == nullptr)) {
		const char* s2 = FindPlain(s + init, l1 - init, p, l2);
		luaE_chargesteps(L, static_cast<long long>(((s2 != nullptr) ? s2 - s : static_cast<ptrdiff_t>(l1)) - init) /
		                        FastScanBytesPerStep);
		if (s2 != nullptr) {
			lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + 1));
			lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + l2));
			return 2;
		}
		lua_pushnil(L);
		return 1;
	}
	const bool anchor = (*p == '^');
	if (anchor)
		p++;
	SMatchState ms;
	InitMatch(&ms, L, s, l1);
	CFirstItem first(p);
	const char* s1 = s + init;
	do {
		if (!anchor)
			s1 = first.Skip(&ms, s1);
		ms.Reset();
		if (const char* e = Match(&ms, s1, p)) {
			if (!find)
				return PushCaptures(&ms, s1, e);
			lua_pushinteger(L, static_cast<lua_Integer>(s1 - s + 1));
			lua_pushinteger(L, static_cast<lua_Integer>(e - s));
			return PushCaptures(&ms, nullptr, nullptr) + 2;
		}
	} while (s1++ < ms.srcEnd && !anchor);
	lua_pushnil(L);
	return 1;
}

int GmatchStep(lua_State* L)
{
	size_t ls;
	const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
	const char* p = lua_tostring(L, lua_upvalueindex(2));
	SMatchState ms;
	InitMatch(&ms, L, s, ls);
	CFirstItem first(p);
	for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= ms.srcEnd; src++) {
		src = first.Skip(&ms, src);
		ms.Reset();
		const char* e = Match(&ms, src, p);
		if (e == nullptr)
			continue;
		lua_Integer newStart = static_cast<lua_Integer>(e - s);
		if (e == src)
			newStart++; // an empty match moves on by one, or the iterator would stall
		lua_pushinteger(L, newStart);
		lua_replace(L, lua_upvalueindex(3));
		return PushCaptures(&ms, src, e);
	}
	return 0;
}

/// Adds capture i as PushOneCapture would push it, copying text captures straight from the subject.
void AddCapture(SMatchState* ms, luaL_Buffer* b, int i, const char* s, const char* e)
{
	if (i >= ms->level) {
		if (i != 0)
			luaL_error(ms->L, "invalid capture index");
		LuaStrAddBytes(b, s, e - s);
		return;
	}
	const ptrdiff_t l = ms->capture[i].len;
	if (l == CapUnfinished)
		luaL_error(ms->L, "unfinished capture");
	if (l == CapPosition) {
		PushOneCapture(ms, i, s, e);
		luaL_addvalue(b);
		return;
	}
	LuaStrAddBytes(b, ms->capture[i].init, l);
}

/// A replacement string: "%0" is the whole match, "%1".."%9" a capture, '%' before anything else that character.
void AddString(SMatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
	size_t l;
	const char* news = lua_tolstring(ms->L, 3, &l);
	const char* end = news + l;
	while (news < end) {
		const char* esc = static_cast<const char*>(memchr(news, Esc, end - news));
		if (esc == nullptr) {
			LuaStrAddBytes(b, news, end - news);
			return;
		}
		LuaStrAddBytes(b, news, esc - news);
		// a '%' at the very end takes the string's terminating zero byte
		const unsigned char c = static_cast<unsigned char>(esc[1]);
		news = esc + 2;
		if (!isdigit(c)) {
			luaL_addchar(b, c);
		} else if (c == '0') {
			LuaStrAddBytes(b, s, e - s);
		} else {
			AddCapture(ms, b, c - '1', s, e);
		}
	}
}

void AddValue(SMatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
	lua_State* L = ms->L;
	switch (lua_type(L, 3)) {
	case LUA_TNUMBER:
	case LUA_TSTRING:
		AddString(ms, b, s, e);
		return;
	case LUA_TFUNCTION: {
		lua_pushvalue(L, 3);
		const int n = PushCaptures(ms, s, e);
		lua_call(L, n, 1);
		break;
	}
	case LUA_TTABLE:
		PushOneCapture(ms, 0, s, e);
		lua_gettable(L, 3);
		break;
	default:
		break;
	}
	if (!lua_toboolean(L, -1)) { // nil or false keeps the original text
		lua_pop(L, 1);
		LuaStrAddBytes(b, s, e - s);
		return;
	}
	if (!lua_isstring(L, -1))
		luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
	luaL_addvalue(b);
}
} // namespace

int LuaStrFind(lua_State* L)
{
	return FindAux(L, true);
}

int LuaStrMatch(lua_State* L)
{
	return FindAux(L, false);
}

int LuaStrGmatch(lua_State* L)
{
	luaL_checkstring(L, 1);
	luaL_checkstring(L, 2);
	lua_settop(L, 2);
	lua_pushinteger(L, 0);
	lua_pushcclosure(L, GmatchStep, 3);
	return 1;
}

int LuaStrGsub(lua_State* L)
{
	size_t srcl;
	const char* src = luaL_checklstring(L, 1, &srcl);
	const char* p = luaL_checkstring(L, 2);
	const int tr = lua_type(L, 3);
	const int maxS = luaL_optint(L, 4, static_cast<int>(std::min<size_t>(srcl, INT_MAX - 1)) + 1);
	const bool anchor = (*p == '^');
	if (anchor)
		p++;
	luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
	              "string/function/table expected");
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	SMatchState ms;
	InitMatch(&ms, L, src, srcl);
	CFirstItem first(p);
	int n = 0;
	while (n < maxS) {
		if (!anchor) {
			const char* next = first.Skip(&ms, src);
			LuaStrAddBytes(&b, src, next - src);
			src = next;
		}
		ms.Reset();
		const char* e = Match(&ms, src, p);
		if (e != nullptr) {
			n++;
			AddValue(&ms, &b, src, e);
		}
		if (e != nullptr && e > src)
			src = e;
		else if (src < ms.srcEnd)
			luaL_addchar(&b, *src++);
		else
			break;
		if (anchor)
			break;
	}
	LuaStrAddBytes(&b, src, ms.srcEnd - src);
	luaL_pushresult(&b);
	lua_pushinteger(L, n);
	return 2;
}
