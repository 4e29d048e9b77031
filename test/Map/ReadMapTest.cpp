/*
 * Tests a loaded map through the global readMap: its derived sizes, corner edits, info maps,
 * checksum, water queries, saved state and what it tells its drawing. LoadMap of the fixture
 * builds and publishes a map from an SQMFSpec, and a second call replaces it. Tests that edit
 * heights also create mapDamage after loading. The save tests write the map's changes to a string,
 * load the same map afresh and read the string into it, so the result can be compared with the map
 * that was saved.
 */
#include "Map/ReadMap.h"

#include "Map/BasicMapDamage.h"
#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Map/QMF/QMFReadMap.h"
#include "MapTestDrawing.h"
#include "MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Serializer.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace {
/// The root of a saved game that holds only the map's changes.
struct SMapSaveRoot {
	CR_DECLARE_STRUCT(SMapSaveRoot)
	int32_t unused = 0;
	// Works on the global readMap and not on a member, so a map must already be loaded when a
	// package is read; the package changes that map instead of making one.
	void Serialize(creg::ISerializer* s) { readMap->Serialize(s); }
	void PostLoad() { readMap->PostLoad(); }
};
} // namespace

CR_BIND(SMapSaveRoot)
CR_REG_METADATA(SMapSaveRoot, (CR_MEMBER(unused), CR_SERIALIZER(Serialize), CR_POSTLOAD(PostLoad)))

namespace {
/// Collects what a writer serialises (embedded objects are skipped).
class CWordRecorder : public creg::ISerializer {
public:
	// Answering true makes the map take its saving path, so its data arrive here as plain bytes.
	bool IsWriting() override { return true; }
	void Serialize(void* data, int byteSize) override
	{
		bytes.append(static_cast<const char*>(data), static_cast<size_t>(byteSize));
	}
	void SerializeInt(void* data, int byteSize) override { Serialize(data, byteSize); }
	void SerializeObjectPtr(void**, creg::Class*) override {}
	// Embedded objects are only counted; their bytes are left out, which keeps the recorded size
	// predictable.
	void SerializeObjectInstance(void*, creg::Class*) override { ++objects; }
	void AddPostLoadCallback(void (*)(void*), void*) override {}

	std::string bytes;
	int objects = 0;
};

std::string SaveMap()
{
	SMapSaveRoot root;
	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &root, &SMapSaveRoot::creg_class);
	return stream.str();
}

void LoadSavedMap(const std::string& package)
{
	std::stringstream stream(package);
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	// Reading creates a root object whose Serialize and PostLoad act on the current readMap. The
	// root itself is then of no further use and is deleted through its class.
	reader.LoadPackage(&stream, root, rootClass);
	rootClass->DeleteInstance(root);
}

/// A map whose corner (x, z) is (x * 7 + z * 13) % 200.
SQMFSpec BumpySpec(int size)
{
	// The two axes have different weights, so swapped axes show: corner (1, 0) is 7 and corner (0,
	// 1) is 13. Values stay below 200.
	return MakeMapSpec(size, size, [](int x, int z) { return static_cast<uint16_t>((x * 7 + z * 13) % 200); });
}

/// A Debian python3 that has the xxhash module, else the one on PATH.
std::string PythonWithXXHash()
{
	return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

class ReadMapTest : public CLoadedMapTest {
protected:
	// Runs before the base class's destructor, so the damage object goes ahead of whatever the
	// fixture takes down.
	~ReadMapTest() override { IMapDamage::FreeMapDamage(mapDamage); }
};

/// Gives a "type" info map one cell wider than the map's type map.
class CWideTypeMap : public CQMFReadMap {
public:
	using CQMFReadMap::CQMFReadMap;
	unsigned char* GetInfoMap(const char* name, MapBitmapInfo* info) override
	{
		// The real call comes first because it fills in the true size, which is then widened by
		// one. A null result or another map's name passes through unchanged.
		unsigned char* data = CQMFReadMap::GetInfoMap(name, info);
		if (std::strcmp(name, "type") != 0 || data == nullptr)
			return data;
		// The base's array is too small for the widened size, so it is freed and a zeroed one
		// takes its place; the caller owns the new array just as it would the old one.
		delete[] data;
		info->width += 1;
		return new unsigned char[size_t(info->width) * info->height]();
	}
};
} // namespace

TEST_F(ReadMapTest, DerivesTheSizesOfA128Map)
{
	// From 128 squares of 8 units follow 1024 units, 129 corners a side (129 * 129 = 16641 in
	// all), 32 tiles of 4 squares a side and a single patch. The bounding radius is half the
	// diagonal, about 724.
	LoadMap(BumpySpec(128));
	EXPECT_EQ(mapDims.mapxm1, 127);
	EXPECT_EQ(mapDims.mapxp1, 129);
	EXPECT_EQ(mapDims.hmapx, 64);
	EXPECT_EQ(mapDims.hmapy, 64);
	EXPECT_EQ(mapDims.pwr2mapx, 128);
	EXPECT_EQ(mapDims.mapSquares, 16384);
	EXPECT_EQ(CReadMap::originalHeightMap.size(), 16641u);
	EXPECT_EQ(readMap->GetBoundingRadius(), 0.5f * std::sqrt(2.0f * 1024.0f * 1024.0f));
	EXPECT_EQ(float3::maxxpos, 1023.0f);
	EXPECT_EQ(float3::maxzpos, 1023.0f);

	const auto* qmf = static_cast<const CQMFReadMap*>(readMap);
	EXPECT_EQ(qmf->GetPatchCountX(), 1);
	EXPECT_EQ(qmf->GetTileCountX(), 32);
	EXPECT_EQ(qmf->GetTileTotal(), 1024);
	EXPECT_EQ(qmf->GetWorldSizeX(), 1024);
	// Positions outside the map are clamped to the nearest patch, here the only one.
	EXPECT_EQ(qmf->GetPatch(5, -1), int2(0, 0));

	const struct {
		int size;
		int pwr2;
		const char* why;
	} cases[] = {{96, 128, "rounded up"}, {1, 1, "one square"}, {0, 1, "empty"}, {1024, 1024, "already a power"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		MapDimensions d;
		d.mapx = c.size;
		d.mapy = c.size;
		// Half sizes are integer divisions, so 1 square gives 0, while the power of two is at
		// least 1 even for an empty map.
		d.Derive();
		EXPECT_EQ(d.pwr2mapx, c.pwr2);
		EXPECT_EQ(d.hmapx, c.size / 2);
	}
}

TEST_F(ReadMapTest, BothCornerSettersMarkTheSquaresThatShareTheCorner)
{
	// Not square, so that a swapped axis shows; corners on every edge and in the middle.
	LoadMap(MakeMapSpec(128, 256, [](int, int) { return uint16_t(0); }));
	mapDamage = IMapDamage::InitMapDamage();
	const SRectangle whole(0, 0, mapDims.mapx, mapDims.mapy);
	const int2 corners[] = {{0, 0}, {128, 0}, {0, 256}, {128, 256}, {5, 0}, {0, 7}, {128, 9}, {11, 256}, {40, 77}};
	for (const bool byIndex : {false, true}) {
		for (const int2& c : corners) {
			SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (byIndex ? " by index" : " by x, z"));
			// A whole-map update clears the stale marks of the previous corner, so the marks seen
			// below come from one setter call. The heights stay, so the second round sets corners
			// that already are 9, and the squares must be marked even without a change of height.
			readMap->UpdateHeightMapSynced(whole);
			if (byIndex)
				readMap->SetCornerHeightSynced(c.y * mapDims.mapxp1 + c.x, 9.0f);
			else
				readMap->SetCornerHeightSynced(c.x, c.y, 9.0f);
			EXPECT_EQ(readMap->GetCornerHeightMapSynced()[c.y * mapDims.mapxp1 + c.x], 9.0f);
			const uint8_t* stale = readMap->GetStaleFaceNormalsSynced();
			for (int z = 0; z < mapDims.mapy; ++z) {
				for (int x = 0; x < mapDims.mapx; ++x) {
					// A corner touches up to four squares: (40, 77) touches columns 39 and 40 in
					// rows 76 and 77. At the map's border some of these do not exist, so (0, 0)
					// marks one square and (5, 0) marks two.
					const bool shares = (x == c.x - 1 || x == c.x) && (z == c.y - 1 || z == c.y);
					ASSERT_EQ(stale[z * mapDims.mapx + x] != 0, shares) << "square " << x << "," << z;
				}
			}
		}
	}
}

TEST_F(ReadMapTest, RefusesTheRetiredFormat)
{
	// No map is mounted here, so the refusal rests on the extension alone, in either case of
	// letters.
	for (const char* name : {"maps/x.qm3", "maps/x.QM3"}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(ContentErrorOf([&] { delete CReadMap::LoadMap(name); }),
		          "[CReadMap::LoadMap] QM3 maps are no longer supported as of Tarnel 95.0");
	}
}

TEST_F(ReadMapTest, HeightBoundsOfTheConfigurationThatOverflowTheScaleAreRefused)
{
	// The bounds come from mapinfo here instead of the file, so they need their own check: each is
	// finite, but their difference of 6e38 overflows a float.
	const std::string error =
	    ContentErrorOf([&] { LoadMap(BumpySpec(128), "return {qmf = {minHeight = -3e38, maxHeight = 3e38}}"); });
	EXPECT_NE(error.find("[QMFReadMap::LoadHeightMap] non-finite height range for \"maps/m.qmf\""), std::string::npos)
	    << error;
	// A wide range that a float can hold must still load.
	LoadMap(BumpySpec(128), "return {qmf = {minHeight = -1e6, maxHeight = 1e6}}");
	EXPECT_TRUE(std::isfinite(readMap->GetCurrMaxHeight()));
}

TEST_F(ReadMapTest, FeatureRecordsCountOnlyThoseStored)
{
	SQMFSpec spec = BumpySpec(128);
	spec.featureTypes = {"tree"};
	spec.features = {{0, 8.0f, 0.0f, 8.0f, 0.0f, 0.0f}, {5, 16.0f, 0.0f, 16.0f, 0.0f, 0.0f}};
	LoadMap(spec);
	// This is the count the file declares, and so the size a buffer needs. GetFeatureInfo returns
	// how many records it filled, which can be fewer: type 5 does not exist when there is one
	// type.
	ASSERT_EQ(readMap->GetNumFeatures(), 2);
	std::vector<MapFeatureInfo> records(2);
	EXPECT_EQ(readMap->GetFeatureInfo(records.data()), 1) << "the placement of an unknown type is left out";
	EXPECT_EQ(records[0].pos.x, 8.0f);
}

TEST_F(ReadMapTest, TypeMapOfTheWrongSizeWarnsAndStaysZero)
{
	SQMFSpec spec = BumpySpec(128);
	spec.typeMap.assign(4096, 7);
	LoadMap(spec);
	// First an ordinary load, to show that a type map of the right size does arrive.
	EXPECT_EQ(readMap->GetTypeMapSynced()[5], 7);
	UnloadMap();

	Mount({{"maps/m.qmf", WriteQMF(spec).bytes}, {"mapinfo.lua", "return {}"}});
	info = std::make_unique<CMapInfo>("maps/m.qmf", "Test Map");
	mapInfo = info.get();
	CLogCapture log;
	// LoadMap would create a plain CQMFReadMap, so its steps are done by hand with the subclass:
	// construct the map, then load the info maps. The half-size type map is 64x64, and the
	// subclass reports 65x64.
	readMap = new CWideTypeMap("maps/m.qmf");
	CReadMap::LoadInfoMaps(readMap, "maps/m.qmf");
	EXPECT_NE(log.AllText().find("[CReadMap::LoadMap] missing or illegal typemap for \"maps/m.qmf\" (dims=<65,64>)"),
	          std::string::npos)
	    << log.AllText();
	for (int i = 0; i < 4096; ++i)
		ASSERT_EQ(readMap->GetTypeMapSynced()[i], 0);
}

namespace {
/// An uncompressed 8-bit grey TGA of w x h pixels, top row first, pixel (x, z) = f(x, z).
std::string GreyTGA(int w, int h, const std::function<uint8_t(int, int)>& f)
{
	// The header is 18 bytes long. Sizes are stored low byte first, so a width of 64 gives 64 and
	// 0. Bit 0x20 of byte 17 declares that the top row comes first; without it the rows would be
	// read upside down.
	std::string bytes(18, '\0');
	bytes[2] = 3;
	bytes[12] = char(w & 0xFF), bytes[13] = char(w >> 8);
	bytes[14] = char(h & 0xFF), bytes[15] = char(h >> 8);
	bytes[16] = 8;
	bytes[17] = 0x20;
	for (int z = 0; z < h; ++z)
		for (int x = 0; x < w; ++x)
			bytes.push_back(char(f(x, z)));
	return bytes;
}
} // namespace

// The override images feed the synced metal and type maps, so the map's own code reads
// them: this test links no GL half, as the headless program does not.
TEST_F(ReadMapTest, OverrideImagesReplaceTheInfoMapsWithoutAGLHalf)
{
	SQMFSpec spec = BumpySpec(128);
	spec.metalMap.assign(4096, 9);
	spec.typeMap.assign(4096, 3);
	spec.grassMap = std::vector<uint8_t>(1024, 1);
	// Varies along both axes with different weights, so flipped or transposed images fail: (1, 2)
	// gives 13 and (2, 1) gives 11.
	const auto pattern = [](int x, int z) { return uint8_t((x * 3 + z * 5) % 256); };
	const std::string config = "return {qmf = {metalmapTex = 'maps/metal.tga', typemapTex = 'maps/type.tga', "
	                           "grassmapTex = 'maps/grass.tga'}}";
	// When a replacement image cannot be used, the values from the map file must remain: 9, 3 and
	// 1. In the damaged case the metal image is 3 bytes long, the type image stops after 182 of
	// its 4096 pixels and the grass image is empty.
	const struct {
		const char* why;
		std::string metal, type, grass;
		const char* warning;
		bool overridden;
	} cases[] = {
	    {"each of the right size", GreyTGA(64, 64, pattern), GreyTGA(64, 64, pattern), GreyTGA(32, 32, pattern), "",
	     true},
	    {"of another size", GreyTGA(32, 64, pattern), GreyTGA(64, 65, pattern), GreyTGA(64, 64, pattern),
	     "[QMFReadMap::GetInfoMap] invalid dimensions for override-texture \"maps/metal.tga\": 32x64 != 64x64", false},
	    {"damaged", std::string("\0\0\x03", 3), GreyTGA(64, 64, pattern).substr(0, 200), "",
	     "[QMFReadMap::GetInfoMap] cannot load override-texture \"maps/metal.tga\"", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		UnloadMap();
		std::map<std::string, std::string> files = {{"maps/m.qmf", WriteQMF(spec).bytes}, {"mapinfo.lua", config}};
		for (const auto& [name, bytes] : {std::pair{"maps/metal.tga", c.metal}, std::pair{"maps/type.tga", c.type},
		                                  std::pair{"maps/grass.tga", c.grass}}) {
			// An empty string stands for an image that is not mounted at all.
			if (!bytes.empty())
				files[name] = bytes;
		}
		Mount(files);
		info = std::make_unique<CMapInfo>("maps/m.qmf", "Test Map");
		mapInfo = info.get();
		CLogCapture log;
		readMap = CReadMap::LoadMap("maps/m.qmf");
		if (*c.warning != '\0') {
			EXPECT_NE(log.AllText().find(c.warning), std::string::npos) << log.AllText();
		}

		const struct {
			const char* name;
			int side;
			uint8_t fromFile;
		} maps[] = {{"metal", 64, 9}, {"type", 64, 3}, {"grass", 32, 1}};
		for (const auto& m : maps) {
			SCOPED_TRACE(m.name);
			MapBitmapInfo bitmap;
			// Asks the map again after loading, so the buffer belongs to the caller until
			// FreeInfoMap gets it back with the same name.
			unsigned char* data = readMap->GetInfoMap(m.name, &bitmap);
			ASSERT_NE(data, nullptr);
			ASSERT_EQ(bitmap.width, m.side);
			for (int z = 0; z < m.side; ++z)
				for (int x = 0; x < m.side; ++x)
					ASSERT_EQ(data[z * m.side + x], c.overridden ? pattern(x, z) : m.fromFile) << x << "," << z;
			readMap->FreeInfoMap(m.name, data);
		}
		// the loaded maps took the same bytes
		EXPECT_EQ(readMap->GetTypeMapSynced()[64 * 2 + 1], c.overridden ? pattern(1, 2) : 3);
		// The map file's metal is the same in every cell, so equal amounts mean it was kept. The
		// pattern gives 13 at (1, 2) and 0 at (0, 0), so they differ once it is replaced.
		EXPECT_EQ(metalMap.GetMetalAmount(1, 2) == metalMap.GetMetalAmount(0, 0), !c.overridden);
	}
}

TEST_F(ReadMapTest, ChecksumMatchesAnIndependentHash)
{
	TARNEL_REQUIRE_ORACLES("python3");
	LoadMap(BumpySpec(128), "return {}", "Checksum Map");

	CTempDir dir;
	const float* heights = readMap->GetCornerHeightMapSynced();
	const std::string path = dir.Write(
	    "heights.bin", std::string(reinterpret_cast<const char*>(heights), CReadMap::originalHeightMap.size() * 4));
	// The hash is chained: each 4-byte height is hashed with the low 32 bits of the previous
	// result as its seed, starting from 0, and the map name comes last. A change in the order of
	// heights therefore changes the sum as well.
	const std::string script = "import sys, xxhash\n"
	                           "data = open(sys.argv[1], 'rb').read()\n"
	                           "h = 0\n"
	                           "for i in range(0, len(data), 4):\n"
	                           "    h = xxhash.xxh3_64_intdigest(data[i:i+4], seed=h) & 0xFFFFFFFF\n"
	                           "print(xxhash.xxh3_64_intdigest(sys.argv[2].encode(), seed=h) & 0xFFFFFFFF)\n";
	const SProcessResult r = RunProgram({PythonWithXXHash(), "-c", script, path, "Checksum Map"});
	ASSERT_TRUE(r.exited && r.exitCode == 0) << "python3 with the xxhash module (python3-xxhash): " << r.output;
	// The script prints a decimal number and a line break, hence the added "\n".
	EXPECT_EQ(std::to_string(readMap->GetMapChecksum()) + "\n", r.output);
	EXPECT_EQ(static_cast<uint32_t>(readMap->CalcHeightmapChecksum()), readMap->GetMapChecksum());

	// Kept as a value, because the next LoadMap replaces the map it came from.
	const uint32_t base = readMap->GetMapChecksum();
	LoadMap(BumpySpec(128), "return {}", "Other Name");
	EXPECT_NE(readMap->GetMapChecksum(), base) << "the name";

	SQMFSpec oneHeight = BumpySpec(128);
	// Corner 150 is (21, 1), since a row has 129 corners. Its sample rises from 160 to 161, the
	// smallest step the format can store.
	oneHeight.heights[150] += 1;
	LoadMap(oneHeight, "return {}", "Checksum Map");
	EXPECT_NE(readMap->GetMapChecksum(), base) << "one corner";
}

TEST_F(ReadMapTest, UntouchedMapSavesOnlyZeros)
{
	SQMFSpec spec = BumpySpec(128);
	spec.typeMap.assign(4096, 3);
	LoadMap(spec);
	CWordRecorder recorder;
	// The state is written as a difference from a reference, so what did not change comes out as
	// zero bytes.
	readMap->Serialize(&recorder);
	// heights, types, then the derived arrays as words against a whole-map pass, then the
	// bounds pass (two pairs of floats and two flags), which is not zeros
	size_t derivedWords = CReadMap::centerHeightMap.size() + CReadMap::maxHeightMap.size() + CReadMap::slopeMap.size() +
	                      3 * (CReadMap::faceNormalsSynced.size() + CReadMap::centerNormalsSynced.size() +
	                           CReadMap::centerNormals2D.size());
	for (const std::vector<float>& mip : CReadMap::mipCenterHeightMaps)
		derivedWords += mip.size();
	// Two sets of 129 * 129 four-byte corner values take 133128 bytes, the type cells add 4096 and
	// the derived arrays follow. A field added to the saved state changes this sum.
	const size_t zeros = 129 * 129 * 4 * 2 + 4096 + derivedWords * 4;
	// Must be an assertion that stops the test: the count below walks the first zeros bytes and
	// would run past the end of a shorter record.
	ASSERT_EQ(recorder.bytes.size(), zeros + 4 * sizeof(float) + 2);
	EXPECT_EQ(std::count(recorder.bytes.begin(), recorder.bytes.begin() + zeros, '\0'), std::ptrdiff_t(zeros));
	EXPECT_EQ(recorder.objects, 1) << "the metal map";
}

TEST_F(ReadMapTest, SavedEditsRestoreHeightsTypesAndMetal)
{
	SQMFSpec spec = BumpySpec(128);
	spec.typeMap.assign(4096, 3);
	spec.metalMap.assign(4096, 9);
	LoadMap(spec);
	mapDamage = IMapDamage::InitMapDamage();

	// Corner 20 lies in the top row. The rectangle updated next reaches past squares 19 and 20 on
	// both sides, so the arrays derived from this corner are fresh when the map is saved.
	readMap->SetCornerHeightSynced(20, 1234.5f);
	readMap->UpdateHeightMapSynced({18, 0, 22, 2});
	readMap->GetTypeMapSyncedMutable()[10] = 42;
	metalMap.SetMetalAmount(3, 4, 0.0f);
	const std::string package = SaveMap();

	LoadMap(spec);
	mapDamage = IMapDamage::InitMapDamage();
	// The newly loaded map does not have the edit, so a match further down can only come from the
	// package.
	ASSERT_NE(readMap->GetCornerHeightMapSynced()[20], 1234.5f);
	LoadSavedMap(package);

	EXPECT_EQ(readMap->GetCornerHeightMapSynced()[20], 1234.5f);
	EXPECT_EQ(readMap->GetTypeMapSynced()[10], 42);
	EXPECT_EQ(readMap->GetTypeMapSynced()[11], 3);
	EXPECT_EQ(metalMap.GetMetalAmount(3, 4), 0.0f);
	EXPECT_GT(metalMap.GetMetalAmount(4, 4), 0.0f);
	// the derived arrays follow the restored heights
	const float* h = readMap->GetCornerHeightMapSynced();
	// Corners 149 and 150 are 20 and 21 one row further down (129 + 20 and 129 + 21). The
	// additions keep this order because float sums depend on it and the comparison is exact.
	EXPECT_EQ(CReadMap::centerHeightMap[20], (((h[21] + h[20]) + h[149]) + h[150]) * 0.25f);
	EXPECT_EQ(CReadMap::maxHeightMap[19], 1234.5f) << "squares 19 and 20 touch corner 20";
	EXPECT_EQ(CReadMap::maxHeightMap[20], 1234.5f);
	EXPECT_LT(CReadMap::maxHeightMap[21], 1000.0f);
}

/// Every derived synced array and the bounds pass, as bits.
std::vector<uint32_t> DerivedBits()
{
	std::vector<uint32_t> bits;
	const auto add = [&bits](const auto& v) {
		// Compares bit patterns instead of floats, so that 0 and -0 count as different and equal
		// NaNs as the same. A float3 contributes three words.
		const auto* words = reinterpret_cast<const uint32_t*>(v.data());
		bits.insert(bits.end(), words, words + v.size() * sizeof(v[0]) / 4);
	};
	add(CReadMap::centerHeightMap);
	add(CReadMap::maxHeightMap);
	for (const std::vector<float>& mip : CReadMap::mipCenterHeightMaps)
		add(mip);
	add(CReadMap::faceNormalsSynced);
	add(CReadMap::centerNormalsSynced);
	add(CReadMap::centerNormals2D);
	add(CReadMap::slopeMap);
	for (const float f : {readMap->GetCurrMinHeight(), readMap->GetCurrMaxHeight()})
		bits.push_back(std::bit_cast<uint32_t>(f));
	// The two flags belong to the state of the bounds pass: equal heights alone would not show
	// that it resumes where it stood.
	bits.push_back(readMap->IsHeightMapUpdated() ? 1 : 0);
	bits.push_back(readMap->IsProcessingHeightBounds() ? 1 : 0);
	return bits;
}

TEST_F(ReadMapTest, TheDerivedArraysComeBackAsTheSavingGameHadThem)
{
	// A rectangle's update can leave a cell at its edge as it was, which a whole-map pass
	// would not: the loaded game must read the same stale cells, or sight cast over the mip
	// levels (and whatever reads slopes) leaves the saving game's course. The cells set
	// here by hand stand for such leftovers in every array.
	const SQMFSpec spec = BumpySpec(128);
	LoadMap(spec);
	mapDamage = IMapDamage::InitMapDamage();
	// Corner 300 is (42, 2), outside the small rectangle updated next, so the arrays around it
	// still describe the old height when the map is saved.
	readMap->SetCornerHeightSynced(300, 777.0f);
	readMap->UpdateHeightMapSynced({0, 0, 4, 4});
	CReadMap::centerHeightMap[9] = -3.0f;
	CReadMap::mipCenterHeightMaps[0][7] = 55.5f;
	CReadMap::mipCenterHeightMaps[5][1] = 12.0f;
	CReadMap::faceNormalsSynced[40] = float3(0.0f, 1.0f, 0.0f);
	CReadMap::slopeMap[33] = 0.25f;
	for (int frame = 0; frame < 31; ++frame)
		readMap->UpdateHeightBounds(frame);
	// Taken before SaveMap, so the same words serve for two checks: that saving leaves the running
	// game alone and that loading brings them back.
	const std::vector<uint32_t> saving = DerivedBits();

	const std::string package = SaveMap();
	EXPECT_EQ(DerivedBits(), saving) << "taking the save changed the arrays of the game that took it";

	LoadMap(spec);
	mapDamage = IMapDamage::InitMapDamage();
	// Guards against an empty test: if a fresh map already had these words, the comparison after
	// loading would prove nothing.
	ASSERT_NE(DerivedBits(), saving);
	LoadSavedMap(package);
	EXPECT_EQ(readMap->GetCornerHeightMapSynced()[300], 777.0f);
	const std::vector<uint32_t> loaded = DerivedBits();
	ASSERT_EQ(loaded.size(), saving.size());
	// Counts the differences instead of comparing the vectors directly, which keeps a failure to
	// one number.
	size_t differing = 0;
	for (size_t i = 0; i < loaded.size(); ++i)
		differing += (loaded[i] != saving[i]) ? 1 : 0;
	EXPECT_EQ(differing, 0u) << "of " << loaded.size() << " words";
}

TEST_F(ReadMapTest, SaveWhoseMetalMapDoesNotFitFailsToLoad)
{
	LoadMap(BumpySpec(128));
	// Swaps in a metal map of 3x3 = 9 cells before saving, while a 128x128 map has 64x64 = 4096.
	// Loading must stop with an error instead of reading 9 cells into 4096.
	metalMap.Init(nullptr, 3, 3, 1.0f);
	const std::string package = SaveMap();

	LoadMap(BumpySpec(128));
	EXPECT_EQ(ContentErrorOf([&] { LoadSavedMap(package); }),
	          "saved game: metal map holds 9 and 9 cells, the map has 4096");
}

TEST_F(ReadMapTest, WaterQueriesFollowVoidWaterAndBounds)
{
	const struct {
		uint16_t sample;
		float minHeight;
		bool voidWater;
		bool visible;
		bool onlyVoid;
		const char* why;
	} cases[] = {
	    {0, 10.0f, false, false, false, "all above 0"},
	    {0, -10.0f, false, true, false, "all below 0"},
	    {0, -10.0f, true, false, true, "void water below 0"},
	    {0, 10.0f, true, false, false, "void water above 0"},
	};
	CTestMapDrawing drawing;
	// Set before the first LoadMap, since the drawing is handed to a map when it is read.
	mapDrawing = &drawing;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Sample 0 lies at the bottom of the range, so the flat map is as high as minHeight: 10
		// puts it above the water level at 0 and -10 below.
		LoadMap(MakeMapSpec(
		    128, 128, [&](int, int) { return c.sample; }, c.minHeight, c.minHeight + 100.0f));
		// Changed after loading, so the queries must ask the drawing at the moment they are called
		// and not keep an answer from load time.
		drawing.voidWater = c.voidWater;
		EXPECT_EQ(readMap->HasVisibleWater(), c.visible);
		EXPECT_EQ(readMap->HasOnlyVoidWater(), c.onlyVoid);
	}
	// The map is closed while its drawing is still set. The next map is read with none, and
	// voidWater = true on the old drawing then shows that it is no longer asked.
	UnloadMap();
	mapDrawing = nullptr;
	drawing.voidWater = true;
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }, -10.0f, 90.0f));
	EXPECT_TRUE(readMap->HasVisibleWater()) << "a map read without a drawing never has void water";
	EXPECT_FALSE(readMap->HasOnlyVoidWater());
}

TEST_F(ReadMapTest, TheDrawingItWasHandedHearsTheMapReadAndGoingOnce)
{
	const SQMFSpec flat = MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); });
	CTestMapDrawing drawing;
	mapDrawing = &drawing;
	LoadMap(flat);
	// Remembered for the check after UnloadMap, when readMap can no longer supply the address.
	const CQMFReadMap* map = static_cast<const CQMFReadMap*>(readMap);
	ASSERT_EQ(drawing.told.size(), 1u);
	EXPECT_EQ(drawing.told[0], std::make_pair(std::string("read"), map));
	UnloadMap();
	ASSERT_EQ(drawing.told.size(), 2u);
	EXPECT_EQ(drawing.told[1], std::make_pair(std::string("closing"), map)) << "the drawing goes before the map";

	// a drawing that cannot be built: the map is not made and its drawing is told it went
	drawing.told.clear();
	// The drawing notes "read" and then throws. The half-made map must still send "closing" with
	// the same address, or the drawing would hold on to a map that is gone.
	drawing.failRead = true;
	EXPECT_EQ(ContentErrorOf([&] { LoadMap(flat); }), "the drawing failed");
	EXPECT_EQ(readMap, nullptr);
	ASSERT_EQ(drawing.told.size(), 2u);
	EXPECT_EQ(drawing.told[0].first, "read");
	EXPECT_EQ(drawing.told[1], std::make_pair(std::string("closing"), drawing.told[0].second));
	// The drawing is a local object, so the global pointer must be cleared before it goes out of
	// scope.
	mapDrawing = nullptr;
}
