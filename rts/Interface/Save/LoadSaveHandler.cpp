/*
 * Picks a save format by file extension and runs one save from the overwrite check to the logged
 * result. CreateSave gives the chosen handler the map name, then lets its SaveGame do the format's
 * own writing, and the outcome decides what is logged here. FindSaveFile serves the loading side.
 */
#include "Interface/Save/LoadSaveHandler.h"

#include "Records/Setup/GameSetup.h"
#include "System/FileSystem/FileSystem.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "Interface/Save/LuaLoadSaveHandler.h"
#include "System/Log/ILog.h"

std::unique_ptr<ILoadSaveHandler> ILoadSaveHandler::CreateHandler(const std::string& path, const SDrawnStateSave& drawn)
{
	const std::string extension = FileSystem::GetExtensionLowerCase(path);
	if (extension == "qsf")
		return std::make_unique<CCregLoadSaveHandler>(drawn);
	if (extension == "qlsf")
		return std::make_unique<CLuaLoadSaveHandler>();
	LOG_L(L_WARNING, "[ILoadSaveHandler::%s] unknown save-file extension \"%s\"", "CreateHandler", extension.c_str());
	// Never null, so CreateSave can use the result unchecked; its SaveGame then returns Failed and
	// the save ends in the error branch.
	return std::make_unique<DummyLoadSaveHandler>();
}

bool ILoadSaveHandler::CreateSave(const std::string& path, const std::string& args, const SDrawnStateSave& drawn)
{
	// The file system logs why the directory could not be made.
	if (!FileSystem::CreateDirectory("Saves"))
		return false;
	// The comparison is exact: "-Y" or "-y " still leaves an existing file alone.
	if (args != "-y" && FileSystem::FileExists(path)) {
		LOG_L(L_WARNING, "[ILoadSaveHandler::%s] file \"%s\" already exists (use /save <filename> -y to override)",
		      "CreateSave", path.c_str());
		return false;
	}
	const std::unique_ptr<ILoadSaveHandler> handler = CreateHandler(path, drawn);
	handler->mapName = gameSetup->mapName;
	handler->mapNameCopy = gameSetup->mapName;
	switch (handler->SaveGame(path)) {
	case ESaveOutcome::Failed:
		LOG_L(L_ERROR, "[ILoadSaveHandler::%s] the game was not saved to \"%s\"", "CreateSave", path.c_str());
		return false;
	case ESaveOutcome::Written:
		LOG_L(L_NOTICE, "[ILoadSaveHandler::%s] saved game to file \"%s\"", "CreateSave", path.c_str());
		return true;
	// True here means only that the save is under way, so success is not logged yet.
	case ESaveOutcome::Writing:
		return true;
	}
	return false;
}

std::string ILoadSaveHandler::FindSaveFile(const std::string& path)
{
	if (FileSystem::FileExists(path))
		return path;
	// Returned without a check that it exists; a missing file shows only when it is opened.
	return FileSystem::EnsurePathSepAtEnd("Saves") + path;
}
