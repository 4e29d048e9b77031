// String interning with the engine-wide hash, and full userdata creation.
#include "lib/lua/src/LuaString.h"

#include "lib/lua/src/LuaMem.h"

namespace {
// in line where strings are interned: most texts are short, and a call costs what a few bytes do
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline unsigned int Hash(const char* str, size_t l)
{
	unsigned int h = static_cast<unsigned int>(l);
	const size_t step = (l >> 5) + 1; // long strings sample about 32 bytes
	const auto mix = [&h](char c) { h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(c)); };
	if (step == 1) {
		// a short text mixes in every byte from the last: four a round, one loop test for them
		size_t l1 = l;
		for (; l1 >= 4; l1 -= 4) {
			mix(str[l1 - 1]);
			mix(str[l1 - 2]);
			mix(str[l1 - 3]);
			mix(str[l1 - 4]);
		}
		for (; l1 >= 1; l1--)
			mix(str[l1 - 1]);
		return h;
	}
	for (size_t l1 = l; l1 >= step; l1 -= step)
		mix(str[l1 - 1]);
	return h;
}
} // namespace

unsigned int lua_calchash(const char* str, size_t l)
{
	return Hash(str, l);
}

void luaS_resize(lua_State* L, int newsize)
{
	if (G(L)->gcstate == GCSsweepstring)
		return; // the sweep walks the buckets by index; moving strings now would skip some
	GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
	stringtable* tb = &G(L)->strt;
	for (int i = 0; i < newsize; i++)
		newhash[i] = nullptr;
	for (int i = 0; i < tb->size; i++) {
		GCObject* p = tb->hash[i];
		while (p) {
			GCObject* next = p->gch.next;
			const unsigned int h = gco2ts(p)->hash;
			const int h1 = lmod(h, newsize);
			p->gch.next = newhash[h1];
			newhash[h1] = p;
			p = next;
		}
	}
	luaM_freearray(L, tb->hash, tb->size, TString*);
	tb->size = newsize;
	tb->hash = newhash;
}

namespace {
/// A string object for a text of l bytes, its terminator written, in no list yet.
TString* AllocString(lua_State* L, size_t l)
{
	if (l + 1 > (MAX_SIZET - sizeof(TString)) / sizeof(char))
		luaM_toobig(L);
	TString* ts = cast(TString*, luaM_malloc(L, (l + 1) * sizeof(char) + sizeof(TString)));
	ts->tsv.len = l;
	ts->tsv.tt = LUA_TSTRING;
	ts->tsv.reserved = 0;
	reinterpret_cast<char*>(ts + 1)[l] = '\0';
	return ts;
}

/// Puts a filled string object with hash h into the string table.
TString* LinkString(lua_State* L, TString* ts, unsigned int h)
{
	ts->tsv.hash = h;
	ts->tsv.marked = luaC_white(G(L));
	stringtable* tb = &G(L)->strt;
	const int bucket = lmod(h, tb->size);
	ts->tsv.next = tb->hash[bucket];
	tb->hash[bucket] = obj2gco(ts);
	tb->nuse++;
	if (tb->nuse > cast(lu_int32, tb->size) && tb->size <= MAX_INT / 2)
		luaS_resize(L, tb->size * 2);
	return ts;
}

TString* NewString(lua_State* L, const char* str, size_t l, unsigned int h)
{
	TString* ts = AllocString(L, l);
	if (l != 0) // an empty text may come with a null pointer
		memcpy(ts + 1, str, l * sizeof(char));
	return LinkString(L, ts, h);
}

/// The interned string of text str, l bytes with hash h, or nullptr.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline TString* FindString(lua_State* L, unsigned int h, const char* str, size_t l)
{
	for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != nullptr; o = o->gch.next) {
		TString* ts = rawgco2ts(o);
		if (ts->tsv.hash == h && ts->tsv.len == l && luaO_samebytes(str, getstr(ts), l)) {
			if (isdead(G(L), o))
				changewhite(o); // not swept yet: revive instead of duplicating
			return ts;
		}
	}
	return nullptr;
}
} // namespace

TString* luaS_newhstr(lua_State* L, unsigned int h, const char* str, size_t l)
{
	if (TString* ts = FindString(L, h, str, l))
		return ts;
	return NewString(L, str, l, h);
}

char* luaS_openstring(lua_State* L, size_t l)
{
	return reinterpret_cast<char*>(AllocString(L, l) + 1);
}

TString* luaS_internopened(lua_State* L, char* text)
{
	TString* ts = reinterpret_cast<TString*>(text) - 1;
	const size_t l = ts->tsv.len;
	const unsigned int h = Hash(text, l);
	if (TString* found = FindString(L, h, text, l)) {
		luaM_freemem(L, ts, sizestring(&ts->tsv));
		return found;
	}
	return LinkString(L, ts, h);
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l)
{
	return luaS_newhstr(L, Hash(str, l), str, l);
}

Udata* luaS_newudata(lua_State* L, size_t s, Table* e)
{
	if (s > MAX_SIZET - sizeof(Udata))
		luaM_toobig(L);
	Udata* u = cast(Udata*, luaM_malloc(L, s + sizeof(Udata)));
	u->uv.marked = luaC_white(G(L));
	u->uv.tt = LUA_TUSERDATA;
	u->uv.len = s;
	u->uv.metatable = nullptr;
	u->uv.env = e;
	// userdata hang after the main thread, where the collector separates them for finalizing
	u->uv.next = G(L)->mainthread->next;
	G(L)->mainthread->next = obj2gco(u);
	return u;
}
