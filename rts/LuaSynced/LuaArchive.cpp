/*
 * Answers Lua queries about content archives by reading the global archive catalogue and the
 * global VFS and turning what they hold into Lua values. PushEntries registers the functions; Lua
 * then calls each one directly, and the number a function returns tells Lua how many values on top
 * of the stack are its results. Lookups of one archive's data share GetArchiveData, whose empty
 * result stands for an unknown name. A missing catalogue or VFS counts as one that holds nothing,
 * not as an error. GetAvailableAIs also changes the VFS for a while: it maps the queried archives,
 * reads their Lua AIs, undoes the mapping and then builds its answer.
 */
#include "LuaSynced/LuaArchive.h"

#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/LuaAIImplHandler.h"

#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/TemporaryVFSMapping.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/FileSystem/ZarvoTags.h"
#include "System/Info.h"
#include "System/Log/ILog.h"
#include "System/Sync/SHA512.h"

#include <string>
#include <vector>

namespace {
/// The catalogue's copy of the archive's info; empty without a catalogue or for an unknown name.
CArchiveScanner::ArchiveData GetArchiveData(const std::string& name)
{
	if (archiveScanner == nullptr)
		return {};
	return archiveScanner->GetArchiveData(name);
}

// Keeps the order and the length of the input: an archive without a name value still takes a place
// in the list.
std::vector<std::string> NamesOf(const std::vector<CArchiveScanner::ArchiveData>& archives)
{
	std::vector<std::string> names;
	names.reserve(archives.size());
	for (const CArchiveScanner::ArchiveData& data : archives)
		names.push_back(data.GetInfoValueString("name"));
	return names;
}

int GetMaps(lua_State* L)
{
	LuaUtils::PushStringVector(L, (archiveScanner != nullptr) ? archiveScanner->GetMaps() : std::vector<std::string>());
	return 1;
}

int GetGames(lua_State* L)
{
	// The catalogue gives whole records for games, where GetMaps gets strings ready to push, so
	// NamesOf reduces them first.
	LuaUtils::PushStringVector(L, (archiveScanner != nullptr) ? NamesOf(archiveScanner->GetPrimaryMods())
	                                                          : std::vector<std::string>());
	return 1;
}

int GetAllArchives(lua_State* L)
{
	LuaUtils::PushStringVector(L, (archiveScanner != nullptr) ? NamesOf(archiveScanner->GetAllArchives())
	                                                          : std::vector<std::string>());
	return 1;
}

int HasArchive(lua_State* L)
{
	// An empty record means an unknown name or no catalogue, and both give false. A missing
	// argument raises a Lua error instead.
	lua_pushboolean(L, GetArchiveData(luaL_checkstring(L, 1)).IsEmpty() ? 0 : 1);
	return 1;
}

int GetLoadedArchives(lua_State* L)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	LuaUtils::PushStringVector(L, (vfs != nullptr) ? vfs->GetAllArchiveNames() : std::vector<std::string>());
	return 1;
}

// Returns no value, which Lua reads as nil in an assignment, when there is no catalogue or when
// both the directory and the file name come back empty.
int GetArchivePath(lua_State* L)
{
	const std::string name = luaL_checkstring(L, 1);
	if (archiveScanner == nullptr)
		return 0;
	const std::string file = archiveScanner->ArchiveFromName(name);
	const std::string path = archiveScanner->GetArchivePath(file) + file;
	if (path.empty())
		return 0;
	lua_pushlstring(L, path.data(), path.size());
	return 1;
}

// Pushes exactly one value whatever the type, because the caller's lua_rawset counts on a key and
// a value above its table.
void PushInfoValue(lua_State* L, const InfoItem& item)
{
	switch (item.valueType) {
	case InfoValueType::String:
		lua_pushlstring(L, item.stringValue.data(), item.stringValue.size());
		break;
	case InfoValueType::Integer:
		// A float holds whole numbers exactly only up to 16777216, so 16777217 reaches Lua as
		// 16777216.
		lua_pushnumber(L, static_cast<float>(item.value.intValue));
		break;
	case InfoValueType::Float:
		lua_pushnumber(L, item.value.floatValue);
		break;
	case InfoValueType::Bool:
		lua_pushboolean(L, item.value.boolValue ? 1 : 0);
		break;
	default:
		// Storing nil in a table leaves the key absent, so an item of another type is simply
		// missing from the result.
		lua_pushnil(L);
	}
}

int GetArchiveInfo(lua_State* L)
{
	const CArchiveScanner::ArchiveData data = GetArchiveData(luaL_checkstring(L, 1));
	if (data.IsEmpty())
		return 0;
	const std::vector<InfoItem> items = data.GetInfoItems();
	// The sizes only reserve room: no array part, and one hash slot for each info item.
	lua_createtable(L, 0, static_cast<int>(items.size()));
	for (const InfoItem& item : items) {
		lua_pushlstring(L, item.key.data(), item.key.size());
		PushInfoValue(L, item);
		// With the key and the value pushed, the table is third from the top. The call pops both,
		// so the table is on top again for the next item and for the return.
		lua_rawset(L, -3);
	}
	return 1;
}

int GetArchiveDependencies(lua_State* L)
{
	// The empty check below separates two answers: an unknown archive gives no value, a known one
	// without dependencies an empty table.
	const CArchiveScanner::ArchiveData data = GetArchiveData(luaL_checkstring(L, 1));
	if (data.IsEmpty())
		return 0;
	LuaUtils::PushStringVector(L, data.GetDependencies());
	return 1;
}

int GetArchiveReplaces(lua_State* L)
{
	const CArchiveScanner::ArchiveData data = GetArchiveData(luaL_checkstring(L, 1));
	if (data.IsEmpty())
		return 0;
	LuaUtils::PushStringVector(L, data.GetReplaces());
	return 1;
}

// Returns two hex strings in every case, the archive's own checksum first and then the one that
// covers its dependencies. Both start as the null digest, so without a catalogue Lua gets the text
// of that digest twice, not nil.
int GetArchiveChecksum(lua_State* L)
{
	const std::string archive = luaL_checkstring(L, 1);
	sha512::raw_digest single = sha512::NULL_RAW_DIGEST;
	sha512::raw_digest complete = sha512::NULL_RAW_DIGEST;
	if (archiveScanner != nullptr) {
		single = archiveScanner->GetArchiveSingleChecksumBytes(archive);
		// The single checksum is already stored, so a failure here costs only the second result.
		try {
			complete = archiveScanner->GetArchiveCompleteChecksumBytes(archive);
		} catch (const content_error&) {
			// an unknown archive, or one whose dependencies are missing, has no complete checksum
			complete = sha512::NULL_RAW_DIGEST;
		}
	}
	const std::string singleHex = sha512::dump_digest(single);
	const std::string completeHex = sha512::dump_digest(complete);
	lua_pushlstring(L, singleHex.data(), singleHex.size());
	lua_pushlstring(L, completeHex.data(), completeHex.size());
	return 2;
}

int GetNameFromZarvoTag(lua_State* L)
{
	const std::string tag = luaL_checkstring(L, 1);
	const std::string package = GetZarvoPackageFromTag(tag);
	// A tag that comes back unchanged was not resolved to a package, so there is no name to
	// return. Without a catalogue, a resolved tag gives the package itself.
	if (package == tag)
		return 0;
	const std::string name = (archiveScanner != nullptr) ? archiveScanner->NameFromArchive(package) : package;
	lua_pushlstring(L, name.data(), name.size());
	return 1;
}

void LogAIQuery(const std::string& game, const std::string& map)
{
	const CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	// Gives 1 or 0 for the log line. The offset is added to the archive's base section: TempMod
	// selects the temporary counterpart, printed as cached, and 0 the regular section, printed as
	// loaded.
	const auto mapped = [vfs](const std::string& name, int offset) {
		return (vfs != nullptr &&
		        vfs->HasArchive(name, static_cast<CVFSHandler::Section>(CVFSHandler::GetArchiveSection(name) + offset)))
		           ? 1
		           : 0;
	};
	LOG_L(L_NOTICE, "LuaArchive::%s] game=\"%s\" (cached=%d loaded=%d) map=\"%s\" (cached=%d loaded=%d)",
	      "GetAvailableAIs", game.c_str(), mapped(game, CVFSHandler::TempMod), mapped(game, 0), map.c_str(),
	      mapped(map, CVFSHandler::TempMod), mapped(map, 0));
}

int GetAvailableAIs(lua_State* L)
{
	const std::string game = luaL_TarnelOptString(L, 1, "", "GetAvailableAIs");
	const std::string map = luaL_TarnelOptString(L, 2, "", "GetAvailableAIs");
	// Logged before the mapping below is made, so the flags show what was mapped when the query
	// came in.
	LogAIQuery(game, map);

	// The native AIs further down fill this by position, so the order of the members must stay in
	// step with that initializer. The two flags tell an absent value from an empty one.
	struct SAIEntry {
		std::string shortName;
		std::string version;
		bool hasShortName = false;
		bool hasVersion = false;
		bool isLuaAI = false;
	};
	std::vector<SAIEntry> entries;
	std::string failure;
	if (CVFSHandler* vfs = CVFSHandler::GetGlobalInstance(); vfs != nullptr) {
		// the game's Lua AIs are read with only the queried game and map mapped
		CTemporaryVFSMapping mapping(*vfs, "LuaArchiveVFS");
		if (mapping.IsNested())
			luaL_error(L, "[LuaArchive::%s] cannot run while another temporary archive mapping is in place",
			           "GetAvailableAIs");
		for (const std::string& name : {game, map}) {
			if (!name.empty())
				mapping.AddArchive(name);
		}
		try {
			// Each inner list describes one Lua AI. Keys other than these two are ignored, and
			// when a key is repeated the last value wins.
			for (const auto& items : CLuaAIImplHandler::GetInstance().LoadInfoItems()) {
				SAIEntry entry;
				entry.isLuaAI = true;
				for (const InfoItem& item : items) {
					if (item.key == "shortName")
						entry.shortName = item.GetValueAsString(), entry.hasShortName = true;
					else if (item.key == "version")
						entry.version = item.GetValueAsString(), entry.hasVersion = true;
				}
				entries.push_back(entry);
			}
		} catch (const content_error& e) {
			// raised once the mapping is undone: a Lua error would skip its restoration
			failure = e.what();
		}
	}
	if (!failure.empty())
		luaL_error(L, "[LuaArchive::%s] %s", "GetAvailableAIs", failure.c_str());
	// Added after the Lua AIs, so those come first in the result. Both flags are true because a
	// key supplies both strings.
	for (const SkirmishAIKey& key : AILibraryManager::GetInstance(true)->GetSkirmishAIKeys())
		entries.push_back({key.GetShortName(), key.GetVersion(), true, true, false});

	lua_createtable(L, static_cast<int>(entries.size()), 0);
	for (size_t i = 0; i < entries.size(); ++i) {
		lua_createtable(L, 0, 3);
		// A Lua AI that gave no short name gets no such field, so a script sees nil and not an
		// empty string. The version is treated alike.
		if (entries[i].hasShortName) {
			lua_pushstring(L, entries[i].shortName.c_str());
			lua_setfield(L, -2, "shortName");
		}
		if (entries[i].hasVersion) {
			lua_pushstring(L, entries[i].version.c_str());
			lua_setfield(L, -2, "version");
		}
		lua_pushboolean(L, entries[i].isLuaAI);
		lua_setfield(L, -2, "isLuaAI");
		// Lua arrays start at 1: entry 0 goes to index 1. The call pops the finished entry and
		// leaves the list on top.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}
} // namespace

namespace LuaArchive {
bool PushEntries(lua_State* L)
{
	// Needs the target table on top and leaves it there: the name and the function put it at -3,
	// and lua_rawset pops both. The raw write runs no metamethod and replaces an entry of the same
	// name.
	const auto push = [L](const char* name, lua_CFunction func) {
		lua_pushstring(L, name);
		lua_pushcfunction(L, func);
		lua_rawset(L, -3);
	};
	push("GetMaps", GetMaps);
	push("GetGames", GetGames);
	push("GetAllArchives", GetAllArchives);
	push("HasArchive", HasArchive);
	push("GetLoadedArchives", GetLoadedArchives);
	push("GetArchivePath", GetArchivePath);
	push("GetArchiveInfo", GetArchiveInfo);
	push("GetArchiveDependencies", GetArchiveDependencies);
	push("GetArchiveReplaces", GetArchiveReplaces);
	push("GetArchiveChecksum", GetArchiveChecksum);
	push("GetNameFromZarvoTag", GetNameFromZarvoTag);
	push("GetAvailableAIs", GetAvailableAIs);
	return true;
}
} // namespace LuaArchive
