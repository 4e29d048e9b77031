// The engine's base content ("Tarnel content v1") mapped into a VFS for tests,
// fuzz programs and benchmarks that run its Lua files (the TDF parser's script).
// TARNEL_BASE_CONTENT_ARCHIVE names the archive (tarnel_use_base_content in
// cmake/TarnelTargets.cmake); it is registered in a catalogue of its own. While
// the object lives, that catalogue is the global one and its VFS the global VFS.
// Single-threaded set-up and tear-down.
#pragma once

#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSHandler.h"

#ifndef TARNEL_BASE_CONTENT_ARCHIVE
#error "TARNEL_BASE_CONTENT_ARCHIVE must name the base content archive: use tarnel_use_base_content"
#endif

class CTestBaseContent {
	CArchiveScanner* const savedScanner = archiveScanner;
	CVFSHandler* const savedVFS = CVFSHandler::GetGlobalInstance();

public:
	static constexpr const char* ArchiveName = "Tarnel content v1";

	CTestBaseContent()
	{
		const std::string fileName = FileSystem::GetFilename(TARNEL_BASE_CONTENT_ARCHIVE);
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(fileName);
		info.path = FileSystem::GetDirectory(TARNEL_BASE_CONTENT_ARCHIVE);
		info.origName = fileName;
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

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CVFSHandler vfs;
};
