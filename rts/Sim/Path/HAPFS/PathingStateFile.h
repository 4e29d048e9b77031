// The cache file of a pathing state: one zip archive per map, resolution and data
// version, holding one deflated entry "pathinfo" with the hash, the representative
// squares of every block and the vertex costs, little-endian. Computing these takes
// seconds, so later games on the same map read them back; a file that fails any
// check is deleted by the caller and computed again. Stateless; any thread. Unsynced
// (the data read back is synced, which is why the reader checks every value).
#pragma once

#include "System/type2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HAPFS {
/// FileSystem::GetCacheDir() + "/paths/".
std::string GetPathCacheDir();
/// GetPathCacheDir() + map name + "." + tag + "-" + hash text + ".zip". The map name
/// (map content chooses it) goes through FileSystem::SafeFileNamePart, at most 64
/// bytes, so the file stays inside the cache directory and its name within any limit.
std::string GetCacheFileName(const std::string& hashText, const std::string& tag, const std::string& mapName);
/// The hash as the file name carries it: lower-case hexadecimal, no leading zeros.
std::string CacheHashText(uint32_t hash);

/// What a "pathinfo" entry must describe to be accepted.
struct PathingFileShape {
	uint32_t hash = 0;
	uint32_t numPathTypes = 0;
	/// Blocks per side; the block count is their product.
	int2 blockGrid;
	uint32_t blockSize = 0;

	uint64_t NumBlocks() const { return uint64_t(uint32_t(blockGrid.x)) * uint32_t(blockGrid.y); }
	/// numPathTypes x blocks x 8 directions.
	uint64_t NumVertexCosts() const { return uint64_t(numPathTypes) * NumBlocks() * 8; }
};

/// The entry's bytes: hash, the offsets of path types 0 .. M-1 (x then z, 16 bits
/// each), then the vertex costs as 32-bit floats.
std::vector<uint8_t> EncodePathingData(uint32_t hash, const std::vector<std::vector<short2>>& nodeOffsets,
                                       const std::vector<float>& vertexCosts);

enum class PathingDataError {
	None,
	/// Fewer than 4 bytes, or fewer than the offsets or the vertex costs need.
	TooShort,
	WrongHash,
	/// A representative square outside its own block.
	OffsetOutOfBlock,
	/// A vertex cost that is NaN or negative (+infinity marks no passage and is fine).
	BadCost,
};

/// Checks the entry against the shape and fills both outputs only when every check
/// passes (they stay untouched otherwise). Bytes after the vertex costs are ignored.
PathingDataError DecodePathingData(const std::vector<uint8_t>& bytes, const PathingFileShape& shape,
                                   std::vector<std::vector<short2>>& nodeOffsets, std::vector<float>& vertexCosts);

/// Writes a zip archive with the single deflated (level 9) entry "pathinfo" to the
/// real path `fileName`. False when it cannot be created.
bool WritePathingZip(const std::string& fileName, const std::vector<uint8_t>& bytes);
/// Whether the real path opens as a zip archive.
bool PathingZipOpens(const std::string& fileName);
/// The bytes of the "pathinfo" entry of the zip archive at the real path; false when
/// it does not open as a zip archive, has no such entry or cannot be read.
bool ReadPathingZip(const std::string& fileName, std::vector<uint8_t>& bytes);
} // namespace HAPFS
