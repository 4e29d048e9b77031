#include "System/FileSystem/FileSystemInitializer.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/Archives/BufferedArchive.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/LogOutput.h"

#include <algorithm>

void FileSystemInitializer::PreInitializeConfigHandler(const std::string& configSource, const std::string& userName,
                                                       bool safemode)
{
	// The settings handler does not exist yet, so "TarnelData" is not
	// consulted here; the second location pass at initialisation adds it.
	DataDirLocater* locater = DataDirLocater::GetInstance();
	locater->LocateDataDirs();
	// Without a writable directory the settings and the log would land in
	// whatever directory the program was started from: stop before that.
	locater->CheckWriteDirFound();
	locater->ChangeCwdToWriteDir();

	ConfigHandler::Instantiate(configSource, safemode);
	// Read once here, before the first archive is opened.
	CBufferedArchive::SetCacheArchiveFiles(configHandler->Get<bool>("VFSCacheArchiveFiles"));
	if (userName.empty())
		return;

	std::string name = userName;
	std::replace(name.begin(), name.end(), ' ', '_');
	configHandler->SetString("name", name);
}

void FileSystemInitializer::InitializeLogOutput(const std::string& fileName)
{
	if (!fileName.empty() && !logOutput.IsInitialized())
		logOutput.SetFileName(fileName);
	logOutput.Initialize();
}
