/*
 * Lists a 7z archive once in the constructor and then extracts single files through reader slots.
 * The constructor opens slot 0, parses the database through it and builds fileEntries, whose
 * positions are the file ids. A read claims a free slot, opens its file handle on first use,
 * decodes the block that holds the file unless the slot still has it, and copies the file's part
 * out. The semaphore size chosen at the end of the constructor must not exceed the number of
 * slots.
 */
#include "System/FileSystem/Archives/SevenZipArchive.h"

#include "System/CRC.h"
#include "System/FileSystem/Archives/ReaderSlots.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TimeUtil.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

// Held by the constructor and destructor across all archives of this kind; reads do not take it.
std::mutex CSevenZipArchive::archiveLock;

namespace {
constexpr size_t MaxNameUnits = 2048;
} // namespace

std::optional<std::string> CSevenZipArchive::ConvertName(const std::u16string& name)
{
	// Counts a terminator, so the longest accepted name has 2046 units.
	if (name.size() + 1 >= MaxNameUnits)
		return std::nullopt;
	std::string out;
	for (size_t i = 0; i < name.size(); ++i) {
		uint32_t c = name[i];
		// A low surrogate is consumed together with its high one below, so one met here stands
		// alone and makes the name malformed.
		if (c >= 0xDC00 && c <= 0xDFFF)
			return std::nullopt;
		if (c >= 0xD800 && c <= 0xDBFF) {
			if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
				return std::nullopt;
			// Joins the pair and steps over its second unit: D83D DE00 gives 0x10000 + 0xF600 =
			// 0x1F600, which takes the four-byte form below.
			c = 0x10000 + (((c - 0xD800) << 10) | (name[++i] - 0xDC00u));
		}
		if (c < 0x80) {
			out += static_cast<char>(c);
		} else if (c < 0x800) {
			out += static_cast<char>(0xC0 | (c >> 6));
			out += static_cast<char>(0x80 | (c & 0x3F));
		} else if (c < 0x10000) {
			out += static_cast<char>(0xE0 | (c >> 12));
			out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			out += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			out += static_cast<char>(0xF0 | (c >> 18));
			out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
			out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			out += static_cast<char>(0x80 | (c & 0x3F));
		}
		if (out.size() > MaxNameUnits - 1)
			return std::nullopt;
	}
	return out;
}

// With 8 threads, 10 files in 3 folders count as solid, while 10 files in 9 folders or 3 files in
// 3 folders do not.
bool CSevenZipArchive::IsSolid(uint64_t numFolders, uint64_t numFiles, uint64_t numThreads)
{
	if (numFolders == 1)
		return true;
	return numFiles > numFolders && numFolders < numThreads;
}

bool CSevenZipArchive::OpenSlot(unsigned slot)
{
	// The slot is filled before the open is tried, so after a failure later readers do not try
	// again; the clear bit in openMask turns them away.
	SSevenZipReaderSlot& s = slots[slot].emplace();
	s.file = FileSystem::OpenRegularFileStream(archiveFile, "rb");
	if (s.file == nullptr) {
		// Saved at once, because logging may change errno.
		const int e = errno;
		LOG_L(L_ERROR, "[%s] error opening \"%s\": %s (%i)", "OpenArchive", archiveFile.c_str(), std::strerror(e), e);
		return false;
	}
	openMask.fetch_or(uint64_t(1) << slot);
	return true;
}

CSevenZipArchive::CSevenZipArchive(const std::string& archiveName) : CBufferedArchive(archiveName)
{
	std::scoped_lock lock(archiveLock);
	// Comes before ReadDatabase, which already checks CRCs.
	CRC::InitTable();
	if (!OpenSlot(0))
		return;
	if (const int rc = sevenzip::ReadDatabase(slots[0]->file, db); rc != sevenzip::SZ_OK) {
		LOG_L(L_ERROR, "[%s] error opening \"%s\": %s", "OpenArchive", archiveName.c_str(), sevenzip::ResultText(rc));
		// IsOpen tests this bit, so clearing it marks the archive as not open. The file handle
		// stays in slot 0 until the destructor closes it.
		openMask.fetch_and(~uint64_t(1));
		return;
	}

	fileEntries.reserve(db.files.size());
	for (uint32_t i = 0; i < db.files.size(); ++i) {
		const sevenzip::SFile& f = db.files[i];
		if (f.isDir)
			continue;
		std::optional<std::string> name = ConvertName(f.name);
		if (!name) {
			LOG_L(L_ERROR, "[%s] error getting filename in Archive, file skipped in %s", "CSevenZipArchive",
			      archiveName.c_str());
			continue;
		}
		if (f.size > INT32_MAX) {
			LOG_L(L_WARNING, "[%s] \"%s\" in \"%s\" declares %llu bytes, the limit is %d; it will not be read",
			      "CSevenZipArchive", name->c_str(), archiveName.c_str(), static_cast<unsigned long long>(f.size),
			      INT32_MAX);
		}
		const int32_t modTime =
		    f.mtimeDefined ? static_cast<int32_t>(CTimeUtil::NTFSTimeToTime64(static_cast<uint32_t>(f.mtime),
		                                                                      static_cast<uint32_t>(f.mtime >> 32)))
		                   : 0;
		// Skipped directories and names make ids differ from database positions, so the index
		// holds the position in fileEntries and the entry keeps i for the way back.
		lcNameIndex.insert(StringToLower(*name), static_cast<uint32_t>(fileEntries.size()));
		// the high half holds Unix bits when the archiver set the Unix-extension flag; set-id
		// bits of an archive are never kept, the file type is (a link entry is told by it)
		const bool unixMode = f.attribDefined && (f.attrib & 0x8000u) != 0 && (f.attrib >> 16) != 0;
		// Upper bits of 0104755 (a set-user-id program) become 0100755: type and permissions stay,
		// the set-id bit goes.
		const uint32_t mode = unixMode ? (f.attrib >> 16) & 0170777u : 0644u;
		fileEntries.push_back({i, f.size, modTime, std::move(*name), mode});
	}

	const unsigned threads = GetNumReaderThreads();
	isSolid = IsSolid(db.folders.size(), fileEntries.size(), threads);
	// A solid archive admits one reader at a time, which then finds slot 0 free and can reuse its
	// decoded block. The other count is at most 32, matching the slots.
	SetSemaphore(isSolid ? 1 : threads);
}

CSevenZipArchive::~CSevenZipArchive()
{
	// Every slot that was ever opened is closed, whatever the thread count now is.
	std::scoped_lock lock(archiveLock);
	for (std::optional<SSevenZipReaderSlot>& s : slots) {
		if (s && s->file != nullptr)
			fclose(s->file);
		s.reset();
	}
}

int32_t CSevenZipArchive::FileSize(uint32_t fid) const
{
	return fileEntries[fid].size > INT32_MAX ? -1 : static_cast<int32_t>(fileEntries[fid].size);
}

IArchive::SFileInfo CSevenZipArchive::FileInfo(uint32_t fid) const
{
	const SSevenZipEntry& e = fileEntries[fid];
	return {e.origName, "", FileSize(fid), e.modTime};
}

uint32_t CSevenZipArchive::FileMode(uint32_t fid) const
{
	return fileEntries[fid].mode;
}

// Returns 1 on success and 0 on failure. The claim lasts until the return, so the slot's handle
// and block need no lock of their own.
int32_t CSevenZipArchive::GetFileImpl(uint32_t fid, std::vector<uint8_t>& buffer)
{
	const CReaderSlot claim(inUseMask);
	const unsigned slot = claim.Index();
	if (!slots[slot] && !OpenSlot(slot))
		return 0;
	SSevenZipReaderSlot& s = *slots[slot];
	if ((openMask.load() & (uint64_t(1) << slot)) == 0)
		return 0;

	const SSevenZipEntry& e = fileEntries[fid];
	const sevenzip::SFile& f = db.files[e.fp];
	if (e.size > INT32_MAX)
		return 0;
	// An empty file has no data in any folder and is a successful read of zero bytes.
	if (!f.hasStream) {
		buffer.clear();
		return 1;
	}
	if (s.blockIndex != f.folder) {
		// Forgets the old block before decoding overwrites it, so a failed decode cannot pass for
		// a cached block. Folder counts are capped far below UINT32_MAX, so the marker never
		// equals a real index.
		s.blockIndex = UINT32_MAX;
		if (const int rc = sevenzip::DecodeFolder(s.file, db, f.folder, s.block); rc != sevenzip::SZ_OK) {
			s.block.clear();
			LOG_L(L_ERROR, "[%s] error opening \"%s\": %s", "GetFileImpl", archiveFile.c_str(),
			      sevenzip::ResultText(rc));
			return 0;
		}
		s.blockIndex = f.folder;
	}
	// The decoded block can be shorter than the header promised; a file at offset 100 with 50
	// bytes needs at least 150.
	if (f.offsetInFolder + f.size > s.block.size())
		return 0;
	const uint8_t* begin = s.block.data() + f.offsetInFolder;
	// Covers this file's bytes only, so a damaged neighbour in the same block does not fail the
	// read.
	if (f.crcDefined && CRC::CalcDigest(begin, static_cast<size_t>(f.size)) != f.crc) {
		LOG_L(L_ERROR, "[%s] error opening \"%s\": %s", "GetFileImpl", archiveFile.c_str(),
		      sevenzip::ResultText(sevenzip::SZ_ERROR_CRC));
		return 0;
	}
	buffer.assign(begin, begin + f.size);
	return 1;
}
