#include "System/LoadSave/LoadSaveHandler.h"

#include "Game/Setup/GameSetup.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

std::unique_ptr<ILoadSaveHandler> ILoadSaveHandler::CreateHandler(const std::string& path)
{
	const std::string extension = FileSystem::GetExtensionLowerCase(path);
	// The state and Lua formats read no start information yet: their handlers are the dummy's.
	if (extension != "qsf" && extension != "qlsf")
		LOG_L(L_WARNING, "[ILoadSaveHandler::%s] unknown save-file extension \"%s\"", "CreateHandler",
		      extension.c_str());
	return std::make_unique<DummyLoadSaveHandler>();
}

bool ILoadSaveHandler::CreateSave(const std::string& path, const std::string& args)
{
	// The file system logs why the directory could not be made.
	if (!FileSystem::CreateDirectory("Saves"))
		return false;
	if (args != "-y" && FileSystem::FileExists(path)) {
		LOG_L(L_WARNING, "[ILoadSaveHandler::%s] file \"%s\" already exists (use /save <filename> -y to override)",
		      "CreateSave", path.c_str());
		return false;
	}
	const std::unique_ptr<ILoadSaveHandler> handler = CreateHandler(path);
	handler->mapName = gameSetup->mapName;
	handler->mapNameCopy = gameSetup->mapName;
	handler->SaveGame(path);
	LOG_L(L_NOTICE, "[ILoadSaveHandler::%s] saved game to file \"%s\"", "CreateSave", path.c_str());
	return true;
}
