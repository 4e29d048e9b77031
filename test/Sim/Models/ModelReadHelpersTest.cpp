/*
 * Checks the helpers that guard model reading: bounds of byte spans, values and strings read from
 * raw bytes, file names taken from models, and the walk through a piece tree. Bad offsets and bad
 * trees end in a content_error, while Contains and IsSafeFileName answer with a bool.
 */
#include "Sim/Models/ModelReadHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

TEST(ModelReadByteReader, SpansAreCheckedWithoutOverflow)
{
	const std::vector<std::uint8_t> bytes(100, 0);
	const ModelRead::ByteReader data(bytes, "bad file");
	constexpr std::int64_t Max32 = std::numeric_limits<std::int32_t>::max();
	struct Case {
		std::int64_t offset, count, size;
		bool inside;
	};
	// An empty span at the very end is inside, but 96 + 2 * 4 = 104 passes the 100 bytes. Max32 *
	// 32 would wrap to -32 in 32 bits and look as if it fitted.
	const Case cases[] = {
	    {0, 100, 1, true},     {0, 25, 4, true},     {99, 1, 1, true},        {100, 0, 4, true},
	    {100, 1, 1, false},    {-1, 1, 1, false},    {0, -1, 4, false},       {96, 2, 4, false},
	    {4, Max32, 32, false}, {Max32, 1, 1, false}, {0, Max32 + 1, 0, true}, {0, (std::int64_t(1) << 40), 1, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(data.Contains(c.offset, c.count, c.size), c.inside) << c.offset << " " << c.count << " " << c.size;
}

TEST(ModelReadByteReader, ValuesAndStringsFailWithTheReadersText)
{
	std::vector<std::uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 'c', 'd'};
	const ModelRead::ByteReader data(bytes, "[Reader] corrupted");
	EXPECT_EQ(data.Int32(0), 0x12345678);
	EXPECT_EQ(data.String(4), "ab");
	EXPECT_EQ(data.String(6), "");
	// Offset 7 finds no terminator before the data ends, 9 is just past the end and -1 lies before
	// it.
	for (const std::int64_t at : {std::int64_t(7), std::int64_t(9), std::int64_t(-1)}) {
		try {
			(void)data.String(at);
			ADD_FAILURE() << "string at " << at;
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), "[Reader] corrupted");
		}
	}
	// Four bytes from 6 would need index 9, but the last one is 8.
	EXPECT_THROW((void)data.Int32(6), content_error);
	EXPECT_THROW((void)data.UInt16(8), content_error);
}

TEST(ModelReadFileNames, AbsoluteNamesAndParentPartsAreRefused)
{
	const std::pair<const char*, bool> cases[] = {
	    {"tank.q3o", true},
	    {"objects3d/tank.3do", true},
	    {"a..b/c.q3o", true},
	    {"..x/y", true},
	    {"", true},
	    {"../tank.q3o", false},
	    {"a/../b", false},
	    {"a\\..\\b", false},
	    {"/usr/share/x", false},
	    {"\\\\server\\x", false},
	    {"c:/x", false},
	    {"objects3d/..", false},
	};
	for (const auto& [name, safe] : cases)
		EXPECT_EQ(ModelRead::IsSafeFileName(name), safe) << name;
}

TEST(ModelReadPieceTreeGuard, RefusesRevisitsAndDeepTrees)
{
	ModelRead::PieceTreeGuard guard("m");
	EXPECT_NO_THROW(guard.Enter(0, 0));
	// The deepest level allowed is MaxPieceDepth - 1; returning to offset 0 fails at any depth.
	EXPECT_NO_THROW(guard.Enter(52, ModelRead::MaxPieceDepth - 1));
	EXPECT_THROW(guard.Enter(104, ModelRead::MaxPieceDepth), content_error);
	EXPECT_THROW(guard.Enter(0, 1), content_error);
}
