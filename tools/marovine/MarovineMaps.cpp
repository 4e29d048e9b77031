// The installed maps: the sorted list every index-based map call refers to,
// names, map files, checksums and the archives a map needs; a map's summary
// (description, author, environment, size, start positions) read once per
// index and cached, and turned into the shared info items; and the map list
// and summary offered to a game's "ValidMaps.lua".
#include "marovine.h"

#include "MarovineCore.h"
#include "MarovineMaps.h"

#include "LuaHosting/LuaTable.h"
#include "LuaHosting/MapParser.h"
#include "Map/QMF/QMFMapFile.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/float3.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace marovine {
namespace {
// Keeps a sorted list of map names, gives out each map's files and checksums by position in it,
// and reads map summaries for clients and for Lua scripts. GetMapCount builds the list, so it
// comes before the calls that take a map index. GetMapInfoCount goes through internal_getMapInfo,
// which caches by index, to internal_GetMapInfo, which mounts the map and parses it; the result
// becomes entries in the shared infoItems. LuaGetMapInfo calls the parsing function directly by
// name and bypasses the cache. Start positions are two parallel vectors, where entry i of both
// belongs to team i.
struct InternalMapInfo {
	std::string description;
	std::string author;
	int tidalStrength = 0;
	int gravity = 0;
	float maxMetal = 0.0f;
	int extractorRadius = 0;
	int minWind = 0;
	int maxWind = 0;
	/// World units, 8 per height-map square.
	int width = 0;
	int height = 0;
	std::vector<float> xPos;
	std::vector<float> zPos;
};

std::vector<std::string> mapNames;
std::vector<std::string> mapArchives;
// A std::map leaves its elements in place when others are added, so pointers from
// internal_getMapInfo stay valid until ClearMapInfos.
std::map<int, InternalMapInfo> mapInfos;

// Takes the first four digest bytes in the machine's byte order, the same shortening the game
// checksums use.
uint32_t FirstWord(const sha512::raw_digest& digest)
{
	uint32_t word = 0;
	std::memcpy(&word, digest.data(), sizeof(word));
	return word;
}

uint32_t MapChecksum(const std::string& mapName)
{
	return FirstWord(archiveScanner->GetArchiveCompleteChecksumBytes(mapName));
}

/// The map's size in world units; an unreadable map file gives width -1.
void ReadMapSize(const std::string& mapFile, const LuaTable& mapInfo, InternalMapInfo& info)
{
	if (FileSystem::GetExtensionLowerCase(mapFile) != "qmf") {
		// Without gameAreaW the width is 0 and the caller rejects the map; without gameAreaH the
		// height is 8 and passes the check.
		info.width = 8 * mapInfo.Get("gameAreaW", 0);
		info.height = 8 * mapInfo.Get("gameAreaH", 1);
		return;
	}
	try {
		CQMFMapFile file(mapFile);
		// The header counts height-map squares: mapx 512 gives a width of 4096 world units.
		info.width = 8 * file.GetHeader().mapx;
		info.height = 8 * file.GetHeader().mapy;
		file.Close();
	} catch (const content_error&) {
		// Turns an unreadable file into the caller's "Bad map width" error. Only content_error is
		// handled this way; other exceptions pass through.
		info.width = -1;
	}
}

// A key the map leaves out becomes 0 or an empty string, so a sparse configuration is not an
// error.
void ReadSummary(const LuaTable& mapInfo, InternalMapInfo& info)
{
	info.description = mapInfo.Get("description", std::string());
	info.tidalStrength = mapInfo.Get("tidalstrength", 0);
	info.gravity = mapInfo.Get("gravity", 0);
	info.extractorRadius = mapInfo.Get("extractorradius", 0);
	info.maxMetal = mapInfo.Get("maxmetal", 0.0f);
	info.author = mapInfo.Get("author", std::string());
	const LuaTable atmosphere = mapInfo.SubTable("atmosphere");
	info.minWind = atmosphere.Get("minWind", 0);
	info.maxWind = atmosphere.Get("maxWind", 0);
}

/// The unbroken run of teams from 0 that have a start position.
void ReadStartPositions(MapParser& parser, InternalMapInfo& info)
{
	// Stops at the first team without a position: if teams 0, 1 and 3 have one, only 0 and 1 are
	// stored, which keeps the vector index equal to the team number.
	for (int team = 0;; ++team) {
		float3 pos(-1.0f, -1.0f, -1.0f);
		if (!parser.GetStartPos(team, pos))
			return;
		info.xPos.push_back(pos.x);
		info.zPos.push_back(pos.z);
	}
}

// Fails in two ways: a missing library setup, an empty name or an unknown map throws, while an
// invalid configuration or a bad size sets the last error and returns false. On false, info may be
// partly filled and should not be used.
bool internal_GetMapInfo(const char* mapName, InternalMapInfo& info)
{
	CheckInit();
	_CheckNullOrEmpty(mapName, "mapName");
	const std::string mapFile = GetMapFile(mapName);
	// Must be created before the parser and live as long as it, since the map's archives may be
	// mounted only for the loader's lifetime.
	ScopedMapLoader loader(mapName, mapFile);

	MapParser parser(mapFile);
	std::string error;
	if (!parser.IsValid()) {
		error = parser.GetErrorLog();
	} else {
		const LuaTable mapInfo = parser.GetRoot();
		ReadMapSize(mapFile, mapInfo, info);
		if (info.width < 1)
			error = "Bad map width";
		else if (info.height < 1)
			error = "Bad map height";
		// The summary and start positions are read only once the size has proved usable.
		if (error.empty()) {
			ReadSummary(mapInfo, info);
			ReadStartPositions(parser, info);
		}
	}
	if (!error.empty()) {
		_SetLastError("internal_GetMapInfo: " + error);
		return false;
	}
	return true;
}

const InternalMapInfo* internal_getMapInfo(int index)
{
	// The cast turns a negative index into a very large number, so one comparison rejects both
	// ends of the range.
	if (static_cast<unsigned>(index) >= mapNames.size()) {
		_SetLastError("internal_getMapInfo: invalid map index");
		return nullptr;
	}
	return Guarded("internal_getMapInfo", static_cast<const InternalMapInfo*>(nullptr),
	               [index]() -> const InternalMapInfo* {
		               if (const auto it = mapInfos.find(index); it != mapInfos.end())
			               return &it->second;
		               InternalMapInfo info;
		               // A failed read is not stored, so the next request for this index tries
		               // again.
		               if (!internal_GetMapInfo(mapNames[static_cast<size_t>(index)].c_str(), info))
			               return nullptr;
		               return &mapInfos.emplace(index, std::move(info)).first->second;
	               });
}

// T picks the union member or string to fill, while type tells the reader which one to use, so the
// two must agree: a float has to come with InfoValueType::Float. Types other than string, float
// and bool go into intValue.
template <typename T> void AppendItem(const char* key, InfoValueType type, T value)
{
	InfoItem item;
	item.key = key;
	item.valueType = type;
	if constexpr (std::is_same_v<T, std::string>)
		item.stringValue = value;
	else if constexpr (std::is_same_v<T, float>)
		item.value.floatValue = value;
	else if constexpr (std::is_same_v<T, bool>)
		item.value.boolValue = value;
	else
		item.value.intValue = value;
	infoItems.push_back(std::move(item));
}

// Adds eleven fixed items, then an xPos and zPos pair for each start position; a map with four
// positions yields 19 items. The pairs carry no team number, so their order alone tells the teams
// apart.
void AppendMapInfoItems(const InternalMapInfo& info)
{
	AppendItem("description", InfoValueType::String, info.description);
	AppendItem("author", InfoValueType::String, info.author);
	AppendItem("tidalStrength", InfoValueType::Integer, info.tidalStrength);
	AppendItem("gravity", InfoValueType::Integer, info.gravity);
	AppendItem("maxMetal", InfoValueType::Float, info.maxMetal);
	AppendItem("extractorRadius", InfoValueType::Integer, info.extractorRadius);
	AppendItem("minWind", InfoValueType::Integer, info.minWind);
	AppendItem("maxWind", InfoValueType::Integer, info.maxWind);
	AppendItem("width", InfoValueType::Integer, info.width);
	AppendItem("height", InfoValueType::Integer, info.height);
	AppendItem("resource", InfoValueType::Bool, true);
	for (size_t i = 0; i < std::min(info.xPos.size(), info.zPos.size()); ++i) {
		AppendItem("xPos", InfoValueType::Float, info.xPos[i]);
		AppendItem("zPos", InfoValueType::Float, info.zPos[i]);
	}
}

// Expects the target table on top of the stack. With key and value pushed the table sits at -3,
// and lua_rawset pops both, leaving the table on top for the next field.
void SetNumber(lua_State* L, const char* key, float value)
{
	lua_pushstring(L, key);
	lua_pushnumber(L, value);
	lua_rawset(L, -3);
}

void SetString(lua_State* L, const char* key, const std::string& value)
{
	lua_pushstring(L, key);
	lua_pushstring(L, value.c_str());
	lua_rawset(L, -3);
}

void PushStartPositions(lua_State* L, const InternalMapInfo& info)
{
	const size_t count = std::min(info.xPos.size(), info.zPos.size());
	// The key goes on before the new table, so that the final lua_rawset finds key, value and
	// parent table in the order it needs.
	lua_pushstring(L, "startPos");
	lua_createtable(L, static_cast<int>(count), 0);
	for (size_t i = 0; i < count; ++i) {
		// Lua arrays start at 1, so team 0 is stored under key 1.
		lua_pushnumber(L, static_cast<float>(i + 1));
		lua_createtable(L, 0, 2);
		SetNumber(L, "x", info.xPos[i]);
		SetNumber(L, "z", info.zPos[i]);
		lua_rawset(L, -3);
	}
	lua_rawset(L, -3);
}
} // namespace

// Pointers obtained earlier from internal_getMapInfo dangle after this call.
void ClearMapInfos()
{
	mapInfos.clear();
}

int LuaGetMapList(lua_State* L)
{
	const int count = GetMapCount();
	// Only a size hint; a failed count of -1 is raised to 0 because the size must not be negative.
	lua_createtable(L, std::max(count, 0), 0);
	// Builds the sorted list again, and the loop runs on this second count. If it fails with -1
	// the loop is skipped and the script gets a table without entries.
	const int filled = GetMapCount();
	for (int i = 0; i < filled; ++i) {
		lua_pushnumber(L, static_cast<float>(i + 1));
		// Lua copies the text at once, so the pointer need not outlive this call.
		lua_pushstring(L, GetMapName(i));
		lua_rawset(L, -3);
	}
	return 1;
}

int LuaGetMapInfo(lua_State* L)
{
	// Raises a Lua error, and does not return, when the script passes no string.
	const char* mapName = luaL_checklstring(L, 1, nullptr);
	InternalMapInfo info;
	if (!internal_GetMapInfo(mapName, info)) {
		LOG_SL(LogSection, L_ERROR, "LuaGetMapInfo: internal_GetMapInfo(\"%s\") failed", mapName);
		// No results are pushed, so an assignment in the script receives nil.
		return 0;
	}
	// Room for ten plain fields and startPos.
	lua_createtable(L, 0, 11);
	SetString(L, "author", info.author);
	SetString(L, "desc", info.description);
	SetNumber(L, "tidal", static_cast<float>(info.tidalStrength));
	SetNumber(L, "gravity", static_cast<float>(info.gravity));
	SetNumber(L, "metal", info.maxMetal);
	SetNumber(L, "windMin", static_cast<float>(info.minWind));
	SetNumber(L, "windMax", static_cast<float>(info.maxWind));
	SetNumber(L, "mapX", static_cast<float>(info.width));
	SetNumber(L, "mapY", static_cast<float>(info.height));
	SetNumber(L, "extractorRadius", static_cast<float>(info.extractorRadius));
	PushStartPositions(L, info);
	return 1;
}
} // namespace marovine

using namespace marovine;

extern "C" {
MAROVINE_API int GetMapCount(void)
{
	return Guarded("GetMapCount", -1, [] {
		CheckInit();
		mapNames = archiveScanner->GetMaps();
		// Sorting makes an index depend on the set of installed maps alone, not on the order the
		// scanner returns them in.
		std::sort(mapNames.begin(), mapNames.end());
		return Size(mapNames);
	});
}

MAROVINE_API const char* GetMapName(int index)
{
	return Guarded("GetMapName", static_cast<const char*>(nullptr), [index] {
		CheckInit();
		_CheckBounds(index, Size(mapNames), "index");
		return GetStr(mapNames[static_cast<size_t>(index)]);
	});
}

MAROVINE_API const char* GetMapFileName(int index)
{
	return Guarded("GetMapFileName", static_cast<const char*>(nullptr), [index] {
		CheckInit();
		_CheckBounds(index, Size(mapNames), "index");
		return GetStr(archiveScanner->MapNameToMapFile(mapNames[static_cast<size_t>(index)]));
	});
}

MAROVINE_API uint32_t GetMapChecksum(int index)
{
	return Guarded("GetMapChecksum", 0u, [index] {
		CheckInit();
		_CheckBounds(index, Size(mapNames), "index");
		return MapChecksum(mapNames[static_cast<size_t>(index)]);
	});
}

// Works by name through the scanner and needs no earlier GetMapCount.
MAROVINE_API uint32_t GetMapChecksumFromName(const char* mapName)
{
	return Guarded("GetMapChecksumFromName", 0u, [mapName] {
		CheckInit();
		return MapChecksum(Text(mapName));
	});
}

MAROVINE_API int GetMapArchiveCount(const char* mapName)
{
	return Guarded("GetMapArchiveCount", -1, [mapName] {
		CheckInit();
		_CheckNullOrEmpty(mapName, "mapName");
		// Holds the archives of the last map asked for; GetMapArchiveName indexes into this list,
		// not into the map names.
		mapArchives = ArchiveFilesUsedBy(mapName);
		return Size(mapArchives);
	});
}

MAROVINE_API const char* GetMapArchiveName(int index)
{
	return Guarded("GetMapArchiveName", static_cast<const char*>(nullptr), [index] {
		CheckInit();
		_CheckBounds(index, Size(mapArchives), "index");
		return GetStr(mapArchives[static_cast<size_t>(index)]);
	});
}

MAROVINE_API int GetMapInfoCount(int index)
{
	// Cleared before anything can fail, because AppendMapInfoItems only adds and the plain return
	// of -1 below must not leave an earlier query's items behind.
	infoItems.clear();
	return Guarded(
	    "GetMapInfoCount", -1,
	    [index] {
		    _CheckBounds(index, Size(mapNames), "index");
		    const InternalMapInfo* info = internal_getMapInfo(index);
		    // The reason has already been recorded as the last error by the functions below, so
		    // nothing is thrown here.
		    if (info == nullptr)
			    return -1;
		    AppendMapInfoItems(*info);
		    return Size(infoItems);
	    },
	    [] { infoItems.clear(); });
}
} // extern "C"
