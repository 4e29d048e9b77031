/*
 * Converts the representative squares and vertex costs of a pathing state to a flat byte block and
 * back, and keeps that block as the one entry of a zip archive. Saving runs EncodePathingData and
 * then WritePathingZip; loading runs ReadPathingZip and then DecodePathingData, which compares the
 * bytes with the shape the caller expects. The bytes carry a hash but no counts, so encoder and
 * decoder must agree on order and field sizes. The small put and get helpers fix the byte order
 * independently of the machine.
 */
#include "Sim/Path/HAPFS/PathingStateFile.h"

#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/FileSystem.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace HAPFS {
namespace {
	// Used by both writer and reader; changing it makes existing archives look as if they had no
	// data.
	constexpr const char* EntryName = "pathinfo";
	/// The map's part of a cache file name, as replay names keep it.
	constexpr size_t MaxMapNameBytes = 64;

	// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
	void PutU32(std::vector<uint8_t>& out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(v >> (8 * i)));
	}
	void PutU16(std::vector<uint8_t>& out, uint16_t v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	uint32_t GetU32(const uint8_t* p)
	{
		// The casts come before the shifts because a byte of 0x80 or more, promoted to int and
		// shifted by 24, would run into the sign bit.
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}
	int16_t GetS16(const uint8_t* p)
	{
		// Assembled unsigned, then converted, so the bytes FF FF come back as -1.
		return int16_t(uint16_t(p[0]) | (uint16_t(p[1]) << 8));
	}
	float GetF32(const uint8_t* p)
	{
		const uint32_t bits = GetU32(p);
		float f;
		// Copies the bit pattern, so each cost, infinity included, returns exactly as it was
		// written.
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	}
} // namespace

std::string GetPathCacheDir()
{
	const char sep = FileSystem::GetNativePathSeparator();
	// Ends in a separator, so a file name can be appended directly.
	return FileSystem::GetCacheDir() + sep + "paths" + sep;
}

std::string GetCacheFileName(const std::string& hashText, const std::string& tag, const std::string& mapName)
{
	return GetPathCacheDir() + FileSystem::SafeFileNamePart(mapName, MaxMapNameBytes) + "." + tag + "-" + hashText +
	       ".zip";
}

std::string CacheHashText(uint32_t hash)
{
	// Eight hexadecimal digits and the terminator are the most this needs.
	char buf[16];
	std::snprintf(buf, sizeof(buf), "%x", hash);
	return buf;
}

std::vector<uint8_t> EncodePathingData(uint32_t hash, const std::vector<std::vector<short2>>& nodeOffsets,
                                       const std::vector<float>& vertexCosts)
{
	std::vector<uint8_t> out;
	size_t numOffsets = 0;
	for (const auto& v : nodeOffsets)
		numOffsets += v.size();
	// Four bytes each for the hash, an offset pair and a cost. Two path types with 4096 blocks
	// take 4 + 32768 + 262144 = 294916 bytes.
	out.reserve(4 + numOffsets * 4 + vertexCosts.size() * 4);
	PutU32(out, hash);
	for (const auto& offsets : nodeOffsets) {
		for (const short2& o : offsets) {
			PutU16(out, uint16_t(o.x));
			PutU16(out, uint16_t(o.y));
		}
	}
	for (const float c : vertexCosts) {
		uint32_t bits;
		std::memcpy(&bits, &c, sizeof(bits));
		PutU32(out, bits);
	}
	return out;
}

// All size checks come before the first offset is read, so the loops can advance the pointer
// without testing for the end.
PathingDataError DecodePathingData(const std::vector<uint8_t>& bytes, const PathingFileShape& shape,
                                   std::vector<std::vector<short2>>& nodeOffsets, std::vector<float>& vertexCosts)
{
	if (bytes.size() < 4)
		return PathingDataError::TooShort;
	// Compared before the sizes, so data made for another hash reports WrongHash even if its
	// length differs too.
	if (GetU32(bytes.data()) != shape.hash)
		return PathingDataError::WrongHash;

	// 64-bit sizes: a 32-bit product could wrap and let a short file pass.
	const uint64_t numBlocks = shape.NumBlocks();
	const uint64_t offsetBytes = uint64_t(shape.numPathTypes) * numBlocks * 4;
	const uint64_t costBytes = shape.NumVertexCosts() * 4;
	if (uint64_t(bytes.size()) < 4 + offsetBytes)
		return PathingDataError::TooShort;
	// The check above guarantees that this subtraction cannot wrap below zero.
	if (uint64_t(bytes.size()) - 4 - offsetBytes < costBytes)
		return PathingDataError::TooShort;

	// Signed and 64 bits wide, so a negative offset compares as negative against the block's
	// bounds.
	const int64_t bs = shape.blockSize;
	const uint8_t* p = bytes.data() + 4;
	std::vector<std::vector<short2>> offsets(shape.numPathTypes);
	for (auto& v : offsets) {
		v.resize(numBlocks);
		for (uint64_t b = 0; b < numBlocks; b++, p += 4) {
			const short2 o(GetS16(p), GetS16(p + 2));
			// The block's first square: with a grid 64 wide and blocks of 16, block 70 starts at
			// (96, 16), so x must be 96 to 111 and z 16 to 31.
			const int64_t x0 = int64_t(b % uint64_t(shape.blockGrid.x)) * bs;
			const int64_t z0 = int64_t(b / uint64_t(shape.blockGrid.x)) * bs;
			if (o.x < x0 || o.x >= x0 + bs || o.y < z0 || o.y >= z0 + bs)
				return PathingDataError::OffsetOutOfBlock;
			v[b] = o;
		}
	}
	std::vector<float> costs(shape.NumVertexCosts());
	for (float& c : costs) {
		c = GetF32(p);
		p += 4;
		// NaN needs its own test because it compares false with everything, including c < 0.
		if (std::isnan(c) || c < 0.0f)
			return PathingDataError::BadCost;
	}
	nodeOffsets = std::move(offsets);
	vertexCosts = std::move(costs);
	return PathingDataError::None;
}

bool WritePathingZip(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
	zipFile zip = zipOpen(fileName.c_str(), APPEND_STATUS_CREATE);
	if (zip == nullptr)
		return false;
	bool ok = zipOpenNewFileInZip(zip, EntryName, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) == ZIP_OK;
	// minizip takes 32-bit lengths; the data of any map fits, but write in pieces regardless.
	for (size_t pos = 0; ok && pos < bytes.size();) {
		// Pieces of at most 2^30 bytes; empty input skips the loop and leaves an empty entry.
		const unsigned n = unsigned(std::min<size_t>(bytes.size() - pos, 1u << 30));
		ok = zipWriteInFileInZip(zip, bytes.data() + pos, n) == ZIP_OK;
		pos += n;
	}
	// The close call stands left of && so that it runs even after a failed write; otherwise the
	// archive handle would stay open. A failure in either close also makes the result false.
	ok = (zipCloseFileInZip(zip) == ZIP_OK) && ok;
	ok = (zipClose(zip, nullptr) == ZIP_OK) && ok;
	return ok;
}

bool PathingZipOpens(const std::string& fileName)
{
	// The unique_ptr releases the archive on return, whether or not it opened.
	std::unique_ptr<IArchive> archive(CArchiveLoader::GetInstance().OpenArchive(fileName, "qdz"));
	return archive != nullptr && archive->IsOpen();
}

bool ReadPathingZip(const std::string& fileName, std::vector<uint8_t>& bytes)
{
	std::unique_ptr<IArchive> archive(CArchiveLoader::GetInstance().OpenArchive(fileName, "qdz"));
	if (archive == nullptr || !archive->IsOpen())
		return false;
	const uint32_t fid = archive->FindFile(EntryName);
	// An index at or past the file count means the entry was not found.
	if (fid >= archive->NumFiles())
		return false;
	return archive->GetFile(fid, bytes);
}
} // namespace HAPFS
