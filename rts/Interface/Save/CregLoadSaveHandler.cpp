#include "Interface/Save/CregLoadSaveHandler.h"

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaRules.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/GZFileHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Interface/Save/GameStateCollector.h"
#include "Net/Save/SaveFileFormat.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/Serializer.h"

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {
using SaveFileFormat::DamagedText;

/// The AIs in ascending id order: a block goes to the AI whose id wrote it.
std::vector<uint8_t> SavedAIIds()
{
	std::vector<uint8_t> ids;
	for (std::size_t id = 0; id < CSkirmishAIHandler::MaxSkirmishAIs; ++id) {
		if (skirmishAIHandler.IsActiveSkirmishAI(id))
			ids.push_back(static_cast<uint8_t>(id));
	}
	return ids;
}

/// Runs one section's reading; its damage names the file and the section.
/// A whole save of a program with more in it than this one (the windowed program's
/// drawers, its interface functions) is not damaged: the player is told what is missing.
std::optional<std::string> LacksText(const std::string& file, const char* section, const std::string& what)
{
	const std::string unknownClass = "Package file contains reference to unknown class ";
	std::string lacks;
	if (what.rfind(unknownClass, 0) == 0) {
		lacks = "it holds state of the class \"" + what.substr(unknownClass.size()) + "\", which this program (" +
		        FileSystem::GetFilename(Platform::GetProcessExecutableFile()) + ") lacks";
	} else if (what.find(", which this program (") != std::string::npos) {
		lacks = what;
	} else {
		return std::nullopt;
	}
	return "save file \"" + file + "\" cannot be loaded by this program: section \"" + section + "\": " + lacks;
}

template <typename Fn> void ReadSection(const std::string& file, const char* section, Fn&& fn)
{
	try {
		fn();
	} catch (const content_error& e) {
		const std::string what = e.what();
		if (what.rfind("damaged save file", 0) == 0 || what.rfind("save file \"", 0) == 0)
			throw;
		if (const std::optional<std::string> lacks = LacksText(file, section, what))
			throw content_error(*lacks);
		throw content_error(DamagedText(file, section, what));
	}
}

class CSyncedScope {
public:
	CSyncedScope() { ++CSyncChecker::inSyncedCode; }
	~CSyncedScope() { --CSyncChecker::inSyncedCode; }
	CSyncedScope(const CSyncedScope&) = delete;
	CSyncedScope& operator=(const CSyncedScope&) = delete;
};

void WriteInBackground(std::string path, std::string bytes, std::string file)
{
	if (const std::optional<std::string> error = SaveFileFormat::WriteGzipFile(path, bytes)) {
		LOG_L(L_ERROR, "[LSH::%s] could not write save-file \"%s\": %s", "SaveGame", file.c_str(), error->c_str());
		return;
	}
	LOG_L(L_NOTICE, "[ILoadSaveHandler::%s] saved game to file \"%s\"", "CreateSave", file.c_str());
}
} // namespace

// The game package, nearly all of the save, is written straight into the bytes
// handed on; the small sections before and after it go through streams.
std::string CCregLoadSaveHandler::WriteSaveStream()
{
	std::stringstream stream;
	SaveFileFormat::WriteString(stream, SaveFileFormat::FormatMarker);
	SaveFileFormat::WriteString(stream, TarnelVersion::GetSync());
	SaveFileFormat::WriteString(stream, gameSetup->setupText);
	SaveFileFormat::WriteString(stream, mapNameCopy);
	SaveFileFormat::WriteString(stream, mapName);
	Sim::SaveComponents(stream);

	creg::COutputStreamSerializer s;
	const std::streamoff start = stream.tellp();
	GameStateCollector::SaveLuaState(luaGaia, s, stream);
	GameStateCollector::SaveLuaState(luaRules, s, stream);
	SaveFileFormat::PrintSize("Lua", std::uint64_t(stream.tellp() - start));

	std::string bytes = std::move(stream).str();
	const std::size_t gameStart = bytes.size();
	CGameStateCollector collector;
	collector.serverLockStep = (gameServer != nullptr && gameServer->IsLockStep()) ? 1 : 0;
	s.SavePackage(bytes, &collector, &CGameStateCollector::creg_class);
	SaveFileFormat::PrintSize("Game", std::uint64_t(bytes.size() - gameStart));

	std::stringstream ais;
	for (const uint8_t id : SavedAIIds()) {
		std::stringstream aiData;
		CEngineOutHandler::GetInstance()->Save(&aiData, id);
		SaveFileFormat::WriteBlock(ais, aiData.str());
	}
	const std::string aiBlocks = std::move(ais).str();
	SaveFileFormat::PrintSize("AIs", std::uint64_t(aiBlocks.size()));
	bytes += aiBlocks;

	// last and apart, so that a program that draws no units reads the game and skips this
	std::stringstream drawer;
	SaveFileFormat::WriteBlock(drawer, GameStateCollector::SaveUnitDrawerState(drawn));
	const std::string drawerBlock = std::move(drawer).str();
	SaveFileFormat::PrintSize("Unit drawer", std::uint64_t(drawerBlock.size()));
	bytes += drawerBlock;
	// after it, so that a save of the last build, which ends with the unit drawer's, still reads
	std::stringstream decals;
	SaveFileFormat::WriteBlock(decals, GameStateCollector::SaveGroundDecalState(drawn));
	const std::string decalBlock = std::move(decals).str();
	SaveFileFormat::PrintSize("Ground decals", std::uint64_t(decalBlock.size()));
	bytes += decalBlock;
	return bytes;
}

ESaveOutcome CCregLoadSaveHandler::SaveGame(const std::string& file)
{
	LOG_L(L_NOTICE, "[LSH::%s] saving game to \"%s\"", "SaveGame", file.c_str());
	try {
		selectedUnitsHandler.ClearSelected();
		std::string bytes = WriteSaveStream();
		const std::string path = dataDirsAccess.LocateFile(file, DataDirsAccess::LOCATE_WRITE);
		if (path.empty()) {
			LOG_L(L_ERROR, "[LSH::%s] could not open save-file", "SaveGame");
			return ESaveOutcome::Failed;
		}
		ThreadPool::AddExtJob(std::async(std::launch::async, WriteInBackground, path, std::move(bytes), file));
		return ESaveOutcome::Writing;
	} catch (const content_error& e) {
		LOG_L(L_ERROR, "[LSH::%s] content error \"%s\"", "SaveGame", e.what());
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[LSH::%s] exception \"%s\"", "SaveGame", e.what());
	}
	return ESaveOutcome::Failed;
}

bool CCregLoadSaveHandler::LoadGameStartInfo(const std::string& file)
{
	const std::string path = dataDirsAccess.LocateFile(FindSaveFile(file));
	SaveFileFormat::SInflated inflated =
	    SaveFileFormat::ReadGzipFile(path, static_cast<std::uint64_t>(CGZFileHandler::GetMaxInflatedSize()));
	if (!inflated.error.empty()) {
		LOG_L(L_ERROR, "[LSH::%s] save file \"%s\" cannot be read: %s", "LoadGameStartInfo", file.c_str(),
		      inflated.error.c_str());
		return false;
	}
	return ReadStartInfo(std::move(inflated.bytes), file);
}

bool CCregLoadSaveHandler::ReadStartInfo(std::string stream, const std::string& file)
{
	fileName = file;
	readStream.str(std::move(stream));
	readStream.clear();
	std::string version;
	earlierFormat.clear();
	olderFormat = false;
	try {
		const std::string marker = SaveFileFormat::ReadString(readStream, file, "save format");
		olderFormat = marker == SaveFileFormat::OlderFormatMarker;
		if (marker != SaveFileFormat::FormatMarker && !olderFormat) {
			// No setting lets it load: nothing after the build's name is read as what it
			// was. Saves from format 2 on name their build after the marker, those of
			// format 1 in their first string.
			const std::string build = marker.starts_with(SaveFileFormat::FormatMarkerStart)
			                              ? SaveFileFormat::ReadString(readStream, file, "engine version")
			                              : marker;
			earlierFormat = SaveFileFormat::EarlierFormatText(file, build);
			LOG_L(L_ERROR, "[LSH::%s] %s", "LoadGameStartInfo", earlierFormat.c_str());
			readStream.str({});
			return false;
		}
		version = SaveFileFormat::ReadString(readStream, file, "engine version");
		scriptText = SaveFileFormat::ReadString(readStream, file, "start script");
		mapNameCopy = SaveFileFormat::ReadString(readStream, file, "second map name");
		mapName = SaveFileFormat::ReadString(readStream, file, "map name");
	} catch (const content_error& e) {
		LOG_L(L_ERROR, "[LSH::%s] %s", "LoadGameStartInfo", e.what());
		readStream.str({});
		return false;
	}
	const std::string& ours = TarnelVersion::GetSync();
	if (version != ours) {
		LOG_L(L_WARNING, "[LSH::%s][release=%d] file \"%s\" saved by engine version \"%s\" incompatible with \"%s\"",
		      "LoadGameStartInfo", TarnelVersion::IsRelease() ? 1 : 0, file.c_str(), version.c_str(), ours.c_str());
	}
	CGameSetup::LoadSavedScript(file, scriptText);
	return version == ours;
}

void CCregLoadSaveHandler::LoadGame()
{
	if (!earlierFormat.empty())
		throw content_error(earlierFormat);
	const CSyncedScope synced;
	ReadSection(fileName, "component snapshot", [&] { Sim::LoadComponents(readStream); });
	creg::CInputStreamSerializer s;
	s.SetOlderLayout(olderFormat);
	ReadSection(fileName, "Lua package of the gaia handle",
	            [&] { GameStateCollector::LoadLuaState(luaGaia, s, readStream); });
	ReadSection(fileName, "Lua package of the rules handle",
	            [&] { GameStateCollector::LoadLuaState(luaRules, s, readStream); });
	ReadSection(fileName, "game package", [&] {
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		// the collector is ours once read, also when a post-load step then fails
		struct SRoot {
			void*& root;
			creg::Class*& rootClass;
			~SRoot()
			{
				if (root != nullptr)
					rootClass->DeleteInstance(root);
			}
		} owned{root, rootClass};
		s.LoadPackage(&readStream, root, rootClass, &CGameStateCollector::creg_class);
		GameStateCollector::CheckMovementOwners();
		const auto* collector = static_cast<const CGameStateCollector*>(root);
		loadedChecksum = collector->syncChecksum;
		loadedPrevChecksum = collector->prevSyncChecksum;
		loadedLockStep = olderFormat ? (gameServer != nullptr && gameServer->IsLockStep()) : collector->serverLockStep != 0;
	});
}

void CCregLoadSaveHandler::LoadAIData()
{
	const CSyncedScope synced;
	for (const uint8_t id : SavedAIIds()) {
		std::string block;
		ReadSection(fileName, "AI blocks",
		            [&] { block = SaveFileFormat::ReadBlock(readStream, fileName, "AI blocks"); });
		std::istringstream aiData(std::move(block));
		CEngineOutHandler::GetInstance()->Load(&aiData, id);
	}
	// saves of earlier builds end with the AIs' blocks
	if (readStream.peek() != std::char_traits<char>::eof()) {
		std::string block;
		ReadSection(fileName, "unit drawer block",
		            [&] { block = SaveFileFormat::ReadBlock(readStream, fileName, "unit drawer block"); });
		ReadSection(fileName, "unit drawer block",
		            [&] { GameStateCollector::LoadUnitDrawerState(drawn, block, fileName); });
	}
	if (readStream.peek() != std::char_traits<char>::eof()) {
		std::string block;
		ReadSection(fileName, "ground decal block",
		            [&] { block = SaveFileFormat::ReadBlock(readStream, fileName, "ground decal block"); });
		ReadSection(fileName, "ground decal block",
		            [&] { GameStateCollector::LoadGroundDecalState(drawn, block, fileName); });
	}
	readStream.str({});
	CSyncChecker::g_checksum = loadedChecksum;
	CSyncChecker::g_prevChecksum = loadedPrevChecksum;
	gs->paused = false;
	// What the AIs sent in the saved frame and the game had not executed yet: they count
	// it as given. Sent before the server resumes, so that it relays them ahead of the next
	// frame, as the saving game's server did.
	if (clientNet != nullptr) {
		for (const std::string& order : skirmishAIHandler.OrdersInFlight())
			clientNet->Send(std::make_shared<const netcode::RawPacket>(reinterpret_cast<const uint8_t*>(order.data()),
			                                                           static_cast<uint32_t>(order.size())));
	}
	if (gameServer != nullptr)
		gameServer->ResumeLoadedGame(loadedLockStep);
}
