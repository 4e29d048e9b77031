/*
 * Picks an archive factory by extension and has it open the file. The constructor builds a sorted
 * table of the file-scope factories below, and IsArchiveFile and OpenArchive both search it
 * through FindFactory. The table holds plain pointers and does not own the factories.
 */
#include "System/FileSystem/ArchiveLoader.h"

#include "System/FileSystem/Archives/DirArchive.h"
#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/FileSystem/Archives/SevenZipArchive.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/Archives/ZipArchive.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <algorithm>

namespace {
const CSimpleArchiveFactory<CPoolArchive> poolArchiveFactory("qdp");
const CSimpleArchiveFactory<CDirArchive> dirArchiveFactory("qdd");
const CSimpleArchiveFactory<CZipArchive> zipArchiveFactory("qdz");
const CSimpleArchiveFactory<CSevenZipArchive> sevenZipArchiveFactory("qd7");
CVirtualArchiveFactory virtualFactoryInstance;
} // namespace

CArchiveLoader::CArchiveLoader()
{
	// The loop below runs to the size of the member array, so a new kind needs an entry here and a
	// larger array in the header.
	const IArchiveFactory* factories[] = {&poolArchiveFactory, &dirArchiveFactory, &zipArchiveFactory,
	                                      &sevenZipArchiveFactory, &virtualFactoryInstance};
	for (size_t i = 0; i < archiveFactories.size(); ++i)
		archiveFactories[i] = {factories[i]->GetDefaultExtension(), factories[i]};
	// FindFactory searches by halving and relies on this order.
	std::sort(archiveFactories.begin(), archiveFactories.end(),
	          [](const auto& a, const auto& b) { return a.first < b.first; });
}

const CArchiveLoader& CArchiveLoader::GetInstance()
{
	static const CArchiveLoader instance;
	return instance;
}

const IArchiveFactory* CArchiveLoader::FindFactory(const std::string& ext) const
{
	const auto it = std::lower_bound(archiveFactories.begin(), archiveFactories.end(), ext,
	                                 [](const auto& entry, const std::string& key) { return entry.first < key; });
	// The search stops at the first key not less than `ext`, so an unknown "qda" would otherwise
	// get the factory of the next key.
	if (it == archiveFactories.end() || it->first != ext)
		return nullptr;
	return it->second;
}

bool CArchiveLoader::IsArchiveFile(const std::string& fileName) const
{
	// Judged by the name alone; the file is not touched and need not exist.
	return FindFactory(FileSystem::GetExtensionLowerCase(fileName)) != nullptr;
}

IArchive* CArchiveLoader::OpenArchive(const std::string& fileName, const std::string& type) const
{
	const std::string key = type.empty() ? FileSystem::GetExtensionLowerCase(fileName) : type;
	// A relative name becomes the first data directory's copy, or stays as given.
	const std::string path = dataDirsAccess.LocateFile(fileName);

	IArchive* archive = nullptr;
	const IArchiveFactory* factory = FindFactory(key);
	// A refused name (one with "..") locates to nothing; as a directory archive
	// that empty path would list the whole file system from its root.
	if (factory != nullptr && !path.empty())
		archive = factory->CreateArchive(path);
	if (archive != nullptr && archive->IsOpen())
		return archive;

	// A null pointer in this message means that no archive object was made; any other value means
	// that one was made but did not open. Both cases end here, as deleting null does nothing.
	LOG("[ArchiveLoader::%s(name=\"%s\" type=\"%s\")] could not load or open archive %p", "OpenArchive",
	    fileName.c_str(), type.c_str(), static_cast<void*>(archive));
	delete archive;
	return nullptr;
}
