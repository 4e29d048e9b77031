// Turns a file name into an open archive: one factory per archive kind, chosen
// by the lower-case file extension or an explicit type. A process-wide
// singleton with a read-only table; any thread may use it. Unsynced.
#pragma once

#include <array>
#include <string>
#include <utility>

class IArchive;
class IArchiveFactory;

class CArchiveLoader {
public:
	static const CArchiveLoader& GetInstance();

	/// Whether the file's extension names an archive kind.
	bool IsArchiveFile(const std::string& fileName) const;
	/// A new open archive owned by the caller, or null. An explicit type is compared as given.
	/// Paths may be absolute; callers passing paths from content or peers must check them first.
	IArchive* OpenArchive(const std::string& fileName, const std::string& type = "") const;

private:
	CArchiveLoader();
	const IArchiveFactory* FindFactory(const std::string& ext) const;

	std::array<std::pair<std::string, const IArchiveFactory*>, 5> archiveFactories;
};
