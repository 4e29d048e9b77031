#include "System/FileSystem/ArchiveScanner.h"

#include "System/FileSystem/FileFilter.h"

bool CArchiveScanner::GetArchiveChecksum(const std::string& filePath, ArchiveInfo& archiveInfo)
{
	(void)filePath;
	(void)archiveInfo;
	return false;
}

sha512::raw_digest CArchiveScanner::GetArchiveSingleChecksumBytes(const std::string& filePath)
{
	(void)filePath;
	return sha512::NULL_RAW_DIGEST;
}

sha512::raw_digest CArchiveScanner::GetArchiveCompleteChecksumBytes(const std::string& name)
{
	(void)name;
	return sha512::NULL_RAW_DIGEST;
}

void CArchiveScanner::CheckArchive(const std::string& name, const sha512::raw_digest& serverChecksum,
                                   sha512::raw_digest& outClientChecksum)
{
	(void)name;
	(void)serverChecksum;
	outClientChecksum = sha512::NULL_RAW_DIGEST;
}

std::unique_ptr<IFileFilter> CArchiveScanner::CreateIgnoreFilter(IArchive* ar)
{
	(void)ar;
	return std::unique_ptr<IFileFilter>(IFileFilter::Create());
}
