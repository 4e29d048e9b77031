// Reader of one map file (".qmf"): its header, height, type, metal and grass
// maps, minimap and feature section. Map files come from strangers, so every
// size, offset and count is checked against the map-size limit and the file's
// length before anything is allocated or read; a file that fails is a
// content_error. Owned by the map reader for the life of the map; one thread
// at a time. Unsynced itself; what it reads feeds the synced map.
#pragma once

#include "Map/QMF/QMFMapFileFormat.h"
#include "System/FileSystem/FileHandler.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// A little-endian int32 from four bytes.
int32_t QMFDecodeInt(const uint8_t* bytes);
/// The next little-endian int32 of the file; missing bytes read as zero.
int32_t QMFReadInt(CFileHandler& file);

class CQMFMapFile {
public:
	CQMFMapFile() = default;
	/// As Open.
	explicit CQMFMapFile(const std::string& mapFileName);
	CQMFMapFile(const CQMFMapFile&) = delete;
	CQMFMapFile& operator=(const CQMFMapFile&) = delete;

	/// Opens the file (VFS modes "rMmeb") and validates its header and section bounds.
	/// Throws content_error for a missing file, a name outside the content or a bad header.
	void Open(const std::string& mapFileName);
	void Close();

	/// The largest map width or depth accepted, in height-map squares (setting "MaxMapSizeSquares").
	static int32_t GetMaxMapSize();

	/// Reads the 80 header bytes field by field at the handler's position.
	static void ReadMapHeader(QMFHeader& header, CFileHandler& file);
	static void ReadMapTileHeader(MapTileHeader& header, CFileHandler& file);
	static void ReadMapTileFileHeader(TileFileHeader& header, CFileHandler& file);
	static void ReadMapFeatureHeader(MapFeatureHeader& header, CFileHandler& file);
	static void ReadMapFeatureStruct(MapFeatureStruct& feature, CFileHandler& file);

	/// The raw samples: (mapx + 1) * (mapy + 1) values; `heightmap` must hold that many.
	void ReadHeightmap(uint16_t* heightmap);
	/// Every sample v as float(v) * scale + base into the synced array and, when not null,
	/// the unsynced one; each must hold (mapx + 1) * (mapy + 1) floats.
	void ReadHeightmap(float* sHeightMap, float* uHeightMap, float base, float scale);

	/// Reads up to 699048 bytes of the minimap into `data`; a short file leaves the rest as
	/// it was. The number of bytes read.
	int64_t ReadMinimap(void* data);
	/// One DXT1 level (clamped to at most 9) into `data`, resized to the level; bytes past
	/// the file's end read as zero. The level's edge length.
	int32_t ReadMinimap(std::vector<uint8_t>& data, unsigned level);

	/// "height", "grass", "metal", "type"; (0, 0) for any other name.
	void GetInfoMapSize(const std::string& name, MapBitmapInfo* info) const;
	/// Reads the named map into `data`, which must hold the cells GetInfoMapSize gives.
	/// False for unknown names and for "grass" without a grass map.
	bool ReadInfoMap(const std::string& name, void* data);
	/// False when the file has no grass map; `data` is then untouched.
	bool ReadGrassMap(void* data);

	/// Reads the feature header and the type names; remembers where the placements start.
	void ReadFeatureInfo();
	/// Reads every placement whose type names a read type into `features` (room for
	/// numFeatures entries); placements of other types are skipped with one warning.
	/// The number of entries written.
	int32_t ReadFeatureInfo(MapFeatureInfo* features);
	/// The type name in that slot; empty outside the table.
	const char* GetFeatureTypeName(int typeID) const;

	const QMFHeader& GetHeader() const { return header; }
	const MapFeatureHeader& GetFeatureHeader() const { return featureHeader; }
	/// The open file, for the tile-section reader.
	CFileHandler& GetFileHandler() { return ifs; }
	const std::string& GetFileName() const { return fileName; }

private:
	/// Bytes of the named info map, from the same sizes GetInfoMapSize gives.
	int64_t InfoMapBytes(const std::string& name) const;
	/// Throws unless [offset, offset + bytes) lies inside the file.
	void CheckSection(const char* what, int64_t offset, int64_t bytes) const;
	void CheckHeader() const;
	void CheckSections() const;
	/// Reads exactly `bytes` bytes at `offset` into `data` (already bounds-checked).
	void ReadSection(int64_t offset, void* data, int64_t bytes);
	/// Reads one NUL-terminated name into a zeroed slot, keeping at most 31 characters.
	void ReadFeatureTypeName(char* name);

	CFileHandler ifs{"", ""};
	std::string fileName;
	QMFHeader header{};
	MapFeatureHeader featureHeader{};
	std::vector<std::array<char, QMFFeatureNameChars + 1>> featureTypes;
	int64_t featureFileOffset = 0;
};
