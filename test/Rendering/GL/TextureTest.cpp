// The texture objects on Mesa's software renderer: level counts and filters,
// storage with and without immutable storage, scoped binds across units,
// region uploads in the format's own transfer format, and moves.
#include "Rendering/GL/Texture.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
// GL answers a binding query for the active unit, so the wanted unit is made active for the query
// and the former one is put back. Otherwise the helper would disturb the active unit that the
// tests check themselves.
GLint BoundOn(GLenum unit, GLenum query = GL_TEXTURE_BINDING_2D)
{
	GLint active = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
	glActiveTexture(unit);
	GLint bound = 0;
	glGetIntegerv(query, &bound);
	glActiveTexture(static_cast<GLenum>(active));
	return bound;
}

// Reads the parameter through a temporary bind and leaves target at 0 on the active unit, whatever
// was bound there before, so call it where no earlier binding has to survive.
GLint TexParam(GLenum target, GLuint tex, GLenum name)
{
	glBindTexture(target, tex);
	GLint v = 0;
	glGetTexParameteriv(target, name, &v);
	glBindTexture(target, 0);
	return v;
}
} // namespace

using TextureTest = RealGLTest;

TEST_F(TextureTest, LevelCountFollowsTheLongerSideAndPicksTheFilter)
{
	struct Case {
		int w, h, reqLevels;
		bool linear;
		int levels;
		GLint minFilter;
		const char* why;
	};
	// 1000 lies between 512 and 1024 and so has ten bits: halving gives 1000, 500, 250, 125, 62,
	// 31, 15, 7, 3 and 1, ten levels. A reqNumLevels of 0 asks for this full chain.
	const Case cases[] = {
	    {1000, 300, 0, true, 10, GL_LINEAR_MIPMAP_NEAREST, "bit length of 1000"},
	    {1, 1, 0, true, 1, GL_LINEAR, "one level takes a filter without mipmaps"},
	    {1, 1, 0, false, 1, GL_NEAREST, "nearest without linear filtering"},
	    {256, 256, 3, false, 3, GL_NEAREST_MIPMAP_NEAREST, "a requested count wins"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GL::TextureCreationParams params;
		params.reqNumLevels = c.reqLevels;
		params.linearTextureFilter = c.linear;
		GL::Texture2D tex(c.w, c.h, GL_RGBA8, params);
		EXPECT_EQ(tex.GetNumLevels(), c.levels);
		// The parameter is the index of the last level, not a count: three levels of the 256
		// texture end at index 2.
		EXPECT_EQ(TexParam(GL_TEXTURE_2D, tex.GetId(), GL_TEXTURE_MAX_LEVEL), c.levels - 1);
		EXPECT_EQ(TexParam(GL_TEXTURE_2D, tex.GetId(), GL_TEXTURE_MIN_FILTER), c.minFilter);
	}
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TextureTest, StorageIsOneCallWithTheExtensionAndPerLevelWithout)
{
	for (const bool storage : {true, false}) {
		SCOPED_TRACE(storage ? "immutable storage" : "level by level");
		CGLRecorder rec;
		GL_RECORD(rec, TexStorage2D);
		GL_RECORD(rec, TexImage2D);
		GL_RECORD(rec, TexStorage3D);
		GL_RECORD(rec, TexImage3D);
		GL::ext.ARB_texture_storage = storage;
		{
			// An 8 by 2 texture has levels for 8, 4, 2 and 1; the 4 by 4 array has three, as its
			// six layers do not lengthen the chain. The block ends before the counts are read, so
			// the destructors have run by then.
			const GL::Texture2D tex(8, 2, GL_RGBA8, {});
			const GL::Texture2DArray arr(4, 4, 6, GL_RGBA8, {});
		}
		EXPECT_EQ(rec.Count("glTexStorage2D"), storage ? 1u : 0u);
		EXPECT_EQ(rec.Count("glTexStorage3D"), storage ? 1u : 0u);
		if (!storage) {
			EXPECT_EQ(rec.Texts("glTexImage2D"),
			          (std::vector<std::string>{"glTexImage2D(0xde1, 0, 32856, 8, 2, 0, 0x1908, 0x1401, null)",
			                                    "glTexImage2D(0xde1, 1, 32856, 4, 1, 0, 0x1908, 0x1401, null)",
			                                    "glTexImage2D(0xde1, 2, 32856, 2, 1, 0, 0x1908, 0x1401, null)",
			                                    "glTexImage2D(0xde1, 3, 32856, 1, 1, 0, 0x1908, 0x1401, null)"}))
			    << "the short side stays at 1";
			EXPECT_EQ(rec.Count("glTexImage3D"), 3u) << "every level holds all layers";
		}
		EXPECT_EQ(glGetError(), GL_NO_ERROR);
	}
}

TEST_F(TextureTest, DepthTexturesAllocateLevelByLevel)
{
	GL::ext.ARB_texture_storage = false;
	// Takes an error flag left from earlier off GL, so that the check below speaks of the
	// construction alone.
	glGetError();
	// GL refuses a depth internal format paired with a colour transfer format even when the data
	// pointer is null, so the pair has to fit although no texels are sent.
	const GL::Texture2D tex(16, 16, GL_DEPTH_COMPONENT24, {});
	EXPECT_EQ(glGetError(), GL_NO_ERROR) << "a depth format needs the depth transfer format";
	GL::ext.ARB_texture_storage = true;
}

TEST_F(TextureTest, ScopedBindRestoresTheUnitAndItsTexture)
{
	GL::Texture2D before(2, 2, GL_RGBA8, {});
	GL::Texture2D tex(2, 2, GL_RGBA8, {});
	// Unit 3 holds a texture while unit 0 is active, so the scoped bind has two separate things to
	// restore.
	glActiveTexture(GL_TEXTURE3);
	glBindTexture(GL_TEXTURE_2D, before.GetId());
	glActiveTexture(GL_TEXTURE0);
	{
		// The bind needs a name: a temporary would be destroyed at the end of the statement,
		// before the checks. ScopedBind takes the plain number 3, while GetActiveUnit reports the
		// GL enum.
		const GL::TexBind bind = tex.ScopedBind(3);
		EXPECT_EQ(BoundOn(GL_TEXTURE3), static_cast<GLint>(tex.GetId()));
		EXPECT_EQ(tex.GetActiveUnit(), static_cast<GLuint>(GL_TEXTURE3));
	}
	GLint active = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
	EXPECT_EQ(active, GL_TEXTURE0);
	EXPECT_EQ(BoundOn(GL_TEXTURE3), static_cast<GLint>(before.GetId()));

	// The plain bind leaves its unit active; Unbind clears the recorded unit.
	tex.Bind(2);
	glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
	EXPECT_EQ(active, GL_TEXTURE2);
	tex.Unbind();
	EXPECT_EQ(tex.GetActiveUnit(), 0u);
	EXPECT_EQ(BoundOn(GL_TEXTURE2), 0);
	// The bind below acts on the active unit, which Bind(2) had moved to unit 2.
	glActiveTexture(GL_TEXTURE0);

	// Construction leaves the binding as it found it.
	glBindTexture(GL_TEXTURE_2D, before.GetId());
	const GL::Texture2D other(4, 4, GL_RGBA8, {});
	EXPECT_EQ(BoundOn(GL_TEXTURE0), static_cast<GLint>(before.GetId()));
}

TEST_F(TextureTest, UploadsReadBackInTheFormatsOwnTransferFormat)
{
	CGLRecorder rec;
	GL_RECORD(rec, PixelStorei);
	GL_RECORD(rec, TexSubImage2D);
	GL_RECORD(rec, TexSubImage3D);

	// Half floats: 1.0, 0.5, 0.25, 2.0.
	const std::array<std::uint16_t, 4> half = {0x3c00, 0x3800, 0x3400, 0x4000};
	GL::Texture2D tex(1, 1, GL_RGBA16F, {});
	{
		const GL::TexBind bind = tex.ScopedBind();
		tex.UploadSubImage(half.data(), 0, 0, 1, 1);
		std::array<float, 4> back{};
		// GL converts the stored halves to floats here. The four values are exact in both formats,
		// so they are compared without a tolerance.
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back.data());
		EXPECT_EQ(back, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 2.0f}));
	}
	// The type argument has to match the caller's 16-bit components: read as 32-bit floats, one
	// texel would take 16 bytes from an 8-byte array.
	EXPECT_EQ(rec.Texts("glTexSubImage2D"),
	          std::vector<std::string>{"glTexSubImage2D(0xde1, 0, 0, 0, 1, 1, 0x1908, 0x140b, ptr)"});
	for (const SGLCall& call : rec.CallsOf("glPixelStorei"))
		EXPECT_NE(call.args[1], "0") << "GL refuses an alignment of 0: " << call.Text();

	// An unsigned integer format takes the integer transfer format, per layer.
	const std::array<std::uint8_t, 8> texels = {1, 2, 3, 4, 5, 6, 7, 8};
	GL::Texture2DArray arr(1, 1, 3, GL_RGBA8UI, {});
	const GL::TexBind bind = arr.ScopedBind();
	// Layer 2 comes out as the z offset of the recorded call, with a depth of 1, so a single layer
	// is written.
	arr.UploadSubImage(texels.data(), 2, 0, 0, 1, 1);
	EXPECT_EQ(rec.Texts("glTexSubImage3D"),
	          std::vector<std::string>{"glTexSubImage3D(0x8c1a, 0, 0, 0, 2, 1, 1, 1, 0x8d99, 0x1401, ptr)"});
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TextureTest, MoveAssignmentExchangesTheTextures)
{
	GL::Texture2D a(4, 2, GL_RGBA8, {});
	const GLuint aId = a.GetId();
	GLuint bId = 0;
	{
		GL::Texture2D b(8, 8, GL_RGBA8, {});
		bId = b.GetId();
		// b can be read after the move because the assignment swaps: b now holds the 4 by 2
		// texture, and its destructor at the closing brace deletes aId.
		a = std::move(b);
		EXPECT_EQ(b.GetId(), aId);
		EXPECT_EQ(b.GetXSize(), 4);
	}
	EXPECT_EQ(a.GetId(), bId);
	EXPECT_EQ(a.GetXSize(), 8);
	EXPECT_FALSE(glIsTexture(aId)) << "the moved-from object released the old texture";
	EXPECT_TRUE(glIsTexture(bId));
}
