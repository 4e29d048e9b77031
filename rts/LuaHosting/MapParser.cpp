/*
 * Runs a map's configuration once, in the constructor, and answers later queries from the table it
 * returned. A failed run leaves the object usable but invalid, with the reason in errorLog.
 * GetStartPos and GetRoot clear that log first, so read the constructor's message before calling
 * them.
 */
#include "LuaHosting/MapParser.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaSetupOptions.h"
#include "LuaHosting/LuaTable.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/float3.h"

#include <string>

namespace {
// Map archives first, then the base content, never the raw file system: the
// configuration belongs to the map, and the helper to the engine's content.
constexpr const char* ConfigModes = "mb";

std::string ChooseConfigFile()
{
	if (CFileHandler::FileExists("mapinfo.lua", ConfigModes))
		return "mapinfo.lua";
	return "maphelper/mapinfo.lua";
}
} // namespace

MapParser::MapParser(const std::string& mapFileName)
    : parser(std::make_unique<LuaParser>(ChooseConfigFile(), ConfigModes, ConfigModes, false, true))
{
	// The tables must be complete before Execute, because the configuration can read them while it
	// runs. For "maps/a.qmf", configFile is "maps/a.qmd".
	parser->GetTable("Map");
	parser->AddString("fileName", FileSystem::GetFilename(mapFileName));
	parser->AddString("fullName", mapFileName);
	parser->AddString("configFile", GetMapConfigName(mapFileName));
	parser->EndTable();

	parser->GetTable("Tarnel");
	parser->AddFunc("GetMapOptions", LuaSetupOptions::GetMapOptions);
	parser->EndTable();

	if (!parser->Execute())
		errorLog = parser->GetErrorLog();
}

// Defined here because the header only declares LuaParser, and unique_ptr needs the complete type
// to delete it.
MapParser::~MapParser() = default;

bool MapParser::GetStartPos(int team, float3& pos)
{
	errorLog.clear();

	if (!IsValid()) {
		errorLog =
		    "[MapParser] can not get start-position for team " + std::to_string(team) + ": " + parser->GetErrorLog();
		return false;
	}

	// One check at the end covers a missing "teams", team or "startPos" alike.
	const LuaTable startPos = parser->GetRoot().SubTable("teams").SubTable(team).SubTable("startPos");
	if (!startPos.IsValid()) {
		errorLog = "[MapParser] start-position for team " + std::to_string(team) + " not defined in the map's config";
		return false;
	}

	// The current value is the default: {x = 100} turns (5, 0, 7) into (100, 0, 7).
	pos.x = startPos.Get("x", pos.x);
	pos.z = startPos.Get("z", pos.z);
	return true;
}

LuaTable MapParser::GetRoot()
{
	errorLog.clear();
	return parser->GetRoot();
}

bool MapParser::IsValid() const
{
	return parser->IsValid();
}
