// The engine's base content ("Tarnel content v1") mapped into a VFS for tests,
// fuzz programs and benchmarks that run its Lua files (the TDF parser's script).
// The folder TARNEL_BASE_CONTENT_DIR (cont/base/tarnelcontent) is reached through
// a link named like a directory archive, registered in a catalogue of its own.
// While the object lives, it is the global catalogue and its VFS the global one.
// Single-threaded set-up and tear-down.
#pragma once

#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "TestTempDir.h"

#include <filesystem>

#ifndef TARNEL_BASE_CONTENT_DIR
#error "TARNEL_BASE_CONTENT_DIR must name the base content folder"
#endif

class CTestBaseContent {
	// First, so that the link outlives the VFS that reads through it.
	CTempDir dir;
	CArchiveScanner* savedScanner;
	CVFSHandler* savedVFS;

public:
	static constexpr const char* ArchiveName = "Tarnel content v1";

	CTestBaseContent() : savedScanner(archiveScanner), savedVFS(CVFSHandler::GetGlobalInstance())
	{
		std::filesystem::create_directory_symlink(TARNEL_BASE_CONTENT_DIR, dir.Path("tarnelcontent.qdd"));
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("tarnelcontent.qdd");
		info.path = dir.Dir();
		info.origName = "tarnelcontent.qdd";
		info.archiveData.SetInfoItemValueString("name", ArchiveName);
		info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypeBase);

		archiveScanner = &scanner;
		vfs.AddArchive(ArchiveName, false);
		CVFSHandler::SetGlobalInstance(&vfs);
	}
	~CTestBaseContent()
	{
		CVFSHandler::SetGlobalInstance(savedVFS);
		archiveScanner = savedScanner;
	}
	CTestBaseContent(const CTestBaseContent&) = delete;
	CTestBaseContent& operator=(const CTestBaseContent&) = delete;

	/// The catalogue the VFS was filled from; tests may register further archives.
	CArchiveScanner scanner;
	CVFSHandler vfs;
};
