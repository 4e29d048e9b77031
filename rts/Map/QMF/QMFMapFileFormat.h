// The records of the map file (".qmf") and the tile file (".qmt") as they lie
// on disk: little-endian 32-bit fields, read and written field by field, so
// the structs' own layout never matters. Plain data; any thread.
#pragma once

#include "System/float3.h"

#include <cstdint>

/// "tarnel map file" and its NUL.
inline constexpr char QMFMagic[16] = "tarnel map file";
/// "tarnel tilefile" and its NUL.
inline constexpr char QMTMagic[16] = "tarnel tilefile";

inline constexpr int32_t QMFHeaderBytes = 80;
inline constexpr int32_t QMTHeaderBytes = 32;
/// A 32x32 DXT1 tile with its mip levels 32, 16, 8 and 4 (85 blocks of 8 bytes).
inline constexpr int32_t QMTTileBytes = 680;
/// The DXT1 minimap's nine levels 1024 to 4.
inline constexpr int32_t QMFMinimapBytes = 699048;
inline constexpr int32_t QMFMaxFeatureTypes = 16384;
/// Characters kept of a feature type name (its slot holds one more for the NUL).
inline constexpr int32_t QMFFeatureNameChars = 31;
inline constexpr int32_t QMFFeatureStructBytes = 24;
/// Extra-header type of the grass map's offset.
inline constexpr int32_t QMFExtraHeaderGrass = 1;

struct QMFHeader {
	char magic[16];
	int32_t version;
	int32_t mapId;
	/// Width and depth in height-map squares.
	int32_t mapx;
	int32_t mapy;
	int32_t squareSize;
	int32_t texelsPerSquare;
	int32_t tileSize;
	/// The height a stored 0 stands for, and the top of the range (65536 would reach it).
	float minHeight;
	float maxHeight;
	int32_t heightMapOffset;
	int32_t typeMapOffset;
	int32_t tilesOffset;
	int32_t minimapOffset;
	int32_t metalMapOffset;
	int32_t featuresOffset;
	int32_t numExtraHeaders;
};

struct MapTileHeader {
	int32_t numTileFiles;
	/// Tiles over all tile files together.
	int32_t numTiles;
};

struct MapFeatureHeader {
	int32_t numFeatureTypes;
	int32_t numFeatures;
};

struct MapFeatureStruct {
	int32_t featureType;
	float xpos;
	float ypos;
	float zpos;
	float rotation;
	float reserved;
};

struct TileFileHeader {
	char magic[16];
	int32_t version;
	int32_t numTiles;
	int32_t tileSize;
	/// 1: DXT1.
	int32_t comprType;
};

/// One feature placement handed to the map reader.
struct MapFeatureInfo {
	float3 pos;
	int32_t featureType;
	float rotation;
};

/// The size of an info map in its own cells.
struct MapBitmapInfo {
	int32_t width;
	int32_t height;
};
