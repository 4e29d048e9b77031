/*
 * Turns the "UnitDefs" Lua table into an array of unit definitions whose index is the unit-def id,
 * and answers lookups by lower-cased name. Init empties the old state and pushes one definition
 * per table key; only then does it prune build menus and link decoys, since both look up names
 * that may be pushed late. SanitizeUnitDefs is a separate pass that depends on the feature
 * definitions. The no-cost flag is shared by later pushes and the global switch, so that each
 * definition's saved costs stay intact.
 */
#include "Sim/Units/UnitDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/creg/DefTypes.h"

#include <algorithm>

CUnitDefHandler gUnitDefHandler;

namespace {
// How the class registry stores UnitDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool unitDefLookupInstalled = [] {
	creg::InstallDefLookupHooks<UnitDef>({
	    [](const UnitDef& def) { return def.id; },
	    [](int id) -> const UnitDef* {
		    return (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
	    },
	});
	return true;
}();
} // namespace

void CUnitDefHandler::Init(LuaParser* defsParser)
{
	Kill();
	noCost = false;

	const LuaTable rootTable = defsParser->GetRoot().SubTable("UnitDefs");
	if (!rootTable.IsValid())
		throw content_error("Error loading UnitDefs");

	std::vector<std::string> unitDefNames;
	rootTable.GetKeys(unitDefNames);

	// The extra element is the placeholder at index 0. Reserving up front also keeps elements from
	// moving while the loop below fills the vector.
	unitDefIDs.reserve(unitDefNames.size() + 1);
	unitDefsVector.reserve(unitDefNames.size() + 1);
	// Index 0 holds a default definition, so real ids start at 1 and 0 can signal failure.
	unitDefsVector.emplace_back();

	for (const std::string& unitDefName : unitDefNames)
		PushNewUnitDef(StringToLower(unitDefName), rootTable.SubTable(unitDefName));

	CleanBuildOptions();
	ProcessDecoys();
}

void CUnitDefHandler::Kill()
{
	// swap rather than clear: a later Init reserves exactly its own count again
	std::vector<UnitDef>().swap(unitDefsVector);
	unitDefIDs.clear();
	for (auto& decoys : decoyMap)
		decoys.second.clear();
	decoyNameMap.clear();
}

// Returns the new id, or 0 if the definition was rejected. The name must already be lower-case,
// because lookups lower-case theirs before searching.
int CUnitDefHandler::PushNewUnitDef(const std::string& unitName, const LuaTable& udTable)
{
	if (unitName.find_first_of(" \t") != std::string::npos)
		LOG_L(L_WARNING, "[%s] UnitDef name \"%s\" contains white-spaces", "PushNewUnitDef", unitName.c_str());

	if (unitDefsVector.empty())
		unitDefsVector.emplace_back();

	// The id is the index the new element will get. A rejected definition uses none up: if the
	// second of three names throws, the first gets 1 and the third gets 2.
	const int unitDefID = static_cast<int>(unitDefsVector.size());
	try {
		unitDefsVector.emplace_back(udTable, unitName, unitDefID);
	} catch (const content_error& e) {
		// emplace_back leaves the vector as it was when the constructor throws
		LOG_L(L_ERROR, "%s", e.what());
		return 0;
	}

	UnitDef& unitDef = unitDefsVector.back();
	UnitDefLoadSounds(unitDef, udTable);

	// Only the names are noted here, as the imitated unit may not be loaded yet; ProcessDecoys
	// resolves them.
	if (!unitDef.decoyName.empty())
		decoyNameMap.emplace_back(unitName, StringToLower(unitDef.decoyName));

	// Records the real costs and replaces them; outside the no-cost mode they come back at
	// once. A second replacing call would overwrite the saved costs with the replaced ones,
	// so a definition added while the mode is on would never get its own costs back.
	unitDef.SetNoCost(true);
	if (!noCost)
		unitDef.SetNoCost(false);

	unitDefIDs[unitName] = unitDefID;
	return unitDefID;
}

void CUnitDefHandler::UnitDefLoadSounds(UnitDef& unitDef, const LuaTable& udTable)
{
	const LuaTable soundsTable = udTable.SubTable("sounds");

	LoadSounds(soundsTable, unitDef.sounds.ok, "ok");
	LoadSounds(soundsTable, unitDef.sounds.select, "select");
	LoadSounds(soundsTable, unitDef.sounds.arrived, "arrived");
	LoadSounds(soundsTable, unitDef.sounds.build, "build");
	LoadSounds(soundsTable, unitDef.sounds.activate, "activate");
	LoadSounds(soundsTable, unitDef.sounds.deactivate, "deactivate");
	LoadSounds(soundsTable, unitDef.sounds.cant, "cant");
	LoadSounds(soundsTable, unitDef.sounds.underattack, "underattack");
}

// Accepts either a single file name, played at full volume, or a list whose entries are file names
// or tables with "file" and "volume".
void CUnitDefHandler::LoadSounds(const LuaTable& soundsTable, GuiSoundSet& soundSet, const std::string& soundName)
{
	const std::string fileName = soundsTable.GetString(soundName, "");
	if (!fileName.empty()) {
		CommonDefHandler::AddSoundSetData(soundSet, fileName, 1.0f);
		return;
	}

	const LuaTable soundList = soundsTable.SubTable(soundName);
	for (int i = 1; true; ++i) {
		// A table entry without a file, or with a volume of zero or less, is skipped and the scan
		// goes on. The first non-table entry that yields no name ends the list.
		if (soundList.GetType(i) == LuaTable::TABLE) {
			const LuaTable soundEntry = soundList.SubTable(i);
			const std::string entryFile = soundEntry.GetString("file", "");
			if (entryFile.empty())
				continue;
			const float volume = soundEntry.GetFloat("volume", 1.0f);
			if (volume > 0.0f)
				CommonDefHandler::AddSoundSetData(soundSet, entryFile, volume);
			continue;
		}

		const std::string entryFile = soundList.Get(i, std::string());
		if (entryFile.empty())
			break;
		CommonDefHandler::AddSoundSetData(soundSet, entryFile, 1.0f);
	}
}

// Stores pointers into unitDefsVector, so it runs after Init has pushed everything. Pairs with an
// unknown name on either side are dropped.
void CUnitDefHandler::ProcessDecoys()
{
	for (const auto& [decoyName, imitatedName] : decoyNameMap) {
		const auto decoyIt = unitDefIDs.find(decoyName);
		const auto imitatedIt = unitDefIDs.find(imitatedName);
		if (decoyIt == unitDefIDs.end() || imitatedIt == unitDefIDs.end())
			continue;

		unitDefsVector[decoyIt->second].decoyDef = &unitDefsVector[imitatedIt->second];
		decoyMap[imitatedIt->second].push_back(decoyIt->second);
	}

	for (auto& entry : decoyMap) {
		std::vector<int>& decoyIDs = entry.second;
		// Sorting first brings equal ids together for unique: 7, 3, 7 becomes 3, 7.
		std::sort(decoyIDs.begin(), decoyIDs.end());
		decoyIDs.erase(std::unique(decoyIDs.begin(), decoyIDs.end()), decoyIDs.end());
	}

	decoyNameMap.clear();
}

void CUnitDefHandler::CleanBuildOptions()
{
	for (size_t i = 1; i < unitDefsVector.size(); ++i) {
		UnitDef& unitDef = unitDefsVector[i];

		// Positions are collected first, because erasing inside the loop would disturb the map
		// being iterated.
		std::vector<int> unknownPositions;
		for (const auto& [position, optionName] : unitDef.buildOptions) {
			if (GetUnitDefByName(optionName) != nullptr)
				continue;
			unknownPositions.push_back(position);
		}
		// the warnings in menu order, whatever the map's order
		std::sort(unknownPositions.begin(), unknownPositions.end());

		for (const int position : unknownPositions) {
			LOG_L(
			    L_WARNING,
			    "unit def \"%s\" does not exist (check earlier logs), removing it as entry from the \"%s\" build menu",
			    unitDef.buildOptions[position].c_str(), unitDef.name.c_str());
			unitDef.buildOptions.erase(position);
		}
	}
}

// Run this once feature definitions are loaded: without a feature handler every wreck name is
// cleared.
void CUnitDefHandler::SanitizeUnitDefs()
{
	for (UnitDef& unitDef : unitDefsVector) {
		// a factory's assist command would make it help build another factory's unit
		if (unitDef.IsFactoryUnit())
			unitDef.canAssist = false;

		if (!unitDef.wreckName.empty() &&
		    (featureDefHandler == nullptr || featureDefHandler->GetFeatureDef(unitDef.wreckName, true) == nullptr)) {
			unitDef.wreckName.clear();
		}
	}
}

const UnitDef* CUnitDefHandler::GetUnitDefByName(std::string name) const
{
	const auto it = unitDefIDs.find(StringToLower(std::move(name)));
	return (it != unitDefIDs.end()) ? &unitDefsVector[it->second] : nullptr;
}

void CUnitDefHandler::SetNoCost(bool value)
{
	// Keeps the calls to each definition alternating; a repeated true would save the replaced
	// costs as the real ones.
	if (noCost == value)
		return;
	noCost = value;
	for (size_t i = 1; i < unitDefsVector.size(); ++i)
		unitDefsVector[i].SetNoCost(noCost);
}
