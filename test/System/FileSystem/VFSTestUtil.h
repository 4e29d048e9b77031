// Fixture pieces for tests of the VFS and the file handlers: archives written
// as directories in a temporary tree, registered in a catalogue of their own,
// and a VFS handler installed as the global one for the test's lifetime.
// Single-threaded.
#pragma once

#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/ArchiveTestUtil.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/// Lets the Info lines of the "VFS" section through while it lives.
class CVFSInfoLog {
public:
	CVFSInfoLog() : savedLevel(log_filter_section_getMinLevel("VFS"))
	{
		log_filter_section_setMinLevel(LOG_LEVEL_INFO, "VFS");
	}
	~CVFSInfoLog() { log_filter_section_setMinLevel(savedLevel, "VFS"); }
	CVFSInfoLog(const CVFSInfoLog&) = delete;
	CVFSInfoLog& operator=(const CVFSInfoLog&) = delete;

private:
	const int savedLevel;
};

struct SCatalogueArchive {
	std::string fileName;
	std::string name;
	int modType = 1;
	std::vector<std::string> dependencies;
};

/// A temporary tree with a catalogue that knows the archives the test writes.
class CVFSTestBase : public testing::Test {
protected:
	CVFSTestBase()
	{
		savedScanner = archiveScanner;
		archiveScanner = &scanner;
	}
	~CVFSTestBase() override { archiveScanner = savedScanner; }

	/// Writes a directory archive below "archives/" and registers it.
	void AddDirArchive(const SCatalogueArchive& archive, const std::map<std::string, std::string>& content)
	{
		for (const auto& [name, bytes] : content)
			dir.Write("archives/" + archive.fileName + "/" + name, bytes);
		Register(archive);
	}

	/// Registers an archive file that the test places in "archives/" itself (or never does).
	void Register(const SCatalogueArchive& archive)
	{
		std::string lowerName = archive.fileName;
		for (char& c : lowerName)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(lowerName);
		info.path = ArchiveDir();
		info.origName = archive.fileName;
		info.archiveData.SetInfoItemValueString("name", archive.name);
		info.archiveData.SetInfoItemValueInteger("modtype", archive.modType);
		for (const std::string& dependency : archive.dependencies)
			info.archiveData.GetDependencies().push_back(dependency);
	}

	std::string ArchiveDir() const { return dir.Path("archives") + "/"; }

	/// The file's bytes as the section delivers them; "<-1>" style codes when it does not.
	static std::string Load(const CVFSHandler& vfs, const std::string& path, CVFSHandler::Section section)
	{
		std::vector<uint8_t> buffer;
		const int code = vfs.LoadFile(path, buffer, section);
		if (code != 1)
			return "<" + std::to_string(code) + ">";
		return std::string(buffer.begin(), buffer.end());
	}

	CTempDir dir;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};

private:
	CArchiveScanner* savedScanner = nullptr;
};
