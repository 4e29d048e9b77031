/*
 * Checks DDS images all the way from encoded bytes to GL textures. Helpers build images from a
 * computed pattern, compressing with squish for the DXT formats, and encode them. The tests load
 * those bytes into CDDSImage directly, or through CBitmap from a file, and compare sizes, targets
 * and decoded texels with what went in. Flips are judged against a row mirror done on plain RGBA,
 * so work inside compressed blocks is tested by the picture it gives.
 */
#include "Rendering/Textures/DDSImage.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Textures/Bitmap.h"
#include "TestTempDir.h"
#include "TexturesTestEnv.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>

namespace {
constexpr std::uint32_t DXT1 = 0x83F1, DXT3 = 0x83F2, DXT5 = 0x83F3;
using TT = CDDSImage::TextureType;

/// RGBA texels with every channel varied, alpha included.
std::vector<std::uint8_t> Pattern(int w, int h, int seed)
{
	std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
			// The casts keep the low eight bits, so wide images wrap: at x = 5 with seed 0, 300 is
			// stored as 44. Channels 1 and 3 depend on y alone, so neighbouring rows differ and a
			// missed flip shows.
			p[0] = std::uint8_t(x * 60 + seed);
			p[1] = std::uint8_t(y * 50);
			p[2] = std::uint8_t((x + y) * 20 + seed * 3);
			p[3] = std::uint8_t(255 - y * 40);
		}
	}
	return rgba;
}

// Copies whole rows from the bottom up: row 0 of the result is row h - 1 of the input. The input
// must hold w * h * 4 bytes, since the offsets come from w and h while the output takes its size
// from the input.
std::vector<std::uint8_t> Mirror(const std::vector<std::uint8_t>& rgba, int w, int h)
{
	std::vector<std::uint8_t> out(rgba.size());
	const std::size_t row = std::size_t(w) * 4;
	for (int y = 0; y < h; ++y)
		std::memcpy(&out[std::size_t(y) * row], &rgba[std::size_t(h - 1 - y) * row], row);
	return out;
}

int SquishFlags(std::uint32_t format)
{
	return (format == DXT1) ? squish::kDxt1 : (format == DXT3) ? squish::kDxt3 : squish::kDxt5;
}

/// The blocks of a pattern image, one surface per face.
CDDSImage MakeDXT(std::uint32_t format, int w, int h, TT type = TT::Flat, int faces = 1)
{
	std::vector<CDDSImage::Texture> images;
	for (int f = 0; f < faces; ++f) {
		CDDSImage::Texture tex;
		tex.width = w;
		tex.height = h;
		tex.depth = 1;
		// The face index is the seed, so the faces of a cube map start from different pixels.
		const std::vector<std::uint8_t> rgba = Pattern(w, h, f);
		// Must be sized before compressing, as squish writes through the bare pointer. Sides round
		// up to whole 4x4 blocks, so a 4x2 or 4x3 image takes one full block: 8 bytes for DXT1, 16
		// for the other two.
		tex.pixels.resize(std::size_t(squish::GetStorageRequirements(w, h, SquishFlags(format))));
		squish::CompressImage(rgba.data(), w, h, tex.pixels.data(), SquishFlags(format));
		images.push_back(std::move(tex));
	}
	return CDDSImage::FromSurfaces(format, format == DXT1 ? 3 : 4, type, std::move(images));
}

// Appends one slice per z, each with its own seed, into a single packed volume. Red and blue are
// swapped because Pattern gives RGBA; DecodeRGBA has to swap them back for results to equal
// Pattern.
CDDSImage MakeBGRA(int w, int h, int d, bool mips)
{
	CDDSImage::Texture tex;
	tex.width = w;
	tex.height = h;
	tex.depth = d;
	for (int z = 0; z < d; ++z) {
		std::vector<std::uint8_t> bgra = Pattern(w, h, z);
		for (std::size_t i = 0; i < bgra.size(); i += 4)
			std::swap(bgra[i], bgra[i + 2]);
		tex.pixels.insert(tex.pixels.end(), bgra.begin(), bgra.end());
	}
	if (mips) {
		CDDSImage::Surface mip;
		// Each side halves but stops at 1: 2x2x4 gives a 1x1x2 level of 8 bytes. The filler value
		// is enough, since no test here compares mip texels.
		mip.width = std::max(w / 2, 1);
		mip.height = std::max(h / 2, 1);
		mip.depth = std::max(d / 2, 1);
		mip.pixels.assign(std::size_t(mip.width) * mip.height * mip.depth * 4, 77);
		tex.mipmaps.push_back(mip);
	}
	return CDDSImage::FromSurfaces(GL_BGRA, 4, d > 1 ? TT::Volume : TT::Flat, {tex});
}

std::string Encoded(const CDDSImage& img)
{
	std::vector<std::uint8_t> bytes;
	EXPECT_TRUE(img.Encode(bytes, false));
	return std::string(bytes.begin(), bytes.end());
}
} // namespace

// The expected value is the decode of the unflipped image, not the pattern, so the loss from
// compression is the same on both sides and equality can be exact.
TEST(DDSImage, FlipMirrorsRowsInsideBlocks)
{
	struct Case {
		std::uint32_t format;
		int w, h;
		const char* why;
	};
	// A height of 12 makes three block rows, of which the middle one stays and only turns its own
	// rows. Heights 2 and 3 fill a block partly, so only the used rows may trade places: with 3,
	// rows 0 and 2 swap and row 1 stays.
	const Case cases[] = {
	    {DXT1, 8, 8, "two block rows swap and their rows turn"},
	    {DXT3, 4, 12, "explicit alpha rows"},
	    {DXT5, 8, 4, "interpolated alpha index rows"},
	    {DXT1, 4, 2, "a block of two rows"},
	    {DXT5, 4, 3, "a block of three rows"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CDDSImage img = MakeDXT(c.format, c.w, c.h);
		ASSERT_TRUE(img.IsValid());
		const std::string bytes = Encoded(img);
		CDDSImage flipped;
		ASSERT_TRUE(flipped.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true));
		EXPECT_EQ(flipped.DecodeRGBA(flipped.GetImages()[0]), Mirror(img.DecodeRGBA(img.GetImages()[0]), c.w, c.h));
	}
	// Uncompressed texels lose nothing, so this case is compared with the pattern itself.
	const CDDSImage plain = MakeBGRA(3, 3, 1, false);
	const std::string bytes = Encoded(plain);
	CDDSImage flipped;
	ASSERT_TRUE(flipped.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true));
	EXPECT_EQ(flipped.DecodeRGBA(flipped.GetImages()[0]), Mirror(Pattern(3, 3, 0), 3, 3));
}

TEST(DDSImage, RefusesDamagedFiles)
{
	const std::string good = Encoded(MakeBGRA(4, 4, 1, true));
	// Overwrites four bytes at a byte offset in a copy, so each damaged file differs from the good
	// one in a single field.
	auto patched = [&](std::size_t at, std::uint32_t v) {
		std::string s = good;
		std::memcpy(&s[at], &v, 4);
		return s;
	};
	struct Case {
		std::string bytes;
		const char* why;
	};
	// 100 bytes end inside the header, which with its magic takes 128. Dropping one byte leaves
	// the header whole and only the smallest level short.
	const Case cases[] = {
	    {"", "nothing"},
	    {good.substr(0, 100), "a cut header"},
	    {good.substr(0, good.size() - 1), "a cut last level"},
	    {patched(0, 0x20534444 + 1), "no magic"},
	    {patched(4, 100), "a wrong header size"},
	    {patched(16, 0), "zero width"},
	    {patched(16, 0x10000000), "an absurd width"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CDDSImage img;
		EXPECT_FALSE(img.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), false));
		EXPECT_FALSE(img.IsValid());
	}
	std::string unknownCode = Encoded(MakeDXT(DXT1, 4, 4));
	// Offset 84 is the first letter of the four-character format code, so DXT1 becomes XXT1.
	unknownCode[84] = 'X';
	CDDSImage img;
	EXPECT_FALSE(
	    img.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(unknownCode.data()), unknownCode.size(), false));
	// Reuses the object that just refused a file, so a failed load must not spoil the next one.
	// The count leaves out the base level.
	ASSERT_TRUE(img.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), false));
	EXPECT_EQ(img.GetNumMipmaps(), 1);
	// a mip count beyond the chain is cut to the chain (4x4 has three levels)
	const std::string many = patched(28, 40) + std::string(1024, '\0');
	// The 1024 extra bytes supply the 1x1 level that the good file lacks, so the load cannot fail
	// for want of data. 2x2 and 1x1 remain below the base.
	ASSERT_TRUE(img.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(many.data()), many.size(), false));
	EXPECT_EQ(img.GetNumMipmaps(), 2);
}

class DDSBitmap : public testing::Test {
protected:
	std::string Write(const std::string& name, const CDDSImage& img) { return dir.Write(name, Encoded(img)); }

	ScopedTexPool pool;
	CTempDir dir;
};

// The same image is written to two paths, and only the folder decides whether its rows are
// mirrored. The upper-case extension must be recognised too.
TEST_F(DDSBitmap, LoadsCompressedAndFlipsOutsideUnitPics)
{
	const CDDSImage img = MakeBGRA(2, 2, 1, false);
	const std::string flippedPath = Write("a.dds", img);
	const std::string unitpicPath = Write("unitpics/a.DDS", img);
	for (const std::string& path : {flippedPath, unitpicPath}) {
		SCOPED_TRACE(path);
		// Starts as a 4x4 bitmap, so the load has to replace earlier state: the width falls to 2
		// and no pool handle may remain.
		CBitmap bmp(nullptr, 4, 4, 4, GL_UNSIGNED_BYTE);
		ASSERT_TRUE(bmp.Load(path));
		// Set even for plain BGRA: the flag tells that the content is in ddsImage, not that it is
		// block-compressed.
		EXPECT_TRUE(bmp.compressed);
		EXPECT_EQ(bmp.poolIndex, ITexMemPool::NoHandle);
		EXPECT_EQ(bmp.width, 2);
		EXPECT_EQ(bmp.channels, 4);
		EXPECT_EQ(bmp.texTarget, std::uint32_t(GL_TEXTURE_2D));
		const bool flipped = path == flippedPath;
		const std::vector<std::uint8_t> expected = flipped ? Mirror(Pattern(2, 2, 0), 2, 2) : Pattern(2, 2, 0);
		EXPECT_EQ(bmp.ddsImage.DecodeRGBA(bmp.ddsImage.GetImages()[0]), expected);
	}
	CBitmap bad;
	EXPECT_FALSE(bad.Load(dir.Write("bad.dds", "DDS nonsense")));
	// The flag stays set after a failed load, so failure shows in the return value and the zero
	// width.
	EXPECT_TRUE(bad.compressed);
	EXPECT_EQ(bad.width, 0);
}

// Compares stored block bytes rather than decoded texels, so saving and reloading must restore
// each face exactly and in the same order, whatever the first load did to the rows.
TEST_F(DDSBitmap, SavedFileLoadsBackEqual)
{
	CBitmap bmp;
	ASSERT_TRUE(bmp.Load(Write("cube.dds", MakeDXT(DXT5, 8, 8, TT::Cubemap, 6))));
	EXPECT_EQ(bmp.texTarget, std::uint32_t(GL_TEXTURE_CUBE_MAP));
	ASSERT_TRUE(bmp.Save(dir.Path("copy.dds"), false));
	CBitmap back;
	ASSERT_TRUE(back.Load(dir.Path("copy.dds")));
	ASSERT_EQ(back.ddsImage.GetImages().size(), 6u);
	for (std::size_t i = 0; i < 6; ++i)
		EXPECT_EQ(back.ddsImage.GetImages()[i].pixels, bmp.ddsImage.GetImages()[i].pixels) << "face " << i;
}

class DDSBitmapGL : public RealGLTest {
protected:
	/// The texels of level 0 of a 2D texture, read back as RGBA8.
	static std::vector<std::uint8_t> ReadBack(GLuint tex, int w, int h)
	{
		std::vector<std::uint8_t> texels(std::size_t(w) * std::size_t(h) * 4);
		glBindTexture(GL_TEXTURE_2D, tex);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		// GL decodes compressed textures for this call, so both upload paths can be compared as
		// plain RGBA.
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		return texels;
	}

	ScopedTexPool pool;
	CTempDir dir;
};

TEST_F(DDSBitmapGL, CompressedUploadsReadBackMirrored)
{
	for (bool s3tc : {true, false}) {
		for (std::uint32_t format : {DXT1, DXT3, DXT5}) {
			SCOPED_TRACE(std::string(s3tc ? "S3TC " : "CPU decode ") + std::to_string(format));
			CGLRecorder recorder;
			if (!s3tc)
				recorder.ClearExtensions();
			else if (!GL::ext.EXT_texture_compression_s3tc)
				GTEST_SKIP() << "the renderer lacks S3TC";
			const CDDSImage img = MakeDXT(format, 8, 8);
			const std::string flippedPath = dir.Write("t.dds", Encoded(img));
			const std::string plainPath = dir.Write("unitpics/t.dds", Encoded(img));
			std::vector<std::uint8_t> texels[2];
			// Index 0 gets the mirrored load, index 1 the one in encoded row order, which is why
			// only texels[1] is compared with the direct decode below.
			for (int i = 0; i < 2; ++i) {
				CBitmap bmp;
				ASSERT_TRUE(bmp.Load(i == 0 ? flippedPath : plainPath));
				const GLuint tex = bmp.CreateTexture();
				ASSERT_NE(tex, 0u);
				texels[i] = ReadBack(tex, 8, 8);
				glDeleteTextures(1, &tex);
			}
			EXPECT_EQ(texels[0], Mirror(texels[1], 8, 8)) << "the flip moves whole rows, inside blocks too";

			// the renderer's decoder may round interpolated colours apart from ours by one
			const std::vector<std::uint8_t> cpu = img.DecodeRGBA(img.GetImages()[0]);
			int worst = 0;
			for (std::size_t i = 0; i < cpu.size(); ++i)
				worst = std::max(worst, std::abs(int(cpu[i]) - int(texels[1][i])));
			EXPECT_LE(worst, s3tc ? 1 : 0);
		}
	}
}

TEST_F(DDSBitmapGL, CubeMapsAndVolumesReachTheirTargets)
{
	struct Case {
		CDDSImage img;
		GLenum target;
		GLenum binding;
	};
	const Case cases[] = {
	    {MakeDXT(DXT1, 4, 4, TT::Cubemap, 6), GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
	    {MakeBGRA(2, 2, 4, true), GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
	    {MakeBGRA(4, 2, 1, true), GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.target);
		CBitmap bmp;
		ASSERT_TRUE(bmp.Load(dir.Write("x.dds", Encoded(c.img))));
		EXPECT_EQ(bmp.texTarget, c.target);
		const GLuint tex = bmp.CreateTexture();
		ASSERT_NE(tex, 0u);
		// Starts at -1 so that a query which writes nothing cannot pass for a binding of 0.
		GLint bound = -1;
		glGetIntegerv(c.binding, &bound);
		EXPECT_EQ(bound, 0) << "the attribute group restores the binding";
		glBindTexture(c.target, tex);
		GLint width = 0;
		// Level queries on a cube map need a face target. This is the last of the six faces, so
		// its width also shows that the upload got that far.
		const GLenum face = (c.target == GL_TEXTURE_CUBE_MAP) ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : c.target;
		glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &width);
		EXPECT_EQ(width, c.img.GetWidth());
		// GL holds an error until it is read, so one check covers creation, binding and queries.
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		glBindTexture(c.target, 0);
		glDeleteTextures(1, &tex);
	}
}
