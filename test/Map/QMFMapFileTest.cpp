/*
 * Checks how CQMFMapFile reads a binary map: header checks, height samples, info maps, features,
 * extra headers and minimap levels. The tests turn an SQMFSpec into bytes with WriteQMF, Put them
 * into a scratch data directory and open them by name. Error tests change one 32-bit integer of a
 * good file at a known offset and look for a text in the content_error that follows. Feature tests
 * call ReadFeatureInfo() before they ask for type names or placements.
 */
#include "Map/QMF/QMFMapFile.h"

#include "MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
/// Map files written into a data directory, opened through the raw file system.
class QMFMapFileTest : public testing::Test {
protected:
	std::string Put(const std::string& bytes, const std::string& name = "maps/m.qmf")
	{
		// Calls with the default name overwrite the same file, so a reader opened later sees the
		// newest bytes. Returning the name lets a call stand directly in the constructor argument
		// of CQMFMapFile.
		dataDirs.Write(0, name, bytes);
		return name;
	}

	/// The content_error text of opening the bytes and reading their features, or "" when all is fine.
	std::string OpenError(const std::string& bytes)
	{
		return ContentErrorOf([&] {
			CQMFMapFile file(Put(bytes));
			file.ReadFeatureInfo();
			// 65536 bytes leave ample room: a 128x128 map has 32x32 grass cells, one for 4x4
			// squares.
			std::vector<uint8_t> grass(1 << 16);
			file.ReadGrassMap(grass.data());
		});
	}

	CScopedDataDirs dataDirs{1};
};

SQMFSpec SmallMap()
{
	// The first placement uses type 1 and the second type 0, so a reader that mixes up placement
	// order and type order is noticed.
	SQMFSpec spec;
	spec.featureTypes = {"tree", "rock"};
	spec.features = {{1, 10.0f, 0.0f, 20.0f, 4096.0f, 0.0f}, {0, 30.0f, 0.0f, 40.0f, 0.0f, 0.0f}};
	spec.grassMap = std::vector<uint8_t>(32 * 32, 3);
	return spec;
}
} // namespace

TEST_F(QMFMapFileTest, AGoodFileReadsBack)
{
	SQMFSpec spec = SmallMap();
	// A width unlike the height exposes swapped axes. From 256x128 squares follow 257x129 corners,
	// 128x64 metal and type cells (half) and 64x32 grass cells (a quarter).
	spec.mapx = 256;
	spec.typeMap.assign(128 * 64, 7);
	spec.metalMap.assign(128 * 64, 9);
	CQMFMapFile file(Put(WriteQMF(spec).bytes));

	// Shared by the loop's rounds on purpose: when the unknown name "x" comes last, info still
	// holds 128x64, so 0x0 shows that the call resets it.
	MapBitmapInfo info{};
	const struct {
		const char* name;
		MapBitmapInfo size;
	} sizes[] = {{"height", {257, 129}}, {"grass", {64, 32}}, {"metal", {128, 64}}, {"type", {128, 64}}, {"x", {0, 0}}};
	for (const auto& s : sizes) {
		SCOPED_TRACE(s.name);
		file.GetInfoMapSize(s.name, &info);
		EXPECT_EQ(info.width, s.size.width);
		EXPECT_EQ(info.height, s.size.height);
	}

	std::vector<uint8_t> cells(128 * 64);
	ASSERT_TRUE(file.ReadInfoMap("type", cells.data()));
	EXPECT_EQ(cells, std::vector<uint8_t>(128 * 64, 7));
	ASSERT_TRUE(file.ReadInfoMap("metal", cells.data()));
	EXPECT_EQ(cells, std::vector<uint8_t>(128 * 64, 9));
	EXPECT_FALSE(file.ReadInfoMap("unknown", cells.data()));

	// This overload takes in the feature header and type names; the one with a pointer, further
	// down, fills the placements and returns how many it stored.
	file.ReadFeatureInfo();
	ASSERT_EQ(file.GetFeatureHeader().numFeatures, 2);
	EXPECT_STREQ(file.GetFeatureTypeName(1), "rock");
	std::vector<MapFeatureInfo> features(2);
	ASSERT_EQ(file.ReadFeatureInfo(features.data()), 2);
	EXPECT_EQ(features[0].featureType, 1);
	EXPECT_EQ(features[0].pos, float3(10.0f, 0.0f, 20.0f));
	EXPECT_EQ(features[0].rotation, 4096.0f);
}

TEST_F(QMFMapFileTest, HeightSamplesSpanTheRangeWithoutReachingItsTop)
{
	SQMFSpec spec;
	spec.minHeight = -100.0f;
	spec.maxHeight = 300.0f;
	spec.heights.assign(129 * 129, 0);
	spec.heights[1] = 32768;
	spec.heights[2] = 65535;
	CQMFMapFile file(Put(WriteQMF(spec).bytes));

	// The range is cut into 65536 steps, not 65535, so the top is out of reach. Here 400 / 65536
	// is about 0.0061: sample 32768 gives -100 + 200 = 100 exactly, and 65535 gives about 299.994.
	const float scale = (spec.maxHeight - spec.minHeight) * (1.0f / 65536.0f);
	std::vector<float> synced(129 * 129);
	// Prefilled with -1 so that the final comparison proves the second array was written too.
	std::vector<float> unsynced(129 * 129, -1.0f);
	file.ReadHeightmap(synced.data(), unsynced.data(), spec.minHeight, scale);
	EXPECT_EQ(synced[0], -100.0f);
	EXPECT_EQ(synced[1], 100.0f);
	EXPECT_LT(synced[2], 300.0f);
	EXPECT_GT(synced[2], 299.99f);
	EXPECT_EQ(unsynced, synced);
}

TEST_F(QMFMapFileTest, MalformedHeadersAndSectionsAreRefusedWithTheirNumbers)
{
	// Each row gives an offset, the integer written there, the error text to find and a label; an
	// empty text means the file must still open. Float fields take bit patterns: 0x7FC00000 is a
	// NaN and 0x7F800000 is infinity. The height 8320 is 65 * 128, so the multiple-of-128 rule
	// accepts it and only the size limit can refuse it.
	const SQMFFile good = WriteQMF(SmallMap());
	const int64_t size = static_cast<int64_t>(good.bytes.size());
	ExpectEditErrors(
	    good.bytes,
	    {
	        {QMFField::TileSize, 16, "corrupt header for \"maps/m.qmf\" (v=1 ts=16 tps=8 ss=8)", "tile size"},
	        {QMFField::Version, 2, "(v=2 ts=32 tps=8 ss=8)", "version"},
	        {QMFField::SquareSize, 4, "(v=1 ts=32 tps=8 ss=4)", "square size"},
	        {QMFField::Magic + 12, 0x656C6900, "corrupt header", "magic differs after its NUL-terminated text"},
	        {QMFField::MapX, 0, "bad map size in \"maps/m.qmf\" (mapx=0 mapy=128)", "zero width"},
	        {QMFField::MapX, -128, "(mapx=-128 mapy=128)", "negative width"},
	        {QMFField::MapY, 257, "(mapx=128 mapy=257)", "not a multiple of 128"},
	        {QMFField::MapY, 8320, "at most 8192", "above the size limit"},
	        {QMFField::MapX, std::numeric_limits<int32_t>::max(), "bad map size", "overflowing width"},
	        {QMFField::MinHeight, 0x7FC00000, "non-finite height range", "NaN minimum"},
	        {QMFField::MaxHeight, 0x7F800000, "non-finite height range", "infinite maximum"},
	        {QMFField::HeightMapOffset, -4, "height-map section of \"maps/m.qmf\" at offset -4", "negative offset"},
	        {QMFField::TypeMapOffset, static_cast<int32_t>(size - 100), "type-map section", "type map past the end"},
	        {QMFField::MetalMapOffset, std::numeric_limits<int32_t>::max(), "metal-map section", "huge offset"},
	        {QMFField::TilesOffset, static_cast<int32_t>(size - 4), "tile section", "tile header past the end"},
	        {QMFField::FeaturesOffset, -1, "feature section", "negative feature offset"},
	        {QMFField::MinimapOffset, static_cast<int32_t>(size + 1), "minimap section", "minimap beyond the end"},
	        {QMFField::MinimapOffset, static_cast<int32_t>(size), "", "an empty minimap at the very end is fine"},
	        {QMFField::NumExtraHeaders, -3, "", "a negative count means none"},
	    },
	    [&](const std::string& bytes) { return OpenError(bytes); });
	// 40 bytes end in the middle of the header, which is 80 bytes long: the first extra header
	// starts at byte 80.
	EXPECT_NE(OpenError(good.bytes.substr(0, 40)).find("corrupt header"), std::string::npos)
	    << "a file shorter than its header";
	// The unedited bytes open, so the errors above come from the edits.
	EXPECT_EQ(OpenError(good.bytes), "");

	// Both bounds fit in a float, whose largest value is about 3.4e38, but their difference of
	// 6e38 overflows to infinity. Testing the bounds one by one would let this through.
	SQMFSpec farApart = SmallMap();
	farApart.minHeight = -3e38f;
	farApart.maxHeight = 3e38f;
	EXPECT_NE(OpenError(WriteQMF(farApart).bytes).find("non-finite height range"), std::string::npos)
	    << "finite bounds whose distance is not";

	// The spec has no extra headers, so with the count raised to 5 the reader takes the bytes
	// after the main header for one. They read as size 0 and type 0, and a size below the 8 bytes
	// of those two fields is refused.
	std::string noGrass = WriteQMF(SQMFSpec{}).bytes;
	PutInt(noGrass, QMFField::NumExtraHeaders, 5);
	EXPECT_NE(OpenError(noGrass).find("extra-header 0 of \"maps/m.qmf\" (type 0) has size 0, below 8"),
	          std::string::npos)
	    << "extra headers that are not there";
}

TEST_F(QMFMapFileTest, MissingFilesAndNamesOutsideTheContentDoNotOpen)
{
	// With a good file in place, the second and third names do lead to an existing map; they must
	// fail because of how they are written, one through "..", the other as an absolute path.
	Put(WriteQMF(SmallMap()).bytes);
	const std::string fifo = MakeFifo(dataDirs.Dir(0) + "maps/pipe.qmf");
	for (const std::string& name : {std::string("maps/none.qmf"), std::string("maps/../maps/m.qmf"),
	                                dataDirs.Dir(0) + "maps/m.qmf", std::string("maps/pipe.qmf")}) {
		SCOPED_TRACE(name);
		// Opening a FIFO for reading normally blocks until a writer appears, so a reader that does
		// not rule out such files would hang here instead of failing.
		ExpectNoWaitOnFifo(fifo, [&] {
			EXPECT_EQ(ContentErrorOf([&] { CQMFMapFile file(name); }),
			          "[QMFMapFile::Open] could not open \"" + name + "\"");
		});
	}
}

TEST_F(QMFMapFileTest, FeatureCountsAndNames)
{
	const SQMFFile good = WriteQMF(SmallMap());
	// The feature section starts with the type count, and the placement count follows 4 bytes
	// later. The excess is computed in unsigned 64 bits, so a count of -1 gives 2^64 - 1 - 16384 =
	// 18446744073709535231. A placement takes 24 bytes, an integer and five floats, so the last 48
	// bytes hold 2 and a declared 3 is refused.
	const int64_t header = good.header.featuresOffset;
	ExpectEditErrors(
	    good.bytes,
	    {
	        {header, 16385, "[QMFMapFile::ReadFeatureInfo] 1 excess feature-types defined\n", "one type too many"},
	        {header, -1, "[QMFMapFile::ReadFeatureInfo] 18446744073709535231 excess feature-types defined\n",
	         "a negative type count is a huge excess"},
	        {header, 200, "feature-type names of \"maps/m.qmf\" run past its end", "names past the end"},
	        {header + 4, -1, "declares -1 features", "negative feature count"},
	        {header + 4, 3, "declares 3 features, its last 48 bytes hold at most 2", "more features than bytes"},
	    },
	    [&](const std::string& bytes) { return OpenError(bytes); });

	SQMFSpec many;
	// Exactly at the limit: the 16385 above is refused with an excess of 1, while 16384 must pass.
	many.featureTypes.assign(16384, "");
	EXPECT_EQ(OpenError(WriteQMF(many).bytes), "") << "16384 types are allowed";
	EXPECT_EQ(OpenError(WriteQMF(SQMFSpec{}).bytes), "") << "no types and no features";
}

TEST_F(QMFMapFileTest, FeatureNamesKeepThirtyOneCharacters)
{
	const std::string name31(31, 'a');
	SQMFSpec spec;
	// The third name has 35 characters. The reader keeps 31 of them and goes on from there, so the
	// remaining "ccdd" becomes a name of its own.
	spec.featureTypes = {name31, "b", std::string(33, 'c') + "dd"};
	spec.features = {{3, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}};
	// the cut 35-character name's rest is read as a fourth name, which ends where the placements start
	const SQMFFile written = WriteQMF(spec);
	std::string bytes = written.bytes;
	// Raises the type count from 3 to 4 to make room for that extra name. Without it the
	// placements would be looked for too early, and type 3 of the single placement would be out of
	// range.
	PutInt(bytes, written.header.featuresOffset, 4);

	CQMFMapFile file(Put(bytes));
	file.ReadFeatureInfo();
	EXPECT_EQ(std::string(file.GetFeatureTypeName(0)), name31);
	EXPECT_STREQ(file.GetFeatureTypeName(1), "b");
	EXPECT_EQ(std::string(file.GetFeatureTypeName(2)), std::string(31, 'c'));
	EXPECT_STREQ(file.GetFeatureTypeName(3), "ccdd");
	// Indices just past either end of the four names give an empty string rather than an error.
	EXPECT_STREQ(file.GetFeatureTypeName(4), "");
	EXPECT_STREQ(file.GetFeatureTypeName(-1), "");
	std::vector<MapFeatureInfo> features(1);
	ASSERT_EQ(file.ReadFeatureInfo(features.data()), 1);
	EXPECT_EQ(features[0].featureType, 3);
}

TEST_F(QMFMapFileTest, PlacementsWithUnknownTypesAreSkippedWithOneWarning)
{
	SQMFSpec spec;
	spec.featureTypes = {"tree"};
	spec.features = {{0, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
	                 {7, 2.0f, 0.0f, 2.0f, 0.0f, 0.0f},
	                 {-1, 3.0f, 0.0f, 3.0f, 0.0f, 0.0f},
	                 {0, 4.0f, 0.0f, 4.0f, 0.0f, 0.0f}};
	CQMFMapFile file(Put(WriteQMF(spec).bytes));
	file.ReadFeatureInfo();

	// Capturing starts after the names are read, so the text compared below comes from filling the
	// placements alone.
	CLogCapture log;
	std::vector<MapFeatureInfo> features(4);
	// Stored placements are packed without gaps: types 7 and -1 are dropped, so the fourth
	// placement lands at index 1 with x = 4. The return value, not the size of the buffer, tells
	// how many entries are valid.
	ASSERT_EQ(file.ReadFeatureInfo(features.data()), 2);
	EXPECT_EQ(features[1].pos.x, 4.0f);
	EXPECT_EQ(log.AllText(), "Warning: [QMFMapFile::ReadFeatureInfo] skipped 2 features of \"maps/m.qmf\" whose "
	                         "type is not in [0, 1)\n");
}

TEST_F(QMFMapFileTest, ExtraHeadersBeforeTheGrassMapAreSkippedWithinTheFile)
{
	SQMFSpec spec;
	// An extra header is a size, a type and its data. This one lies at byte 80 and takes 4 + 4 + 8
	// = 16 bytes, so the grass header starts at 96 and its offset field is at 104, the position
	// edited below.
	spec.otherExtraHeaders = {{2, "12345678"}};
	spec.grassMap = std::vector<uint8_t>(32 * 32, 5);
	const std::string good = WriteQMF(spec).bytes;
	std::vector<uint8_t> grass(32 * 32, 0);
	{
		CQMFMapFile file(Put(good));
		ASSERT_TRUE(file.ReadInfoMap("grass", grass.data()));
		EXPECT_EQ(grass, std::vector<uint8_t>(32 * 32, 5));
	}

	// Setting the type at byte 84 to 1 makes the first header pass for grass. Its data "1234" is
	// then read as the offset 0x34333231, far beyond the end of the file.
	ExpectEditErrors(
	    good,
	    {
	        {80, 4, "extra-header 0 of \"maps/m.qmf\" (type 2) has size 4, below 8", "a size below its own fields"},
	        {80, 1 << 30, "extra-header section", "a size past the end"},
	        {104, -5, "grass-map section", "a negative grass offset"},
	        {84, 1, "grass-map section", "the first header read as grass points at its data"},
	    },
	    [&](const std::string& bytes) { return OpenError(bytes); });

	SQMFSpec noGrass;
	CQMFMapFile file(Put(WriteQMF(noGrass).bytes));
	// Filled with a value other than zero, so that a reader clearing the buffer before it finds no
	// grass would be caught.
	std::fill(grass.begin(), grass.end(), 1);
	EXPECT_FALSE(file.ReadGrassMap(grass.data()));
	EXPECT_EQ(grass, std::vector<uint8_t>(32 * 32, 1)) << "the output is left as it was";
}

TEST_F(QMFMapFileTest, MinimapLevelsAndShortMinimaps)
{
	SQMFSpec spec;
	// Levels 0 to 8 end at byte 699048, where level 9 starts; the 8 extra bytes give that level
	// data of its own.
	spec.minimap.resize(QMFMinimapBytes + 8);
	// 251 is prime, so the pattern does not line up with level sizes that are powers of two, and a
	// read from a wrong level's start shows in the first byte.
	for (size_t i = 0; i < spec.minimap.size(); ++i)
		spec.minimap[i] = static_cast<char>(i % 251);
	const SQMFFile written = WriteQMF(spec);
	CQMFMapFile file(Put(written.bytes));

	const struct {
		unsigned level;
		int32_t edge;
		size_t bytes;
		size_t start;
	} cases[] = {
	    {0, 1024, 524288, 0}, {1, 512, 131072, 524288}, {8, 4, 8, 699040}, {9, 2, 8, 699048}, {12, 2, 8, 699048}};
	// A level takes edge * edge / 2 bytes but at least 8, one compressed block: 1024 gives 524288,
	// while edges 4 and 2 both give 8. Level 12 returns the same bytes as level 9, because higher
	// levels are clamped to it.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.level);
		std::vector<uint8_t> level;
		EXPECT_EQ(file.ReadMinimap(level, c.level), c.edge);
		ASSERT_EQ(level.size(), c.bytes);
		EXPECT_EQ(level.front(), static_cast<uint8_t>(c.start % 251));
		EXPECT_EQ(level.back(), static_cast<uint8_t>((c.start + c.bytes - 1) % 251));
	}

	// Offset 0 is legal and makes the minimap start at the header, and the cut leaves fewer bytes
	// than a full minimap needs. The raw read then returns the bytes it got, here the whole file.
	std::string bytes = written.bytes.substr(0, written.header.minimapOffset + 100);
	PutInt(bytes, QMFField::MinimapOffset, 0);
	CQMFMapFile shortFile(Put(bytes));
	std::vector<uint8_t> raw(QMFMinimapBytes, 0xEE);
	EXPECT_EQ(shortFile.ReadMinimap(raw.data()), static_cast<int64_t>(bytes.size()));
	EXPECT_EQ(raw[0], 't') << "offset 0 starts with the header";
	EXPECT_EQ(raw[bytes.size()], 0xEE) << "the rest is left as it was";
	std::vector<uint8_t> level;
	// Level 3 would start at 524288 + 131072 + 32768 = 688128, past the end of this file. It still
	// reports its edge of 128 and its 8192 bytes, zeroed.
	EXPECT_EQ(shortFile.ReadMinimap(level, 3), 128);
	EXPECT_EQ(level, std::vector<uint8_t>(8192, 0)) << "a level past the end reads as zeros";
}
