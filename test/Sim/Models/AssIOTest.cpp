// The importer's IO system over the VFS: what it finds, what it never opens,
// and the stream's reads and seeks.
#include "Sim/Models/AssIO.h"
#include "ModelFormatsTestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class AssIOTest : public CModelFormatsTest {
protected:
	// Each digit equals its position in the file, so what a read returns also tells where it
	// began.
	AssIOTest() { Mount({{"objects3d/data.bin", "0123456789"}}); }

	AssVFSSystem io;
};

TEST_F(AssIOTest, OnlyFilesOfTheVFSExistAndOpen)
{
	// a real file outside the VFS, named by its absolute path
	const std::string raw = dir.Write("outside.mtl", "newmtl x\n");
	EXPECT_TRUE(io.Exists("objects3d/data.bin"));
	EXPECT_FALSE(io.Exists(raw.c_str()));
	EXPECT_FALSE(io.Exists("objects3d/none.bin"));
	// A null path, and further down a null mode, comes back as an ordinary miss.
	EXPECT_FALSE(io.Exists(nullptr));
	EXPECT_EQ(io.Open(raw.c_str(), "rb"), nullptr);
	EXPECT_EQ(io.Open("objects3d/none.bin", "rb"), nullptr);
	EXPECT_EQ(io.Open(nullptr, "rb"), nullptr);
	EXPECT_EQ(io.Open("objects3d/data.bin", nullptr), nullptr);
	EXPECT_EQ(io.getOsSeparator(), '/');
}

TEST_F(AssIOTest, StreamReadsAndSeeksInsideTheFile)
{
	Assimp::IOStream* stream = io.Open("objects3d/data.bin", "rb");
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->FileSize(), 10u);
	char buffer[8] = {};
	EXPECT_EQ(stream->Read(buffer, 2, 2), 4u) << "bytes, not elements";
	EXPECT_EQ(std::string(buffer, 4), "0123");
	EXPECT_EQ(stream->Tell(), 4u);

	struct SCase {
		const char* what;
		size_t offset;
		aiOrigin origin;
		aiReturn result;
		size_t tell;
	};
	// The rows run on one stream and build on each other: from 4 to 7, on to 9, back to 0. A
	// refused seek leaves the position alone. Offset 10 equals the size and is refused, while 19
	// is the size of 10 plus the position 9.
	const SCase cases[] = {
	    {"from the start", 7, aiOrigin_SET, aiReturn_SUCCESS, 7},
	    {"from the start, past the end", 10, aiOrigin_SET, aiReturn_FAILURE, 7},
	    {"from here", 2, aiOrigin_CUR, aiReturn_SUCCESS, 9},
	    {"from here, past size plus position", 19, aiOrigin_CUR, aiReturn_FAILURE, 9},
	    {"back to the start", 0, aiOrigin_SET, aiReturn_SUCCESS, 0},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(stream->Seek(c.offset, c.origin), c.result);
		EXPECT_EQ(stream->Tell(), c.tell);
	}
	// Write reports 3 * 2 = 6 bytes as if stored, yet neither moves the position nor changes the
	// data, so the next read starts at 0.
	EXPECT_EQ(stream->Write(buffer, 3, 2), 6u);
	EXPECT_EQ(stream->Read(buffer, 1, 8), 8u);
	EXPECT_EQ(std::string(buffer, 8), "01234567") << "writing changed nothing";
	EXPECT_EQ(stream->Read(buffer, 1, 8), 2u) << "a read stops at the end";
	io.Close(stream);
}
} // namespace
