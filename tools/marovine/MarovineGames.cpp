// The installed games: their list with archives, dependencies, checksums and
// info items, and the maps a game allows as its own "ValidMaps.lua" says;
// then the sides of the mounted game with their start units, and the names of
// its unit definitions. Everything about archives comes from the scan Init ran.
#include "marovine.h"

#include "MarovineCore.h"
#include "MarovineMaps.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Rules/SideParser.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Answers questions about installed games from lists kept in this namespace. A filling call builds
// a list and later calls index into it, so the filling call must come first, and repeating it can
// change what an index refers to. GetPrimaryModCount fills the game list, GetSideCount loads the
// sides into the global sideParser, and ProcessUnits, not GetUnitCount, reads the unit
// definitions. Each exported function runs its body through Guarded, which is given the value that
// stands for failure, such as -1 or a null pointer.
struct GameDataUnitDef {
	/// The key of the definition in UnitDefs.
	std::string name;
	/// The definition's "name", else the key.
	std::string fullName;
};

std::vector<CArchiveScanner::ArchiveData> modData;
// Belongs to whichever game was last passed to GetPrimaryModArchiveCount; there is one list, not
// one per game.
std::vector<std::string> primaryArchives;
std::vector<std::string> modValidMaps;
std::vector<GameDataUnitDef> unitDefs;

// Shortens the SHA-512 digest to its first four bytes in the machine's own byte order: 01 02 03 04
// becomes 0x04030201 on a little-endian machine.
uint32_t CompleteChecksum(const std::string& archive)
{
	const sha512::raw_digest digest = archiveScanner->GetArchiveCompleteChecksumBytes(archive);
	uint32_t word = 0;
	std::memcpy(&word, digest.data(), sizeof(word));
	return word;
}

// The returned reference points into modData, so it must not be kept across a GetPrimaryModCount
// call, which assigns a new list. The argument text names the caller's parameter for the bounds
// check.
const CArchiveScanner::ArchiveData& Game(int index, const char* argument)
{
	marovine::_CheckBounds(index, marovine::Size(modData), argument);
	return modData[static_cast<size_t>(index)];
}

/// The game's archive file name, always entry 0 of its dependency list.
const std::string& GameArchive(int index)
{
	return Game(index, "index").GetDependencies().front();
}

// Runs the game's script and appends the map names it returns to modValidMaps; the caller empties
// that list first. The script can call GetMapList, which goes through GetMapCount and so rebuilds
// the map list that index-based map calls use.
void ReadValidMaps()
{
	// The game must be mounted: only its own section is read.
	LuaParser parser("ValidMaps.lua", "M", "M", false, true);
	// The two functions have to be registered inside this table, and before Execute, for the
	// script to find them.
	parser.GetTable("Tarnel", false);
	parser.AddFunc("GetMapList", marovine::LuaGetMapList);
	parser.AddFunc("GetMapInfo", marovine::LuaGetMapInfo);
	parser.EndTable();
	if (!parser.Execute())
		throw std::runtime_error("luaParser.Execute() failed: " + parser.GetErrorLog());

	const LuaTable root = parser.GetRoot();
	if (!root.IsValid())
		throw std::runtime_error("root table invalid");
	// Reads keys from 1 up to the first gap: with keys 1, 2 and 4, entry 4 is not reached. An
	// empty name is skipped without ending the loop.
	for (int key = 1; root.KeyExists(key); ++key) {
		if (std::string map = root.Get(key, std::string()); !map.empty())
			modValidMaps.push_back(std::move(map));
	}
}

void LoadGameDataUnitDefs()
{
	// Emptied before the parse, so a failed run leaves no definitions of an earlier game behind.
	unitDefs.clear();
	LuaParser parser("gamedata/defs.lua", "Mb", "Mmeb", false, true);
	if (!parser.Execute())
		throw content_error("luaParser.Execute() failed: " + parser.GetErrorLog());

	const LuaTable defs = parser.GetRoot().SubTable("UnitDefs");
	if (!defs.IsValid())
		throw content_error("root unitdef table invalid");
	std::vector<std::string> keys;
	// Unit indices follow the order in which GetKeys delivers the keys; nothing sorts them
	// afterwards.
	defs.GetKeys(keys);
	for (const std::string& key : keys)
		unitDefs.push_back({key, defs.SubTable(key).Get("name", key)});
}

const GameDataUnitDef& UnitDefAt(int unit)
{
	marovine::_CheckBounds(unit, marovine::Size(unitDefs), "unit");
	return unitDefs[static_cast<size_t>(unit)];
}

int NumSides()
{
	return marovine::Size(sideParser.sideInfo);
}
} // namespace

using namespace marovine;

extern "C" {
MAROVINE_API int GetPrimaryModCount(void)
{
	return Guarded("GetPrimaryModCount", -1, [] {
		CheckInit();
		// Indices handed to the other game calls refer to this copy until the next call replaces
		// it.
		modData = archiveScanner->GetPrimaryMods();
		return Size(modData);
	});
}

// Searches the list as it stands without refreshing it, so it finds nothing before
// GetPrimaryModCount has run. The match is exact, and the first of several games with the same
// name wins.
MAROVINE_API int GetPrimaryModIndex(const char* name)
{
	return Guarded("GetPrimaryModIndex", -1, [name] {
		CheckInit();
		const std::string wanted = Text(name);
		for (size_t i = 0; i < modData.size(); ++i) {
			if (modData[i].GetInfoValueString("name") == wanted)
				return static_cast<int>(i);
		}
		return -1;
	});
}

MAROVINE_API const char* GetPrimaryModArchive(int index)
{
	return Guarded("GetPrimaryModArchive", static_cast<const char*>(nullptr), [index] {
		CheckInit();
		return GetStr(GameArchive(index));
	});
}

MAROVINE_API int GetPrimaryModArchiveCount(int index)
{
	return Guarded("GetPrimaryModArchiveCount", -1, [index] {
		CheckInit();
		// Replaces the list that GetPrimaryModArchiveList reads; that function takes no game
		// index, so ask for one game's archives completely before turning to the next.
		primaryArchives = ArchiveFilesUsedBy(GameArchive(index));
		return Size(primaryArchives);
	});
}

MAROVINE_API const char* GetPrimaryModArchiveList(int archiveNr)
{
	return Guarded("GetPrimaryModArchiveList", static_cast<const char*>(nullptr), [archiveNr] {
		CheckInit();
		_CheckBounds(archiveNr, Size(primaryArchives), "archiveNr");
		return GetStr(primaryArchives[static_cast<size_t>(archiveNr)]);
	});
}

MAROVINE_API uint32_t GetPrimaryModChecksum(int index)
{
	return Guarded("GetPrimaryModChecksum", 0u, [index] {
		CheckInit();
		// Checked here so that a bad index is reported as such; past this point a null result from
		// the nested call gives only the general "no archive" error.
		_CheckBounds(index, Size(modData), "index");
		// Through the exported function: the archive name ends up in strBuf.
		const char* archive = GetPrimaryModArchive(index);
		if (archive == nullptr)
			throw std::runtime_error("no archive for the game");
		return CompleteChecksum(archive);
	});
}

// Asks the scanner directly, so unlike GetPrimaryModChecksum it does not depend on the game list
// being filled.
MAROVINE_API uint32_t GetPrimaryModChecksumFromName(const char* name)
{
	return Guarded("GetPrimaryModChecksumFromName", 0u, [name] {
		CheckInit();
		return CompleteChecksum(archiveScanner->ArchiveFromName(Text(name)));
	});
}

MAROVINE_API int GetPrimaryModInfoCount(int modIndex)
{
	return Guarded(
	    "GetPrimaryModInfoCount", -1,
	    [modIndex] {
		    CheckInit();
		    const std::vector<InfoItem> items = Game(modIndex, "modIndex").GetInfoItems();
		    // infoItems is shared with the map summary calls: GetMapInfoCount replaces these
		    // items, and this call replaces those. On failure the last lambda empties the list, so
		    // no items of an earlier query remain.
		    infoItems.assign(items.begin(), items.end());
		    return Size(infoItems);
	    },
	    [] { infoItems.clear(); });
}

MAROVINE_API int GetModValidMapCount(void)
{
	return Guarded("GetModValidMapCount", -1, [] {
		CheckInit();
		// ReadValidMaps only appends, so without this a second call would list the maps twice.
		modValidMaps.clear();
		ReadValidMaps();
		return Size(modValidMaps);
	});
}

MAROVINE_API const char* GetModValidMap(int index)
{
	return Guarded("GetModValidMap", static_cast<const char*>(nullptr), [index] {
		CheckInit();
		_CheckBounds(index, Size(modValidMaps), "index");
		return GetStr(modValidMaps[static_cast<size_t>(index)]);
	});
}

MAROVINE_API int GetSideCount(void)
{
	return Guarded("GetSideCount", -1, [] {
		CheckInit();
		// Loads the sides that GetSideName and GetSideStartUnit read; neither loads them itself,
		// and both check their index against the loaded count.
		if (!sideParser.Load())
			throw content_error("failed: " + sideParser.errorLog);
		return NumSides();
	});
}

MAROVINE_API const char* GetSideName(int side)
{
	return Guarded("GetSideName", static_cast<const char*>(nullptr), [side] {
		CheckInit();
		_CheckBounds(side, NumSides(), "side");
		return GetStr(sideParser.GetCaseName(static_cast<unsigned>(side), SideParser::emptyStr));
	});
}

MAROVINE_API const char* GetSideStartUnit(int side)
{
	return Guarded("GetSideStartUnit", static_cast<const char*>(nullptr), [side] {
		CheckInit();
		_CheckBounds(side, NumSides(), "side");
		return GetStr(sideParser.GetStartUnit(static_cast<unsigned>(side), SideParser::emptyStr));
	});
}

// Reads all the definitions in one call. Until it has succeeded GetUnitCount reports 0 and each
// unit index is out of bounds.
MAROVINE_API int ProcessUnits(void)
{
	return Guarded("ProcessUnits", 0, [] {
		CheckInit();
		LoadGameDataUnitDefs();
		return 0;
	});
}

MAROVINE_API int GetUnitCount(void)
{
	return Guarded("GetUnitCount", -1, [] {
		CheckInit();
		return Size(unitDefs);
	});
}

MAROVINE_API const char* GetUnitName(int unit)
{
	return Guarded("GetUnitName", static_cast<const char*>(nullptr), [unit] {
		CheckInit();
		return GetStr(UnitDefAt(unit).name);
	});
}

MAROVINE_API const char* GetFullUnitName(int unit)
{
	return Guarded("GetFullUnitName", static_cast<const char*>(nullptr), [unit] {
		CheckInit();
		return GetStr(UnitDefAt(unit).fullName);
	});
}
} // extern "C"
