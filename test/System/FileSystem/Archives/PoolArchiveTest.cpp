#include "ArchiveTestUtil.h"

#include "System/Exceptions.h"
#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/Sync/SHA512.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <filesystem>

namespace {
using Md5 = std::array<uint8_t, 16>;

// Stands in for the package downloader: digests are test-chosen, names unique per file.
Md5 DigestFor(uint32_t n)
{
	Md5 d{};
	for (size_t i = 0; i < d.size(); ++i)
		d[i] = static_cast<uint8_t>(n * 37 + i * 11);
	return d;
}

std::string Record(const std::string& name, const Md5& md5, uint32_t size)
{
	std::string r(1, static_cast<char>(name.size()));
	r += name;
	r.append(md5.begin(), md5.end());
	r += std::string("\x12\x34\x56\x78", 4);
	for (int shift = 24; shift >= 0; shift -= 8)
		r += static_cast<char>((size >> shift) & 0xFF);
	return r;
}

void WriteGzip(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	gzFile out = gzopen(path.c_str(), "wb");
	gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
	gzclose(out);
}

class PoolArchiveFixture : public ::testing::Test {
protected:
	std::string AddPoolFile(uint32_t n, const std::string& content)
	{
		const std::string path = CPoolArchive::GetPoolFilePath(dir.Path(), DigestFor(n));
		WriteGzip(path, content);
		return path;
	}
	std::string WriteDescriptor(const std::string& records)
	{
		const std::string path = dir.Path("packages/0123456789abcdef0123456789abcdef.qdp");
		WriteGzip(path, records);
		return path;
	}

	CTempDir dir;
};
} // namespace

TEST(PoolArchive, PoolFileNamesFollowTheDigest)
{
	Md5 d{};
	for (size_t i = 0; i < d.size(); ++i)
		d[i] = static_cast<uint8_t>(i * 0x11);
	EXPECT_EQ(CPoolArchive::GetPoolFileName(d), "00/112233445566778899aabbccddeeff.gz");
	EXPECT_EQ(CPoolArchive::GetPoolFilePath("/data/", d), "/data/pool/00/112233445566778899aabbccddeeff.gz");
	EXPECT_EQ(CPoolArchive::GetPoolRootDirectory("/data/packages/x.qdp"), "/data/");
}

TEST_F(PoolArchiveFixture, ReadsFilesFromThePool)
{
	const std::string big = TestContent(300000, 11);
	AddPoolFile(1, "return {}\n");
	AddPoolFile(2, big);
	AddPoolFile(3, "");
	const std::string qdp = WriteDescriptor(Record("modinfo.lua", DigestFor(1), 10) +
	                                        Record("units/Big.bin", DigestFor(2), static_cast<uint32_t>(big.size())) +
	                                        Record("", DigestFor(3), 0));
	CPoolArchive ar(qdp);
	ASSERT_TRUE(ar.IsOpen());
	EXPECT_EQ(ar.GetType(), 0u);
	ASSERT_EQ(ar.NumFiles(), 3u);
	EXPECT_EQ(ar.FileName(2), "") << "a record with an empty name is still a file";

	std::vector<uint8_t> buf;
	ASSERT_TRUE(ar.GetFile(std::string("modinfo.lua"), buf));
	EXPECT_EQ(buf, Bytes("return {}\n"));
	ASSERT_TRUE(ar.GetFile(1, buf));
	EXPECT_EQ(buf, Bytes(big));
	EXPECT_EQ(ar.FindFile("units/Big.bin"), ar.NumFiles()) << "names are indexed as stored, queries are lower-cased";

	const IArchive::SFileInfo info = ar.FileInfo(1);
	EXPECT_EQ(info.specialFileName, CPoolArchive::GetPoolFileName(DigestFor(2)));
	EXPECT_NE(info.modTime, 0);

	uint8_t hash[64];
	ASSERT_TRUE(ar.CalcHash(2, hash, buf)) << "an empty pool file hashes";
	EXPECT_EQ(sha512::dump_digest(std::to_array(hash)), Sha512Hex(std::string()));
	// Once read, the digest comes from memory: removing the pool file changes nothing.
	std::filesystem::remove(CPoolArchive::GetPoolFilePath(dir.Path(), DigestFor(2)));
	ASSERT_TRUE(ar.CalcHash(1, hash, buf));
	EXPECT_EQ(sha512::dump_digest(std::to_array(hash)), Sha512Hex(big));
}

TEST_F(PoolArchiveFixture, TruncatedDescriptorKeepsTheWholeRecords)
{
	AddPoolFile(1, "abc");
	const std::string full = Record("a.lua", DigestFor(1), 3) + Record("b.lua", DigestFor(1), 3);
	CPoolArchive ar(WriteDescriptor(full.substr(0, full.size() - 5)));
	EXPECT_TRUE(ar.IsOpen());
	ASSERT_EQ(ar.NumFiles(), 1u);
	EXPECT_EQ(ar.FileName(0), "a.lua");
}

TEST_F(PoolArchiveFixture, MissingDescriptorThrowsAndBrokenStreamIsNotOpen)
{
	EXPECT_THROW(CPoolArchive(dir.Path("packages/none.qdp")), content_error);
	std::string gz = ReadFileText(WriteDescriptor(Record("a.lua", DigestFor(1), 3) + TestContent(5000, 1)));
	for (size_t i = 12; i < gz.size() - 8; i += 7)
		gz[i] = static_cast<char>(gz[i] ^ 0x5A);
	CPoolArchive ar(dir.Write("packages/broken.qdp", gz));
	EXPECT_FALSE(ar.IsOpen());
}

TEST_F(PoolArchiveFixture, MissingOrShortPoolFileFailsTheRead)
{
	AddPoolFile(2, "short");
	CPoolArchive ar(WriteDescriptor(Record("missing", DigestFor(1), 4) + Record("short", DigestFor(2), 50)));
	std::vector<uint8_t> buf = Bytes("old");
	EXPECT_FALSE(ar.GetFile(0, buf));
	EXPECT_TRUE(buf.empty());
	EXPECT_FALSE(ar.GetFile(1, buf));
	uint8_t hash[64] = {};
	EXPECT_FALSE(ar.CalcHash(0, hash, buf));
}

TEST_F(PoolArchiveFixture, HugeDeclaredSizeIsRefusedWithoutAllocating)
{
	AddPoolFile(1, "tiny");
	CPoolArchive ar(WriteDescriptor(Record("huge", DigestFor(1), 0xFFFFFFF0u)));
	EXPECT_EQ(ar.FileSize(0), -1);
	std::vector<uint8_t> buf;
	EXPECT_FALSE(ar.GetFile(0, buf));
}
