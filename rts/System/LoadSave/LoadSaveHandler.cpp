#include "System/LoadSave/LoadSaveHandler.h"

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
