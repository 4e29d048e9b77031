#include "System/FileSystem/Archives/ZipArchive.h"

#include "System/FileSystem/Archives/ReaderSlots.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TimeUtil.h"

#include <minizip/unzip.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <optional>

std::mutex CZipArchive::archiveLock;

namespace {
// Declared sizes come from strangers: start with at most this much and grow
// only as decompressed bytes actually arrive.
constexpr size_t InitialReadBytes = 16u << 20;
/// A 32-bit size or offset field with this value is held in the zip64 extra field.
constexpr uint64_t Zip64Mark = 0xFFFFFFFFu;
constexpr uint64_t MaxDeflateRatio = 1032;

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

namespace {
/// What the listing learns of one member beyond minizip's record.
struct SMemberFacts {
	uint64_t size = 0;
	uint64_t compressedSize = 0;
	bool sizesFromZip64 = false;
	/// Where its data starts in the file; none when the local header cannot be read.
	std::optional<uint64_t> dataStart;
	int method = 0;
};

uint64_t LittleEndian(const uint8_t* bytes, size_t count)
{
	uint64_t value = 0;
	for (size_t i = count; i-- > 0;)
		value = (value << 8) | bytes[i];
	return value;
}

/// Replaces sizes whose 32-bit field holds the "in the 64-bit extra field" mark by the
/// values of the central directory's zip64 field (id 1), which lists them in this order.
/// minizip of this platform does not: it reports the mark as the size.
bool ApplyZip64Sizes(const std::vector<uint8_t>& extra, uint64_t& size, uint64_t& compressedSize)
{
	size_t pos = 0;
	while (extra.size() - pos >= 4) {
		const auto id = static_cast<uint16_t>(LittleEndian(&extra[pos], 2));
		const auto length = static_cast<size_t>(LittleEndian(&extra[pos + 2], 2));
		pos += 4;
		if (length > extra.size() - pos)
			return false;
		if (id != 1) {
			pos += length;
			continue;
		}
		const size_t end = pos + length;
		bool applied = false;
		for (uint64_t* field : {&size, &compressedSize}) {
			if (*field != Zip64Mark)
				continue;
			if (end - pos < 8)
				return applied;
			*field = LittleEndian(&extra[pos], 8);
			pos += 8;
			applied = true;
		}
		return applied;
	}
	return false;
}

/// The data's offset in the file, read from the local header without inflating anything.
std::optional<uint64_t> ReadDataStart(unzFile handle, int& method)
{
	int level = 0;
	if (unzOpenCurrentFile2(handle, &method, &level, 1) != UNZ_OK)
		return std::nullopt;
	const uint64_t start = unzGetCurrentFileZStreamPos64(handle);
	unzCloseCurrentFile(handle);
	return start;
}

/// Whether the compressed bytes can give the declared size: stored data is its own
/// size, and deflate gives at most 1032 bytes per byte (a 258-byte match in two bits).
bool IsPlausibleSize(const SMemberFacts& m)
{
	if (m.method == 0)
		return m.size == m.compressedSize;
	if (m.method == Z_DEFLATED)
		return m.compressedSize <= UINT64_MAX / MaxDeflateRatio && m.size <= m.compressedSize * MaxDeflateRatio;
	return true;
}

/// The member's sizes and data range, or none (with a warning) when it is not to be read:
/// its data runs past the file's end or is too small for the size it declares.
std::optional<SMemberFacts> InspectMember(unzFile handle, const unz_file_info64& info,
                                          const std::vector<uint8_t>& extra, const std::string& name,
                                          const std::string& archiveFile, uint64_t archiveBytes)
{
	SMemberFacts m;
	m.size = info.uncompressed_size;
	m.compressedSize = info.compressed_size;
	m.sizesFromZip64 = ApplyZip64Sizes(extra, m.size, m.compressedSize);
	m.dataStart = ReadDataStart(handle, m.method);
	const char* refusal = nullptr;
	if (m.dataStart && m.compressedSize > archiveBytes - std::min(archiveBytes, *m.dataStart))
		refusal = "its data runs past the archive's end";
	else if (!IsPlausibleSize(m))
		refusal = "its compressed data cannot give the size it declares";
	else if (m.sizesFromZip64 && !m.dataStart)
		refusal = "its local header cannot be read";
	if (refusal != nullptr) {
		LOG_L(L_WARNING, "[%s] \"%s\" in \"%s\" (%llu bytes from %llu, method %d): %s; it will not be read",
		      "CZipArchive", EscapeForLog(name).c_str(), archiveFile.c_str(), static_cast<unsigned long long>(m.size),
		      static_cast<unsigned long long>(m.compressedSize), m.method, refusal);
		return std::nullopt;
	}
	if (m.size > INT32_MAX) {
		LOG_L(L_WARNING, "[%s] \"%s\" in \"%s\" declares %llu bytes, the limit is %d; it will not be read",
		      "CZipArchive", EscapeForLog(name).c_str(), archiveFile.c_str(), static_cast<unsigned long long>(m.size),
		      INT32_MAX);
	}
	return m;
}

/// For each member, whether its data range shares a byte with another member's.
std::vector<bool> FindOverlaps(const std::vector<SMemberFacts>& members)
{
	std::vector<size_t> order;
	for (size_t i = 0; i < members.size(); ++i) {
		if (members[i].dataStart && members[i].compressedSize > 0)
			order.push_back(i);
	}
	const auto start = [&](size_t i) { return *members[i].dataStart; };
	// Sizes come from the file: an end past 2^64 still ends after every start.
	const auto end = [&](size_t i) { return start(i) + std::min(members[i].compressedSize, UINT64_MAX - start(i)); };
	std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return start(a) < start(b); });

	std::vector<bool> overlaps(members.size(), false);
	uint64_t furthestEnd = 0;
	for (size_t k = 0; k < order.size(); ++k) {
		const size_t i = order[k];
		// Sorted by start: a range overlaps an earlier one when it starts before the furthest
		// end so far, and a later one when it ends after the next start.
		if ((k > 0 && start(i) < furthestEnd) || (k + 1 < order.size() && end(i) > start(order[k + 1])))
			overlaps[i] = true;
		furthestEnd = std::max(furthestEnd, end(i));
	}
	return overlaps;
}

/// Only an archiver on a Unix host (3 in the high byte of "version made by") puts mode bits
/// in the high half of the external attributes. Set-id bits of an archive are never kept;
/// the file type is (0170000), so that an extractor can tell a link entry from a file.
uint32_t UnixMode(const unz_file_info64& info)
{
	const uint32_t bits = static_cast<uint32_t>(info.external_fa >> 16);
	const uint32_t mode = bits & 0777u;
	return (info.version >> 8) == 3 && mode != 0 ? (bits & 0170777u) : 0644u;
}
} // namespace

void CZipArchive::ListEntries(void* handle)
{
	unz_global_info64 globalInfo;
	if (unzGetGlobalInfo64(handle, &globalInfo) == UNZ_OK)
		fileEntries.reserve(std::min<uint64_t>(globalInfo.number_entry, 1u << 16));

	std::error_code sizeError;
	const uint64_t archiveBytes = std::filesystem::file_size(archiveFile, sizeError);
	std::vector<SZipFileEntry> entries;
	std::vector<SMemberFacts> facts;
	std::string name;
	std::vector<uint8_t> extra;
	for (int ret = unzGoToFirstFile(handle); ret == UNZ_OK; ret = unzGoToNextFile(handle)) {
		unz_file_info64 info;
		// Ask for the lengths first so names and extra fields of any length are read whole.
		if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
			continue;
		name.assign(info.size_filename, '\0');
		extra.assign(info.size_file_extra, 0);
		if (unzGetCurrentFileInfo64(handle, &info, name.data(), name.size(), extra.data(), extra.size(), nullptr, 0) !=
		    UNZ_OK)
			continue;
		if (IsDirectoryName(name))
			continue;

		unz64_file_pos pos;
		if (unzGetFilePos64(handle, &pos) != UNZ_OK)
			continue;

		const std::optional<SMemberFacts> member = InspectMember(handle, info, extra, name, archiveFile, archiveBytes);
		if (!member)
			continue;
		const int32_t modTime = static_cast<int32_t>(CTimeUtil::DosTimeToTime64(static_cast<uint32_t>(info.dosDate)));
		entries.push_back({pos.pos_in_zip_directory, pos.num_of_file, member->size, name, modTime,
		                   static_cast<uint32_t>(info.crc), member->sizesFromZip64, member->dataStart.value_or(0),
		                   member->compressedSize, member->method, UnixMode(info)});
		facts.push_back(*member);
	}

	// Members sharing their data would let a small file inflate without end, once per member.
	const std::vector<bool> overlaps = FindOverlaps(facts);
	for (size_t i = 0; i < entries.size(); ++i) {
		if (overlaps[i]) {
			LOG_L(L_WARNING, "[%s] the data of \"%s\" in \"%s\" overlaps another member's; it will not be read",
			      "CZipArchive", EscapeForLog(entries[i].origName).c_str(), archiveFile.c_str());
			continue;
		}
		const auto fid = static_cast<uint32_t>(fileEntries.size());
		lcNameIndex.insert(StringToLower(entries[i].origName), fid);
		fileEntries.push_back(std::move(entries[i]));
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

class CInflater {
public:
	CInflater() { ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
	~CInflater() { inflateEnd(&stream); }
	CInflater(const CInflater&) = delete;
	CInflater& operator=(const CInflater&) = delete;

	/// Inflates the input onto the end of `out`, which grows up to `limit` bytes; false on
	/// a damaged stream and on one that would give more than `limit`.
	bool Feed(const uint8_t* input, size_t inputBytes, std::vector<uint8_t>& out, size_t& filled, size_t limit,
	          bool& ended)
	{
		stream.next_in = const_cast<Bytef*>(input);
		stream.avail_in = static_cast<uInt>(inputBytes);
		while (ok && stream.avail_in > 0 && !ended) {
			if (filled == out.size() && out.size() < limit)
				out.resize(std::min(limit, std::max<size_t>(out.size() * 2, 1u << 16)));
			// With the output at its limit, one byte of room shows whether the stream would go on.
			uint8_t spare = 0;
			const bool full = (filled == out.size());
			stream.next_out = full ? &spare : out.data() + filled;
			stream.avail_out = full ? 1u : static_cast<uInt>(std::min<size_t>(out.size() - filled, UINT_MAX));
			const int ret = inflate(&stream, Z_NO_FLUSH);
			if (full && stream.avail_out == 0)
				return false;
			if (!full)
				filled = static_cast<size_t>(stream.next_out - out.data());
			ended = (ret == Z_STREAM_END);
			ok = (ret == Z_OK || ended);
		}
		return ok;
	}

private:
	z_stream stream{};
	bool ok = false;
};

/// The bytes of a member whose sizes only the listing knows, straight from the file.
bool ReadMemberData(std::FILE* file, uint64_t dataStart, uint64_t compressedSize, int method, uint64_t size,
                    std::vector<uint8_t>& out)
{
	if (fseeko(file, static_cast<off_t>(dataStart), SEEK_SET) != 0)
		return false;
	out.clear();
	if (method == 0) {
		// The listing made sure the data lies within the file.
		out.resize(size);
		return std::fread(out.data(), 1, out.size(), file) == out.size();
	}
	if (method != Z_DEFLATED)
		return false;

	out.resize(std::min<uint64_t>(size, InitialReadBytes));
	CInflater inflater;
	std::vector<uint8_t> input(std::min<uint64_t>(compressedSize, 1u << 16));
	size_t filled = 0;
	bool ended = false;
	for (uint64_t left = compressedSize; left > 0 && !ended;) {
		const size_t n = std::fread(input.data(), 1, std::min<uint64_t>(left, input.size()), file);
		if (n == 0 || !inflater.Feed(input.data(), n, out, filled, size, ended))
			return false;
		left -= n;
	}
	out.resize(filled);
	return ended && filled == size;
}
} // namespace

int32_t CZipArchive::GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer)
{
	const SZipFileEntry& e = fileEntries[fid];
	if (e.size > INT32_MAX)
		return -3;
	if (e.zip64)
		return ReadZip64Member(e, buffer);

	const CReaderSlot slot(inUseMask);
	void*& handle = zipHandles[slot.Index()];
	if (handle == nullptr && (handle = OpenZip(archiveFile)) == nullptr)
		return -4;

	const unz64_file_pos pos{e.posInCentralDir, e.numFile};
	if (unzGoToFilePos64(handle, &pos) != UNZ_OK)
		return -3;
	if (unzOpenCurrentFile(handle) != UNZ_OK)
		return -3;

	const uint64_t got = ReadEntry(handle, e.size, buffer);
	const int closeRet = unzCloseCurrentFile(handle);
	if (got != e.size) {
		buffer.clear();
		return closeRet == UNZ_CRCERROR ? -2 : -1;
	}
	if (closeRet == UNZ_CRCERROR) {
		buffer.clear();
		return 0;
	}
	return 1;
}

int32_t CZipArchive::ReadZip64Member(const SZipFileEntry& e, std::vector<uint8_t>& buffer) const
{
	std::FILE* file = FileSystem::OpenRegularFileStream(archiveFile, "rb");
	if (file == nullptr)
		return -4;
	const bool read = ReadMemberData(file, e.dataStart, e.compressedSize, e.method, e.size, buffer);
	std::fclose(file);
	if (!read) {
		buffer.clear();
		return -1;
	}
	if (crc32_z(crc32_z(0, nullptr, 0), buffer.data(), buffer.size()) != e.crc) {
		buffer.clear();
		return 0;
	}
	return 1;
}
