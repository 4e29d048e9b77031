/*
 * Writes a whole Lua state, its object graph included, into a creg package and rebuilds it from
 * one. Each interpreter struct has a mirror record whose serialize function stores indexes where
 * the interpreter holds pointers into stacks and code. A load takes its allocator from a live
 * state, notes each block in the loading record, and lets CStateChecker verify the graph before
 * tables are rehashed and stored indexes become pointers. C functions travel by name, so they must
 * be registered before a save or a load. The context, the loading record, the closure flag and the
 * name maps are shared by the whole file, so saves and loads must not overlap.
 */
#include "LuaSynced/SerializeLuaState.h"

// Before the interpreter's internal headers, whose macros clash with the standard streams.
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/HashMap.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/TimeProfiler.h"
#include "System/creg/PackageFormat.h"
#include "System/creg/Serializer.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaFunc.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaLexer.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaTable.h"

namespace {
// The block in which the interpreter allocates a main thread and its global state.
struct LG {
	// Must stay the first member: saving casts the main thread's pointer to LG, which holds only
	// while both start at the same address.
	lua_State l;
	global_State g;
};

// The byte form mirrors these layouts; a change in the interpreter must show here first.
static_assert(sizeof(TValue) == 16 && sizeof(Node) == 40 && sizeof(Table) == 64 && sizeof(LocVar) == 16);
static_assert(sizeof(Proto) == 120 && sizeof(UpVal) == 40 && sizeof(TString) == 24 && sizeof(Udata) == 40);
static_assert(offsetof(CClosure, upvalue) == 40 && offsetof(LClosure, upvals) == 40);
static_assert(sizeof(stringtable) == 16 && sizeof(global_State) == 624 && sizeof(lua_State) == 184);
// A call record is written member by member, and the closure and constants it keeps are set
// again on loading: its size is the loader's alone, and the count holds it at its earlier 40 bytes.
static_assert(sizeof(LG) == 808 && sizeof(CallInfo) == 64 && CountedCallInfoBytes == 40);
// What saves hold of the global state: every member before the kept records' lists, which
// came later, are not saved and stand last. The state's record names it at this size, as the
// saves of before them did, and the main thread's block (LG) with it.
constexpr std::size_t SavedGlobalStateSize = offsetof(global_State, freerecords);
// The thread takes 184 bytes and the saved part of the global state 576, which gives 760. The
// block itself has 808, so its last 48 bytes are unknown to the serializer and keep the zeros
// LoadBlock put there.
static_assert(SavedGlobalStateSize == 576 && offsetof(LG, g) + SavedGlobalStateSize == 760);

// Allows 2^26 = 67,108,864 nodes, about 2.7 GB at 40 bytes each. The saved exponent is a byte, so
// without the limit a value such as 200 would shift a 64-bit number out of range, and the checks
// count nodes in an int.
constexpr int MaxNodeExponent = 26;
// Beyond what a running state reaches (20000 frames of at most 250 slots);
// bounds what a damaged size field can make the loader allocate.
constexpr int MaxStackSlots = 1 << 23;
// Standard Lua doubles the call record array when it is full, so the array can be close to twice
// the call limit; the rest is margin.
constexpr int MaxCallInfos = 2 * LUAI_MAXCALLS + 1024;
constexpr int MaxStringTableSize = 1 << 26;
constexpr int MaxGCPercent = 1 << 24;

// What a loaded state takes over from the running program, since addresses of host functions mean
// nothing in a package. CopyLuaContext fills the first three members; lg points at the block under
// construction and is null outside a load.
struct SLuaContext {
	void* ud = nullptr;
	lua_Alloc frealloc = nullptr;
	lua_CFunction panic = nullptr;
	LG* lg = nullptr;
};
SLuaContext luaContext;

// The two maps are not mirror images. A function may be known under several names and each of them
// finds it on loading, while funcToName keeps one name per function, the one a save writes.
emilib::HashMap<std::string, lua_CFunction> nameToFunc;
emilib::HashMap<lua_CFunction, std::string> funcToName;
// Set while the upvalues of a C closure are read or written. SerializeTValue then treats light
// user data as a pointer to a game definition instead of storing its raw bits.
bool inClosure = false;

enum class Kind { String, Table, CClosure, LClosure, Udata, Thread, Proto, UpVal };

// Every block the current load allocated, so that a failed load frees all of
// them, and every object, so that the checks see each exactly once.
struct SLoadRecord {
	// LoadBlock refuses to allocate while this is false, so reading a Lua object outside
	// LoadLuaStateCollector throws instead of leaving a block that nobody frees.
	bool active = false;
	// Set once CStateChecker has passed the state. The post-load functions of tables and threads
	// do nothing before that, because they follow links and indexes that come straight from the
	// package.
	bool validated = false;
	std::vector<std::pair<void*, std::size_t>> blocks;
	// The block size the package asked for, by object. Strings, user data and closures compare it
	// with the length or upvalue count in their own data before they touch the bytes behind the
	// fixed part.
	emilib::HashMap<const void*, std::size_t> objectSizes;
	// The kind comes from the class that allocated the object, not from the type byte stored in
	// it, so the checker can hold the two against each other.
	std::vector<std::pair<GCObject*, Kind>> objects;
	std::size_t totalBytes = 0; // as the state's count of memory in use holds them
};
SLoadRecord loading;

// The way out for bad input. The exception passes through the serializer up to
// LoadLuaStateCollector, which frees what was built so far and throws it on.
[[noreturn]] void Damaged(const std::string& what)
{
	throw content_error("saved Lua state is damaged: " + what);
}

// Takes memory from the same allocator the finished state will use, because the interpreter later
// resizes and frees these blocks itself. Each block is recorded at once, so a failure at a later
// point can still give it back.
void* LoadBlock(std::size_t size)
{
	if (!loading.active)
		throw content_error("Lua objects can only be read while a Lua state loads");
	// An empty array is a null pointer, as the interpreter has it; no block is recorded for it.
	if (size == 0)
		return nullptr;
	void* p = luaContext.frealloc(luaContext.ud, nullptr, 0, size);
	if (p == nullptr)
		throw content_error("not enough memory to load a Lua state of this size");
	// Members that are not saved start out neutral: null links, no hooks, nil values.
	std::memset(p, 0, size);
	loading.blocks.emplace_back(p, size);
	loading.totalBytes += size;
	return p;
}

// The count passes the serializer's check before memory is requested. Callers must have refused
// negative counts already: the cast would turn -1 into an enormous unsigned number.
template <typename T> T* LoadArray(creg::ISerializer* s, std::int64_t count)
{
	s->CheckElementCount(static_cast<std::uint64_t>(count));
	return static_cast<T*>(LoadBlock(static_cast<std::size_t>(count) * sizeof(T)));
}

// Gives the blocks back newest first, with the sizes they were requested with, as a Lua allocator
// expects. It still calls the copied allocator, so it has to run before the scratch state that may
// have supplied that allocator is closed. Resetting the record also ends the load.
void FreeLoadedBlocks()
{
	for (auto it = loading.blocks.rbegin(); it != loading.blocks.rend(); ++it)
		luaContext.frealloc(luaContext.ud, it->first, it->second, 0);
	loading = SLoadRecord{};
}

// Returns 0 for an address that AllocObject did not hand out. No string, user data or closure has
// size 0, so the comparisons made with the result then fail.
std::size_t LoadedSize(const void* object)
{
	const std::size_t* size = loading.objectSizes.try_get(object);
	return (size != nullptr) ? *size : 0;
}

// The allocation hook of the records that are collectable objects. The kind is a template argument
// because the serializer passes nothing but a size.
template <Kind K> void* AllocObject(std::size_t size)
{
	void* p = LoadBlock(size);
	loading.objectSizes.insert_or_assign(p, size);
	loading.objects.emplace_back(static_cast<GCObject*>(p), K);
	return p;
}

// The hook for records that exist only inside another one, such as values, nodes and the global
// state. A package that lists one of them as an object of its own is refused here.
void* NoStandaloneAlloc(std::size_t)
{
	Damaged("a part of an object is stored on its own");
}
// The remaining hooks are empty: LoadBlock has zeroed the memory, and the block belongs to the
// loading record until the load succeeds and to the Lua state from then on.
void NoFree(void*) {}
void NoConstruct(void*) {}
void NoDestruct(void*) {}

// Clears the flag also when an upvalue throws, so a failed closure does not change how later light
// user data is handled.
class CInClosureScope {
public:
	CInClosureScope() { inClosure = true; }
	~CInClosureScope() { inClosure = false; }
};

// Positions are stored as signed 64-bit numbers, so a damaged one can show up as negative and be
// refused by the caller's range check.
std::int64_t ReadIndex(creg::ISerializer* s)
{
	std::int64_t v = 0;
	s->SerializeInt(&v, sizeof(v));
	return v;
}
void WriteIndex(creg::ISerializer* s, std::int64_t v)
{
	s->SerializeInt(&v, sizeof(v));
}
} // namespace

namespace {
// Their members refer to each other's classes, so the records are made first.
void RegisterTValue(creg::Class* c);
void RegisterNode(creg::Class* c);
void RegisterTable(creg::Class* c);
void RegisterLocVar(creg::Class* c);
void RegisterProto(creg::Class* c);
void RegisterUpVal(creg::Class* c);
void RegisterTString(creg::Class* c);
void RegisterCClosure(creg::Class* c);
void RegisterLClosure(creg::Class* c);
void RegisterUdata(creg::Class* c);
void RegisterStringTable(creg::Class* c);
void RegisterGlobalState(creg::Class* c);
void RegisterLuaState(creg::Class* c);
void RegisterLG(creg::Class* c);
} // namespace

namespace creg {
namespace {
// The mirror records: one registered class per interpreter record, with the
// record's size and its members at their offsets.
#define TARNEL_LUA_RECORD(var, name, registrator, size, alloc)                                                         \
	Class var(name, CF_None, nullptr, registrator, static_cast<int>(size), 8, false, true, NoConstruct, NoDestruct,    \
	          alloc, NoFree);
// Collectable objects name AllocObject with their kind, embedded parts name NoStandaloneAlloc. The
// closure records end where the upvalue array begins, at byte 40, and their size function adds the
// array: a C closure with 3 upvalues takes 40 + 3 * 16 = 88 bytes.
TARNEL_LUA_RECORD(tvalueClass, "creg_TValue", RegisterTValue, sizeof(TValue), NoStandaloneAlloc)
TARNEL_LUA_RECORD(nodeClass, "creg_Node", RegisterNode, sizeof(Node), NoStandaloneAlloc)
TARNEL_LUA_RECORD(tableClass, "creg_Table", RegisterTable, sizeof(Table), AllocObject<Kind::Table>)
TARNEL_LUA_RECORD(locvarClass, "creg_LocVar", RegisterLocVar, sizeof(LocVar), NoStandaloneAlloc)
TARNEL_LUA_RECORD(protoClass, "creg_Proto", RegisterProto, sizeof(Proto), AllocObject<Kind::Proto>)
TARNEL_LUA_RECORD(upvalClass, "creg_UpVal", RegisterUpVal, sizeof(UpVal), AllocObject<Kind::UpVal>)
TARNEL_LUA_RECORD(tstringClass, "creg_TString", RegisterTString, sizeof(TString), AllocObject<Kind::String>)
TARNEL_LUA_RECORD(cclosureClass, "creg_CClosure", RegisterCClosure, offsetof(CClosure, upvalue),
                  AllocObject<Kind::CClosure>)
TARNEL_LUA_RECORD(lclosureClass, "creg_LClosure", RegisterLClosure, offsetof(LClosure, upvals),
                  AllocObject<Kind::LClosure>)
TARNEL_LUA_RECORD(udataClass, "creg_Udata", RegisterUdata, sizeof(Udata), AllocObject<Kind::Udata>)
TARNEL_LUA_RECORD(stringtableClass, "creg_stringtable", RegisterStringTable, sizeof(stringtable), NoStandaloneAlloc)
TARNEL_LUA_RECORD(globalStateClass, "creg_global_State", RegisterGlobalState, SavedGlobalStateSize, NoStandaloneAlloc)
TARNEL_LUA_RECORD(luaStateClass, "creg_lua_State", RegisterLuaState, sizeof(lua_State), AllocObject<Kind::Thread>)
TARNEL_LUA_RECORD(lgClass, "creg_LG", RegisterLG, offsetof(LG, g) + SavedGlobalStateSize, NoStandaloneAlloc)
#undef TARNEL_LUA_RECORD
} // namespace
} // namespace creg

namespace {
using creg::Class;
using creg::ISerializer;
using creg::IType;

// A part that the record's serialize function writes after the members.
class CustomPartType : public IType {
public:
	explicit CustomPartType(std::size_t size) : IType(size) {}
	void Serialize(ISerializer*, void*) override {}
	std::string GetName() const override { return "custom"; }
};

// Both kinds of closure carry the same type tag but have different records, which is why isC is
// needed; for other tags it is ignored. A null result means the tag belongs to no collectable
// object, and the callers turn that into an error.
Class* ClassOfTag(int tag, bool isC)
{
	switch (tag) {
	case LUA_TSTRING:
		return &creg::tstringClass;
	case LUA_TTABLE:
		return &creg::tableClass;
	case LUA_TFUNCTION:
		return isC ? &creg::cclosureClass : &creg::lclosureClass;
	case LUA_TUSERDATA:
		return &creg::udataClass;
	case LUA_TTHREAD:
		return &creg::luaStateClass;
	case LUA_TPROTO:
		return &creg::protoClass;
	case LUA_TUPVAL:
		return &creg::upvalClass;
	}
	return nullptr;
}

/// A reference to any collectable object: its type tag, for functions whether
/// it is a C closure, then the object reference. Returns the tag (-1 for null).
int SerializeGCRef(ISerializer* s, GCObject** slot)
{
	if (s->IsWriting()) {
		GCObject* o = *slot;
		std::int32_t tag = (o != nullptr) ? o->gch.tt : -1;
		s->SerializeInt(&tag, sizeof(tag));
		if (o == nullptr)
			return tag;
		std::uint8_t isC = 0;
		// The closure kind travels beside the tag because the reader must choose a class before it
		// can resolve the reference, when the target's own isC byte may not have been read yet.
		// The reader has to consume the byte for function tags and for no others, or the data
		// after it shifts.
		if (tag == LUA_TFUNCTION) {
			isC = o->cl.c.isC ? 1 : 0;
			s->SerializeInt(&isC, 1);
		}
		Class* c = ClassOfTag(tag, isC != 0);
		if (c == nullptr)
			throw content_error(fmt::format("a Lua object of type {} cannot be saved", tag));
		s->SerializeObjectPtr(reinterpret_cast<void**>(slot), c);
		return tag;
	}
	std::int32_t tag = 0;
	s->SerializeInt(&tag, sizeof(tag));
	if (tag == -1) {
		*slot = nullptr;
		return tag;
	}
	std::uint8_t isC = 0;
	if (tag == LUA_TFUNCTION) {
		s->SerializeInt(&isC, 1);
		if (isC > 1)
			Damaged("a function reference with closure kind " + std::to_string(isC));
	}
	Class* c = ClassOfTag(tag, isC != 0);
	if (c == nullptr)
		Damaged("an object reference with type tag " + std::to_string(tag));
	s->SerializeObjectPtr(reinterpret_cast<void**>(slot), c);
	return tag;
}

class GCRefType : public IType {
public:
	GCRefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override { SerializeGCRef(s, static_cast<GCObject**>(instance)); }
	std::string GetName() const override { return "creg_GCObject*"; }
};

// For pointers whose target class is fixed by the member's type. No tag is stored, unlike
// GCRefType, so the two are not interchangeable in the byte form.
class RefType : public creg::ObjectPointerBaseType {
public:
	explicit RefType(Class* c) : ObjectPointerBaseType(c) {}
	void Serialize(ISerializer* s, void* instance) override
	{
		s->SerializeObjectPtr(static_cast<void**>(instance), objectClass);
	}
};

// A fixed array of such references inside a record; it serves the global state's metatables per
// type and its metamethod names.
class RefArrayType : public creg::StaticArrayBaseType {
public:
	RefArrayType(Class* c, std::size_t count)
	    : StaticArrayBaseType(std::make_unique<RefType>(c), count * sizeof(void*)), count(count)
	{
	}
	void Serialize(ISerializer* s, void* instance) override
	{
		for (std::size_t i = 0; i < count; ++i)
			elementType->Serialize(s, static_cast<void**>(instance) + i);
	}
	std::size_t count;
};

// Member registration helpers.
struct SMembers {
	// A thin layer over AddMember that keeps the registration functions readable as a list of
	// names and offsets. The order of the calls is the order in which the members are registered.
	Class* c;
	void Add(const char* name, std::unique_ptr<IType> type, std::size_t offset, int alignment,
	         creg::ClassMemberFlag flags = creg::CM_None)
	{
		c->AddMember(name, std::move(type), static_cast<std::uint32_t>(offset), alignment, flags);
	}
	void Byte(const char* name, std::size_t offset) { Add(name, IType::CreateBasicType(creg::BasicInt, 1), offset, 1); }
	void Int16(const char* name, std::size_t offset)
	{
		Add(name, IType::CreateBasicType(creg::BasicInt, 2), offset, 2);
	}
	void Int32(const char* name, std::size_t offset)
	{
		Add(name, IType::CreateBasicType(creg::BasicInt, 4), offset, 4);
	}
	void Int64(const char* name, std::size_t offset)
	{
		Add(name, IType::CreateBasicType(creg::BasicInt, 8), offset, 8);
	}
	// For members whose content is not carried over. After loading they hold the zeros from
	// LoadBlock or what a serialize function puts there, as with the allocator in the global
	// state.
	void Ignored(const char* name, std::size_t offset, std::size_t size)
	{
		Add(name, IType::CreateIgnoredType(size), offset, 8);
	}
	void Custom(const char* name, std::size_t offset, std::size_t size)
	{
		Add(name, std::make_unique<CustomPartType>(size), offset, 8);
	}
	void GCRef(const char* name, std::size_t offset) { Add(name, std::make_unique<GCRefType>(), offset, 8); }
	void Ref(const char* name, std::size_t offset, Class* target)
	{
		Add(name, std::make_unique<RefType>(target), offset, 8);
	}
	void Embedded(const char* name, std::size_t offset, Class* target)
	{
		Add(name, IType::CreateObjInstanceType(target, static_cast<std::size_t>(target->size)), offset, 8);
	}
	/// The header every collectable object starts with.
	void Header()
	{
		// These offsets are those of the interpreter's common object header. Strings and user data
		// do not use this helper, because their serialize functions write the header themselves.
		GCRef("next", 0);
		Byte("tt", 8);
		Byte("marked", 9);
	}
};

// ---------------------------------------------------------------- values

void SerializeTValue(void* instance, ISerializer* s)
{
	// The tag must be in place before this runs. For a stack slot it is a registered member,
	// handled before the serialize function; for an inline value SerializeInlineTValue handles it
	// first.
	TValue* o = static_cast<TValue*>(instance);
	switch (o->tt) {
	case LUA_TNIL:
		return;
	case LUA_TBOOLEAN:
	case LUA_TNUMBER:
		// Booleans and this interpreter's numbers both take four bytes. The other half of the
		// value is not written and stays zero after loading.
		s->SerializeInt(&o->value, 4);
		return;
	case LUA_TLIGHTUSERDATA:
		// Outside C closures the bits are stored as they are: equal values stay equal after
		// loading, but an address among them no longer points at anything. Inside C closures the
		// host will follow the pointer, so it is translated to a definition and back.
		if (inClosure)
			SerializeLightUserData(s, &o->value.p);
		else
			s->SerializeInt(&o->value.p, 8);
		return;
	case LUA_TSTRING:
	case LUA_TTABLE:
	case LUA_TFUNCTION:
	case LUA_TUSERDATA:
	case LUA_TTHREAD: {
		const int tag = SerializeGCRef(s, &o->value.gc);
		// The object itself may not be filled in yet, so the tag read with the reference is
		// compared here; CheckValue later confirms it against the object that was really loaded.
		if (!s->IsWriting() && tag != o->tt)
			Damaged("a value of type " + std::to_string(o->tt) + " refers to an object of type " + std::to_string(tag));
		// The byte form holds a reference to user data twice. Reader and writer must both keep the
		// second one, or everything behind it is read from the wrong place.
		if (o->tt == LUA_TUSERDATA) {
			if (s->IsWriting()) {
				SerializeGCRef(s, &o->value.gc);
			} else {
				creg::TemporaryScope scope(s);
				GCObject* again = nullptr;
				SerializeGCRef(s, &again);
				if (again != o->value.gc)
					Damaged("a user data value names two objects");
			}
		}
		return;
	}
	// The object a dead key named may have been collected already, so its pointer must not be
	// followed. The tag alone keeps the node's place in its chain.
	case LUA_TDEADKEY:
		return;
	}
	if (!s->IsWriting())
		Damaged("a value with type tag " + std::to_string(o->tt));
}

/// A value no pointer can target (array slots, keys and values of nodes,
/// constants, C closure upvalues) is written in place: tag, then value.
void SerializeInlineTValue(ISerializer* s, TValue* o)
{
	s->SerializeInt(&o->tt, sizeof(o->tt));
	SerializeTValue(o, s);
}

void SerializeNode(void* instance, ISerializer* s)
{
	Node* n = static_cast<Node*>(instance);
	SerializeInlineTValue(s, &n->i_val);
	SerializeInlineTValue(s, &n->i_key.tvk);
	// The link points at another node of the same table. SerializeTable handles nodes as object
	// instances rather than raw bytes, which gives such a link something to refer to.
	s->SerializeObjectPtr(reinterpret_cast<void**>(&n->i_key.nk.next), &creg::nodeClass);
}

// ---------------------------------------------------------------- tables

void SerializeTable(void* instance, ISerializer* s)
{
	// Runs after the registered members, so sizearray and lsizenode are already known when the two
	// arrays are allocated. The array part, the hash part and the free position follow in this
	// order on both sides.
	Table* t = static_cast<Table*>(instance);
	Node* const dummy = static_cast<Node*>(GetDummyNode());
	if (!s->IsWriting()) {
		if (t->sizearray < 0)
			Damaged("a table with " + std::to_string(t->sizearray) + " array slots");
		t->array = LoadArray<TValue>(s, t->sizearray);
	}
	for (int i = 0; i < t->sizearray; ++i)
		SerializeInlineTValue(s, &t->array[i]);

	// A table without a hash part points at a node shared by the whole interpreter. It is stored
	// as a marker and not as data, since a private copy would no longer be recognised as the empty
	// one.
	std::uint8_t isDummy = (t->node == dummy) ? 1 : 0;
	s->SerializeInt(&isDummy, 1);
	std::int64_t nodeCount = 0;
	if (s->IsWriting()) {
		nodeCount = isDummy ? 0 : (std::int64_t(1) << t->lsizenode);
	} else {
		if (isDummy > 1)
			Damaged("a table with hash-part marker " + std::to_string(isDummy));
		if (isDummy == 1 && t->lsizenode != 0)
			Damaged("a table without hash part but with node exponent " + std::to_string(t->lsizenode));
		if (t->lsizenode > MaxNodeExponent)
			Damaged("a table with node exponent " + std::to_string(t->lsizenode));
		nodeCount = isDummy ? 0 : (std::int64_t(1) << t->lsizenode);
		t->node = isDummy ? dummy : LoadArray<Node>(s, nodeCount);
	}
	for (std::int64_t i = 0; i < nodeCount; ++i)
		s->SerializeObjectInstance(&t->node[i], &creg::nodeClass);

	if (s->IsWriting()) {
		// Stored as an offset, because the pointer may stand one past the last node and then
		// refers to no object. With lsizenode 3 the table has 8 nodes and offsets 0 to 8 are
		// valid; 8 means the search for a free node has not begun. A table on the shared node
		// stores 0.
		WriteIndex(s, t->lastfree - t->node);
		return;
	}
	const std::int64_t lastfree = ReadIndex(s);
	if (lastfree < 0 || lastfree > nodeCount)
		Damaged("a table's free-node position " + std::to_string(lastfree) + " of " + std::to_string(nodeCount));
	t->lastfree = t->node + lastfree;
}

// Keys of the other types hash by their content and keep their main position across a load.
// CheckTable and PostLoadTable both use this test and must agree: the first skips the placement
// check for exactly the tables that the second rebuilds.
bool KeyHashedByAddress(int tt)
{
	return tt == LUA_TLIGHTUSERDATA || tt == LUA_TTABLE || tt == LUA_TFUNCTION || tt == LUA_TUSERDATA ||
	       tt == LUA_TTHREAD;
}

// Keys hashed by address sit in the buckets of their old addresses: rebuild.
void PostLoadTable(void* instance)
{
	if (!loading.validated)
		return;
	Table* t = static_cast<Table*>(instance);
	Node* const dummy = static_cast<Node*>(GetDummyNode());
	if (t->node == dummy)
		return;
	const int size = sizenode(t);
	bool rehash = false;
	// One key of this sort is enough to rebuild the whole table, even if its value is nil, because
	// chains of different keys share the same nodes.
	for (int i = 0; i < size && !rehash; ++i)
		rehash = KeyHashedByAddress(t->node[i].i_key.nk.tt);
	if (!rehash)
		return;
	lua_State* L = &luaContext.lg->l;
	Node* old = t->node;
	// The table is emptied before the keys go back in, so luaH_set grows it from nothing and picks
	// fresh positions. Entries with a nil value are dropped. The order in which a script walks the
	// table may differ from the order before the save.
	t->lsizenode = 0;
	t->node = dummy;
	t->lastfree = dummy;
	for (int i = 0; i < size; ++i) {
		Node* n = &old[i];
		if (ttisnil(&n->i_val))
			continue;
		TValue* slot = luaH_set(L, t, &n->i_key.tvk);
		setobj(L, slot, &n->i_val);
	}
	// Released through the interpreter and not through the raw allocator, so its count of memory
	// in use, which the checker has just set, follows the change.
	luaM_freearray(L, old, size, Node);
}

// ---------------------------------------------------------------- prototypes, upvalues, closures

void SerializeProto(void* instance, ISerializer* s)
{
	Proto* p = static_cast<Proto*>(instance);
	if (!s->IsWriting()) {
		// The six sizes are tested before the first array is allocated, since each goes to
		// LoadArray later and a negative one must not reach its cast.
		const int sizes[] = {p->sizek, p->sizecode, p->sizep, p->sizelineinfo, p->sizelocvars, p->sizeupvalues};
		for (int n : sizes) {
			if (n < 0)
				Damaged("a function prototype with an array of " + std::to_string(n) + " elements");
		}
		p->k = LoadArray<TValue>(s, p->sizek);
	}
	for (int i = 0; i < p->sizek; ++i)
		SerializeInlineTValue(s, &p->k[i]);
	if (!s->IsWriting())
		p->code = LoadArray<Instruction>(s, p->sizecode);
	for (int i = 0; i < p->sizecode; ++i) {
		if (s->IsWriting()) {
			// Code is stored in its plain form, whatever forms the running interpreter has put in
			// its place. On loading, CheckProto verifies the plain code first and then lets
			// luaP_numberforms set the number forms again.
			Instruction plain = luaP_plaincode(p->code[i]);
			s->SerializeInt(&plain, sizeof(Instruction));
		} else {
			s->SerializeInt(&p->code[i], sizeof(Instruction));
		}
	}
	if (!s->IsWriting())
		p->p = LoadArray<Proto*>(s, p->sizep);
	for (int i = 0; i < p->sizep; ++i)
		s->SerializeObjectPtr(reinterpret_cast<void**>(&p->p[i]), &creg::protoClass);
	if (!s->IsWriting())
		p->lineinfo = LoadArray<int>(s, p->sizelineinfo);
	for (int i = 0; i < p->sizelineinfo; ++i)
		s->SerializeInt(&p->lineinfo[i], sizeof(int));
	if (!s->IsWriting())
		p->locvars = LoadArray<LocVar>(s, p->sizelocvars);
	for (int i = 0; i < p->sizelocvars; ++i)
		s->SerializeObjectInstance(&p->locvars[i], &creg::locvarClass);
	if (!s->IsWriting())
		p->upvalues = LoadArray<TString*>(s, p->sizeupvalues);
	for (int i = 0; i < p->sizeupvalues; ++i)
		s->SerializeObjectPtr(reinterpret_cast<void**>(&p->upvalues[i]), &creg::tstringClass);
}

void SerializeUpVal(void* instance, ISerializer* s)
{
	// An upvalue is closed when v points at its own value and open when v points into a thread's
	// stack. While loading, this first result means nothing and is overwritten by the stored byte.
	UpVal* uv = static_cast<UpVal*>(instance);
	std::uint8_t closed = (uv->v == &uv->u.value) ? 1 : 0;
	s->SerializeInt(&closed, 1);
	if (closed > 1)
		Damaged("an upvalue with state " + std::to_string(closed));
	if (closed == 1) {
		// Handled as an object instance and not inline, because the member v is a reference that
		// has to find this very value.
		s->SerializeObjectInstance(&uv->u.value, &creg::tvalueClass);
		return;
	}
	// The two links share their memory with the closed value, so one form or the other is stored.
	// The ring head in the global state goes the same way as an open upvalue.
	s->SerializeObjectPtr(reinterpret_cast<void**>(&uv->u.l.prev), &creg::upvalClass);
	s->SerializeObjectPtr(reinterpret_cast<void**>(&uv->u.l.next), &creg::upvalClass);
}

void SerializeTString(void* instance, ISerializer* s)
{
	TString* ts = static_cast<TString*>(instance);
	SerializeGCRef(s, &ts->tsv.next);
	s->SerializeInt(&ts->tsv.tt, 1);
	s->SerializeInt(&ts->tsv.marked, 1);
	s->SerializeInt(&ts->tsv.reserved, 1);
	std::uint64_t len = ts->tsv.len;
	s->SerializeInt(&len, sizeof(len));
	char* chars = reinterpret_cast<char*>(ts + 1);
	if (!s->IsWriting()) {
		// The block must hold the header, the characters and a closing zero: abc needs 24 + 3 + 1
		// = 28 bytes. The first comparison is needed because the sum can wrap: a length of 2^64 -
		// 1 plus 25 gives 24, which could match a small block.
		if (len > LoadedSize(ts) || len + sizeof(TString) + 1 != LoadedSize(ts))
			Damaged("a string of " + std::to_string(len) + " characters in a block of " +
			        std::to_string(LoadedSize(ts)) + " bytes");
		ts->tsv.len = static_cast<std::size_t>(len);
	}
	s->Serialize(chars, static_cast<int>(len));
	if (!s->IsWriting()) {
		chars[len] = '\0';
		// A stored hash is never trusted: it decides where the string is looked up.
		ts->tsv.hash = lua_calchash(chars, static_cast<std::size_t>(len));
	}
}

void SerializeCClosure(void* instance, ISerializer* s)
{
	CClosure* c = static_cast<CClosure*>(instance);
	// The upvalue count is a registered member and thus known here. It is matched with the block
	// before the loop, which would otherwise write past the end. The same test stands in
	// SerializeLClosure with 8 bytes per upvalue.
	if (!s->IsWriting() && LoadedSize(c) != std::size_t(c->nupvalues) * sizeof(TValue) + 40)
		Damaged("a C closure of " + std::to_string(c->nupvalues) + " upvalues in a block of " +
		        std::to_string(LoadedSize(c)) + " bytes");
	{
		CInClosureScope scope;
		for (int i = 0; i < c->nupvalues; ++i)
			SerializeInlineTValue(s, &c->upvalue[i]);
	}
	std::unique_ptr<IType> stringType = IType::CreateStringType();
	std::string name;
	if (s->IsWriting()) {
		// A function's address differs between runs and programs, so its name is stored. A
		// function nobody registered makes the whole save fail here, rather than a later load.
		const std::string* known = funcToName.try_get(c->f);
		if (known == nullptr) {
			LOG_L(L_ERROR, "Function with address 0x%p not found during serialization", reinterpret_cast<void*>(c->f));
			throw content_error(
			    fmt::format("the C function at 0x{:x} has no registered name", reinterpret_cast<std::uintptr_t>(c->f)));
		}
		name = *known;
		stringType->Serialize(s, &name);
		return;
	}
	stringType->Serialize(s, &name);
	const lua_CFunction* f = nameToFunc.try_get(name);
	if (f == nullptr) {
		LOG_L(L_ERROR, "Function with name %s was not found during deserialization", name.c_str());
		// named with the program: a save of another program (the windowed one has more
		// functions) is whole, and the player must learn which program can load it
		throw content_error("the saved Lua state uses the C function \"" + name + "\", which this program (" +
		                    FileSystem::GetFilename(Platform::GetProcessExecutableFile()) + ") lacks");
	}
	c->f = *f;
}

void SerializeLClosure(void* instance, ISerializer* s)
{
	LClosure* c = static_cast<LClosure*>(instance);
	if (!s->IsWriting() && LoadedSize(c) != std::size_t(c->nupvalues) * sizeof(UpVal*) + 40)
		Damaged("a Lua closure of " + std::to_string(c->nupvalues) + " upvalues in a block of " +
		        std::to_string(LoadedSize(c)) + " bytes");
	for (int i = 0; i < c->nupvalues; ++i)
		s->SerializeObjectPtr(reinterpret_cast<void**>(&c->upvals[i]), &creg::upvalClass);
}

void SerializeUdata(void* instance, ISerializer* s)
{
	Udata* u = static_cast<Udata*>(instance);
	// The header is written by hand because the whole record is registered as one custom part. The
	// sequence must stay equal on both sides: header, the two table references, length, then the
	// payload.
	SerializeGCRef(s, &u->uv.next);
	s->SerializeInt(&u->uv.tt, 1);
	s->SerializeInt(&u->uv.marked, 1);
	s->SerializeObjectPtr(reinterpret_cast<void**>(&u->uv.metatable), &creg::tableClass);
	s->SerializeObjectPtr(reinterpret_cast<void**>(&u->uv.env), &creg::tableClass);
	std::uint64_t len = u->uv.len;
	s->SerializeInt(&len, sizeof(len));
	if (!s->IsWriting()) {
		if (len > LoadedSize(u) || len + sizeof(Udata) != LoadedSize(u))
			Damaged("a user data of " + std::to_string(len) + " bytes in a block of " + std::to_string(LoadedSize(u)) +
			        " bytes");
		u->uv.len = static_cast<std::size_t>(len);
	}
	// The payload is copied byte for byte without being interpreted.
	s->Serialize(u + 1, static_cast<int>(len));
}

// ---------------------------------------------------------------- global state and threads

void SerializeStringTable(void* instance, ISerializer* s)
{
	stringtable* st = static_cast<stringtable*>(instance);
	if (!s->IsWriting()) {
		// Buckets are picked with a bit mask, so the size must be a power of two. For 1024 the
		// test is 1024 & 1023 = 0; for 1000 it is 1000 & 999 = 992, which is refused.
		if (st->size < 1 || st->size > MaxStringTableSize || (st->size & (st->size - 1)) != 0)
			Damaged("a string table of " + std::to_string(st->size) + " buckets");
		st->hash = LoadArray<GCObject*>(s, st->size);
	}
	// A bucket stores its first string only; the others follow through their next links. The
	// stored distribution serves the list checks and is then replaced by RebuildStringTable.
	for (int i = 0; i < st->size; ++i)
		SerializeGCRef(s, &st->hash[i]);
}

void SerializeGlobalState(void* instance, ISerializer* s)
{
	global_State* g = static_cast<global_State*>(instance);
	if (s->IsWriting()) {
		std::uint8_t atRoot = (g->sweepgc == &g->rootgc) ? 1 : 0;
		s->SerializeInt(&atRoot, 1);
		if (atRoot == 0) {
			// sweepgc points at a next link: the root's or that of some object. The link is the
			// first field of an object, so the address of the link is also the address of the
			// object and the cast finds it.
			GCObject* o = reinterpret_cast<GCObject*>(g->sweepgc);
			SerializeGCRef(s, &o);
		}
		return;
	}
	// Host pointers are set here and not read. The file and system functions stay null until the
	// host installs them, and the step budget starts out practically unlimited so that work done
	// while loading does not use it up.
	g->frealloc = luaContext.frealloc;
	g->ud = luaContext.ud;
	g->panic = luaContext.panic;
	g->buff = Mbuffer{};
	g->fopen_func = nullptr;
	g->popen_func = nullptr;
	g->pclose_func = nullptr;
	g->system_func = nullptr;
	g->remove_func = nullptr;
	g->rename_func = nullptr;
	g->stepsleft = LLONG_MAX;
	g->stepsout = nullptr;
	std::uint8_t atRoot = 0;
	s->SerializeInt(&atRoot, 1);
	if (atRoot > 1)
		Damaged("a sweep position marker " + std::to_string(atRoot));
	if (atRoot == 0) {
		// The collection restarts after loading (see the checks), so the position is read and dropped.
		creg::TemporaryScope scope(s);
		GCObject* o = nullptr;
		SerializeGCRef(s, &o);
	}
	g->sweepgc = &g->rootgc;
}

bool IsLuaFrame(const CallInfo* ci)
{
	// The test for a function has to come first: the base frame of a thread need not have one in
	// its slot, and clvalue would then read something else as a closure. The closure's isC byte
	// must already be loaded.
	return ttisfunction(ci->func) && !clvalue(ci->func)->c.isC;
}

/// The code the thread's own instruction pointer belongs to: the current
/// frame's when it runs Lua, else the frame's below it (the caller of a yield).
const Proto* ThreadPcOwner(const lua_State* L)
{
	if (L->ci > L->base_ci && IsLuaFrame(L->ci))
		return clvalue(L->ci->func)->l.p;
	if (L->ci > L->base_ci && IsLuaFrame(L->ci - 1))
		return clvalue((L->ci - 1)->func)->l.p;
	// No Lua code is involved, so WriteThread stores 0 as the position and CheckThread accepts
	// nothing else.
	return nullptr;
}

// Indexes stay in the pointer members until the whole state has been checked.
std::int64_t StoredIndex(const void* p)
{
	// Between ReadThread and PostLoadThread the savedpc members hold small numbers and not
	// addresses. Code that runs in between must read them through this function and must not
	// dereference them.
	return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p));
}
template <typename T> T* IndexPointer(std::int64_t index)
{
	return reinterpret_cast<T*>(static_cast<std::uintptr_t>(index));
}

void WriteThread(lua_State* L, ISerializer* s)
{
	// Slots from the top upwards are not written, so an open upvalue there would refer to a slot
	// the package does not contain.
	for (GCObject* o = L->openupval; o != nullptr; o = o->gch.next) {
		if (gco2uv(o)->v >= L->top)
			throw content_error("a Lua thread has an open upvalue above its stack top");
	}
	const std::int64_t frames = L->ci - L->base_ci;
	WriteIndex(s, frames);
	WriteIndex(s, L->base - L->stack);
	WriteIndex(s, L->top - L->stack);
	if (frames > 0) {
		const Proto* owner = ThreadPcOwner(L);
		WriteIndex(s, (owner != nullptr && L->savedpc != nullptr) ? L->savedpc - owner->code : 0);
	}
	// The rest of the stack comes back as nil, which is what zeroed memory means to the
	// interpreter. Slots are object instances because the v of an open upvalue refers to them.
	for (StkId slot = L->stack; slot < L->top; ++slot)
		s->SerializeObjectInstance(slot, &creg::tvalueClass);
	for (CallInfo* ci = L->base_ci; ci <= L->ci; ++ci) {
		WriteIndex(s, ci->base - L->stack);
		WriteIndex(s, ci->top - L->stack);
		WriteIndex(s, ci->func - L->stack);
		// The base frame runs no code, and the current frame's position is in the thread's own
		// savedpc. With three frames above the base, the records 1 and 2 store a position while 0
		// and 3 do not. ReadThread uses the same condition; a mismatch would shift the following
		// numbers.
		if (ci > L->base_ci && ci < L->ci)
			WriteIndex(s, (IsLuaFrame(ci) && ci->savedpc != nullptr) ? ci->savedpc - clvalue(ci->func)->l.p->code : 0);
		s->SerializeInt(&ci->nresults, 4);
		s->SerializeInt(&ci->tailcalls, 4);
	}
}

void ReadThread(lua_State* L, ISerializer* s)
{
	// Both sizes are held to fixed bounds before memory is requested, since the arrays are
	// allocated at full size although just the used part is in the package.
	if (L->stacksize < LUA_MINSTACK + EXTRA_STACK + 1 || L->stacksize > MaxStackSlots)
		Damaged("a thread stack of " + std::to_string(L->stacksize) + " slots");
	if (L->size_ci < 1 || L->size_ci > MaxCallInfos)
		Damaged("a thread with " + std::to_string(L->size_ci) + " call frames");
	const std::int64_t frames = ReadIndex(s);
	const std::int64_t base = ReadIndex(s);
	const std::int64_t top = ReadIndex(s);
	// The last slot ordinary pushes may use, as the interpreter computes stack_last. With an
	// EXTRA_STACK of 5 a stack of 45 slots gives 39, and the slots behind it are kept for error
	// handling.
	const std::int64_t lastSlot = L->stacksize - EXTRA_STACK - 1;
	if (frames < 0 || frames >= L->size_ci)
		Damaged("a thread in frame " + std::to_string(frames) + " of " + std::to_string(L->size_ci));
	// Slot 0 belongs to the base frame's function entry, so neither base nor top can be below 1.
	if (top < 1 || top > lastSlot || base < 1 || base > top)
		Damaged("a thread with stack base " + std::to_string(base) + " and top " + std::to_string(top) + " of " +
		        std::to_string(L->stacksize));
	L->savedpc = IndexPointer<const Instruction>((frames > 0) ? ReadIndex(s) : 0);

	L->base_ci = static_cast<CallInfo*>(LoadBlock(std::size_t(L->size_ci) * sizeof(CallInfo)));
	// The interpreter counts 40 bytes per call record although one takes 64. For 8 records 512
	// bytes are allocated and 320 counted; without the correction the state's memory count would
	// be off from the start.
	loading.totalBytes -= std::size_t(L->size_ci) * (sizeof(CallInfo) - CountedCallInfoBytes);
	L->stack = static_cast<TValue*>(LoadBlock(std::size_t(L->stacksize) * sizeof(TValue)));
	L->ci = L->base_ci + frames;
	L->end_ci = L->base_ci + L->size_ci - 1;
	L->stack_last = L->stack + lastSlot;
	L->top = L->stack + top;
	L->base = L->stack + base;

	s->CheckElementCount(static_cast<std::uint64_t>(top));
	for (std::int64_t i = 0; i < top; ++i)
		s->SerializeObjectInstance(&L->stack[i], &creg::tvalueClass);
	// A frame takes at least five numbers: base, top, function slot, result count and tail call
	// count. The check comes before the loop starts to read them.
	s->CheckElementCount(static_cast<std::uint64_t>(frames + 1) * 5);
	for (std::int64_t i = 0; i <= frames; ++i) {
		CallInfo* ci = L->base_ci + i;
		const std::int64_t ciBase = ReadIndex(s);
		const std::int64_t ciTop = ReadIndex(s);
		const std::int64_t ciFunc = ReadIndex(s);
		// The order function, base, top, last slot keeps the three pointers inside the stack, with
		// the function below its registers.
		if (ciFunc < 0 || ciFunc >= ciBase || ciBase > ciTop || ciTop > lastSlot)
			Damaged(fmt::format("a call frame with function slot {}, base {} and top {} in a stack of {}", ciFunc,
			                    ciBase, ciTop, L->stacksize));
		ci->base = L->stack + ciBase;
		ci->top = L->stack + ciTop;
		ci->func = L->stack + ciFunc;
		ci->savedpc = IndexPointer<const Instruction>((i > 0 && i < frames) ? ReadIndex(s) : 0);
		s->SerializeInt(&ci->nresults, 4);
		s->SerializeInt(&ci->tailcalls, 4);
	}
}

void SerializeThread(void* instance, ISerializer* s)
{
	lua_State* L = static_cast<lua_State*>(instance);
	if (s->IsWriting())
		WriteThread(L, s);
	else
		ReadThread(L, s);
}

void PostLoadThread(void* instance)
{
	if (!loading.validated)
		return;
	lua_State* L = static_cast<lua_State*>(instance);
	for (CallInfo* ci = L->base_ci; ci <= L->ci; ++ci) {
		const std::int64_t index = StoredIndex(ci->savedpc);
		// Becomes a real address only for frames that wait for a callee. The current frame gets
		// null, since its position is in the thread's savedpc, which is converted below.
		ci->savedpc =
		    (ci > L->base_ci && ci < L->ci && IsLuaFrame(ci)) ? clvalue(ci->func)->l.p->code + index : nullptr;
		ci->cl = (ci > L->base_ci && IsLuaFrame(ci)) ? &clvalue(ci->func)->l : nullptr;
		ci->k = (ci->cl != nullptr) ? ci->cl->p->k : nullptr;
		ci->leavesRun = false;
	}
	// Owner and offset must match the rule WriteThread used, so both ask ThreadPcOwner. The offset
	// was checked against the length of the owner's code before this runs.
	const Proto* owner = ThreadPcOwner(L);
	L->savedpc = (owner != nullptr) ? owner->code + StoredIndex(L->savedpc) : nullptr;
}

// ---------------------------------------------------------------- checks after reading

// Everything the interpreter would follow without looking: types of values
// and objects, links of the collector's lists, array bounds and positions.
class CStateChecker {
public:
	explicit CStateChecker(LG* lg) : lg(lg), g(&lg->g) {}

	void Run()
	{
		// The main thread sits inside the LG block and was not made by AllocObject, so it has to
		// be added by hand; without it, references to it would count as pointing at no object.
		for (auto& [o, kind] : loading.objects)
			kinds.insert_or_assign(o, kind);
		kinds.insert_or_assign(reinterpret_cast<GCObject*>(&lg->l), Kind::Thread);

		// Comes first because it proves that the lists end and fills openOwner, which CheckUpVal
		// consults. The three steps after the object checks change the state, so they may start
		// only when nothing can be refused any more. RebuildStringTable in particular overwrites
		// the next links checked here.
		CheckLists();
		CheckGlobals();
		// Threads last: their frames read the prototypes of the closures they run.
		for (auto& [o, kind] : kinds) {
			if (kind != Kind::Thread)
				CheckObject(o, kind);
		}
		for (auto& [o, kind] : kinds) {
			if (kind == Kind::Thread)
				CheckObject(o, kind);
		}
		NormaliseCollector();
		RebuildStringTable();
		g->totalbytes = loading.totalBytes - UncountedStateBytes;
	}

private:
	[[noreturn]] static void Fail(const std::string& what) { Damaged(what); }

	// Looks the address up among the loaded objects without dereferencing it, so it can be asked
	// about an arbitrary pointer, null included. The checks call it before they read through a
	// reference.
	const Kind* KindOf(const GCObject* o) const { return kinds.try_get(const_cast<GCObject*>(o)); }
	bool Is(const GCObject* o, Kind k) const
	{
		const Kind* known = KindOf(o);
		return known != nullptr && *known == k;
	}

	static int TagOf(Kind k)
	{
		switch (k) {
		case Kind::String:
			return LUA_TSTRING;
		case Kind::Table:
			return LUA_TTABLE;
		case Kind::CClosure:
		case Kind::LClosure:
			return LUA_TFUNCTION;
		case Kind::Udata:
			return LUA_TUSERDATA;
		case Kind::Thread:
			return LUA_TTHREAD;
		case Kind::Proto:
			return LUA_TPROTO;
		case Kind::UpVal:
			return LUA_TUPVAL;
		}
		return -1;
	}

	void Visit(GCObject* o, const char* list)
	{
		if (KindOf(o) == nullptr)
			Fail(std::string("the ") + list + " list links to something that is no object");
		// This also makes the list walks end: a list that runs in a circle comes back to an object
		// already visited and fails here.
		if (!visited.insert(o).second)
			Fail(std::string("an object sits twice in the collector's lists (") + list + ")");
	}

	void CheckLists()
	{
		// Everything but strings and open upvalues hangs in the root list, the
		// main thread among them and only user data after it.
		bool afterMain = false;
		bool sawMain = false;
		for (GCObject* o = g->rootgc; o != nullptr; o = o->gch.next) {
			Visit(o, "root");
			const Kind k = *KindOf(o);
			if (k == Kind::String)
				Fail("a string in the root list");
			if (afterMain && k != Kind::Udata)
				Fail("an object other than user data after the main thread in the root list");
			if (o == reinterpret_cast<GCObject*>(&lg->l)) {
				afterMain = true;
				sawMain = true;
			}
		}
		if (!sawMain)
			Fail("the main thread is missing from the root list");
		for (int i = 0; i < g->strt.size; ++i) {
			for (GCObject* o = g->strt.hash[i]; o != nullptr; o = o->gch.next) {
				Visit(o, "string");
				if (!Is(o, Kind::String))
					Fail("an object other than a string in the string table");
			}
		}
		// The list is a ring and tmudata points at its last element. The loop steps forward before
		// it visits, so the last element is visited at the end and exactly once.
		if (g->tmudata != nullptr) {
			GCObject* last = g->tmudata;
			GCObject* o = last;
			do {
				if (!Is(o, Kind::Udata))
					Fail("an object other than user data waits for its finalizer");
				o = o->gch.next;
				if (o == nullptr)
					Fail("the finalizer list is not a ring");
				Visit(o, "finalizer");
			} while (o != last);
		}
		// Open upvalues: each in its thread's list and in the global ring.
		for (auto& [o, kind] : kinds) {
			if (kind != Kind::Thread)
				continue;
			lua_State* th = gco2th(o);
			for (GCObject* u = th->openupval; u != nullptr; u = u->gch.next) {
				Visit(u, "open upvalue");
				if (!Is(u, Kind::UpVal))
					Fail("an object other than an upvalue in a thread's open upvalues");
				UpVal* uv = gco2uv(u);
				// Only the range is tested here; CheckUpVal tests that the address is the start of
				// a slot.
				if (uv->v < th->stack || uv->v >= th->stack + th->stacksize)
					Fail("an open upvalue outside its thread's stack");
				openOwner.insert_or_assign(uv, th);
			}
		}
		// Follows the ring from its head. Each element must be in openOwner before its links are
		// read, the link back must agree, and the count stops a ring that never returns to the
		// head. Together with the comparison below, the ring holds exactly the upvalues that the
		// threads list.
		std::size_t ring = 0;
		for (UpVal* uv = g->uvhead.u.l.next; uv != &g->uvhead; uv = uv->u.l.next) {
			if (uv == nullptr || openOwner.try_get(uv) == nullptr || uv->u.l.next == nullptr ||
			    uv->u.l.next->u.l.prev != uv || ++ring > openOwner.size())
				Fail("the ring of open upvalues is broken");
		}
		if (ring != openOwner.size() || g->uvhead.u.l.next->u.l.prev != &g->uvhead)
			Fail("the ring of open upvalues does not hold every open upvalue");
		// No object was visited twice and none was unknown, so equal counts mean each object sits
		// in one list. An object in no list would be out of the collector's reach and would not be
		// freed.
		if (visited.size() != kinds.size())
			Fail(std::to_string(kinds.size() - visited.size()) + " objects sit in none of the collector's lists");
	}

	void CheckGlobals()
	{
		if (g->mainthread != &lg->l)
			Fail("the global state names another main thread");
		if (!testbit(lg->l.marked, SFIXEDBIT))
			Fail("the main thread is not marked as fixed");
		if (g->strt.nuse != static_cast<lu_int32>(CountStrings()))
			Fail("the string table counts " + std::to_string(g->strt.nuse) + " strings");
		CheckTableValue(&g->l_registry, "the registry");
		// A type without a metatable has a null entry, which is allowed.
		for (Table* mt : g->mt)
			CheckTableRef(mt, true);
		for (TString* name : g->tmname) {
			if (!Is(reinterpret_cast<GCObject*>(name), Kind::String))
				Fail("a metamethod name is missing");
		}
		if (g->gcpause < 0 || g->gcpause > MaxGCPercent || g->gcstepmul < 0 || g->gcstepmul > MaxGCPercent)
			Fail("collector settings out of range");
	}

	std::size_t CountStrings() const
	{
		std::size_t n = 0;
		for (auto& [o, kind] : kinds)
			n += (kind == Kind::String) ? 1 : 0;
		return n;
	}

	void CheckTableRef(const Table* t, bool nullAllowed) const
	{
		if (t == nullptr && nullAllowed)
			return;
		if (!Is(reinterpret_cast<const GCObject*>(t), Kind::Table))
			Fail("a reference to a table names no table");
	}
	void CheckTableValue(const TValue* v, const char* what) const
	{
		if (!ttistable(v) || !Is(gcvalue(v), Kind::Table))
			Fail(std::string(what) + " is no table");
	}

	void CheckValue(const TValue* v, bool asKey = false) const
	{
		switch (v->tt) {
		case LUA_TNIL:
		case LUA_TBOOLEAN:
		case LUA_TLIGHTUSERDATA:
			return;
		case LUA_TNUMBER:
			// NaN is unequal to itself, so a lookup could not find the entry again; the
			// interpreter refuses such keys too.
			if (asKey && std::isnan(nvalue(v)))
				Fail("a table key is not a number");
			return;
		case LUA_TDEADKEY:
			if (!asKey)
				Fail("a dead key outside a table's keys");
			return;
		case LUA_TSTRING:
		case LUA_TTABLE:
		case LUA_TFUNCTION:
		case LUA_TUSERDATA:
		case LUA_TTHREAD: {
			const Kind* k = KindOf(gcvalue(v));
			if (k == nullptr || TagOf(*k) != v->tt)
				Fail("a value of type " + std::to_string(v->tt) + " refers to no object of its type");
			return;
		}
		}
		Fail("a value with type tag " + std::to_string(v->tt));
	}

	void CheckObject(GCObject* o, Kind kind)
	{
		if (o->gch.tt != TagOf(kind))
			Fail("an object of type " + std::to_string(TagOf(kind)) + " is marked as type " +
			     std::to_string(o->gch.tt));
		if (testbit(o->gch.marked, SFIXEDBIT) && o != reinterpret_cast<GCObject*>(&lg->l))
			Fail("an object other than the main thread is marked as the main thread");
		switch (kind) {
		case Kind::String:
			CheckString(rawgco2ts(o));
			break;
		case Kind::Table:
			CheckTable(gco2h(o));
			break;
		case Kind::CClosure:
			CheckCClosure(&gco2cl(o)->c);
			break;
		case Kind::LClosure:
			CheckLClosure(&gco2cl(o)->l);
			break;
		case Kind::Udata:
			CheckTableRef(gco2u(o)->metatable, true);
			CheckTableRef(gco2u(o)->env, false);
			break;
		case Kind::Thread:
			CheckThread(gco2th(o));
			break;
		case Kind::Proto:
			CheckProto(gco2p(o));
			break;
		case Kind::UpVal:
			CheckUpVal(gco2uv(o));
			break;
		}
	}

	static void CheckString(const TString* ts)
	{
		const lu_byte reserved = ts->tsv.reserved;
		// The mark is a position counted from 1, and 0 means an ordinary word: mark 1 belongs to
		// luaX_tokens[0]. The upper limit is tested before the table is read.
		if (reserved == 0)
			return;
		// The lexer turns this mark into a token: only the keyword itself may carry it.
		if (reserved > NUM_RESERVED || std::strcmp(getstr(ts), luaX_tokens[reserved - 1]) != 0)
			Fail("a string carries keyword mark " + std::to_string(reserved));
	}

	void CheckTable(Table* t)
	{
		CheckTableRef(t->metatable, true);
		for (int i = 0; i < t->sizearray; ++i)
			CheckValue(&t->array[i]);
		// The shared empty node belongs to the interpreter and has no stored content to check.
		if (t->node == static_cast<Node*>(GetDummyNode()))
			return;
		const int size = sizenode(t);
		bool byAddress = false;
		for (int i = 0; i < size; ++i) {
			Node* n = &t->node[i];
			CheckValue(&n->i_val);
			CheckValue(&n->i_key.tvk, true);
			// A dead key is allowed only where the value is nil, since such an entry cannot be
			// looked up or moved to another node.
			if (!ttisnil(&n->i_val) && (ttisnil(&n->i_key.tvk) || n->i_key.nk.tt == LUA_TDEADKEY))
				Fail("a table value without a key");
			Node* next = n->i_key.nk.next;
			if (next != nullptr && (next < t->node || next >= t->node + size))
				Fail("a table's collision chain leaves its nodes");
			byAddress = byAddress || KeyHashedByAddress(n->i_key.nk.tt);
		}
		CheckChains(t, size);
		// Address-hashed tables are rebuilt through the interpreter after loading.
		if (!byAddress)
			CheckPlacement(t, size);
	}

	// Chains must be simple paths: at most one node leads to each, no rings.
	void CheckChains(Table* t, int size)
	{
		// Records for each node the start of its chain and its distance from there. With four
		// nodes linked 2 to 0 and 0 to 3, the chains start at 1 and 2, and nodes 2, 0, 3 get the
		// distances 0, 1, 2. If 0 and 3 pointed at each other, neither would be a start, and only
		// two of the four nodes would be reached.
		chainPos.assign(size, -1);
		chainHead.assign(size, -1);
		std::vector<std::uint8_t> hasPred(size, 0);
		for (int i = 0; i < size; ++i) {
			Node* next = t->node[i].i_key.nk.next;
			if (next == nullptr)
				continue;
			const int j = static_cast<int>(next - t->node);
			if (hasPred[j] != 0)
				Fail("two collision chains of a table merge");
			hasPred[j] = 1;
		}
		int placed = 0;
		for (int i = 0; i < size; ++i) {
			if (hasPred[i] != 0)
				continue;
			int pos = 0;
			for (Node* n = &t->node[i]; n != nullptr; n = n->i_key.nk.next, ++pos) {
				const int j = static_cast<int>(n - t->node);
				chainHead[j] = i;
				chainPos[j] = pos;
				++placed;
			}
		}
		if (placed != size)
			Fail("a table's collision chain runs in a ring");
	}

	// Each key must be found from its main position, or inserting would walk off a chain.
	void CheckPlacement(Table* t, int size)
	{
		for (int i = 0; i < size; ++i) {
			const Node* n = &t->node[i];
			if (ttisnil(&n->i_val))
				continue;
			// A lookup starts at the key's main position and follows the links, so that position
			// must lie on the same chain and not behind the key. In the chain 2, 0, 3 a key in
			// node 3 is found from main position 0; with main position 1 it would be lost.
			const int mp = MainPosition(&n->i_key.tvk, size);
			if (chainHead[mp] != chainHead[i] || chainPos[mp] > chainPos[i])
				Fail("a table key sits where lookups cannot find it");
		}
	}

	static int MainPosition(const TValue* key, int size)
	{
		// Must give the same result as the interpreter's own hashing, or intact tables would be
		// refused. Key types not handled below do not get here: CheckTable skips tables with
		// address keys and has refused a value with a nil or dead key.
		const unsigned mask = static_cast<unsigned>(size - 1);
		switch (key->tt) {
		case LUA_TNUMBER: {
			const lua_Number n = nvalue(key);
			// Zero and negative zero are equal as keys but have different bits, so both go to the
			// first node.
			if (n == 0)
				return 0;
			std::uint32_t bits = 0;
			std::memcpy(&bits, &n, sizeof(bits));
			// The divisor is the mask with its lowest bit set, so a table with one node divides by
			// 1 and not by 0. The number 1 as a 4-byte float has the bits 1065353216; with 8 nodes
			// it lands in 1065353216 % 7 = 4.
			return static_cast<int>(bits % (mask | 1u));
		}
		case LUA_TSTRING:
			return static_cast<int>(rawtsvalue(key)->tsv.hash & mask);
		case LUA_TBOOLEAN:
			return static_cast<int>(static_cast<unsigned>(bvalue(key)) & mask);
		}
		return 0;
	}

	void CheckCClosure(CClosure* c)
	{
		if (c->isC != 1)
			Fail("a C closure not marked as one");
		CheckTableRef(c->env, false);
		for (int i = 0; i < c->nupvalues; ++i)
			CheckValue(&c->upvalue[i]);
	}

	void CheckLClosure(LClosure* c)
	{
		if (c->isC != 0)
			Fail("a Lua closure marked as a C closure");
		CheckTableRef(c->env, false);
		if (!Is(reinterpret_cast<GCObject*>(c->p), Kind::Proto))
			Fail("a Lua closure without its prototype");
		// The code verifier limits upvalue indexes by the prototype's count, not by the closure's.
		// If the closure had fewer, verified code could still read past its array. The prototype
		// is confirmed as one before its count is read.
		if (c->nupvalues != c->p->nups)
			Fail("a Lua closure with " + std::to_string(c->nupvalues) + " upvalues for a prototype of " +
			     std::to_string(c->p->nups));
		for (int i = 0; i < c->nupvalues; ++i) {
			if (!Is(reinterpret_cast<GCObject*>(c->upvals[i]), Kind::UpVal))
				Fail("a Lua closure's upvalue is missing");
		}
	}

	void CheckUpVal(UpVal* uv)
	{
		if (uv->v == &uv->u.value) {
			if (openOwner.try_get(uv) != nullptr)
				Fail("a closed upvalue in a list of open ones");
			CheckValue(uv->v);
			return;
		}
		lua_State* const* th = openOwner.try_get(uv);
		if (th == nullptr)
			Fail("an open upvalue that no thread lists");
		// Measured in bytes, because the difference of two slot pointers would hide a remainder:
		// an offset of 24 is one and a half slots of 16 bytes.
		const std::ptrdiff_t offset =
		    reinterpret_cast<const char*>(uv->v) - reinterpret_cast<const char*>((*th)->stack);
		if (offset < 0 || offset % static_cast<std::ptrdiff_t>(sizeof(TValue)) != 0)
			Fail("an open upvalue between stack slots");
	}

	void CheckProto(Proto* p)
	{
		if (!Is(reinterpret_cast<GCObject*>(p->source), Kind::String))
			Fail("a function prototype without source name");
		for (int i = 0; i < p->sizek; ++i) {
			const int tt = p->k[i].tt;
			if (tt != LUA_TNIL && tt != LUA_TBOOLEAN && tt != LUA_TNUMBER && tt != LUA_TSTRING)
				Fail("a function constant of type " + std::to_string(tt));
			CheckValue(&p->k[i]);
		}
		for (int i = 0; i < p->sizep; ++i) {
			if (!Is(reinterpret_cast<GCObject*>(p->p[i]), Kind::Proto))
				Fail("a nested function prototype is missing");
		}
		for (int i = 0; i < p->sizelocvars; ++i) {
			const TString* name = p->locvars[i].varname;
			if (name != nullptr && !Is(reinterpret_cast<const GCObject*>(name), Kind::String))
				Fail("a local variable name is no string");
		}
		// Upvalue names are debug information and may be absent as a whole, but not in part.
		if (p->sizeupvalues != 0 && p->sizeupvalues != p->nups)
			Fail("a prototype names " + std::to_string(p->sizeupvalues) + " of " + std::to_string(p->nups) +
			     " upvalues");
		for (int i = 0; i < p->sizeupvalues; ++i) {
			if (!Is(reinterpret_cast<GCObject*>(p->upvalues[i]), Kind::String))
				Fail("an upvalue name is no string");
		}
		// The verifier of loaded chunks: registers, constants, jumps and nested functions.
		if (!luaG_checkcode(p))
			Fail("a function prototype holds code that does not verify");
		// The machine takes a tail call's result count for granted; the verifier does not check it.
		for (int pc = 0; pc < p->sizecode; ++pc) {
			// In the instruction, C is the number of wanted results plus one, and 0 stands for as
			// many as the callee returns.
			if (GET_OPCODE(p->code[pc]) == OP_TAILCALL && GETARG_C(p->code[pc]) != 0)
				Fail("a tail call that expects a fixed number of results");
		}
		// Comes after the verifier and the scan above have seen the code as it was stored.
		luaP_numberforms(p);
	}

	static bool IsSetlistData(const Proto* p, int pc)
	{
		// A SETLIST with C = 0 is followed by a word of plain data, which can itself look like a
		// SETLIST. An odd run of such words before pc means pc is data. After a single one, pc is
		// its data; after two, the second was the data of the first and pc is an instruction
		// again.
		int j = 0;
		while (j < pc && GET_OPCODE(p->code[pc - 1 - j]) == OP_SETLIST && GETARG_C(p->code[pc - 1 - j]) == 0)
			++j;
		return (j & 1) != 0;
	}

	const Proto* FrameProto(const CallInfo* ci) const
	{
		if (!ttisfunction(ci->func))
			return nullptr;
		// Unlike IsLuaFrame this asks the record of loaded objects and not the closure's own byte.
		// Null stands for a C function as well as for a slot without a function.
		const GCObject* f = gcvalue(ci->func);
		return Is(f, Kind::LClosure) ? f->cl.l.p : nullptr;
	}

	void CheckThread(lua_State* th)
	{
		if (th->l_G != g)
			Fail("a thread of another global state");
		if (th->status > LUA_ERRERR)
			Fail("a thread with status " + std::to_string(th->status));
		CheckTableValue(&th->l_gt, "a thread's globals table");
		// The test against the frame record is needed because base is stored twice, in the thread
		// and in its current frame, and the two may differ.
		if (th->base < th->ci->base || th->base > th->top)
			Fail("a thread's stack base lies outside its frame");
		// errfunc is a byte offset from the start of the stack and 0 means no handler. It must be
		// a multiple of 16, the size of a slot.
		const std::int64_t stackBytes = std::int64_t(th->stacksize) * std::int64_t(sizeof(TValue));
		if (th->errfunc < 0 || th->errfunc >= stackBytes || th->errfunc % std::int64_t(sizeof(TValue)) != 0)
			Fail("a thread's error handler lies outside its stack");
		if (th->nCcalls > LUAI_MAXCCALLS || th->baseCcalls > LUAI_MAXCCALLS + 1)
			Fail("a thread's C call depth is out of range");
		// Hooks are not saved: without the function, its mask would only mislead.
		th->hook = nullptr;
		th->hookmask = 0;
		th->hookcount = th->basehookcount;
		for (StkId slot = th->stack; slot < th->top; ++slot)
			CheckValue(slot);
		const bool isMain = (th == &lg->l);
		const std::int64_t lastSlot = th->stack_last - th->stack;
		for (CallInfo* ci = th->base_ci; ci <= th->ci; ++ci) {
			// The base frame is never returned from; its counts mean nothing.
			if (ci == th->base_ci)
				continue;
			const std::int64_t func = ci->func - th->stack;
			// Results are copied down from the function's slot onwards, so the slot number plus
			// the expected count must stay within the stack. LUA_MULTRET, which is -1, leaves the
			// count open.
			if (ci->nresults < LUA_MULTRET || (ci->nresults >= 0 && func + ci->nresults > lastSlot))
				Fail("a call frame expects " + std::to_string(ci->nresults) + " results");
			if (ci->func >= th->top || !ttisfunction(ci->func))
				Fail("a call frame without its function");
			const Proto* p = FrameProto(ci);
			if (p == nullptr)
				continue;
			// The verifier has limited the code to maxstacksize registers, so a frame that large
			// keeps the register accesses within the stack.
			if (ci->base + p->maxstacksize > ci->top)
				Fail("a Lua call frame smaller than its function's registers");
			if (ci == th->ci)
				continue;
			const std::int64_t pc = StoredIndex(ci->savedpc);
			if (pc < 0 || pc > p->sizecode)
				Fail("a call frame's instruction " + std::to_string(pc) + " of " + std::to_string(p->sizecode));
			// Frames of other threads resume here: right after a call, at a real
			// instruction; a Lua callee returns into its caller's call only.
			if (isMain)
				continue;
			const bool calleeIsLua = IsLuaFrame(ci + 1);
			// OP_MOVE stands in when there is no instruction before pc; it is not a call, so the
			// condition below refuses the frame. A tail call to a Lua function reuses its caller's
			// frame, so a frame can wait behind OP_TAILCALL only when its callee is a C function.
			const OpCode before = (pc >= 1 && pc <= p->sizecode) ? GET_OPCODE(p->code[pc - 1]) : OP_MOVE;
			if (pc < 1 || pc >= p->sizecode || IsSetlistData(p, static_cast<int>(pc)) ||
			    !(before == OP_CALL || (before == OP_TAILCALL && !calleeIsLua)))
				Fail("a suspended frame does not continue after a call");
		}
		const Proto* owner = ThreadPcOwner(th);
		const std::int64_t pc = StoredIndex(th->savedpc);
		if (pc < 0 || pc > ((owner != nullptr) ? owner->sizecode : 0))
			Fail("a thread's instruction " + std::to_string(pc) + " lies outside its function");
		// A thread usually yields inside a C function and goes on in the Lua frame below it, which
		// must then exist. If a Lua frame is on top, the thread goes on at its own position, which
		// must be a real instruction. In that case ThreadPcOwner has returned this frame's
		// prototype, so owner is not null.
		if (th->status == LUA_YIELD) {
			const bool fromC = th->ci > th->base_ci && !IsLuaFrame(th->ci);
			if (th->ci == th->base_ci || (fromC && (th->ci - 1 == th->base_ci || FrameProto(th->ci - 1) == nullptr)))
				Fail("a suspended thread without the frame it continues in");
			if (!fromC && (pc >= owner->sizecode || IsSetlistData(owner, static_cast<int>(pc))))
				Fail("a suspended thread continues outside its code");
		}
	}

	// Links of the collector's gray lists are not saved: restart the cycle
	// with every object white, finishing pending finalizers first.
	void NormaliseCollector()
	{
		// Exactly one of the two white bits may be current. If the package has both or neither,
		// the first is taken; the choice does not matter, because the objects are all recoloured
		// with it below.
		lu_byte white = g->currentwhite & WHITEBITS;
		if (white != bitmask(WHITE0BIT) && white != bitmask(WHITE1BIT))
			white = bitmask(WHITE0BIT);
		// The fixed mark in the current white keeps fixed objects out of every sweep.
		g->currentwhite = static_cast<lu_byte>(white | bitmask(FIXEDBIT));
		// Only the colour bits are replaced. Other marks stay, such as the one that says a user
		// data has been finalized.
		for (auto& [o, kind] : kinds)
			o->gch.marked = static_cast<lu_byte>((o->gch.marked & ~(WHITEBITS | bitmask(BLACKBIT))) | white);
		g->gcstate = (g->tmudata != nullptr) ? GCSfinalize : GCSpause;
		g->gray = nullptr;
		g->grayagain = nullptr;
		g->weak = nullptr;
		g->sweepstrgc = 0;
		g->sweepgc = &g->rootgc;
	}

	// Strings go into the buckets of their recomputed hashes.
	void RebuildStringTable()
	{
		for (int i = 0; i < g->strt.size; ++i)
			g->strt.hash[i] = nullptr;
		for (auto& [o, kind] : kinds) {
			if (kind != Kind::String)
				continue;
			// The mask works because SerializeStringTable accepted powers of two only. Strings are
			// found by hash bucket, so one in a wrong bucket would be created a second time and
			// then compare unequal to itself.
			GCObject*& head = g->strt.hash[lmod(gco2ts(o)->hash, g->strt.size)];
			o->gch.next = head;
			head = o;
		}
	}

	LG* lg;
	global_State* g;
	emilib::HashMap<GCObject*, Kind> kinds;
	emilib::HashSet<GCObject*> visited;
	// The thread whose stack an open upvalue points into. CheckLists fills it; an upvalue that is
	// not in it must be closed.
	emilib::HashMap<const UpVal*, lua_State*> openOwner;
	// Work space for one table, kept as members so that it is not allocated again for each. The
	// content is valid from CheckChains to CheckPlacement of the same table.
	std::vector<int> chainHead;
	std::vector<int> chainPos;
};

void CheckLoadedState(void*)
{
	if (luaContext.lg == nullptr)
		Damaged("the package holds no Lua state");
	CStateChecker(luaContext.lg).Run();
	loading.validated = true;
}

// ---------------------------------------------------------------- registration of the mirror records

void RegisterTValue(Class* c)
{
	SMembers m{c};
	// How the value is stored depends on tt, so it is left to the serialize function, which runs
	// after tt is known.
	m.Custom("value", offsetof(TValue, value), 8);
	m.Int32("tt", offsetof(TValue, tt));
	c->serializeFunc = SerializeTValue;
}

void RegisterNode(Class* c)
{
	SMembers m{c};
	m.Custom("i_val", offsetof(Node, i_val), sizeof(TValue));
	m.Custom("i_key", offsetof(Node, i_key), 24);
	c->serializeFunc = SerializeNode;
}

void RegisterTable(Class* c)
{
	SMembers m{c};
	m.Header();
	m.Byte("flags", offsetof(Table, flags));
	m.Byte("lsizenode", offsetof(Table, lsizenode));
	m.Ref("metatable", offsetof(Table, metatable), &creg::tableClass);
	m.Custom("array", offsetof(Table, array), 8);
	m.Custom("node", offsetof(Table, node), 8);
	m.Custom("lastfree", offsetof(Table, lastfree), 8);
	m.Ignored("gclist", offsetof(Table, gclist), 8);
	m.Int32("sizearray", offsetof(Table, sizearray));
	c->serializeFunc = SerializeTable;
	c->postLoadFunc = PostLoadTable;
}

void RegisterLocVar(Class* c)
{
	SMembers m{c};
	m.Ref("varname", offsetof(LocVar, varname), &creg::tstringClass);
	m.Int32("startpc", offsetof(LocVar, startpc));
	m.Int32("endpc", offsetof(LocVar, endpc));
}

void RegisterProto(Class* c)
{
	SMembers m{c};
	m.Header();
	m.Custom("k", offsetof(Proto, k), 8);
	m.Custom("code", offsetof(Proto, code), 8);
	m.Custom("p", offsetof(Proto, p), 8);
	m.Custom("lineinfo", offsetof(Proto, lineinfo), 8);
	m.Custom("locvars", offsetof(Proto, locvars), 8);
	m.Custom("upvalues", offsetof(Proto, upvalues), 8);
	m.Ref("source", offsetof(Proto, source), &creg::tstringClass);
	m.Int32("sizeupvalues", offsetof(Proto, sizeupvalues));
	m.Int32("sizek", offsetof(Proto, sizek));
	m.Int32("sizecode", offsetof(Proto, sizecode));
	m.Int32("sizelineinfo", offsetof(Proto, sizelineinfo));
	m.Int32("sizep", offsetof(Proto, sizep));
	m.Int32("sizelocvars", offsetof(Proto, sizelocvars));
	m.Int32("linedefined", offsetof(Proto, linedefined));
	m.Int32("lastlinedefined", offsetof(Proto, lastlinedefined));
	m.Ignored("gclist", offsetof(Proto, gclist), 8);
	m.Byte("nups", offsetof(Proto, nups));
	m.Byte("numparams", offsetof(Proto, numparams));
	m.Byte("is_vararg", offsetof(Proto, is_vararg));
	m.Byte("maxstacksize", offsetof(Proto, maxstacksize));
	c->serializeFunc = SerializeProto;
}

void RegisterUpVal(Class* c)
{
	SMembers m{c};
	m.Header();
	// Refers to a stack slot when open and to the upvalue's own value when closed; both are stored
	// as instances of the value record.
	m.Ref("v", offsetof(UpVal, v), &creg::tvalueClass);
	m.Custom("u", offsetof(UpVal, u), 16);
	c->serializeFunc = SerializeUpVal;
}

void RegisterTString(Class* c)
{
	SMembers m{c};
	m.Custom("u", 0, sizeof(TString));
	c->serializeFunc = SerializeTString;
	// Tells the serializer how large the block is, since the characters lie behind the record. The
	// formula must agree with the test in SerializeTString, or saved strings would be refused on
	// loading.
	c->getSizeFunc = [](void* instance) -> std::size_t {
		return static_cast<TString*>(instance)->tsv.len + sizeof(TString) + 1;
	};
}

// Both closure structs begin with the same fields, so the offsets of the C closure serve for the
// Lua closure as well.
void RegisterClosureHeader(SMembers& m)
{
	m.Header();
	m.Byte("isC", offsetof(CClosure, isC));
	m.Byte("nupvalues", offsetof(CClosure, nupvalues));
	m.Ignored("gclist", offsetof(CClosure, gclist), 8);
	m.Ref("env", offsetof(CClosure, env), &creg::tableClass);
}

void RegisterCClosure(Class* c)
{
	SMembers m{c};
	RegisterClosureHeader(m);
	m.Custom("f", offsetof(CClosure, f), 8);
	c->serializeFunc = SerializeCClosure;
	c->getSizeFunc = [](void* instance) -> std::size_t {
		return std::size_t(static_cast<CClosure*>(instance)->nupvalues) * sizeof(TValue) + 40;
	};
}

void RegisterLClosure(Class* c)
{
	SMembers m{c};
	RegisterClosureHeader(m);
	m.Ref("p", offsetof(LClosure, p), &creg::protoClass);
	c->serializeFunc = SerializeLClosure;
	c->getSizeFunc = [](void* instance) -> std::size_t {
		return std::size_t(static_cast<LClosure*>(instance)->nupvalues) * sizeof(UpVal*) + 40;
	};
}

void RegisterUdata(Class* c)
{
	SMembers m{c};
	m.Custom("u", 0, sizeof(Udata));
	c->serializeFunc = SerializeUdata;
	c->getSizeFunc = [](void* instance) -> std::size_t {
		return static_cast<Udata*>(instance)->uv.len + sizeof(Udata);
	};
}

void RegisterStringTable(Class* c)
{
	SMembers m{c};
	m.Custom("hash", offsetof(stringtable, hash), 8);
	m.Int32("nuse", offsetof(stringtable, nuse));
	m.Int32("size", offsetof(stringtable, size));
	c->serializeFunc = SerializeStringTable;
}

void RegisterGlobalState(Class* c)
{
	SMembers m{c};
	m.Embedded("strt", offsetof(global_State, strt), &creg::stringtableClass);
	m.Ignored("frealloc", offsetof(global_State, frealloc), 8);
	m.Ignored("ud", offsetof(global_State, ud), 8);
	m.Byte("currentwhite", offsetof(global_State, currentwhite));
	m.Byte("gcstate", offsetof(global_State, gcstate));
	m.Int32("sweepstrgc", offsetof(global_State, sweepstrgc));
	m.GCRef("rootgc", offsetof(global_State, rootgc));
	m.Custom("sweepgc", offsetof(global_State, sweepgc), 8);
	// The three gray lists are part of the byte form, but their inner links are not, so
	// NormaliseCollector sets the heads to null after loading.
	m.GCRef("gray", offsetof(global_State, gray));
	m.GCRef("grayagain", offsetof(global_State, grayagain));
	m.GCRef("weak", offsetof(global_State, weak));
	m.GCRef("tmudata", offsetof(global_State, tmudata));
	m.Ignored("buff", offsetof(global_State, buff), sizeof(Mbuffer));
	m.Int64("GCthreshold", offsetof(global_State, GCthreshold));
	// The stored number is replaced at the end of the checks by the sum of the blocks that were
	// really allocated.
	m.Int64("totalbytes", offsetof(global_State, totalbytes));
	m.Int64("estimate", offsetof(global_State, estimate));
	m.Int64("gcdept", offsetof(global_State, gcdept));
	m.Int32("gcpause", offsetof(global_State, gcpause));
	m.Int32("gcstepmul", offsetof(global_State, gcstepmul));
	m.Ignored("panic", offsetof(global_State, panic), 8);
	m.Embedded("l_registry", offsetof(global_State, l_registry), &creg::tvalueClass);
	m.Ref("mainthread", offsetof(global_State, mainthread), &creg::luaStateClass);
	m.Embedded("uvhead", offsetof(global_State, uvhead), &creg::upvalClass);
	m.Add("mt", std::make_unique<RefArrayType>(&creg::tableClass, NUM_TAGS), offsetof(global_State, mt), 8);
	m.Add("tmname", std::make_unique<RefArrayType>(&creg::tstringClass, TM_N), offsetof(global_State, tmname), 8);
	m.Ignored("fopen_func", offsetof(global_State, fopen_func), 8);
	m.Ignored("popen_func", offsetof(global_State, popen_func), 8);
	m.Ignored("pclose_func", offsetof(global_State, pclose_func), 8);
	m.Ignored("system_func", offsetof(global_State, system_func), 8);
	m.Ignored("remove_func", offsetof(global_State, remove_func), 8);
	m.Ignored("rename_func", offsetof(global_State, rename_func), 8);
	// Not saved: the lists start empty after loading (as do the records' lists behind the
	// saved part).
	m.Ignored("freetables", offsetof(global_State, freetables), sizeof(global_State::freetables));
	// The host sets the budget again around each call it makes.
	m.Ignored("stepsleft", offsetof(global_State, stepsleft), 8);
	m.Ignored("stepsout", offsetof(global_State, stepsout), 8);
	c->serializeFunc = SerializeGlobalState;
}

void RegisterLuaState(Class* c)
{
	SMembers m{c};
	m.Header();
	m.Byte("status", offsetof(lua_State, status));
	// The pointers into the stack and the call records are custom parts, because SerializeThread
	// turns them into indexes. stacksize and size_ci are plain members and therefore known when
	// ReadThread allocates the two arrays.
	m.Custom("top", offsetof(lua_State, top), 8);
	m.Custom("base", offsetof(lua_State, base), 8);
	m.Ref("l_G", offsetof(lua_State, l_G), &creg::globalStateClass);
	m.Custom("ci", offsetof(lua_State, ci), 8);
	m.Custom("savedpc", offsetof(lua_State, savedpc), 8);
	m.Custom("stack_last", offsetof(lua_State, stack_last), 8);
	m.Custom("stack", offsetof(lua_State, stack), 8);
	m.Custom("end_ci", offsetof(lua_State, end_ci), 8);
	m.Custom("base_ci", offsetof(lua_State, base_ci), 8);
	m.Int32("stacksize", offsetof(lua_State, stacksize));
	m.Int32("size_ci", offsetof(lua_State, size_ci));
	m.Int16("nCcalls", offsetof(lua_State, nCcalls));
	m.Int16("baseCcalls", offsetof(lua_State, baseCcalls));
	m.Byte("hookmask", offsetof(lua_State, hookmask));
	m.Byte("allowhook", offsetof(lua_State, allowhook));
	m.Int32("basehookcount", offsetof(lua_State, basehookcount));
	m.Int32("hookcount", offsetof(lua_State, hookcount));
	m.Ignored("hook", offsetof(lua_State, hook), 8);
	m.Embedded("l_gt", offsetof(lua_State, l_gt), &creg::tvalueClass);
	m.Ignored("env", offsetof(lua_State, env), sizeof(TValue));
	m.GCRef("openupval", offsetof(lua_State, openupval));
	m.Ignored("gclist", offsetof(lua_State, gclist), 8);
	m.Ignored("errorJmp", offsetof(lua_State, errorJmp), 8);
	m.Int64("errfunc", offsetof(lua_State, errfunc));
	c->serializeFunc = SerializeThread;
	c->postLoadFunc = PostLoadThread;
}

void RegisterLG(Class* c)
{
	SMembers m{c};
	m.Embedded("l", offsetof(LG, l), &creg::luaStateClass);
	m.Embedded("g", offsetof(LG, g), &creg::globalStateClass);
}

} // namespace

namespace creg {

void SerializeLuaState(ISerializer* s, lua_State** L)
{
	if (s->IsWriting()) {
		// The collector's lists reach garbage too; what is written should not
		// depend on how far the last cycle got (nor fail on an unnamed opener
		// that is long unreachable).
		lua_gc(*L, LUA_GCCOLLECT, 0);
		// The ring head uses only its two links. Its other pointers are set to null because the
		// upvalue record would otherwise follow them, and v = null also makes SerializeUpVal take
		// the head for an open upvalue.
		global_State* g = (*L)->l_G;
		g->uvhead.next = nullptr;
		g->uvhead.v = nullptr;
		s->SerializeObjectInstance(reinterpret_cast<LG*>(g->mainthread), &lgClass);
		return;
	}
	if (luaContext.frealloc == nullptr)
		throw content_error("a Lua state cannot be loaded before a context is copied from a live state");
	// Allocated at the interpreter's full size, though the record describes fewer bytes, since the
	// state will free the block at that size.
	LG* lg = static_cast<LG*>(LoadBlock(sizeof(LG)));
	luaContext.lg = lg;
	*L = &lg->l;
	// References may point at objects that are read later, so the checks have to wait until the
	// package has been read completely.
	s->AddPostLoadCallback(CheckLoadedState, nullptr);
	s->SerializeObjectInstance(lg, &lgClass);
}

void SerializeLuaThread(ISerializer* s, lua_State** L)
{
	s->SerializeObjectPtr(reinterpret_cast<void**>(L), &luaStateClass);
}

void CopyLuaContext(lua_State* L)
{
	luaContext.ud = G(L)->ud;
	luaContext.frealloc = G(L)->frealloc;
	luaContext.panic = G(L)->panic;
}

void RegisterCFunction(const char* name, lua_CFunction f)
{
	// A function found under string.len and later under len is saved as len, the shorter name,
	// while both names still load it. Between names of equal length the first one stays.
	// Registering a name again replaces its function.
	nameToFunc.insert_or_assign(name, f);
	std::string* known = funcToName.try_get(f);
	if (known == nullptr)
		funcToName.insert_or_assign(f, name);
	else if (std::strlen(name) < known->size())
		*known = name;
}

void UnregisterAllCFunctions()
{
	nameToFunc.clear();
	funcToName.clear();
}

// Null for an unknown function. The pointer leads into the map, so it holds only until the map
// next changes.
const std::string* GetCFunctionName(lua_CFunction f)
{
	return funcToName.try_get(f);
}

void AutoRegisterCFunctions(const std::string& prefix, lua_State* L)
{
	ScopedOnceTimer timer("creg::AutoRegisterCFunctions(" + prefix + ")");
	// Pushed as ordinary stack entries, because the walk expects its table on top of the stack.
	// The registry is walked too, as it leads to functions that no global reaches, such as those
	// in the metatables of user data types.
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	RecursiveAutoRegisterTable(prefix, L, 0);
	lua_pop(L, 1);
	lua_pushvalue(L, LUA_REGISTRYINDEX);
	RecursiveAutoRegisterTable(prefix, L, 0);
	lua_pop(L, 1);
}

void RecursiveAutoRegisterTable(const std::string& prefix, lua_State* L, int depth)
{
	// Tables can contain themselves, and no list of visited ones is kept; the depth limit is what
	// ends the walk. Functions found deeper stay unregistered.
	if (depth > 7)
		return;
	lua_checkstack(L, 4);
	// The pop stands in the loop's step, so a continue removes the value as well and leaves the
	// key for lua_next.
	for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) {
		std::string key;
		// The type is tested first because lua_tostring would turn a number key into a string in
		// place, and lua_next would then lose its position.
		if (lua_type(L, -2) == LUA_TSTRING)
			key = lua_tostring(L, -2);
		else
			key = std::to_string(lua_tointeger(L, -2));
		const std::string name = prefix + key;
		if (lua_iscfunction(L, -1)) {
			RecursiveAutoRegisterFunction(name, L, depth + 1);
		} else if (lua_type(L, -1) == LUA_TTABLE && !(key == "_G" && depth > 1)) {
			RecursiveAutoRegisterTable(name + ".", L, depth + 1);
		} else if (lua_type(L, -1) == LUA_TTABLE) {
			continue; // a nested _G: skipped with its metatable
		}
		if (lua_getmetatable(L, -1) != 0) {
			RecursiveAutoRegisterTable(name + ".__mt.", L, depth + 1);
			lua_pop(L, 1);
		}
	}
}

void RecursiveAutoRegisterFunction(const std::string& name, lua_State* L, int depth)
{
	if (depth > 7)
		return;
	RegisterCFunction(name.c_str(), lua_tocfunction(L, -1));
	lua_checkstack(L, 2);
	// Reaches functions that are held only by another function. The loop ends without leftovers
	// because lua_getupvalue pushes nothing when it returns null. The first upvalue of f is named
	// f::1, and a table there adds its keys without a dot, as in f::1key.
	for (int i = 1; lua_getupvalue(L, -1, i) != nullptr; ++i) {
		const std::string upName = name + "::" + std::to_string(i);
		if (lua_iscfunction(L, -1))
			RecursiveAutoRegisterFunction(upName, L, depth + 1);
		else if (lua_type(L, -1) == LUA_TTABLE)
			RecursiveAutoRegisterTable(upName, L, depth + 1);
		lua_pop(L, 1);
	}
}

void SaveLuaState(std::ostream* out, lua_State* L, lua_State* thread)
{
	CLuaStateCollector collector;
	// Must be set before the save, because the collector's Serialize writes no state without it.
	collector.valid = true;
	collector.L = L;
	collector.L_GC = thread;
	COutputStreamSerializer s;
	try {
		s.SavePackage(out, &collector, &CLuaStateCollector::creg_class);
	} catch (const content_error&) {
		inClosure = false;
		throw;
	} catch (const std::exception& e) {
		// Callers then have one type of exception to handle for a failed save, and the original
		// text is kept.
		inClosure = false;
		throw content_error(std::string("the Lua state cannot be saved: ") + e.what());
	}
}

namespace {
	// A saved state holds the Lua records and its collector only: objects of
	// other classes would outlive a load that hands back nothing but the state.
	void CheckPackageClasses(std::istream* in)
	{
		// Looks ahead before an object is created and puts the stream back to this position at the
		// end, so that LoadPackage starts where the caller stood.
		const std::streamoff start = in->tellg();
		unsigned char raw[package::HeaderSize];
		if (start < 0 || !in->read(reinterpret_cast<char*>(raw), sizeof(raw)) ||
		    std::memcmp(raw, package::Magic, sizeof(package::Magic)) != 0)
			Damaged("no object package");
		const PackageHeader h = package::DecodeHeader(raw);
		in->seekg(static_cast<std::streamoff>(h.classTableStart));
		for (std::uint32_t i = 0; i < h.classCount; ++i) {
			std::string name;
			// Names end with a zero byte. The length limit ends the loop on data that has none,
			// and the end of the stream is treated the same way.
			for (int ch = in->get(); ch != 0; ch = in->get()) {
				if (ch == std::char_traits<char>::eof() || name.size() > package::MaxClassNameLength)
					Damaged("its class table is cut short");
				name.push_back(static_cast<char>(ch));
			}
			const Class* c = System::GetClass(name);
			const Class* const allowed[] = {&CLuaStateCollector::creg_class,
			                                &tvalueClass,
			                                &nodeClass,
			                                &tableClass,
			                                &locvarClass,
			                                &protoClass,
			                                &upvalClass,
			                                &tstringClass,
			                                &cclosureClass,
			                                &lclosureClass,
			                                &udataClass,
			                                &stringtableClass,
			                                &globalStateClass,
			                                &luaStateClass,
			                                &lgClass};
			if (c == nullptr || std::find(std::begin(allowed), std::end(allowed), c) == std::end(allowed))
				Damaged("it holds objects of the class " + name);
		}
		// Reading may have set the end-of-file flag, with which later reads would fail.
		in->clear();
		in->seekg(start);
	}
} // namespace

std::unique_ptr<CLuaStateCollector> LoadLuaStateCollector(std::istream* in, lua_State* context)
{
	CheckPackageClasses(in);
	// A package of a handle that is gone still holds a state: it is read like any
	// other, into a context of its own that is dropped with it.
	lua_State* scratch = (context == nullptr) ? luaL_newstate() : nullptr;
	if (context == nullptr && scratch == nullptr)
		throw content_error("not enough memory to read past a saved Lua state");
	// Forgets an earlier load without freeing anything. LoadBlock works from the moment active is
	// set, and by then the allocator must have been copied.
	loading = SLoadRecord{};
	CopyLuaContext((context != nullptr) ? context : scratch);
	loading.active = true;
	luaContext.lg = nullptr;
	void* root = nullptr;
	Class* rootClass = nullptr;
	try {
		CInputStreamSerializer s;
		s.LoadPackage(in, root, rootClass, &CLuaStateCollector::creg_class);
		if (rootClass != &CLuaStateCollector::creg_class)
			Damaged("the package does not hold a Lua state");
		// Both false is an accepted case: a package marked empty that holds no state. One without
		// the other means the marker and the content disagree.
		if (static_cast<CLuaStateCollector*>(root)->valid != loading.validated)
			Damaged(loading.validated ? "a state is stored in a package marked empty" : "the package lacks its state");
	} catch (...) {
		inClosure = false;
		// A root outside the Lua records came from the plain heap; Lua blocks are freed below.
		if (rootClass != nullptr && rootClass->poolAllocFunc == nullptr)
			rootClass->DeleteInstance(root);
		// Needs the copied allocator, so it comes before the scratch state is closed.
		FreeLoadedBlocks();
		luaContext.lg = nullptr;
		if (scratch != nullptr)
			lua_close(scratch);
		throw;
	}
	// The root was allocated by the serializer's class system and must be deleted through it, so
	// the content moves into an ordinary heap object first.
	std::unique_ptr<CLuaStateCollector> collector(new CLuaStateCollector(std::move(*static_cast<CLuaStateCollector*>(root))));
	rootClass->DeleteInstance(root);
	// The blocks belong to the Lua state from here on. Only the record of them is dropped; freeing
	// them would destroy the loaded state.
	loading = SLoadRecord{};
	luaContext.lg = nullptr;
	if (scratch != nullptr) {
		// The loaded state uses the allocator taken from the scratch state, so it is closed first.
		// The caller still gets the collector with its other members, marked as holding no state.
		if (collector->valid)
			lua_close(collector->L);
		lua_close(scratch);
		collector->valid = false;
		collector->L = nullptr;
		collector->L_GC = nullptr;
	}
	return collector;
}

lua_State* LoadLuaState(std::istream* in, lua_State* context, lua_State** thread)
{
	const std::unique_ptr<CLuaStateCollector> collector = LoadLuaStateCollector(in, context);
	// Also reached when context is null, since the state has then been closed again; a caller that
	// wants a state must pass a live one. The caller owns the returned state and has to close it.
	if (!collector->valid)
		Damaged("the package holds no Lua state");
	if (thread != nullptr)
		*thread = collector->L_GC;
	return collector->L;
}
} // namespace creg

void* GetDummyNode()
{
	// Found once, by making an empty table in a short-lived state and reading where its hash part
	// points. The node is a static object of the interpreter and not part of that state, so the
	// address stays valid after the close and is the same for other states.
	static void* const dummy = [] {
		lua_State* L = luaL_newstate();
		lua_createtable(L, 0, 0);
		void* node = hvalue(L->top - 1)->node;
		lua_close(L);
		return node;
	}();
	return dummy;
}

namespace {
// Light user data in C closures: type 0 feature, 1 unit, 2 weapon definition, 3 null.
enum LightUserDataType : std::int32_t { FeatureDefData = 0, UnitDefData = 1, WeaponDefData = 2, NullData = 3 };

template <typename Def> bool IndexIn(const std::vector<Def>* defs, const void* p, std::int32_t* index)
{
	// The handler may not exist, for which callers pass null. An empty list has no address range
	// to compare with.
	if (defs == nullptr || defs->empty())
		return false;
	const Def* first = defs->data();
	const Def* q = static_cast<const Def*>(p);
	if (q < first || q >= first + defs->size())
		return false;
	*index = static_cast<std::int32_t>(q - first);
	return true;
}
} // namespace

void SerializeLightUserData(creg::ISerializer* s, void** p)
{
	// A definition is stored as its place in the handler's list and looked up by its ID, which
	// relies on the two being the same number and on the loading game having the same definitions
	// in the same order. If the handler does not exist on loading, the pointer becomes null.
	std::int32_t index = 0;
	std::int32_t type = NullData;
	if (s->IsWriting()) {
		if (*p == nullptr)
			type = NullData;
		else if (IndexIn(featureDefHandler ? &featureDefHandler->GetFeatureDefsVec() : nullptr, *p, &index))
			type = FeatureDefData;
		else if (IndexIn(unitDefHandler ? &unitDefHandler->GetUnitDefsVec() : nullptr, *p, &index))
			type = UnitDefData;
		else if (IndexIn(weaponDefHandler ? &weaponDefHandler->GetWeaponDefsVec() : nullptr, *p, &index))
			type = WeaponDefData;
		else
			// Any other address means nothing in another process.
			throw content_error(fmt::format("a C closure holds the light user data 0x{:x}, which points into no "
			                                "definition",
			                                reinterpret_cast<std::uintptr_t>(*p)));
	}
	s->SerializeInt(&index, sizeof(index));
	s->SerializeInt(&type, sizeof(type));
	if (s->IsWriting())
		return;
	switch (type) {
	case FeatureDefData:
		*p = const_cast<FeatureDef*>(featureDefHandler ? featureDefHandler->GetFeatureDefByID(index) : nullptr);
		return;
	case UnitDefData:
		*p = const_cast<UnitDef*>(unitDefHandler ? unitDefHandler->GetUnitDefByID(index) : nullptr);
		return;
	case WeaponDefData:
		*p = const_cast<WeaponDef*>(weaponDefHandler ? weaponDefHandler->GetWeaponDefByID(index) : nullptr);
		return;
	case NullData:
		*p = nullptr;
		return;
	}
	Damaged("a light user data of kind " + std::to_string(type));
}

// The two state pointers are listed as ignored because Serialize handles what they point at; the
// remaining members are stored in the ordinary way.
CR_BIND(CLuaStateCollector)
CR_REG_METADATA(CLuaStateCollector,
                (CR_MEMBER(valid), CR_IGNORED(L), CR_IGNORED(L_GC), CR_MEMBER(watchUnitDefs),
                 CR_MEMBER(watchFeatureDefs), CR_MEMBER(watchProjectileDefs), CR_MEMBER(watchExplosionDefs),
                 CR_MEMBER(watchAllowTargetDefs), CR_MEMBER(delayedCallsByFrame), CR_SERIALIZER(Serialize)))

void CLuaStateCollector::Serialize(creg::ISerializer* s)
{
	// The flag is an ordinary member and already read when this runs, so both directions agree on
	// whether a state follows. The thread comes second because it is a reference into the graph of
	// that state.
	if (!valid)
		return;
	creg::SerializeLuaState(s, &L);
	creg::SerializeLuaThread(s, &L_GC);
}
