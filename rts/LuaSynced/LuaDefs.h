// The proxy mechanism behind `UnitDefs`, `WeaponDefs` and `FeatureDefs`: each
// proxy is an empty table whose metatable reads and writes the live
// definition through a per-table map of field names, so Lua holds no copy of
// any definition. The maps hold names and element records only; each is built
// once for the process and then only read. The functions run on the thread of
// the calling Lua state (main or game-load thread).
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>
#include <string_view>

struct lua_State;
using lua_CFunction = int (*)(lua_State* L);
struct GuiSoundSet;
struct SolidObjectDef;

/// How the value of one field is produced; the codes are part of the field records' layout.
enum EDataKind : int {
	INT_TYPE = 0,
	BOOL_TYPE = 1,
	FLOAT_TYPE = 2,
	STRING_TYPE = 3,
	FUNCTION_TYPE = 4,
	/// The proxy's own raw entry ("next", "pairs").
	RAW_TYPE = 5,
	/// A field old game code may still name; reading it logs an error.
	ERROR_TYPE = 6,
};

/// Pushes the value of a function field from the member's address; returns the result count.
using DataElementFunc = int (*)(lua_State* L, const void* member);

struct DataElement {
	int kind = ERROR_TYPE;
	/// Byte distance of the member from the start of the definition; 0 for the whole definition.
	int offset = 0;
	DataElementFunc function = nullptr;
	/// Kept for old game code; iteration never yields it.
	bool deprecated = false;
};

/// Field names are literals of static storage, so the keys never dangle.
using DataElementMap = emilib::HashMap<std::string_view, DataElement, tarnel::synced_hash<std::string_view>>;

/// What the metamethods of one table need to know of it.
struct SDefTable {
	const char* tableName;
	const char* indexName;
	const char* newIndexName;
	const DataElementMap* map;
	/// The definition's id, for the write refusal message.
	int (*idOf)(const void* def);
};

/// Fills a map in insertion order; member references come from a sample definition, whose
/// address gives each member's offset, so nested members (a resource pack's half, a vector's
/// component) are fields like any other.
class CDataElementMapBuilder {
public:
	CDataElementMapBuilder(DataElementMap& map, const void* sample) : map(map), sample(static_cast<const char*>(sample)) {}

	void Int(std::string_view name, const int& member) { Add(name, INT_TYPE, &member); }
	/// Unsigned words are read as their bits' signed value.
	void Int(std::string_view name, const unsigned& member) { Add(name, INT_TYPE, &member); }
	void Bool(std::string_view name, const bool& member) { Add(name, BOOL_TYPE, &member); }
	void Float(std::string_view name, const float& member) { Add(name, FLOAT_TYPE, &member); }
	void String(std::string_view name, const std::string& member) { Add(name, STRING_TYPE, &member); }
	/// A function of the member, or of the whole definition when member is null.
	void Func(std::string_view name, DataElementFunc func, const void* member = nullptr);
	void Deprecated(std::string_view name, DataElementFunc func);
	void Raw(std::string_view name) { map.insert(name, DataElement{RAW_TYPE, 0, nullptr, false}); }
	void Removed(std::string_view name) { map.insert(name, DataElement{ERROR_TYPE, 0, nullptr, true}); }

private:
	void Add(std::string_view name, int kind, const void* member);

	DataElementMap& map;
	const char* sample;
};

namespace LuaDefs {
/// Fills the outer table on top of the stack with definition proxies. Every
/// proxy of one table gets the same pairs and next functions, pushed once above
/// the outer table while it fills (a script building the proxies shares them too,
/// and two fewer closures per definition keep the table's build cheap).
class CProxyFiller {
public:
	CProxyFiller(lua_State* L, lua_CFunction pairs, lua_CFunction next);
	~CProxyFiller();
	CProxyFiller(const CProxyFiller&) = delete;
	CProxyFiller& operator=(const CProxyFiller&) = delete;

	/// Stores outer[id] = a new proxy of the definition.
	void Push(const void* def, int id, lua_CFunction index, lua_CFunction newIndex, lua_CFunction metatable) const;

private:
	lua_State* L;
	int outer;
};

int Index(lua_State* L, const SDefTable& table);
int NewIndex(lua_State* L, const SDefTable& table);
/// The "__metatable" closure: getmetatable sees it, and it answers nothing.
int Metatable(lua_State* L);
/// `Pairs` of every table: the table's Next function, the proxy and nil.
int Pairs(lua_State* L, lua_CFunction next);

// Deprecated placeholders: each logs "<key> - deprecated field!" and pushes its value.
int ReturnNil(lua_State* L, const void* member);
int ReturnFalse(lua_State* L, const void* member);
int ReturnMinusOne(lua_State* L, const void* member);
int ReturnEmptyString(lua_State* L, const void* member);

// Function fields more than one table uses.
int CustomParamsTable(lua_State* L, const void* member);
int UnitDefToID(lua_State* L, const void* member);
int WeaponDefToID(lua_State* L, const void* member);
int WeaponDefToName(lua_State* L, const void* member);
int ModelName(lua_State* L, const void* def);
int ModelPath(lua_State* L, const void* def);
int ModelType(lua_State* L, const void* def);
int ModelTable(lua_State* L, const void* def);
int ColVolTable(lua_State* L, const void* member);
/// The sound set as an array of {name, volume[, id]}; ids only for unsynced states.
int GuiSoundSetTable(lua_State* L, const void* member);
void PushGuiSoundSet(lua_State* L, const GuiSoundSet& set);
/// The calling state is a synced one (states without a context count as unsynced).
bool CallerIsSynced(lua_State* L);
} // namespace LuaDefs

namespace LuaUtils {
/// The `next` of a definition proxy (argument 1 the proxy, 2 the previous key): the map's
/// fields first, deprecated and raw ones skipped, then the proxy's raw entries.
int Next(const DataElementMap& map, lua_State* L);
} // namespace LuaUtils
