#include "LuaSynced/TemporaryVFSMapping.h"

#include "System/FileSystem/VFSHandler.h"

CTemporaryVFSMapping::CTemporaryVFSMapping(CVFSHandler& handler, const char* label) : vfs(handler)
{
	CVFSHandler::GrabLock();
	savedLabel = vfs.vfsName;
	// A second set-aside would overwrite the first, and the real mapping would be lost.
	nested = inPlace;
	if (nested)
		return;
	inPlace = true;
	vfs.vfsName = label;
	vfs.UnMapArchives(false);
}

CTemporaryVFSMapping::~CTemporaryVFSMapping()
{
	if (nested) {
		CVFSHandler::FreeLock();
		return;
	}
	// An archive left in the live table after the sections return would count as
	// loaded (HasArchive, GetAllArchiveNames) while none of its files is mapped.
	for (const std::string& archiveName : added)
		vfs.RemoveArchive(archiveName);
	vfs.ReMapArchives(false);
	vfs.vfsName = savedLabel;
	inPlace = false;
	CVFSHandler::FreeLock();
}

bool CTemporaryVFSMapping::AddArchive(const std::string& archiveName)
{
	if (nested)
		return false;
	const bool wasMapped = vfs.HasArchive(archiveName, CVFSHandler::GetArchiveSection(archiveName));
	if (!vfs.AddArchive(archiveName, false))
		return false;
	if (!wasMapped)
		added.push_back(archiveName);
	return true;
}
