// A read-only view of one table inside a LuaParser's state: the reader of every
// game data file walks the returned tree with these, reading typed values with
// defaults for anything missing or unusable. Small value objects, each holding
// its own registry reference; copies are cheap. Tables outlive their parser
// safely (they become invalid). Same thread as their parser. No operation
// raises a Lua error or throws: failures read as missing values.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/float4.h"

#include <string>
#include <utility>
#include <vector>

struct lua_State;
class LuaParser;

class LuaTable {
public:
	/// Value types of GetType; other Lua types (functions, userdata, threads) read as NIL.
	enum DataType { NIL = -1, NUMBER = 1, STRING = 2, BOOLEAN = 3, TABLE = 4 };

	template <typename K, typename V> using HashMap = emilib::HashMap<K, V, tarnel::synced_hash<K>>;

	LuaTable();
	/// The parser's root table.
	explicit LuaTable(LuaParser* parser);
	LuaTable(const LuaTable& other);
	LuaTable& operator=(const LuaTable& other);
	~LuaTable();

	LuaTable SubTable(int key) const;
	LuaTable SubTable(const std::string& key) const;
	/// Follows "name.name[3].name"-style paths; any step that is no table makes it invalid.
	LuaTable SubTableExpr(const std::string& expr) const;

	bool IsValid() const { return isValid; }
	/// The Lua table's identity, equal for two references to one table (null when
	/// invalid): lets a walk over nested tables stop at a table it has seen.
	const void* GetAddress() const;
	/// Where the table lies, for log lines: "ROOT.units[2].name".
	const std::string& GetPath() const { return path; }

	/// Makes this table the one on the parser's stack.
	bool PushTable() const;
	/// Pushes the non-nil value under the key above the table; string keys may be dotted paths.
	bool PushValue(int key) const;
	bool PushValue(const std::string& key) const;

	bool KeyExists(int key) const;
	bool KeyExists(const std::string& key) const;
	DataType GetType(int key) const;
	DataType GetType(const std::string& key) const;
	/// The Lua 5.1 length of the table, or of the value under the key (0 when missing).
	int GetLength() const;
	int GetLength(int key) const;
	int GetLength(const std::string& key) const;

	// Collections append to (or insert into) the caller's container and sort where the name
	// says so; false, the container untouched, when the table cannot be read.
	bool GetKeys(std::vector<int>& keys) const;
	bool GetKeys(std::vector<std::string>& keys) const;
	bool GetPairs(std::vector<std::pair<int, std::string>>& pairs) const;
	bool GetPairs(std::vector<std::pair<std::string, std::string>>& pairs) const;
	bool GetPairs(std::vector<std::pair<std::string, float>>& pairs) const;
	/// The type of the value under every string key, the keys exactly as stored: without
	/// lower-casing and without following dots as paths.
	bool GetPairs(std::vector<std::pair<std::string, DataType>>& pairs) const;
	bool GetMap(HashMap<int, float>& map) const;
	bool GetMap(HashMap<int, std::string>& map) const;
	bool GetMap(HashMap<std::string, float>& map) const;
	bool GetMap(HashMap<std::string, std::string>& map) const;

	// Typed reads: the default when the value is missing or of an unusable type. A string that
	// is not a number, read as one, gives the default and a warning naming the key.
	int Get(int key, int def) const;
	bool Get(int key, bool def) const;
	float Get(int key, float def) const;
	std::string Get(int key, const std::string& def) const;
	std::string Get(int key, const char* def) const { return Get(key, std::string(def)); }
	float3 Get(int key, const float3& def) const;
	float4 Get(int key, const float4& def) const;
	int Get(const std::string& key, int def) const;
	bool Get(const std::string& key, bool def) const;
	float Get(const std::string& key, float def) const;
	std::string Get(const std::string& key, const std::string& def) const;
	std::string Get(const std::string& key, const char* def) const { return Get(key, std::string(def)); }
	float3 Get(const std::string& key, const float3& def) const;
	float4 Get(const std::string& key, const float4& def) const;
	template <typename K> float3 GetFloat3(K key, const float3& def) const { return Get(key, def); }
	template <typename K> float4 GetFloat4(K key, const float4& def) const { return Get(key, def); }
	template <typename K> int GetInt(K key, int def) const { return Get(std::string(key), def); }
	template <typename K> float GetFloat(K key, float def) const { return Get(std::string(key), def); }
	template <typename K> bool GetBool(K key, bool def) const { return Get(std::string(key), def); }
	template <typename K> std::string GetString(K key, const std::string& def) const
	{
		return Get(std::string(key), def);
	}

private:
	friend class LuaParser;

	/// Takes a new reference to the table on top of the stack (popping it) when it is a table.
	void TakeTopTable();
	void CopyReference(const LuaTable& other);
	void ReleaseReference();
	void Register();
	void Unregister();
	/// Called by a dying parser: no parser, no state, no reference.
	void Invalidate();
	/// Runs body; a Lua failure outside a protected call (which comes back as an exception)
	/// gives fail and leaves the parser's stack empty.
	template <typename T, typename Body> T Guarded(T fail, Body body) const;
	bool PushKeyValue(int key) const;
	bool PushKeyValue(const std::string& mixedKey) const;
	/// Runs read(state, def) with the value under the key on top (popped afterwards); def when there is none.
	template <typename T, typename K, typename Read> T ReadValue(const K& key, const T& def, Read read) const;
	/// A number, or a string that reads as one; the default otherwise, with a warning for a word.
	template <typename T, typename K> T ReadNumber(const K& key, T def) const;
	template <typename PushKey> LuaTable SubTableAt(std::string subPath, PushKey pushKey) const;
	/// Calls visit(key index, value index) for every entry of the table.
	template <typename Visit> bool ForEachEntry(Visit visit) const;

	std::string path;
	mutable bool isValid = false;
	LuaParser* parser = nullptr;
	lua_State* L = nullptr;
	int refnum = -2;
};
