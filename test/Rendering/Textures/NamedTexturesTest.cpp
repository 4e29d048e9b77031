/*
 * Exercises the CNamedTextures registry against a real GL context and compares its records with
 * state read back from GL. Tests name images as ":options:path" or as a bare path, load them
 * through Bind or GetInfo, and hand the resulting id to StateOf. The registry and the VFS handler
 * are global, so the fixture sets both up before a test and tears them down after it. A test that
 * needs the image files to disappear mounts a second archive halfway through.
 */
#include "Rendering/Textures/NamedTextures.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/Textures/DDSImage.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "TexturesTestEnv.h"

#include <IL/il.h>
#include <gtest/gtest.h>

namespace {
using CNamedTextures::TexInfo;

// Fields start at zero, which is no valid filter or wrap mode, so a query that GL rejects shows up
// as a mismatch in those fields instead of as garbage.
struct STexState {
	GLint minFilter = 0, magFilter = 0, maxLevel = 0, wrapS = 0, width = 0;
};

// Reads level 0 and the sampling parameters of a 2D texture. It leaves GL_TEXTURE_2D unbound, so a
// caller that needs its texture bound afterwards has to bind it again.
STexState StateOf(GLuint id)
{
	STexState st;
	glBindTexture(GL_TEXTURE_2D, id);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &st.minFilter);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &st.magFilter);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &st.maxLevel);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &st.wrapS);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &st.width);
	glBindTexture(GL_TEXTURE_2D, 0);
	return st;
}

/// A real context, the pool, a fresh registry and a VFS of test images.
class NamedTexturesTest : public CVFSTestBase {
protected:
	void SetUp() override
	{
		// A fatal failure here leaves SetUp before Init, and googletest then skips the test body.
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CNamedTextures::Init();
		Mount(true);
	}
	void TearDown() override
	{
		// Passing true drops persistent textures as well, so none reach the next test. TearDown
		// runs before the fixture's members are destroyed, while the context and the pool still
		// exist.
		CNamedTextures::Kill(true);
		CVFSHandler::FreeGlobalInstance();
	}

	/// bitmaps/a.png (4x2) and bitmaps/a.dds (8x8), or an archive without them.
	void Mount(bool withImages)
	{
		// Frees the handler of an earlier call first, which lets a test call Mount again to swap
		// the whole VFS.
		if (CVFSHandler::GetGlobalInstance() != nullptr)
			CVFSHandler::FreeGlobalInstance();
		// The text file keeps the archive from being empty when the images are left out.
		std::map<std::string, std::string> files = {{"readme.txt", "none"}};
		if (withImages) {
			// Uses the count before it is raised: the first call writes a0.png but builds the
			// archive tex1.qdd, named "Tex 1".
			const std::string png = dir.Path("a" + std::to_string(mounts) + ".png");
			EXPECT_TRUE(WriteImageFile(png, IL_PNG, 4, 2, 4, IL_RGBA, std::vector<std::uint8_t>(32, 200)));
			files["bitmaps/a.png"] = ReadFileText(png);
			CDDSImage::Texture tex;
			tex.width = tex.height = 8;
			tex.depth = 1;
			// Every byte is the same, so a swap of colour channels between BGRA and RGBA cannot
			// change what a test reads back.
			tex.pixels.assign(8 * 8 * 4, 90);
			std::vector<std::uint8_t> dds;
			EXPECT_TRUE(CDDSImage::FromSurfaces(GL_BGRA, 4, CDDSImage::TextureType::Flat, {tex}).Encode(dds, false));
			files["bitmaps/a.dds"] = std::string(dds.begin(), dds.end());
		}
		// Each mount gets a new number, so a second archive never shares a file name or archive
		// name with the first.
		const std::string number = std::to_string(++mounts);
		AddDirArchive({"tex" + number + ".qdd", "Tex " + number, 1, {}}, files);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Tex " + number, false);
	}

	// Members are built in this order and destroyed in reverse, so the context exists before the
	// rendering globals and the pool and outlives both. Keep the order when adding members.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
	ScopedTexPool pool;
	int mounts = 0;
};
} // namespace

TEST_F(NamedTexturesTest, OptionsPickFiltersAndKeys)
{
	ASSERT_TRUE(CNamedTextures::Bind(":nc:bitmaps/a.png"));
	// A copy, so the comparisons below do not depend on where the registry keeps its records once
	// another name is bound.
	const TexInfo nearest = *CNamedTextures::GetInfo(":nc:bitmaps/a.png");
	EXPECT_EQ(nearest.xsize, 4);
	EXPECT_EQ(nearest.target, std::uint32_t(GL_TEXTURE_2D));
	const STexState st = StateOf(nearest.id);
	EXPECT_EQ(st.minFilter, GL_NEAREST);
	EXPECT_EQ(st.magFilter, GL_NEAREST);
	EXPECT_EQ(st.maxLevel, 0);
	EXPECT_EQ(st.wrapS, GL_CLAMP_TO_EDGE);

	ASSERT_TRUE(CNamedTextures::Bind("bitmaps/a.png"));
	EXPECT_NE(CNamedTextures::GetInfo("bitmaps/a.png")->id, nearest.id) << "the whole string is the key";
	EXPECT_NE(CNamedTextures::GetInfoIndex("bitmaps/a.png"), CNamedTextures::GetInfoIndex(":nc:bitmaps/a.png"));

	struct Case {
		const char* options;
		GLint minFilter, magFilter, maxLevel;
	};
	// A 4x2 image has the levels 4x2, 2x1 and 1x1, so a full chain ends at level 2, and 0 means no
	// chain. The rows also fix precedence: "n" wins over "l", and "m" picks the nearest level
	// while filtering inside it as "n" or the linear default says.
	const Case cases[] = {
	    {"", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 2},
	    {"n", GL_NEAREST, GL_NEAREST, 0},
	    {"nl", GL_NEAREST, GL_NEAREST, 0},
	    {"l", GL_LINEAR, GL_LINEAR, 0},
	    {"m", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 2},
	    {"lm", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 2},
	    {"nm", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 2},
	};
	for (const Case& c : cases) {
		const std::string name = std::string(":") + c.options + ":bitmaps/a.png";
		SCOPED_TRACE(name);
		const TexInfo* info = CNamedTextures::GetInfo(name, true);
		ASSERT_NE(info, nullptr);
		const STexState s = StateOf(info->id);
		EXPECT_EQ(s.minFilter, c.minFilter);
		EXPECT_EQ(s.magFilter, c.magFilter);
		EXPECT_EQ(s.maxLevel, c.maxLevel);
		// None of the option strings contains "c", so the wrap mode has to stay at repeat.
		EXPECT_EQ(s.wrapS, GL_REPEAT);
	}
}

TEST_F(NamedTexturesTest, EmptyFileNamesAndSizes)
{
	CLogCapture log;
	// A lone colon gives an empty file name. It is still registered, with id 0 and size -1,
	// whereas the empty string further down leaves no entry at all.
	EXPECT_FALSE(CNamedTextures::Bind(":"));
	EXPECT_TRUE(LoggedText(log, "Couldn't find texture \"\"!"));
	ASSERT_NE(CNamedTextures::GetInfo(":"), nullptr);
	EXPECT_EQ(CNamedTextures::GetInfo(":")->id, 0u);
	EXPECT_EQ(CNamedTextures::GetInfo(":")->xsize, -1);
	EXPECT_FALSE(CNamedTextures::Bind(":")) << "a missing file is not tried again";
	EXPECT_FALSE(CNamedTextures::Bind(""));
	EXPECT_EQ(CNamedTextures::GetInfo(""), nullptr);
	EXPECT_EQ(CNamedTextures::GetInfo("bitmaps/a.png"), nullptr) << "no load without forceLoad";

	struct Case {
		const char* name;
		int xsize, ysize;
	};
	// A rescale needs two usable numbers: ":r64,32" gives 64x32, while a single number, a zero
	// side or 99999 leaves the file's own 4x2. In the last row "t" takes three numbers and "r8,8"
	// follows without a separator, so parsing must resume right after the third.
	const Case cases[] = {{"::bitmaps/a.png", 4, 2},         {":r64,32:bitmaps/a.png", 64, 32},
	                      {":r64:bitmaps/a.png", 4, 2},      {":r0,5:bitmaps/a.png", 4, 2},
	                      {":r99999,2:bitmaps/a.png", 4, 2}, {":t1,0.5,0.5r8,8:bitmaps/a.png", 8, 8}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TexInfo* info = CNamedTextures::GetInfo(c.name, true);
		ASSERT_NE(info, nullptr);
		EXPECT_NE(info->id, 0u);
		EXPECT_EQ(info->xsize, c.xsize);
		EXPECT_EQ(info->ysize, c.ysize);
		EXPECT_EQ(StateOf(info->id).width, c.xsize);
	}
}

// While a display list is being compiled, Bind only hands out an id and leaves the size at -1.
// Update later loads the image into that same id, so the list stays correct.
TEST_F(NamedTexturesTest, DisplayListsDeferTheImage)
{
	const GLuint list = glGenLists(1);
	glNewList(list, GL_COMPILE);
	EXPECT_TRUE(CNamedTextures::Bind("bitmaps/a.png"));
	EXPECT_TRUE(CNamedTextures::Bind(":n:bitmaps/a.png"));
	// Succeeds although the file does not exist, because the file is not looked for until Update.
	EXPECT_TRUE(CNamedTextures::Bind("bitmaps/gone.png"));
	glEndList();
	const TexInfo waiting = *CNamedTextures::GetInfo("bitmaps/a.png");
	EXPECT_NE(waiting.id, 0u);
	EXPECT_EQ(waiting.xsize, -1);
	EXPECT_TRUE(CNamedTextures::Free(":n:bitmaps/a.png"));

	// Capturing starts after the list is closed, so the message checked below must come from
	// Update.
	CLogCapture log;
	CNamedTextures::Update();
	const TexInfo filled = *CNamedTextures::GetInfo("bitmaps/a.png");
	EXPECT_EQ(filled.id, waiting.id) << "the id handed out is filled";
	EXPECT_EQ(filled.xsize, 4);
	EXPECT_EQ(StateOf(filled.id).width, 4);
	EXPECT_EQ(CNamedTextures::GetInfo(":n:bitmaps/a.png"), nullptr) << "freed before the update: not loaded";
	EXPECT_TRUE(LoggedText(log, "Couldn't find texture \"bitmaps/gone.png\"!"));
	EXPECT_NE(CNamedTextures::GetInfo("bitmaps/gone.png")->id, 0u) << "a missing file keeps the id handed out";
	glDeleteLists(list, 1);
}

// Freed slots come back like a stack: "first" is freed before "second", so the next new name gets
// "second" and the one after it gets "first".
TEST_F(NamedTexturesTest, SlotsAreReusedLastFreedFirst)
{
	EXPECT_FALSE(CNamedTextures::Free("bitmaps/a.png"));
	for (const char* name : {"::bitmaps/a.png", ":n:bitmaps/a.png", ":l:bitmaps/a.png"})
		ASSERT_TRUE(CNamedTextures::Bind(name));
	const std::size_t first = CNamedTextures::GetInfoIndex("::bitmaps/a.png");
	const std::size_t second = CNamedTextures::GetInfoIndex(":n:bitmaps/a.png");
	EXPECT_TRUE(CNamedTextures::Free("::bitmaps/a.png"));
	EXPECT_TRUE(CNamedTextures::Free(":n:bitmaps/a.png"));
	// All bits set is the index returned for an unknown name, and GetInfo must accept it and
	// answer null.
	EXPECT_EQ(CNamedTextures::GetInfoIndex("::bitmaps/a.png"), ~std::size_t(0));
	EXPECT_EQ(CNamedTextures::GetInfo(~std::size_t(0)), nullptr) << "the slot of a name never registered";
	EXPECT_EQ(CNamedTextures::GetInfo(std::size_t{1} << 40), nullptr) << "past every slot handed out";
	EXPECT_EQ(CNamedTextures::GetInfo(first)->id, 0u) << "a freed slot stays readable";
	ASSERT_TRUE(CNamedTextures::Bind(":m:bitmaps/a.png"));
	ASSERT_TRUE(CNamedTextures::Bind(":nm:bitmaps/a.png"));
	EXPECT_EQ(CNamedTextures::GetInfoIndex(":m:bitmaps/a.png"), second);
	EXPECT_EQ(CNamedTextures::GetInfoIndex(":nm:bitmaps/a.png"), first);
}

TEST_F(NamedTexturesTest, KillKeepsPersistentTextures)
{
	// The third argument marks the texture persistent, which is what lets it survive Kill(false);
	// the next one is loaded without it.
	const GLuint kept = CNamedTextures::GetInfo("bitmaps/a.png", true, true)->id;
	const GLuint dropped = CNamedTextures::GetInfo(":n:bitmaps/a.png", true)->id;
	CNamedTextures::Kill(false);
	ASSERT_NE(CNamedTextures::GetInfo("bitmaps/a.png"), nullptr);
	EXPECT_EQ(CNamedTextures::GetInfo("bitmaps/a.png")->id, kept);
	EXPECT_TRUE(glIsTexture(kept));
	EXPECT_EQ(CNamedTextures::GetInfo(":n:bitmaps/a.png"), nullptr);
	EXPECT_FALSE(glIsTexture(dropped));
	// TearDown calls Kill(true) once more, so killing an already emptied registry has to work.
	CNamedTextures::Kill(true);
	EXPECT_EQ(CNamedTextures::GetInfo("bitmaps/a.png"), nullptr);
	EXPECT_FALSE(glIsTexture(kept));
}

TEST_F(NamedTexturesTest, DDSTakesOnlyFilterOptions)
{
	// Of these options only "n" may take effect. Each of several others would leave a trace:
	// "r4,4" a width of 4, "c" a clamped wrap mode, "i" a texel of 255 - 90 = 165.
	const TexInfo* info = CNamedTextures::GetInfo(":ncgir4,4t0,0,0:bitmaps/a.dds", true);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->xsize, 8) << "no rescale";
	const STexState st = StateOf(info->id);
	// a file without mip levels takes the filter of a chain, which GL then generates
	EXPECT_EQ(st.minFilter, GL_NEAREST_MIPMAP_NEAREST);
	EXPECT_EQ(st.wrapS, GL_REPEAT) << "no clamp";
	std::vector<std::uint8_t> texel(8 * 8 * 4);
	glBindTexture(GL_TEXTURE_2D, info->id);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(int(texel[0]), 90) << "neither tinted, inverted nor grey";
}

TEST_F(NamedTexturesTest, ReloadKeepsTexturesWhoseFileWentAway)
{
	ASSERT_TRUE(CNamedTextures::Bind("bitmaps/a.png"));
	const TexInfo before = *CNamedTextures::GetInfo("bitmaps/a.png");
	// Swaps the VFS for one without images and leaves the registry alone, so Reload meets a known
	// name whose file is gone.
	Mount(false);
	CLogCapture log;
	CNamedTextures::Reload();
	EXPECT_TRUE(LoggedText(log, "Couldn't find texture \"bitmaps/a.png\"!"));
	const TexInfo after = *CNamedTextures::GetInfo("bitmaps/a.png");
	// A failed reload must leave the old texture usable: same id, same recorded size and the same
	// image in GL.
	EXPECT_EQ(after.id, before.id);
	EXPECT_EQ(after.xsize, 4);
	EXPECT_TRUE(glIsTexture(after.id));
	EXPECT_EQ(StateOf(after.id).width, 4);
}
