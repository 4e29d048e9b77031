/*
 * Checks how ReadQMFTiles gathers the tiles of a map's tile files into one store and reads the
 * index map that points into it. The tests write tile files with WriteQMT, where tile i is filled
 * with the given start value plus i, so one byte tells which file and tile it came from. They
 * cover the order of the files, replacement names, files that cannot be opened, malformed counts
 * and indices out of range.
 */
#include "Map/QMF/QMFTiles.h"

#include "Map/QMF/QMFMapFile.h"
#include "MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

namespace {
/// A 128x128 map (1024 tile indices) in a data directory, with its tile files beside it.
class QMFTilesTest : public testing::Test {
protected:
	SQMFTiles Read(const std::string& mapBytes, const std::vector<std::string>& infoNames = {})
	{
		// The map is written anew on each call, while tile files stay in dataDirs between calls,
		// so a test can change one side at a time.
		dataDirs.Write(0, "maps/m.qmf", mapBytes);
		CQMFMapFile file("maps/m.qmf");
		return ReadQMFTiles(file, 128, 128, infoNames, "maps/m.qmf");
	}
	std::string ReadError(const std::string& mapBytes)
	{
		return ContentErrorOf([&] { Read(mapBytes); });
	}

	CScopedDataDirs dataDirs{1};
};

SQMFSpec TwoTileFiles()
{
	SQMFSpec spec;
	// Two and three tiles make five, numbered 0 to 4 across both files. The indices use the last
	// tile except for the first one, so both ends of the valid range occur.
	spec.tileFiles = {{2, "a.qmt"}, {3, "b.qmt"}};
	spec.tileIndices.assign(1024, 4);
	spec.tileIndices[0] = 0;
	return spec;
}
} // namespace

TEST_F(QMFTilesTest, TilesOfEveryFileInEntryOrder)
{
	// One tile file lies beside the map and the other in the root of the data directory; both
	// places must be searched for a name.
	dataDirs.Write(0, "maps/a.qmt", WriteQMT(2, 10));
	dataDirs.Write(0, "b.qmt", WriteQMT(3, 20));
	const SQMFTiles tiles = Read(WriteQMF(TwoTileFiles()).bytes);

	ASSERT_EQ(tiles.numTiles, 5);
	ASSERT_EQ(tiles.tileData.size(), 5u * QMTTileBytes);
	const uint8_t expected[] = {10, 11, 20, 21, 22};
	for (int t = 0; t < 5; ++t) {
		SCOPED_TRACE(t);
		EXPECT_EQ(tiles.tileData[t * QMTTileBytes], expected[t]);
		EXPECT_EQ(tiles.tileData[t * QMTTileBytes + QMTTileBytes - 1], expected[t]);
	}
	ASSERT_EQ(tiles.tileMap.size(), 1024u);
	EXPECT_EQ(tiles.tileMap[0], 0);
	EXPECT_EQ(tiles.tileMap[1023], 4);
}

TEST_F(QMFTilesTest, MissingTileFilesTurnRedAndInfoNamesReplaceOnlyAMatchingList)
{
	dataDirs.Write(0, "maps/b.qmt", WriteQMT(3, 20));
	dataDirs.Write(0, "maps/other.qmt", WriteQMT(2, 50));
	const std::string bytes = WriteQMF(TwoTileFiles()).bytes;

	CLogCapture log;
	SQMFTiles tiles = Read(bytes);
	// Without a.qmt its two tiles are filled with 0xAA, checked at the first and the last of their
	// bytes. They keep their place in the store, so the first tile of b.qmt is still number 2.
	EXPECT_EQ(tiles.tileData[0], 0xAA);
	EXPECT_EQ(tiles.tileData[2 * QMTTileBytes - 1], 0xAA);
	EXPECT_EQ(tiles.tileData[2 * QMTTileBytes], 20) << "loading goes on with the next file";
	EXPECT_NE(log.AllText().find("[QMFGroundTextures::LoadTiles] could not find .qmt tile-file 0 (\"a.qmt\"; ALL 2 "
	                             "SMALL TILES WILL BE MADE RED)"),
	          std::string::npos)
	    << log.AllText();

	tiles = Read(bytes, {"other.qmt", "b.qmt"});
	EXPECT_EQ(tiles.tileData[0], 50);

	tiles = Read(bytes, {"other.qmt"});
	EXPECT_EQ(tiles.tileData[0], 0xAA) << "a list of another length is not used";
	EXPECT_NE(log.AllText().find("qmtFileNames.size()=1 != tileHeader.numTileFiles=2"), std::string::npos);

	// The file does exist, and "../secret.qmt" taken from maps/ would lead to it, so 0xAA shows
	// that the name itself was turned down.
	dataDirs.Write(0, "secret.qmt", WriteQMT(2, 60));
	for (const std::string& name : {std::string("../secret.qmt"), dataDirs.Dir(0) + "secret.qmt"}) {
		SCOPED_TRACE(name);
		tiles = Read(bytes, {name, "b.qmt"});
		EXPECT_EQ(tiles.tileData[0], 0xAA) << "names outside the content count as missing";
	}

	// Made last, because the steps above need maps/a.qmt to be absent.
	const std::string fifo = MakeFifo(dataDirs.Dir(0) + "maps/a.qmt");
	ExpectNoWaitOnFifo(fifo, [&] { tiles = Read(bytes); });
	EXPECT_EQ(tiles.tileData[0], 0xAA) << "a tile file that is a FIFO counts as missing";
}

TEST_F(QMFTilesTest, MalformedCountsAndTileFilesAreRefused)
{
	dataDirs.Write(0, "maps/a.qmt", WriteQMT(2, 10));
	dataDirs.Write(0, "maps/b.qmt", WriteQMT(3, 20));
	const SQMFFile good = WriteQMF(TwoTileFiles());
	const int64_t tiles = good.header.tilesOffset;
	// An entry is a 4-byte tile count and a NUL-terminated name. "a.qmt" takes 6 bytes, so the
	// count of entry 1 is at entries + 10. Raised to 4 it asks for more than the 5 - 2 = 3 tiles
	// left.
	const int64_t entries = good.tileEntriesAt;
	ExpectEditErrors(
	    good.bytes,
	    {
	        {tiles, -1, "(numTileFiles=-1 numTiles=5; numTiles must lie in [1, 1024])", "negative file count"},
	        {tiles + 4, 0, "numTiles=0", "no tiles"},
	        {tiles + 4, -5, "numTiles=-5", "negative tile count"},
	        {tiles + 4, 0x7FFFFFFF, "numTiles=2147483647", "a tile count whose store would overflow"},
	        {entries, -2, "tile-file entry 0 of \"maps/m.qmf\" is cut off or takes -2 tiles",
	         "negative per-file count"},
	        {entries + 10, 4, "entry 1 of \"maps/m.qmf\" is cut off or takes 4 tiles where 3 of 5 remain",
	         "per-file counts above the total"},
	        {tiles, 1000, "is cut off or takes", "more entries than the section holds"},
	    },
	    [&](const std::string& bytes) { return ReadError(bytes); });

	// The map's entry still asks for 3 tiles, but the file now holds 2.
	dataDirs.Write(0, "maps/b.qmt", WriteQMT(2, 20));
	EXPECT_NE(ReadError(good.bytes).find("tile-file 1 (path=\"maps/b.qmt\") ends before the 3 tiles"),
	          std::string::npos);
	// Byte 28 of a tile file is its compression type, as comprType=5 in the message shows.
	std::string badHeader = WriteQMT(3, 20);
	PutInt(badHeader, 28, 5);
	dataDirs.Write(0, "maps/b.qmt", badHeader);
	EXPECT_EQ(ReadError(good.bytes), "[QMFGroundTextures::LoadTiles] tile-file 1 (path=\"maps/b.qmt\" magic=\"tarnel "
	                                 "tilefile\" version=1 tileSize=32 comprType=5) does not match .qmt format");
}

TEST_F(QMFTilesTest, IndicesOutsideTheTilesBecomeZeroWithOneWarningAndSizesMustMatch)
{
	dataDirs.Write(0, "maps/a.qmt", WriteQMT(2, 10));
	dataDirs.Write(0, "maps/b.qmt", WriteQMT(3, 20));
	SQMFSpec spec = TwoTileFiles();
	// Index 5 is the first one past the five tiles; the others cover a negative and the largest
	// positive value. Index 8 next to them keeps its 4, so only bad entries are reset.
	spec.tileIndices[5] = 5;
	spec.tileIndices[6] = -1;
	spec.tileIndices[7] = 0x7FFFFFFF;

	CLogCapture log;
	const SQMFTiles tiles = Read(WriteQMF(spec).bytes);
	EXPECT_EQ(tiles.tileMap[5] + tiles.tileMap[6] + tiles.tileMap[7], 0);
	EXPECT_EQ(tiles.tileMap[8], 4);
	EXPECT_EQ(log.AllText(),
	          "Warning: [QMFGroundTextures::LoadTiles] 3 tile indices of \"maps/m.qmf\" outside [0, 5) set to 0\n");

	// Makes the index map the last thing in the file and then cuts its end off. The features and
	// minimap offsets are moved to 0, since they would otherwise point past the shortened file and
	// the header check would fail first. Dropping 8 bytes takes two of the 1024 four-byte indices.
	std::string cut = WriteQMF(spec).bytes;
	cut.resize(WriteQMF(spec).header.featuresOffset);
	PutInt(cut, QMFField::FeaturesOffset, 0);
	PutInt(cut, QMFField::MinimapOffset, 0);
	cut.resize(cut.size() - 8);
	EXPECT_NE(ReadError(cut).find("tile index map of \"maps/m.qmf\" (4096 bytes) runs past the end"),
	          std::string::npos);

	// Read() passes 128x128, so a mismatch needs a direct call: the file says 128 squares wide and
	// the caller 256.
	dataDirs.Write(0, "maps/m.qmf", WriteQMF(spec).bytes);
	CQMFMapFile file("maps/m.qmf");
	try {
		ReadQMFTiles(file, 256, 128, {}, "maps/m.qmf");
		FAIL();
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()),
		          "[QMFGroundTextures::LoadTiles] header.{mapx=128,mapy=128} != mapDims.{mapx=256,mapy=128}");
	}
}
