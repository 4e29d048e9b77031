#include "System/FileSystem/Archives/ZipArchive.h"

#include "System/FileSystem/Archives/ReaderSlots.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TimeUtil.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <climits>

std::mutex CZipArchive::archiveLock;

namespace {
// Declared sizes come from strangers: start with at most this much and grow
// only as decompressed bytes actually arrive.
constexpr size_t InitialReadBytes = 16u << 20;

bool IsDirectoryName(const std::string& name)
{
	return name.empty() || name.back() == '/' || name.back() == '\\';
}

voidpf ZCALLBACK OpenRegularForReading(voidpf, const void* fileName, int mode)
{
	if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
		return nullptr;
	return FileSystem::OpenRegularFileStream(static_cast<const char*>(fileName), "rb");
}

/// The library's own stdio functions, but an open that never waits on a FIFO.
unzFile OpenZip(const std::string& path)
{
	zlib_filefunc64_def functions;
	fill_fopen64_filefunc(&functions);
	functions.zopen64_file = &OpenRegularForReading;
	return unzOpen2_64(path.c_str(), &functions);
}
} // namespace

CZipArchive::CZipArchive(const std::string& archiveName) : CBufferedArchive(archiveName)
{
	std::scoped_lock lock(archiveLock);
	unzFile handle = OpenZip(archiveName);
	if (handle == nullptr) {
		LOG_L(L_ERROR, "[%s] error opening \"%s\"", "CZipArchive", archiveName.c_str());
		return;
	}
	ListEntries(handle);
	zipHandles[0] = handle;
	SetSemaphore(GetNumReaderThreads());
}

void CZipArchive::ListEntries(void* handle)
{
	unz_global_info64 globalInfo;
	if (unzGetGlobalInfo64(handle, &globalInfo) == UNZ_OK)
		fileEntries.reserve(std::min<uint64_t>(globalInfo.number_entry, 1u << 16));

	std::string name;
	for (int ret = unzGoToFirstFile(handle); ret == UNZ_OK; ret = unzGoToNextFile(handle)) {
		unz_file_info64 info;
		// Ask for the name's length first so names of any length are read whole.
		if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
			continue;
		name.assign(info.size_filename, '\0');
		if (unzGetCurrentFileInfo64(handle, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
			continue;
		if (IsDirectoryName(name))
			continue;

		unz64_file_pos pos;
		if (unzGetFilePos64(handle, &pos) != UNZ_OK)
			continue;
		if (info.uncompressed_size > INT32_MAX) {
			LOG_L(L_WARNING, "[%s] \"%s\" in \"%s\" declares %llu bytes, the limit is %d; it will not be read",
			      "CZipArchive", name.c_str(), archiveFile.c_str(),
			      static_cast<unsigned long long>(info.uncompressed_size), INT32_MAX);
		}

		const auto fid = static_cast<uint32_t>(fileEntries.size());
		const int32_t modTime = static_cast<int32_t>(CTimeUtil::DosTimeToTime64(static_cast<uint32_t>(info.dosDate)));
		fileEntries.push_back({pos.pos_in_zip_directory, pos.num_of_file, info.uncompressed_size, name, modTime});
		lcNameIndex.insert(StringToLower(name), fid);
	}
}

CZipArchive::~CZipArchive()
{
	std::scoped_lock lock(archiveLock);
	for (void*& h : zipHandles) {
		if (h != nullptr)
			unzClose(h);
		h = nullptr;
	}
}

int32_t CZipArchive::FileSize(uint32_t fid) const
{
	const uint64_t size = fileEntries[fid].size;
	return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

IArchive::SFileInfo CZipArchive::FileInfo(uint32_t fid) const
{
	const SZipFileEntry& e = fileEntries[fid];
	return {e.origName, "", FileSize(fid), e.modTime};
}

namespace {
// Reads the current entry, growing the buffer with the data; the number of bytes read.
uint64_t ReadEntry(unzFile handle, uint64_t declared, std::vector<uint8_t>& buffer)
{
	buffer.clear();
	buffer.resize(std::min<uint64_t>(declared, InitialReadBytes));
	uint64_t got = 0;
	while (got < declared) {
		if (got == buffer.size())
			buffer.resize(std::min<uint64_t>(declared, buffer.size() * 2));
		const auto want = static_cast<unsigned>(std::min<uint64_t>(buffer.size() - got, INT_MAX));
		const int n = unzReadCurrentFile(handle, buffer.data() + got, want);
		if (n <= 0)
			break;
		got += static_cast<uint64_t>(n);
	}
	return got;
}
} // namespace

int32_t CZipArchive::GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer)
{
	const CReaderSlot slot(inUseMask);
	void*& handle = zipHandles[slot.Index()];
	if (handle == nullptr && (handle = OpenZip(archiveFile)) == nullptr)
		return -4;

	const SZipFileEntry& e = fileEntries[fid];
	const unz64_file_pos pos{e.posInCentralDir, e.numFile};
	unz_file_info64 info;
	if (unzGoToFilePos64(handle, &pos) != UNZ_OK)
		return -3;
	if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
		return -3;
	if (info.uncompressed_size > INT32_MAX)
		return -3;
	if (unzOpenCurrentFile(handle) != UNZ_OK)
		return -3;

	const uint64_t got = ReadEntry(handle, info.uncompressed_size, buffer);
	const int closeRet = unzCloseCurrentFile(handle);
	if (got != info.uncompressed_size) {
		buffer.clear();
		return closeRet == UNZ_CRCERROR ? -2 : -1;
	}
	if (closeRet == UNZ_CRCERROR) {
		buffer.clear();
		return 0;
	}
	return 1;
}
