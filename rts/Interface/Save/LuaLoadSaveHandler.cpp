/*
 * Writes a saved game as a zip archive and reads it back. SaveGame fills a temporary archive with
 * the Lua code's entries, the start script, the AIs' data and the height map, and gives it the
 * final name only after it closed without error. Loading shares one opened archive between its
 * steps: LoadGameStartInfo opens it and must come first, LoadGame passes it to the Lua code and
 * then restores the terrain, and LoadAIData feeds the active AIs. Both directions use the same
 * entry names, so a renamed entry is no longer found in existing saves.
 */
#include "Interface/Save/LuaLoadSaveHandler.h"

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"

#include <minizip/zip.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {
constexpr const char* StartScriptEntry = "Tarnel/startscript.0";
constexpr const char* HeightMapEntry = "Tarnel/heightmap.0";
constexpr const char* ArchiveComment = "Tarnel save file, visit https://tarnel.org for details.";

// The id is the suffix: AI 3 is kept in "Tarnel/aidata.0.3".
std::string AIEntry(uint8_t id)
{
	return "Tarnel/aidata.0." + std::to_string(id);
}

// Saving and loading both walk this list, so data finds its AI by id alone; the ids must mean the
// same AIs in both runs.
std::vector<uint8_t> ArchiveAIIds()
{
	std::vector<uint8_t> ids;
	for (std::size_t id = 0; id < CSkirmishAIHandler::MaxSkirmishAIs; ++id) {
		if (skirmishAIHandler.IsActiveSkirmishAI(id))
			ids.push_back(static_cast<uint8_t>(id));
	}
	return ids;
}

// Counts the enclosing scope as synced code for the sync checker. Being a counter, it nests, and
// the destructor lowers it on early returns and exceptions too. A copy would lower it without
// having raised it, hence no copying.
class CArchiveSyncedScope {
public:
	CArchiveSyncedScope() { ++CSyncChecker::inSyncedCode; }
	~CArchiveSyncedScope() { --CSyncChecker::inSyncedCode; }
	CArchiveSyncedScope(const CArchiveSyncedScope&) = delete;
	CArchiveSyncedScope& operator=(const CArchiveSyncedScope&) = delete;
};

/// One whole entry; a failure is logged and the save goes on with the next.
void SaveEntireFile(zipFile zip, const std::string& file, const std::string& name, const char* kind,
                    const std::string& data)
{
	const char* failed = nullptr;
	zip_fileinfo info{};
	if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK)
		failed = "open";
	else if (!data.empty() && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK)
		failed = "write";
	// Closing is tried even after a failed open or write, but the first failure is the one
	// reported.
	if (zipCloseFileInZip(zip) != ZIP_OK && failed == nullptr)
		failed = "close";
	if (failed != nullptr)
		LOG_L(L_ERROR, "%s",
		      (std::string("Unable to ") + failed + " " + kind + " file in save file \"" + file + "\"").c_str());
}
} // namespace

CLuaLoadSaveHandler::CLuaLoadSaveHandler() = default;
CLuaLoadSaveHandler::~CLuaLoadSaveHandler() = default;

std::string CLuaLoadSaveHandler::HeightMapWords()
{
	if (readMap == nullptr)
		throw content_error("no map is loaded");
	const int corners = mapDims.mapxp1 * mapDims.mapyp1;
	const float* current = readMap->GetCornerHeightMapSynced();
	const float* original = readMap->GetOriginalHeightMapSynced();
	std::string words(std::size_t(corners) * 4, '\0');
	for (int j = 0; j < corners; ++j) {
		// XOR of the raw bits loses nothing, unlike a float difference, which could round. A
		// corner raised from 1.0 (0x3F800000) to 2.0 (0x40000000) gives 0x7F800000.
		const uint32_t word = std::bit_cast<uint32_t>(current[j]) ^ std::bit_cast<uint32_t>(original[j]);
		// Lowest byte first on any machine: 0x7F800000 is stored as 00 00 80 7F.
		for (int b = 0; b < 4; ++b)
			words[std::size_t(j) * 4 + b] = static_cast<char>((word >> (8 * b)) & 0xFF);
	}
	return words;
}

bool CLuaLoadSaveHandler::ApplyHeightMapWords(const std::string& words, const std::string& file)
{
	if (readMap == nullptr) {
		LOG_L(L_ERROR, "[LSH::%s] no map to restore the height map of save file \"%s\" into", "LoadHeightmap",
		      file.c_str());
		return false;
	}
	const std::size_t corners = std::size_t(mapDims.mapxp1) * std::size_t(mapDims.mapyp1);
	// With mapxp1 and mapyp1 both 3 there are 9 corners, so 36 bytes are needed. The empty string
	// LoadEntireFile returns for an unreadable entry is refused here as well.
	if (words.size() != corners * 4) {
		LOG_L(L_ERROR, "[LSH::%s] height map of save file \"%s\" holds %zu bytes, the map needs %zu: skipped",
		      "LoadHeightmap", file.c_str(), words.size(), corners * 4);
		return false;
	}
	const float* original = readMap->GetOriginalHeightMapSynced();
	// Heights are gathered here first, so a bad word at the last corner still leaves the map
	// untouched.
	std::vector<float> heights(corners);
	for (std::size_t j = 0; j < corners; ++j) {
		uint32_t word = 0;
		// The cast to uint8_t comes before widening because char may be signed: 0x80 would
		// otherwise spread ones over the higher bytes.
		for (int b = 0; b < 4; ++b)
			word |= uint32_t(static_cast<uint8_t>(words[j * 4 + b])) << (8 * b);
		// The same XOR undoes itself: 0x3F800000 ^ 0x7F800000 is 0x40000000, or 2.0 again. This
		// holds only if the original heights equal those at the save.
		heights[j] = std::bit_cast<float>(std::bit_cast<uint32_t>(original[j]) ^ word);
		if (!std::isfinite(heights[j])) {
			LOG_L(L_ERROR, "[LSH::%s] height map of save file \"%s\" gives corner %zu no finite height: skipped",
			      "LoadHeightmap", file.c_str(), j);
			return false;
		}
	}
	for (std::size_t j = 0; j < corners; ++j)
		readMap->SetCornerHeightSynced(int(j), heights[j]);
	mapDamage->RecalcArea(0, mapDims.mapx, 0, mapDims.mapy);
	return true;
}

ESaveOutcome CLuaLoadSaveHandler::SaveGame(const std::string& file)
{
	filename = file;
	const std::string path = dataDirsAccess.LocateFile(file, DataDirsAccess::LOCATE_WRITE);
	// Written beside the old save and renamed at the end: a failed save keeps the old one.
	const std::string partial = path + ".tmp";
	// An empty path means no writable place was found; without this test a file named just ".tmp"
	// would be created.
	zipFile zip = path.empty() ? nullptr : zipOpen(partial.c_str(), APPEND_STATUS_CREATE);
	if (zip == nullptr) {
		LOG_L(L_ERROR, "Save failed(content error): %s", ("Unable to open save file \"" + filename + "\"").c_str());
		return ESaveOutcome::Failed;
	}
	try {
		eventHandler.Save(zip);
		SaveEntireFile(zip, filename, StartScriptEntry, "game setup", gameSetup->setupText);
		for (const uint8_t id : ArchiveAIIds()) {
			std::stringstream aiData;
			CEngineOutHandler::GetInstance()->Save(&aiData, id);
			SaveEntireFile(zip, filename, AIEntry(id), "AI data", aiData.str());
		}
		// HeightMapWords throws when no map is loaded, which abandons the whole save in the
		// handler below.
		SaveEntireFile(zip, filename, HeightMapEntry, "heightmap", HeightMapWords());
	} catch (const content_error& e) {
		LOG_L(L_ERROR, "Save failed(content error): %s", e.what());
		// Closed before the removal, since the handle must be released and some platforms refuse
		// to delete an open file.
		zipClose(zip, nullptr);
		FileSystem::Remove(partial);
		return ESaveOutcome::Failed;
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "Save failed: %s", e.what());
		zipClose(zip, nullptr);
		FileSystem::Remove(partial);
		return ESaveOutcome::Failed;
	}
	// Closing writes the zip's central directory, without which the archive cannot be read, so a
	// failure here fails the save.
	if (zipClose(zip, ArchiveComment) != ZIP_OK) {
		LOG_L(L_ERROR, "Unable to close save file \"%s\"", filename.c_str());
		FileSystem::Remove(partial);
		return ESaveOutcome::Failed;
	}
	std::error_code ec;
	// The error_code form reports failure instead of throwing; this call stands outside the try
	// block.
	std::filesystem::rename(partial, path, ec);
	if (ec) {
		LOG_L(L_ERROR, "Unable to close save file \"%s\": %s", filename.c_str(), ec.message().c_str());
		FileSystem::Remove(partial);
		return ESaveOutcome::Failed;
	}
	return ESaveOutcome::Written;
}

bool CLuaLoadSaveHandler::LoadGameStartInfo(const std::string& file)
{
	filename = file;
	const std::string path = dataDirsAccess.LocateFile(FindSaveFile(filename));
	loadArchive.reset(CArchiveLoader::GetInstance().OpenArchive(path, "qdz"));
	if (loadArchive == nullptr || !loadArchive->IsOpen()) {
		// Dropped before the throw, so the member is either null or an open archive.
		loadArchive.reset();
		throw content_error("Unable to open savegame \"" + filename + "\"");
	}
	scriptText = LoadEntireFile(StartScriptEntry);
	return true;
}

void CLuaLoadSaveHandler::LoadGame()
{
	const CArchiveSyncedScope synced;
	eventHandler.Load(loadArchive.get());
	// An index of NumFiles or more means the entry was not found. Testing it here reports a
	// missing height map as such, not as one of wrong length.
	if (loadArchive == nullptr || loadArchive->FindFile(HeightMapEntry) >= loadArchive->NumFiles()) {
		LOG_L(L_ERROR, "Unable to load heightmap from save file \"%s\"", filename.c_str());
		return;
	}
	ApplyHeightMapWords(LoadEntireFile(HeightMapEntry), filename);
}

void CLuaLoadSaveHandler::LoadAIData()
{
	const CArchiveSyncedScope synced;
	for (const uint8_t id : ArchiveAIIds()) {
		// An AI without an entry still gets its Load call, with an empty stream.
		std::istringstream aiData(LoadEntireFile(AIEntry(id)));
		CEngineOutHandler::GetInstance()->Load(&aiData, id);
	}
}

// No archive, no such entry and a failed read all give an empty string, just like an entry of no
// bytes. A caller that must tell them apart has to ask the archive first, as LoadGame does.
std::string CLuaLoadSaveHandler::LoadEntireFile(const std::string& name)
{
	if (loadArchive == nullptr)
		return {};
	const uint32_t fid = loadArchive->FindFile(name);
	std::vector<uint8_t> buffer;
	if (fid >= loadArchive->NumFiles() || !loadArchive->GetFile(fid, buffer))
		return {};
	return std::string(buffer.begin(), buffer.end());
}
