/*
 * Supplies the shared defaults of the archive interface: a lookup by name lower-cases the query,
 * turns it into a file id through lcNameIndex and then goes on to the virtual read by id.
 */
#include "System/FileSystem/Archives/IArchive.h"

#include "System/StringUtil.h"
#include "System/Sync/SHA512.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cctype>

bool IArchive::HasLowReadingCost(uint32_t) const
{
	return true;
}

bool IArchive::CalcHash(uint32_t fid, uint8_t hash[64], std::vector<uint8_t>& buffer)
{
	if (!GetFile(fid, buffer) || buffer.empty())
		return false;
	sha512::calc_digest(buffer.data(), buffer.size(), hash);
	return true;
}

uint32_t IArchive::FindFile(std::string name) const
{
	if (const uint32_t* fid = lcNameIndex.try_get(StringToLower(std::move(name))))
		return *fid;
	// One past the last valid id, which the by-name GetFile takes as a miss.
	return NumFiles();
}

bool IArchive::GetFile(const std::string& name, std::vector<uint8_t>& buffer)
{
	const uint32_t fid = FindFile(name);
	if (fid >= NumFiles())
		return false;
	return GetFile(fid, buffer);
}

unsigned IArchive::GetSpinningDiskParallelAccessNum()
{
	return GetNumReaderThreads();
}

// The floor of 1 keeps a semaphore sized from this value from blocking its readers for good.
unsigned IArchive::GetNumReaderThreads()
{
	// The reader slots of zip and 7z archives rely on the bound of 32.
	return static_cast<unsigned>(std::clamp(ThreadPool::GetNumThreads(), 1, 32));
}
