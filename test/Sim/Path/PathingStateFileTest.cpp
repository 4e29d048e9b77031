/*
 * Checks the pathing cache format, its file names and the zip that carries it. EncodePathingData
 * packs a hash, each path type's representative squares per block and the vertex costs into bytes;
 * DecodePathingData accepts them only if they fit the expected PathingFileShape, and otherwise
 * reports an error and leaves the caller's vectors alone. The zip functions store those bytes as
 * one entry named "pathinfo". The tests go from exact byte positions through damaged input to a
 * round trip on disk, with outside zip tools as a second opinion.
 */
#include "Sim/Path/HAPFS/PathingStateFile.h"

#include "System/FileSystem/FileSystem.h"

#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr float PathingInf = std::numeric_limits<float>::infinity();

/// Two path types on a 2 x 1 grid of 16-square blocks: every representative square
/// inside its own block, costs finite and infinite.
struct SPathingFixture {
	HAPFS::PathingFileShape shape{0x2c9f01, 2, int2(2, 1), 16};
	// Indexed by path type, then block. Squares are map coordinates, not relative ones: block 1
	// covers x 16 to 31, so (23, 8) and (31, 0) lie inside it.
	std::vector<std::vector<short2>> offsets{{short2(7, 7), short2(23, 8)}, {short2(0, 15), short2(31, 0)}};
	std::vector<float> costs;

	SPathingFixture()
	{
		costs.resize(shape.NumVertexCosts());
		// Every third cost from index 0 is infinite; the others follow their index, so cost 1 is
		// 1.25 and cost 2 is 2.5, and a shifted read shows up.
		for (size_t i = 0; i < costs.size(); i++)
			costs[i] = (i % 3 == 0) ? PathingInf : 1.25f * float(i);
	}
	std::vector<uint8_t> Bytes() const { return HAPFS::EncodePathingData(shape.hash, offsets, costs); }
};

void PutFloatAt(std::vector<uint8_t>& bytes, size_t pos, float v)
{
	// Copied as bytes because pos need not be aligned for a float; the four bytes from pos must
	// lie inside the vector.
	std::memcpy(bytes.data() + pos, &v, 4);
}
} // namespace

TEST(PathingStateFile, LayoutIsHashOffsetsThenCostsLittleEndian)
{
	const SPathingFixture fx;
	const std::vector<uint8_t> b = fx.Bytes();
	// The hash takes 4 bytes; two path types with two blocks each and two 16-bit coordinates per
	// block take 16.
	ASSERT_EQ(b.size(), 4u + 2 * 2 * 4 + fx.costs.size() * 4);
	EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 4)), (std::vector<uint8_t>{0x01, 0x9f, 0x2c, 0x00}));
	// path type 0, block 1: (23, 8); path type 1, block 0: (0, 15)
	EXPECT_EQ((std::vector<uint8_t>(b.begin() + 8, b.begin() + 12)), (std::vector<uint8_t>{23, 0, 8, 0}));
	EXPECT_EQ((std::vector<uint8_t>(b.begin() + 12, b.begin() + 16)), (std::vector<uint8_t>{0, 0, 15, 0}));
	float c1;
	// Costs start at byte 20; the second one is read because the first is infinite.
	std::memcpy(&c1, b.data() + 20 + 4, 4);
	EXPECT_EQ(c1, 1.25f);

	std::vector<std::vector<short2>> offsets;
	std::vector<float> costs;
	ASSERT_EQ(HAPFS::DecodePathingData(b, fx.shape, offsets, costs), HAPFS::PathingDataError::None);
	EXPECT_EQ(offsets, fx.offsets);
	EXPECT_EQ(costs, fx.costs);
}

TEST(PathingStateFile, DecodeRefusesDamagedData)
{
	const SPathingFixture fx;
	const size_t costsAt = 4 + 16;
	struct SCase {
		const char* name;
		std::function<void(std::vector<uint8_t>&)> damage;
		HAPFS::PathingDataError expected;
	};
	// With costs from byte 20, byte 8 is the low byte of x for path type 0, block 1, where 15
	// falls just left of the block's first column 16. Byte 6 is the low byte of block 0's second
	// coordinate, whose last valid value is 15. Byte 13 is the high byte of an x, so 0xff makes it
	// negative. Positive infinity is a valid cost and bytes past the expected end are ignored, so
	// neither is an error.
	const SCase cases[] = {
	    {"empty", [](auto& b) { b.clear(); }, HAPFS::PathingDataError::TooShort},
	    {"hash only", [](auto& b) { b.resize(4); }, HAPFS::PathingDataError::TooShort},
	    {"one cost short", [](auto& b) { b.resize(b.size() - 4); }, HAPFS::PathingDataError::TooShort},
	    {"wrong hash", [](auto& b) { b[0] ^= 1; }, HAPFS::PathingDataError::WrongHash},
	    {"square left of its block", [](auto& b) { b[8] = 15; }, HAPFS::PathingDataError::OffsetOutOfBlock},
	    {"square past the block's far side", [](auto& b) { b[6] = 16; }, HAPFS::PathingDataError::OffsetOutOfBlock},
	    {"negative square", [](auto& b) { b[13] = 0xff; }, HAPFS::PathingDataError::OffsetOutOfBlock},
	    {"NaN cost", [&](auto& b) { PutFloatAt(b, costsAt + 40, std::nanf("")); }, HAPFS::PathingDataError::BadCost},
	    {"negative cost", [&](auto& b) { PutFloatAt(b, b.size() - 4, -0.5f); }, HAPFS::PathingDataError::BadCost},
	    {"negative infinity", [&](auto& b) { PutFloatAt(b, costsAt, -PathingInf); }, HAPFS::PathingDataError::BadCost},
	    {"trailing bytes", [](auto& b) { b.push_back(7); }, HAPFS::PathingDataError::None},
	};
	for (const SCase& c : cases) {
		std::vector<uint8_t> bytes = fx.Bytes();
		c.damage(bytes);
		// Recognisable values, so that a decoder writing to its outputs before it has checked
		// everything is caught.
		std::vector<std::vector<short2>> offsets{{short2(1, 1)}};
		std::vector<float> costs{42.0f};
		EXPECT_EQ(HAPFS::DecodePathingData(bytes, fx.shape, offsets, costs), c.expected) << c.name;
		if (c.expected != HAPFS::PathingDataError::None) {
			// a refused file leaves the caller's data as it was
			EXPECT_EQ(costs, std::vector<float>{42.0f}) << c.name;
			EXPECT_EQ(offsets.size(), 1u) << c.name;
		}
	}
}

TEST(PathingStateFile, ShapeSizesDoNotWrap)
{
	// 2^16 x 2^16 blocks x 2^8 path types overflows 32 bits; a tiny file must not pass.
	HAPFS::PathingFileShape shape{5, 256, int2(65536, 65536), 16};
	// These bytes are the matching hash 5, so only the length check can refuse them. The 2^40
	// block entries are 0 modulo 2^32, and a wrapped size would ask for just these 4 bytes.
	std::vector<uint8_t> bytes{5, 0, 0, 0};
	std::vector<std::vector<short2>> offsets;
	std::vector<float> costs;
	EXPECT_EQ(HAPFS::DecodePathingData(bytes, shape, offsets, costs), HAPFS::PathingDataError::TooShort);
}

TEST(PathingStateFile, FileNames)
{
	EXPECT_EQ(HAPFS::CacheHashText(0x2c9f01), "2c9f01");
	EXPECT_EQ(HAPFS::CacheHashText(0xABCDEF12u), "abcdef12");
	EXPECT_EQ(HAPFS::GetPathCacheDir(), "cache/paths/");
	// The arguments run hash, tag, map name, while the file name puts the map first.
	EXPECT_EQ(HAPFS::GetCacheFileName("2c9f01", "pe", "Flats"), "cache/paths/Flats.pe-2c9f01.zip");
	EXPECT_EQ(HAPFS::GetCacheFileName("1", "pe2", "Flats"), "cache/paths/Flats.pe2-1.zip");
	// a map name never leads out of the cache directory
	EXPECT_EQ(HAPFS::GetCacheFileName("1", "pe", "../../etc/x"), "cache/paths/______etc_x.pe-1.zip");
	// The control bytes 0x1b and 0x07 become one underscore each; printable characters such as ]
	// and ; stay.
	EXPECT_EQ(HAPFS::GetCacheFileName("1", "pe", "Hills\x1b]0;owned\x07"), "cache/paths/Hills_]0;owned_.pe-1.zip");
}

TEST(PathingStateFile, AMapNameOfAnyLengthGivesAWritableCacheFile)
{
	const CTempDir dir;
	const SPathingFixture fx;
	const std::string mapName = std::string(400, 'L') + " v1";
	const std::string name = HAPFS::GetCacheFileName("2c9f01", "pe", mapName);
	// The map's part is held to 64 bytes, however long the name is.
	EXPECT_LE(name.size() - HAPFS::GetPathCacheDir().size(), 64u + std::string(".pe-2c9f01.zip").size());
	// The two names differ only in their last character, far past the limit, so merely cutting
	// them off would give both maps the same file.
	EXPECT_NE(name, HAPFS::GetCacheFileName("2c9f01", "pe", std::string(400, 'L') + " v2"));

	// The name begins with cache/paths/, so that directory is made inside the temporary one before
	// the write.
	ASSERT_TRUE(FileSystem::CreateDirectory(dir.Path(HAPFS::GetPathCacheDir())));
	ASSERT_TRUE(HAPFS::WritePathingZip(dir.Path(name), fx.Bytes()));
	std::vector<uint8_t> back;
	ASSERT_TRUE(HAPFS::ReadPathingZip(dir.Path(name), back));
	EXPECT_EQ(back, fx.Bytes());
}

TEST(PathingStateFile, ZipRoundTripAndOutsideReader)
{
	TARNEL_REQUIRE_ORACLES("unzip");
	const CTempDir dir;
	const SPathingFixture fx;
	const std::string name = dir.Path("Flats.pe-2c9f01.zip");
	ASSERT_TRUE(HAPFS::WritePathingZip(name, fx.Bytes()));
	EXPECT_TRUE(HAPFS::PathingZipOpens(name));

	std::vector<uint8_t> read;
	ASSERT_TRUE(HAPFS::ReadPathingZip(name, read));
	EXPECT_EQ(read, fx.Bytes());

	// one entry "pathinfo", deflated, with the same bytes
	const SProcessResult list = RunProgram({"unzip", "-v", name});
	ASSERT_TRUE(list.exited && list.exitCode == 0) << list.output;
	// unzip -v prints Defl:X for an entry deflated at maximum compression.
	EXPECT_NE(list.output.find("Defl:X"), std::string::npos) << list.output;
	EXPECT_NE(list.output.find("pathinfo"), std::string::npos) << list.output;
	EXPECT_NE(list.output.find("1 file"), std::string::npos) << list.output;
	// The -p option prints the entry's contents alone, so the output can be compared byte for
	// byte.
	const SProcessResult entry = RunProgram({"unzip", "-p", name, "pathinfo"});
	EXPECT_EQ(entry.output, std::string(read.begin(), read.end()));
}

TEST(PathingStateFile, ZipReaderRefusesOtherFiles)
{
	TARNEL_REQUIRE_ORACLES("zip");
	const CTempDir dir;
	std::vector<uint8_t> bytes;
	EXPECT_FALSE(HAPFS::ReadPathingZip(dir.Path("absent.zip"), bytes));
	EXPECT_FALSE(HAPFS::PathingZipOpens(dir.Path("absent.zip")));
	// Starts with the signature of a zip's local file header but has no central directory, so a
	// look at the first bytes would not be enough.
	const std::string notZip = dir.Write("garbage.zip", "PK\x03\x04 this is not a zip");
	EXPECT_FALSE(HAPFS::ReadPathingZip(notZip, bytes));
	EXPECT_FALSE(HAPFS::PathingZipOpens(notZip));
	dir.Write("other", "x");
	ASSERT_EQ(RunCommand(dir.Dir(), "zip -q wrong.zip other").exitCode, 0);
	// Opening only tells that the archive is readable; reading also needs the "pathinfo" entry,
	// which this one lacks.
	EXPECT_TRUE(HAPFS::PathingZipOpens(dir.Path("wrong.zip")));
	EXPECT_FALSE(HAPFS::ReadPathingZip(dir.Path("wrong.zip"), bytes));
}
