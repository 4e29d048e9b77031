#include "System/FileSystem/FileSystemInitializer.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigLocater.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/BufferedArchive.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/LogOutput.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Misc.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <algorithm>
#include <exception>

std::atomic<bool> FileSystemInitializer::initSuccess{false};
std::atomic<bool> FileSystemInitializer::initFailure{false};
std::atomic<bool> FileSystemInitializer::callingThread{false};

void FileSystemInitializer::PreInitializeConfigHandler(const std::string& configSource, const std::string& userName,
                                                       bool safemode, bool headlessValues)
{
	// The settings handler does not exist yet, so "TarnelData" is not
	// consulted here; the second location pass at initialisation adds it.
	// As the user typed it: relative to where the program was started, like every other path.
	const std::string configPath = ConfigLocater::ResolveCommandLinePath(configSource);
	DataDirLocater* locater = DataDirLocater::GetInstance();
	locater->LocateDataDirs();
	// Without a writable directory the settings and the log would land in
	// whatever directory the program was started from: stop before that.
	locater->CheckWriteDirFound();
	locater->ChangeCwdToWriteDir();

	ConfigHandler::Instantiate(configPath, safemode, headlessValues);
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

bool FileSystemInitializer::Initialize()
{
	if (initSuccess.load(std::memory_order_acquire))
		return true;
	if (callingThread.load()) {
		InitializeTry();
		return initSuccess.load(std::memory_order_acquire);
	}

	Threading::SetFileSysThread();
	Watchdog::RegisterThread(WDT_VFSI, false);
	Threading::SetThreadName("vfsi");

	InitializeTry();

	Watchdog::DeregisterThread(WDT_VFSI);
	return initSuccess.load(std::memory_order_acquire) && !initFailure.load(std::memory_order_acquire);
}

void FileSystemInitializer::InitializeTry()
{
	try {
		Platform::SetOrigCWD();

		// Built afresh, now with the "TarnelData" setting.
		DataDirLocater* locater = DataDirLocater::GetInstance();
		locater->LocateDataDirs();
		locater->Check();

		// Reads the archive cache, scans every data directory and writes the cache back.
		archiveScanner = new CArchiveScanner();

		CVFSHandler* vfs = new CVFSHandler("TarnelVFS");
		vfs->ReserveArchives();
		CVFSHandler::SetGlobalInstance(vfs);

		initSuccess.store(true, std::memory_order_release);
	} catch (const std::exception& e) {
		initFailure.store(true, std::memory_order_release);
		if (callingThread.load())
			throw;
		ErrorMessageBox(e.what(), "Tarnel: caught std::exception", 5);
	} catch (...) {
		initFailure.store(true, std::memory_order_release);
		if (callingThread.load())
			throw;
		ErrorMessageBox("", "Tarnel: caught generic exception", 5);
	}
}

void FileSystemInitializer::Cleanup(bool deallocateConfigHandler)
{
	if (initSuccess.load(std::memory_order_acquire)) {
		CArchiveScanner* scanner = archiveScanner;
		archiveScanner = nullptr;
		delete scanner;
		CVFSHandler::FreeGlobalInstance();

		initSuccess.store(false, std::memory_order_release);
		initFailure.store(false, std::memory_order_release);
	}
	if (deallocateConfigHandler)
		ConfigHandler::Deallocate();
}

void FileSystemInitializer::Reload()
{
	// The mounted archives are kept aside, so mapping them again after the
	// rescan does not reopen them.
	CVFSHandler::GetGlobalInstance()->UnMapArchives(true);
	archiveScanner->Reload();
}
