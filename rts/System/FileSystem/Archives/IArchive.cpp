#include "System/FileSystem/Archives/IArchive.h"

#include "System/Sync/SHA512.h"

#include <algorithm>
#include <cctype>
#include <thread>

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
	for (char& c : name)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (const uint32_t* fid = lcNameIndex.try_get(name))
		return *fid;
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

unsigned IArchive::GetNumReaderThreads()
{
	// Stands in for the thread pool's thread count (main thread included, at
	// most 32) until the pool exists; the reader slots of zip and 7z archives
	// rely on the bound of 32.
	static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
	return count;
}
