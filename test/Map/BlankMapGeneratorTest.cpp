/*
 * Runs the blank map generator on a set of map options and checks the files it produces. Generate
 * fills the shared setup, runs the generator and returns the archive's files by name, so a test
 * can look at raw bytes or text. To go through the real readers a test calls MountGenerated
 * afterwards, which finds the archive by the name the last Generate left in the setup. The tests
 * cover the byte layout, reading back, the parsing of options, the escaping of text and the
 * missing template.
 */
#include "Map/BlankMapGenerator.h"

#include "Records/Setup/GameSetup.h"
#include "Map/MapInfo.h"
#include "LuaHosting/MapParser.h"
#include "Map/QMF/QMFMapFile.h"
#include "Map/QMF/QMFTiles.h"
#include "MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveLoader.h"
#include "System/FileSystem/Archives/IArchive.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <bit>
#include <map>
#include <memory>

namespace {
/// Generates maps with the map helper's template mounted as base content; each
/// generated archive gets a name of its own, as the factory keeps them all.
class BlankMapGeneratorTest : public CMapContentTest {
protected:
	// The last argument brings in the map helper's template. The missing-template test mounts
	// again without it.
	BlankMapGeneratorTest() { Mount({{"unrelated.txt", "x"}}, {}, true); }

	/// Generates a map with these options; the files of its archive by name.
	std::map<std::string, std::string> Generate(const std::map<std::string, std::string>& options)
	{
		// Static because each test gets a fresh fixture object, while the names must differ over
		// the whole run.
		static int run = 0;
		// The quotes in the name make every generated configuration depend on the escaping of
		// strings.
		setup.mapName = "Blank \"Test\" " + std::to_string(++run);
		// Some tests call this in a loop on one setup, so the options of the case before must go.
		setup.mapOptions.clear();
		for (const auto& [key, value] : options)
			setup.mapOptions.insert(key, value);
		CBlankMapGenerator generator(&setup);
		generator.Generate();

		std::unique_ptr<IArchive> archive(CArchiveLoader::GetInstance().OpenArchive(setup.mapName + ".qva"));
		std::map<std::string, std::string> files;
		// If the archive did not open, the result is empty, and the callers then fail on the file
		// count or on at().
		for (uint32_t fid = 0; archive != nullptr && fid < archive->NumFiles(); ++fid) {
			std::vector<uint8_t> buffer;
			archive->GetFile(fid, buffer);
			files[archive->FileName(fid)] = std::string(buffer.begin(), buffer.end());
		}
		return files;
	}

	/// Mounts the last generated archive as the map, beside the map helper.
	void MountGenerated()
	{
		Mount({{"unrelated.txt", "x"}}, {}, true);
		Register({setup.mapName + ".qva", setup.mapName, 3, {}});
		// A failed ASSERT leaves this helper alone and not the calling test, which goes on and
		// fails at its first read.
		ASSERT_TRUE(CVFSHandler::GetGlobalInstance()->AddArchive(setup.mapName, false));
	}

	// Carries the map's name from Generate to MountGenerated; the generator holds a pointer to it
	// while it runs.
	CGameSetup setup;
};
} // namespace

TEST_F(BlankMapGeneratorTest, DefaultMapHasTheFixedLayout)
{
	const std::map<std::string, std::string> files = Generate({});
	ASSERT_EQ(files.size(), 3u);
	const std::string& qmf = files.at("maps/generated.qmf");
	// For 128 x 128 squares: 92 bytes up to the grass, 1024 of grass, 2 * 129 * 129 = 33282 of
	// heights, 4096, then 26 + 4096 for the tile section, 4096 and 8 make 46720.
	ASSERT_EQ(qmf.size(), 46720u);
	EXPECT_EQ(qmf.substr(0, 16), std::string("tarnel map file\0", 16));
	const int32_t expected[] = {1, 0, 128, 128, 8, 8, 32};
	for (int i = 0; i < 7; ++i)
		EXPECT_EQ(GetInt(qmf, 16 + 4 * i), expected[i]) << "field " << i;
	// Equal bounds mean a flat map. The floats are compared by their bits, which is enough for
	// equality.
	EXPECT_EQ(GetInt(qmf, QMFField::MinHeight), GetInt(qmf, QMFField::MaxHeight));
	// Each section starts where the one before ends: 92 + 1024 = 1116, + 33282 = 34398, + 4096 =
	// 38494, + 26 + 4096 = 42616, + 4096 = 46712. A change in the size of one section moves all
	// those behind it.
	const int32_t offsets[] = {1116, 34398, 38494, 0, 42616, 46712, 1};
	for (int i = 0; i < 7; ++i)
		EXPECT_EQ(GetInt(qmf, QMFField::HeightMapOffset + 4 * i), offsets[i]) << "offset " << i;
	EXPECT_EQ(GetInt(qmf, 80), 4) << "the grass header's size counts the offset alone";
	EXPECT_EQ(GetInt(qmf, 84), 1);
	// The grass cells begin at 92, right behind this field, and their 1024 bytes end at 1116,
	// where the heights start.
	EXPECT_EQ(GetInt(qmf, 88), 92);
	EXPECT_EQ(GetInt(qmf, 1116), 50 | (50 << 16)) << "two samples of height 50";
	// The tile file's name follows 12 bytes of section header and includes its closing NUL: 12 +
	// 14 = 26 bytes before the tile indexes.
	EXPECT_EQ(qmf.substr(38494 + 12, 14), std::string("generated.qmt\0", 14));

	const std::string& qmt = files.at("maps/generated.qmt");
	// A header of 32 bytes and 85 blocks of 8 bytes: 32 + 680 = 712.
	ASSERT_EQ(qmt.size(), 712u);
	EXPECT_EQ(qmt.substr(0, 16), std::string("tarnel tilefile\0", 16));
	EXPECT_EQ(std::vector<int32_t>({GetInt(qmt, 16), GetInt(qmt, 20), GetInt(qmt, 24), GetInt(qmt, 28)}),
	          std::vector<int32_t>({1, 1, 32, 1}));
	for (int block = 0; block < 85; ++block) {
		SCOPED_TRACE(block);
		// As all blocks equal the first, decoding that one below is enough to know the colour of
		// the whole tile.
		ASSERT_EQ(qmt.substr(32 + block * 8, 8), qmt.substr(32, 8));
	}
	uint8_t rgba[64];
	// One 8-byte DXT1 block unpacks to 16 RGBA pixels, hence the 64 bytes. The default colour is
	// pure green.
	squish::Decompress(rgba, qmt.data() + 32, squish::kDxt1);
	for (int p = 0; p < 16; ++p)
		EXPECT_EQ(std::vector<uint8_t>(rgba + p * 4, rgba + p * 4 + 4), std::vector<uint8_t>({0, 255, 0, 255}));
}

TEST_F(BlankMapGeneratorTest, GeneratedMapReadsBackThroughTheReaders)
{
	// The texture name holds a quote, a backslash and both line-end characters, each of which
	// would break a plain Lua string. The flag has blanks and a capital, and still counts as true.
	// The numbers in the keys start at 1, so scale2 is the second component.
	Generate({{"blank_map_splatdetailtex", "a\"b\\c\nd\re"},
	          {"blank_map_splattexscale2", "0.5"},
	          {"blank_map_splattexmult3", "2"},
	          {"blank_map_splatdetailnormaldiffusealpha", " Yes "}});
	MountGenerated();

	CQMFMapFile file("maps/generated.qmf");
	file.ReadFeatureInfo();
	EXPECT_EQ(file.GetFeatureHeader().numFeatures, 0);
	// 128 squares have 129 corners to a side. The array starts as zeros, so 50 in its last element
	// shows that the read reached the end.
	std::vector<float> heights(129 * 129);
	file.ReadHeightmap(heights.data(), nullptr, file.GetHeader().minHeight, 0.0f);
	EXPECT_EQ(heights[129 * 129 - 1], 50.0f);
	// Filled with 1 beforehand, so the zeros expected below must have come from the file.
	std::vector<uint8_t> grass(32 * 32, 1);
	EXPECT_TRUE(file.ReadGrassMap(grass.data()));
	EXPECT_EQ(grass, std::vector<uint8_t>(32 * 32, 0));
	const SQMFTiles tiles = ReadQMFTiles(file, 128, 128, {}, "maps/generated.qmf");
	EXPECT_EQ(tiles.numTiles, 1);
	// 32 x 32 indexes, each pointing at the one tile, number 0.
	EXPECT_EQ(tiles.tileMap, std::vector<int32_t>(1024, 0));

	const CMapInfo info("maps/generated.qmf", setup.mapName);
	EXPECT_EQ(info.map.description, "Blank Map");
	EXPECT_EQ(info.splats.texScales, float4(0.02f, 0.5f, 0.02f, 0.02f));
	EXPECT_EQ(info.splats.texMults, float4(1.0f, 1.0f, 2.0f, 1.0f));
	// The texture name comes back with the "maps/" folder put in front.
	EXPECT_EQ(info.qmf.splatDetailTex, "maps/a\"b\\c\nd\re") << "escaped text reads back exactly";
	EXPECT_TRUE(info.qmf.splatDetailNormalDiffuseAlpha);
	EXPECT_TRUE(info.qmf.splatDetailNormalTex.empty()) << "absent textures are nil";

	MapParser parser("maps/generated.qmf");
	EXPECT_EQ(parser.GetRoot().Get("name", ""), setup.mapName);
	float3 pos;
	// The template lists start positions 0 and 1, so asking for 2 must fail.
	ASSERT_TRUE(parser.GetStartPos(1, pos));
	EXPECT_EQ(pos, float3(500.0f, 0.0f, 500.0f));
	EXPECT_FALSE(parser.GetStartPos(2, pos));
}

TEST_F(BlankMapGeneratorTest, SizeHeightAndColourOptions)
{
	// Sizes are halved as whole numbers and multiplied by 128: 5 gives 2 * 128 = 256, 6 gives 384.
	// A size counts only if both axes are usable, otherwise both stay at 128. The two key families
	// can mix, as with blank_map_x 6 and new_map_y 4, which give 384 x 256.
	const struct {
		std::map<std::string, std::string> options;
		int32_t mapx;
		int32_t mapy;
		int32_t height;
		const char* why;
	} cases[] = {
	    {{{"blank_map_x", "5"}, {"blank_map_y", "4"}}, 256, 256, 50, "sizes in units of 64 squares, halved"},
	    {{{"blank_map_x", "1"}, {"blank_map_y", "8"}}, 128, 128, 50, "both must exceed 1"},
	    {{{"blank_map_x", "4"}}, 128, 128, 50, "only one of the two"},
	    {{{"blank_map_x", "6"}, {"new_map_x", "2"}, {"new_map_y", "4"}}, 384, 256, 50, "blank_map_ wins over new_map_"},
	    {{{"new_map_x", " 4xyz"}, {"new_map_y", "+2"}}, 256, 128, 50, "blanks, signs and trailing text"},
	    {{{"blank_map_x", "abc"}, {"blank_map_y", "4"}, {"blank_map_height", "-20"}},
	     128,
	     128,
	     -20,
	     "a bad size keeps the default and goes on with the height"},
	    {{{"blank_map_x", "130"}, {"blank_map_y", "4"}}, 128, 128, 50, "above the size limit"},
	    {{{"blank_map_x", "99999999999"}, {"blank_map_y", "4"}, {"blank_map_height", "x"}},
	     128,
	     128,
	     50,
	     "out of range and unparsable"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string qmf = Generate(c.options).at("maps/generated.qmf");
		EXPECT_EQ(GetInt(qmf, QMFField::MapX), c.mapx);
		EXPECT_EQ(GetInt(qmf, QMFField::MapY), c.mapy);
		// The field holds a float, so the expected height is turned into its bit pattern to
		// compare as an integer.
		EXPECT_EQ(GetInt(qmf, QMFField::MinHeight), std::bit_cast<int32_t>(static_cast<float>(c.height)));
		const int32_t heightMapOffset = GetInt(qmf, QMFField::HeightMapOffset);
		// Negative heights wrap in the 16-bit sample: -20 is stored as 65516.
		EXPECT_EQ(GetInt(qmf, heightMapOffset) & 0xFFFF, c.height & 0xFFFF) << "the sample's low 16 bits";
		const int64_t g = int64_t(c.mapx / 4) * (c.mapy / 4);
		const int64_t t = int64_t(c.mapx / 2) * (c.mapy / 2);
		const int64_t corners = int64_t(c.mapx + 1) * (c.mapy + 1);
		// The default map's layout in general form. For 256 x 256, g is 4096, t is 16384 and
		// corners is 66049, which makes 185472 bytes. The products are 64-bit.
		EXPECT_EQ(static_cast<int64_t>(qmf.size()), 92 + g + 2 * corners + t + 26 + 4 * (g) + t + 8);
	}

	// The three colours are taken together or not at all, so an incomplete or unparsable group
	// leaves the default green. Values above 255 wrap: 300 - 256 = 44.
	const struct {
		std::map<std::string, std::string> options;
		std::vector<uint8_t> rgb;
		const char* why;
	} colours[] = {
	    {{{"blank_map_color_r", "300"}, {"blank_map_color_g", "0"}, {"blank_map_color_b", "0"}},
	     {44, 0, 0},
	     "low 8 bits"},
	    {{{"blank_map_color_r", "255"}, {"blank_map_color_g", "0"}}, {0, 255, 0}, "only two of three"},
	    {{{"blank_map_color_r", "0"}, {"blank_map_color_g", "x"}, {"blank_map_color_b", "255"}},
	     {0, 255, 0},
	     "a bad one ends the group"},
	};
	for (const auto& c : colours) {
		SCOPED_TRACE(c.why);
		const std::string qmt = Generate(c.options).at("maps/generated.qmt");
		uint8_t rgba[64];
		squish::Decompress(rgba, qmt.data() + 32, squish::kDxt1);
		// DXT1 keeps 5 bits of red and blue
		EXPECT_NEAR(rgba[0], c.rgb[0], 4);
		// Green can be compared exactly because the cases use just 0 and 255, the ends of the
		// range. A red of 44 has its nearest 5-bit level at 41, hence the tolerance on the others.
		EXPECT_EQ(rgba[1], c.rgb[1]);
		EXPECT_NEAR(rgba[2], c.rgb[2], 4);
	}
}

TEST_F(BlankMapGeneratorTest, OptionsReachTheConfigurationOnlyAsLuaValues)
{
	// The first scale starts like a number but carries Lua syntax behind it, so it must be dropped
	// whole and not cut to 0.1. The distribution texture is built with an explicit length, as a
	// plain literal would end at the NUL.
	const std::string mapinfo = Generate({{"blank_map_splattexscale1", "0.1 }, os = {"},
	                                      {"blank_map_splattexmult2", "1e-2"},
	                                      {"blank_map_splatdistr", std::string("x\0y", 3) + "${NAME}"},
	                                      {"blank_map_splatdetailnormaltex1", ""}})
	                                .at("mapinfo.lua");
	EXPECT_NE(mapinfo.find("texScales = {0.02, 0.02, 0.02, 0.02}"), std::string::npos) << "only numbers";
	// A valid number is copied as it was written, so 1e-2 does not turn into 0.01.
	EXPECT_NE(mapinfo.find("texMults = {1.0, 1e-2, 1.0, 1.0}"), std::string::npos);
	// Lua takes up to three digits after the backslash, so writing all three keeps a following
	// digit from joining the escape.
	EXPECT_NE(mapinfo.find("splatDistrTex = \"x\\000y${NAME}\""), std::string::npos)
	    << "NUL escaped; a placeholder inside a value is not replaced";
	EXPECT_NE(mapinfo.find("splatDetailNormalTex1 = nil"), std::string::npos);
	// The match stops before the run number, which depends on how many maps were generated
	// earlier.
	EXPECT_NE(mapinfo.find("name = \"Blank \\\"Test\\\" "), std::string::npos);
	EXPECT_NE(mapinfo.find("[0] = {startPos = {x = 20, z = 20}},[1] = {startPos = {x = 500, z = 500}},"),
	          std::string::npos);
	EXPECT_NE(mapinfo.find("splatDetailNormalDiffuseAlpha = false"), std::string::npos);
}

TEST_F(BlankMapGeneratorTest, MissingTemplateIsAContentError)
{
	// Replaces the constructor's mount with one that lacks the map helper.
	Mount({{"unrelated.txt", "x"}});
	setup.mapName = "Blank Without Template";
	CBlankMapGenerator generator(&setup);
	try {
		generator.Generate();
		// Reached when nothing was thrown. Exceptions of another type are not caught here and fail
		// the test by themselves.
		FAIL();
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()), "Error generating map: mapgenerator/mapinfo_template.lua not found");
	}
}
