// The game's armour types: type 0 is the built-in "default", the others the keys
// of the definitions' "ArmorDefs" table in sorted order, each with the unit
// definitions that wear it. One instance, `damageArrayHandler`, filled while a
// game loads (before weapon and unit definitions), emptied when it ends, and
// saved with the game. Synced; read and written on the loading or main thread.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <string>
#include <vector>

class LuaParser;

class CDamageArrayHandler {
	CR_DECLARE_STRUCT(CDamageArrayHandler)

public:
	/// Reads the armour types from the root of the definitions parser, replacing any
	/// earlier ones; without a usable "ArmorDefs" table only "default" remains.
	void Init(LuaParser* defsParser);
	/// Forgets every armour type (at the end of a game).
	void Kill();

	/// The armour type of an armour type name or a unit definition name (any case); 0 when unknown.
	int GetTypeFromName(const std::string& name) const;
	/// The length of every damage array; 0 before Init.
	int GetNumTypes() const { return static_cast<int>(armorDefKeys.size()); }
	/// The armour type names by index, "default" first.
	const std::vector<std::string>& GetTypeNames() const { return armorDefKeys; }

private:
	void ReadArmorDefs(LuaParser* defsParser);

	/// Lower-cased armour type and unit definition names to armour type.
	emilib::HashMap<std::string, int, tarnel::synced_hash<std::string>> armorDefNameIdxMap;
	/// Armour type names as written, sorted, after "default".
	std::vector<std::string> armorDefKeys;
};

extern CDamageArrayHandler damageArrayHandler;
