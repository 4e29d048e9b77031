#include "Map/ReadMap.h"

#include "Map/GrassMap.h"
#include "Map/MapDrawing.h"
#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Misc/RectangleOverlapHandler.h"
#include "System/creg/ISerializer.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

CR_BIND(MapDimensions)
CR_REG_METADATA(MapDimensions, (CR_MEMBER(mapx), CR_MEMBER(mapxm1), CR_MEMBER(mapxp1), CR_MEMBER(mapy),
                                CR_MEMBER(mapym1), CR_MEMBER(mapyp1), CR_MEMBER(mapSquares), CR_MEMBER(hmapx),
                                CR_MEMBER(hmapy), CR_MEMBER(pwr2mapx), CR_MEMBER(pwr2mapy)))

// Only the serialise function writes anything: the arrays are rebuilt from the map file.
CR_BIND_ABSTRACT(CReadMap)
// The members are derived state: the serializer writes the map's changes and PostLoad
// rebuilds the pointers, so each is registered only to account for its bytes. The
// view's copy left the map; its members keep their places as retired ignored ones.
#define CR_RETIRED_IGNORED_OF_SIZE(name, type)                                                                         \
	cregClass->AddMember(name, creg::IType::CreateRetiredType(creg::IType::CreateIgnoredType(sizeof(type))), 0, 0,     \
	                     creg::CM_None)
CR_REG_METADATA(
    CReadMap,
    (CR_IGNORED(heightMapSyncedPtr), CR_RETIRED_IGNORED_OF_SIZE("heightMapUnsyncedPtr", std::vector<float>*),
     CR_IGNORED(originalHeightMapPtr), CR_IGNORED(mipPointerHeightMaps),
     CR_RETIRED_IGNORED_OF_SIZE("unsyncedHeightMapUpdates", CRectangleOverlapHandler),
     CR_RETIRED_IGNORED_OF_SIZE("unsyncedHeightInfo", std::vector<float3>), CR_IGNORED(sharedCornerHeightMaps),
     CR_IGNORED(sharedCenterHeightMaps), CR_IGNORED(sharedFaceNormals), CR_IGNORED(sharedCenterNormals),
     CR_IGNORED(sharedSlopeMaps), CR_IGNORED(mapChecksum), CR_IGNORED(processingHeightBounds), CR_IGNORED(hmUpdated),
     CR_RETIRED_IGNORED_OF_SIZE("digestDirty", std::vector<bool>), CR_RETIRED_IGNORED_OF_SIZE("digestGridSize", int2),
     CR_IGNORED(viewer), CR_IGNORED(viewArrays), CR_IGNORED(initHeightBounds), CR_IGNORED(tempHeightBounds),
     CR_IGNORED(currHeightBounds), CR_IGNORED(boundingRadius),
     CR_IGNORED_ADDED(staleFaceNormals), CR_IGNORED_ADDED(drawing), CR_SERIALIZER(Serialize), CR_POSTLOAD(PostLoad)))

MapDimensions mapDims;
CReadMap* readMap = nullptr;
std::uint64_t CReadMap::syncedTerrainRevision = 0;

std::vector<float> CReadMap::mapFileHeightMap;
std::vector<float> CReadMap::originalHeightMap;
std::vector<float> CReadMap::centerHeightMap;
std::vector<float> CReadMap::maxHeightMap;
std::array<std::vector<float>, CReadMap::NumMipLevels - 1> CReadMap::mipCenterHeightMaps;
std::vector<float3> CReadMap::faceNormalsSynced;
std::vector<float3> CReadMap::centerNormalsSynced;
std::vector<float3> CReadMap::centerNormals2D;
std::vector<float> CReadMap::slopeMap;
std::vector<uint8_t> CReadMap::typeMap;

namespace {
int NextPowerOfTwo(int v)
{
	if (v <= 1)
		return 1;
	return static_cast<int>(std::bit_ceil(static_cast<unsigned>(v)));
}

uint64_t Hash(const void* data, size_t bytes, uint64_t seed)
{
	return XXH3_64bits_withSeed(data, bytes, seed);
}

uint32_t Low32(uint64_t v)
{
	return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

/// The hash chain over corner heights, each float's 4 bytes seeded with the previous low 32 bits.
uint32_t HashHeights(const float* heights, size_t count)
{
	uint32_t h = 0;
	for (size_t i = 0; i < count; ++i)
		h = Low32(Hash(&heights[i], sizeof(float), h));
	return h;
}

const std::string& MapName()
{
	static const std::string none;
	return (mapInfo != nullptr) ? mapInfo->map.name : none;
}

/// reference XOR data, one 4-byte word per corner; reading sets data = reference XOR word.
void SerializeMapChanges(creg::ISerializer* s, const float* reference, float* data, size_t count)
{
	for (size_t i = 0; i < count; ++i) {
		const uint32_t ref = std::bit_cast<uint32_t>(reference[i]);
		uint32_t word = ref ^ std::bit_cast<uint32_t>(data[i]);
		s->Serialize(&word, sizeof(word));
		if (!s->IsWriting())
			data[i] = std::bit_cast<float>(ref ^ word);
	}
}

/// The saving game's derived words, read from the package and applied once PostLoad has
/// made its whole-map pass.
std::vector<uint32_t> loadedDerivedWords;

/// Every derived array the simulation reads, as words, in the save's order.
std::vector<std::pair<uint32_t*, size_t>> DerivedSyncedWords()
{
	static_assert(sizeof(float3) == 3 * sizeof(uint32_t) && sizeof(float) == sizeof(uint32_t));
	std::vector<std::pair<uint32_t*, size_t>> arrays;
	const auto add = [&arrays]<typename T>(std::vector<T>& v) {
		arrays.emplace_back(reinterpret_cast<uint32_t*>(v.data()), v.size() * sizeof(T) / sizeof(uint32_t));
	};
	add(CReadMap::centerHeightMap);
	add(CReadMap::maxHeightMap);
	for (std::vector<float>& mip : CReadMap::mipCenterHeightMaps)
		add(mip);
	add(CReadMap::faceNormalsSynced);
	add(CReadMap::centerNormalsSynced);
	add(CReadMap::centerNormals2D);
	add(CReadMap::slopeMap);
	return arrays;
}

SRectangle WholeMapExpanded()
{
	return {0, 0, std::max(mapDims.mapxm1, 0), std::max(mapDims.mapym1, 0)};
}
} // namespace

void MapDimensions::Derive()
{
	mapxm1 = mapx - 1;
	mapxp1 = mapx + 1;
	mapym1 = mapy - 1;
	mapyp1 = mapy + 1;
	hmapx = mapx >> 1;
	hmapy = mapy >> 1;
	pwr2mapx = NextPowerOfTwo(mapx);
	pwr2mapy = NextPowerOfTwo(mapy);
	mapSquares = mapx * mapy;
}

void CReadMap::LoadInfoMaps(CReadMap* rm, const std::string& mapName)
{
	MapBitmapInfo metalInfo{};
	MapBitmapInfo typeInfo{};
	MapBitmapInfo grassInfo{};
	unsigned char* metalData = rm->GetInfoMap("metal", &metalInfo);
	unsigned char* typeData = rm->GetInfoMap("type", &typeInfo);
	unsigned char* grassData = rm->GetInfoMap("grass", &grassInfo);

	// a section that does not fit the map leaves it without grass, alike on every
	// machine, rather than stopping the load
	const std::optional<std::string> grassError =
	    CGrassMap::SizeError(grassInfo.width, grassInfo.height, mapDims.mapx, mapDims.mapy);
	if (grassData != nullptr && grassError.has_value()) {
		LOG_L(L_ERROR, "[CReadMap::%s] %s", "LoadMap", grassError->c_str());
		grassMap.Init(nullptr, 0, 0);
	} else {
		grassMap.Init(grassData, grassInfo.width, grassInfo.height);
	}
	if (grassData != nullptr)
		rm->FreeInfoMap("grass", grassData);

	metalMap.Init(metalData, metalInfo.width, metalInfo.height, (mapInfo != nullptr) ? mapInfo->map.maxMetal : 1.0f);
	if (metalData != nullptr)
		rm->FreeInfoMap("metal", metalData);

	if (typeData != nullptr && typeInfo.width == mapDims.hmapx && typeInfo.height == mapDims.hmapy) {
		std::memcpy(typeMap.data(), typeData, typeMap.size());
	} else {
		LOG_L(L_WARNING, "[CReadMap::%s] missing or illegal typemap for \"%s\" (dims=<%d,%d>)", "LoadMap",
		      mapName.c_str(), typeInfo.width, typeInfo.height);
	}
	if (typeData != nullptr)
		rm->FreeInfoMap("type", typeData);
}

CReadMap::SSquareNormals CReadMap::CalcSquareNormals(const float* h, int x, int z)
{
	const int w = mapDims.mapxp1;
	const float h00 = h[(z + 0) * w + x + 0];
	const float h10 = h[(z + 0) * w + x + 1];
	const float h01 = h[(z + 1) * w + x + 0];
	const float h11 = h[(z + 1) * w + x + 1];

	SSquareNormals n;
	n.faceA = float3(h00 - h10, 8.0f, h00 - h01).SafeNormalize();
	n.faceB = float3(h01 - h11, 8.0f, h10 - h11).SafeNormalize();
	n.center = (n.faceA + n.faceB).SafeNormalize();
	return n;
}

CReadMap::CReadMap() = default;

CReadMap::~CReadMap()
{
	metalMap.Kill();
	grassMap.Kill();
}

void CReadMap::Update()
{
	UpdateHeightBounds(gs->frameNum);
}

void CReadMap::SetSharedPointers()
{
	originalHeightMapPtr = &originalHeightMap;
	sharedCornerHeightMaps[1] = heightMapSyncedPtr->data();
	sharedCenterHeightMaps = {centerHeightMap.data(), centerHeightMap.data()};
	sharedFaceNormals[1] = faceNormalsSynced.data();
	sharedCenterNormals[1] = centerNormalsSynced.data();
	SetViewArrays(viewArrays);
	sharedSlopeMaps = {slopeMap.data(), slopeMap.data()};

	mipPointerHeightMaps[0] = centerHeightMap.data();
	for (int k = 1; k < NumMipLevels; ++k)
		mipPointerHeightMaps[k] = mipCenterHeightMaps[k - 1].data();
}

void CReadMap::Initialize()
{
	++syncedTerrainRevision;
	mapDims.Derive();
	const int mapx = mapDims.mapx;
	const int mapy = mapDims.mapy;

	float3::maxxpos = static_cast<float>(mapx * SQUARE_SIZE - 1);
	float3::maxzpos = static_cast<float>(mapy * SQUARE_SIZE - 1);

	// the squared sides can pass 2^31 on the largest maps the file format allows
	const int64_t sx = int64_t(mapx) * SQUARE_SIZE;
	const int64_t sz = int64_t(mapy) * SQUARE_SIZE;
	boundingRadius = 0.5f * std::sqrt(static_cast<float>(sz * sz + sx * sx));

	const size_t corners = size_t(mapDims.mapxp1) * size_t(mapDims.mapyp1);
	const size_t squares = size_t(mapx) * size_t(mapy);
	const size_t halves = size_t(mapDims.hmapx) * size_t(mapDims.hmapy);
	{
		size_t kib = corners * 4 / 1024 + corners * 8 / 1024 + corners * 12 / 1024 + squares * 48 / 1024 +
		             squares * 24 / 1024 + 2 * (squares * 4 / 1024) + 2 * (halves / 1024) + 2 * (halves * 4 / 1024);
		for (int k = 1; k < NumMipLevels; ++k)
			kib += size_t(mapx >> k) * size_t(mapy >> k) * 4 / 1024;
		LOG("Loading Map (%u MB)", static_cast<unsigned>(kib / 1024));
	}

	mapFileHeightMap.assign(corners, 0.0f);
	originalHeightMap.assign(corners, 0.0f);
	faceNormalsSynced.assign(squares * 2, ZeroVector);
	staleFaceNormals.assign(squares, 1);
	centerNormalsSynced.assign(squares, ZeroVector);
	centerNormals2D.assign(squares, ZeroVector);
	centerHeightMap.assign(squares, 0.0f);
	maxHeightMap.assign(squares, 0.0f);
	for (int k = 1; k < NumMipLevels; ++k)
		mipCenterHeightMaps[k - 1].assign(size_t(mapx >> k) * size_t(mapy >> k), 0.0f);
	slopeMap.assign(halves, 0.0f);
	typeMap.assign(halves, 0);

	SetSharedPointers();
	std::copy(heightMapSyncedPtr->begin(), heightMapSyncedPtr->end(), mapFileHeightMap.begin());
	LoadOriginalHeightMapAndChecksum();

	UpdateHeightMapSynced({0, 0, mapx, mapy});
}

void CReadMap::SetViewArrays(const SViewArrays& arrays)
{
	viewArrays = arrays;
	const bool view = arrays.cornerHeights != nullptr;
	sharedCornerHeightMaps[0] = view ? arrays.cornerHeights : sharedCornerHeightMaps[1];
	sharedFaceNormals[0] = view ? arrays.faceNormals : sharedFaceNormals[1];
	sharedCenterNormals[0] = view ? arrays.centerNormals : sharedCenterNormals[1];
}

void CReadMap::LoadOriginalHeightMapAndChecksum()
{
	initHeightBounds = {FLT_MAX, -FLT_MAX};
	tempHeightBounds = {FLT_MAX, -FLT_MAX};

	const std::vector<float>& heights = *heightMapSyncedPtr;
	uint32_t h = 0;
	for (size_t i = 0; i < heights.size(); ++i) {
		originalHeightMap[i] = heights[i];
		initHeightBounds.min = std::min(initHeightBounds.min, heights[i]);
		initHeightBounds.max = std::max(initHeightBounds.max, heights[i]);
		h = Low32(Hash(&heights[i], sizeof(float), h));
	}

	const std::string& name = MapName();
	mapChecksum = Low32(Hash(name.data(), name.size(), h));
	currHeightBounds = initHeightBounds;
}

uint64_t CReadMap::CalcHeightmapChecksum() const
{
	const uint32_t h = HashHeights(heightMapSyncedPtr->data(), heightMapSyncedPtr->size());
	const std::string& name = MapName();
	return Hash(name.data(), name.size(), h);
}

uint64_t CReadMap::CalcTypemapChecksum() const
{
	uint64_t last = Hash(typeMap.data(), typeMap.size(), 0);
	if (mapInfo == nullptr)
		return last;

	uint32_t a = Low32(last);
	for (const CMapInfo::TerrainType& tt : mapInfo->terrainTypes) {
		const uint32_t c = Low32(Hash(tt.name.data(), tt.name.size(), a));
		const float speeds[5] = {tt.hardness, tt.tankSpeed, tt.kbotSpeed, tt.hoverSpeed, tt.shipSpeed};
		last = Hash(speeds, sizeof(speeds), c);
		a = Low32(last);
	}
	return last;
}

bool CReadMap::HasVisibleWater() const
{
	if (drawing != nullptr && drawing->VoidWater())
		return false;
	// a NaN minimum counts as below the surface
	return !(currHeightBounds.min >= 0.0f);
}

bool CReadMap::HasOnlyVoidWater() const
{
	return drawing != nullptr && drawing->VoidWater() && currHeightBounds.max < 0.0f;
}

void CReadMap::Serialize(creg::ISerializer* s)
{
	SerializeMapChangesBeforeMatch(s);
	SerializeMapChangesDuringMatch(s);
	SerializeTypeMap(s);
	SerializeMetalMap(s);
	SerializeDerivedMaps(s);
	SerializeHeightBounds(s);
}

void CReadMap::SerializeDerivedMaps(creg::ISerializer* s)
{
	// The arrays are updated rectangle by rectangle, and such an update can leave a cell at
	// its edge as it was; a whole-map pass would not, and sight cast over a mip level or a
	// slope read by a unit would then differ from the saving game's.
	const std::vector<std::pair<uint32_t*, size_t>> arrays = DerivedSyncedWords();
	// in pieces: a serializer takes an int's worth of bytes at a time
	constexpr size_t PieceWords = size_t(1) << 20;
	if (!s->IsWriting()) {
		size_t total = 0;
		for (const auto& array : arrays)
			total += array.second;
		loadedDerivedWords.assign(total, 0);
		for (size_t at = 0; at < total; at += PieceWords) {
			const size_t n = std::min(PieceWords, total - at);
			s->Serialize(loadedDerivedWords.data() + at, static_cast<int>(n * sizeof(uint32_t)));
		}
		return;
	}
	// The pass runs over the live arrays, which get their own words back afterwards: a save
	// leaves the game it was taken from as it was.
	std::vector<std::vector<uint32_t>> kept;
	kept.reserve(arrays.size());
	for (const auto& [words, count] : arrays)
		kept.emplace_back(words, words + count);
	UpdateDerivedMaps(WholeMapExpanded(), false);
	std::vector<uint32_t> piece;
	for (size_t a = 0; a < arrays.size(); ++a) {
		uint32_t* words = arrays[a].first;
		const size_t count = arrays[a].second;
		for (size_t at = 0; at < count; at += PieceWords) {
			const size_t n = std::min(PieceWords, count - at);
			piece.resize(n);
			for (size_t i = 0; i < n; ++i)
				piece[i] = kept[a][at + i] ^ words[at + i];
			s->Serialize(piece.data(), static_cast<int>(n * sizeof(uint32_t)));
		}
		std::copy(kept[a].begin(), kept[a].end(), words);
	}
}

void CReadMap::SerializeHeightBounds(creg::ISerializer* s)
{
	// the sliced pass over the heights goes on where it was, with what it found so far
	for (SHeightBounds* b : {&tempHeightBounds, &currHeightBounds}) {
		s->Serialize(&b->min, sizeof(b->min));
		s->Serialize(&b->max, sizeof(b->max));
	}
	for (bool* flag : {&processingHeightBounds, &hmUpdated}) {
		uint8_t v = *flag ? 1 : 0;
		s->Serialize(&v, sizeof(v));
		*flag = (v != 0);
	}
}

void CReadMap::SerializeMapChangesBeforeMatch(creg::ISerializer* s)
{
	SerializeMapChanges(s, mapFileHeightMap.data(), originalHeightMap.data(), mapFileHeightMap.size());
}

void CReadMap::SerializeMapChangesDuringMatch(creg::ISerializer* s)
{
	++syncedTerrainRevision;
	SerializeMapChanges(s, originalHeightMap.data(), heightMapSyncedPtr->data(), originalHeightMap.size());
}

void CReadMap::SerializeTypeMap(creg::ISerializer* s)
{
	MapBitmapInfo info{};
	unsigned char* fileType = GetInfoMap("type", &info);
	if (fileType == nullptr)
		return;

	// a type map of the wrong size was never used, so the file's cells stand in as zeros
	const bool usable = (size_t(info.width) * size_t(info.height) == typeMap.size());
	for (size_t i = 0; i < typeMap.size(); ++i) {
		const uint8_t ref = usable ? fileType[i] : 0;
		uint8_t byte = ref ^ typeMap[i];
		s->Serialize(&byte, 1);
		if (!s->IsWriting())
			typeMap[i] = ref ^ byte;
	}
	FreeInfoMap("type", fileType);
}

void CReadMap::SerializeMetalMap(creg::ISerializer* s)
{
	s->SerializeObjectInstance(&metalMap, &CMetalMap::creg_class);
	if (s->IsWriting())
		return;

	// a save whose metal map does not fit this map would index past the arrays later
	const size_t cells = size_t(mapDims.hmapx) * size_t(mapDims.hmapy);
	const size_t distribution = metalMap.GetDistributionMap().size();
	const size_t extraction = metalMap.GetExtractionMap().size();
	if (distribution != cells || extraction != cells) {
		throw content_error("saved game: metal map holds " + std::to_string(distribution) + " and " +
		                    std::to_string(extraction) + " cells, the map has " + std::to_string(cells));
	}
}

void CReadMap::PostLoad()
{
	++syncedTerrainRevision;
	SetSharedPointers();
	for (int k = 1; k < NumMipLevels; ++k)
		mipCenterHeightMaps[k - 1].assign(size_t(mapDims.mapx >> k) * size_t(mapDims.mapy >> k), 0.0f);
	SetSharedPointers();

	// Only the map's own arrays are rebuilt: what the simulation keeps about the ground
	// (sight, paths, features at rest, the smoothed mesh) is in the save as the saving game
	// had it, and announcing the whole map as changed would have it all recomputed.
	UpdateHeightMapSynced({0, 0, mapDims.mapx, mapDims.mapy});
	size_t next = 0;
	const uint32_t* faceNormalWords = reinterpret_cast<const uint32_t*>(faceNormalsSynced.data());
	staleFaceNormals.assign(faceNormalsSynced.size() / 2, 0);
	for (const auto& [words, count] : DerivedSyncedWords()) {
		if (loadedDerivedWords.size() - next < count)
			throw content_error("saved game: the map's derived arrays are cut short");
		// normals the saving game had not recomputed since their corners changed lag them here too
		const bool normals = (words == faceNormalWords);
		for (size_t i = 0; i < count; ++i) {
			if (normals && loadedDerivedWords[next] != 0)
				staleFaceNormals[i / 6] = 1;
			words[i] ^= loadedDerivedWords[next++];
		}
	}
	loadedDerivedWords.clear();
}
