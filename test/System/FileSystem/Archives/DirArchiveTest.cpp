#include "ArchiveTestUtil.h"

#include "System/FileSystem/Archives/DirArchive.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

TEST(DirArchive, ListsFilesBelowTheDirectoryByRelativePath)
{
	CTempDir dir;
	dir.Write("g.qdd/modinfo.lua", "return {}");
	dir.Write("g.qdd/units/tank.lua", "tank");
	std::filesystem::create_directories(dir.Path("g.qdd/empty/sub"));
	CDirArchive ar(dir.Path("g.qdd"));
	ASSERT_TRUE(ar.IsOpen());
	EXPECT_EQ(ar.GetType(), 1u);

	std::vector<std::string> names;
	for (uint32_t fid = 0; fid < ar.NumFiles(); ++fid)
		names.push_back(ar.FileName(fid));
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"modinfo.lua", "units/tank.lua"}));

	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile(std::string("UNITS/Tank.lua"), buf));
	EXPECT_EQ(buf, Bytes("tank"));
	const IArchive::SFileInfo info = ar.FileInfo(ar.FindFile("units/tank.lua"));
	EXPECT_EQ(info.size, 4);
	EXPECT_NE(info.modTime, 0);
	EXPECT_EQ(info.specialFileName, dir.Path("g.qdd/units/tank.lua"));
}

TEST(DirArchive, FifosBelowTheDirectoryAreNoFiles)
{
	CTempDir dir;
	dir.Write("d/real.lua", "x");
	std::filesystem::create_directories(dir.Path("d/sub"));
	const std::string fifo = MakeFifo(dir.Path("d/modinfo.lua"));
	MakeFifo(dir.Path("d/sub/pipe"));
	ExpectNoWaitOnFifo(fifo, [&] {
		CDirArchive ar(dir.Path("d"));
		ASSERT_EQ(ar.NumFiles(), 1u);
		EXPECT_EQ(ar.FileName(0), "real.lua");
		std::vector<uint8_t> buf;
		EXPECT_FALSE(ar.GetFile(std::string("modinfo.lua"), buf));
	});

	// A file listed as a plain file and replaced by a FIFO afterwards is refused when read.
	CDirArchive ar(dir.Path("d"));
	ASSERT_EQ(ar.NumFiles(), 1u);
	std::filesystem::remove(dir.Path("d/real.lua"));
	const std::string swapped = MakeFifo(dir.Path("d/real.lua"));
	ExpectNoWaitOnFifo(swapped, [&] {
		std::vector<uint8_t> buf = Bytes("kept");
		EXPECT_FALSE(ar.GetFile(0, buf));
		EXPECT_EQ(buf, Bytes("kept"));
	});
}

TEST(DirArchive, ReadsFilesAsTheyAreOnDisk)
{
	CTempDir dir;
	std::string binary(70000, '\0');
	for (size_t i = 0; i < binary.size(); ++i)
		binary[i] = static_cast<char>(i * 31);
	dir.Write("d/bin.dat", binary);
	dir.Write("d/changed.txt", "first");
	CDirArchive ar(dir.Path("d"));
	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile(std::string("bin.dat"), buf));
	EXPECT_EQ(buf, Bytes(binary));

	// No cache: a rewritten file is read as it now is.
	dir.Write("d/changed.txt", "second version");
	ASSERT_TRUE(ar.GetFile(std::string("changed.txt"), buf));
	EXPECT_EQ(buf, Bytes("second version"));
}

TEST(DirArchive, DeletedFileFailsAndLeavesTheBuffer)
{
	CTempDir dir;
	dir.Write("d/gone.txt", "x");
	CDirArchive ar(dir.Path("d"));
	std::filesystem::remove(dir.Path("d/gone.txt"));
	std::vector<uint8_t> buf = Bytes("kept");
	EXPECT_FALSE(ar.GetFile(0, buf));
	EXPECT_EQ(buf, Bytes("kept"));
}

TEST(DirArchive, NamesDifferingInCaseAreBothListedLastListedWins)
{
	CTempDir dir;
	dir.Write("d/Read.me", "1");
	dir.Write("d/read.me", "2");
	CDirArchive ar(dir.Path("d"));
	ASSERT_EQ(ar.NumFiles(), 2u);
	EXPECT_EQ(ar.FindFile("READ.ME"), 1u);
}

TEST(DirArchive, MissingDirectoryHasNoFiles)
{
	CTempDir dir;
	CDirArchive ar(dir.Path("nothing"));
	EXPECT_EQ(ar.NumFiles(), 0u);
}
