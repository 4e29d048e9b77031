// Owner of every unit definition: built once per game load from the
// definitions' "UnitDefs" table, kept in one array indexed by definition id
// (index 0 is a placeholder, real ids start at 1), looked up by id or
// lower-cased name. Built on the loading thread, read from the simulation
// afterwards; only the no-cost switch changes definitions later. Synced.
#pragma once

#include "Sim/Units/UnitDef.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>
#include <utility>
#include <vector>

class LuaParser;
class LuaTable;
struct GuiSoundSet;

class CUnitDefHandler {
public:
	/// Builds every definition; throws content_error "Error loading UnitDefs" when the
	/// table is missing. Replaces whatever an earlier load built.
	void Init(LuaParser* defsParser);
	/// Forgets every definition, for the end of a game or a reload.
	void Kill();

	/// Appends the definition of one entry under its lower-cased name; its id, or 0 when the
	/// entry was refused (logged). Pointers to earlier definitions may move.
	int PushNewUnitDef(const std::string& unitName, const LuaTable& udTable);

	/// Post-load pass, once the feature definitions exist: factories never assist, and
	/// wrecks that name no feature definition are dropped.
	void SanitizeUnitDefs();

	/// Null when no definition has that name (any case).
	const UnitDef* GetUnitDefByName(std::string name) const;
	/// The definition of `id` when 1 <= id < number of definitions, else null.
	const UnitDef* GetUnitDefByID(int id) const
	{
		if (id < 1 || id >= static_cast<int>(unitDefsVector.size()))
			return nullptr;
		return &unitDefsVector[id];
	}
	/// Index = id; entry 0 is the placeholder.
	const std::vector<UnitDef>& GetUnitDefsVec() const { return unitDefsVector; }
	/// Number of real definitions (the placeholder not counted).
	unsigned int NumUnitDefs() const { return unitDefsVector.empty() ? 0 : (unitDefsVector.size() - 1); }
	/// The ids of the decoys imitating `id`, ascending; null when nothing imitates it.
	const std::vector<int>* GetDecoyDefIDs(int id) const
	{
		const auto it = decoyMap.find(id);
		return (it != decoyMap.end() && !it->second.empty()) ? &it->second : nullptr;
	}

	/// Switches every definition between its real costs and the no-cost ones; a repeated
	/// call with the current mode changes nothing.
	void SetNoCost(bool value);
	bool GetNoCost() const { return noCost; }

private:
	void UnitDefLoadSounds(UnitDef& unitDef, const LuaTable& udTable);
	void LoadSounds(const LuaTable& soundsTable, GuiSoundSet& soundSet, const std::string& soundName);
	void ProcessDecoys();
	void CleanBuildOptions();

	std::vector<UnitDef> unitDefsVector;
	emilib::HashMap<std::string, int, tarnel::synced_hash<std::string>> unitDefIDs;
	/// Imitated id to the sorted ids of its decoys.
	emilib::HashMap<int, std::vector<int>, tarnel::synced_hash<int>> decoyMap;
	/// While loading: (decoy name, lower-cased imitated name).
	std::vector<std::pair<std::string, std::string>> decoyNameMap;
	bool noCost = false;
};

extern CUnitDefHandler gUnitDefHandler;
inline CUnitDefHandler* unitDefHandler = &gUnitDefHandler;
