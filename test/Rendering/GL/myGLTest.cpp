// The GL helpers on Mesa's software renderer: texture storage with and without
// immutable storage, level parameters, image blits, batches, projections, the
// shared vertex arrays and the loading of assembly programs.
#include "Rendering/GL/myGL.h"

#include "GLTestFixture.h"
#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GLRecorder.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// glGenTextures only reserves a name; the first bind makes it a texture of that target. It is left
// bound, and the tests rely on that, since the calls after it work on the binding. The caller
// deletes it.
GLuint NewTexture(GLenum target)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(target, tex);
	return tex;
}

std::array<GLint, 2> LevelSize(GLenum target, GLint level)
{
	std::array<GLint, 2> size{};
	glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &size[0]);
	glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &size[1]);
	return size;
}

GLint TexParameter(GLenum target, GLenum name)
{
	GLint v = 0;
	glGetTexParameteriv(target, name, &v);
	return v;
}

/// A 2D texture of the format with every texel set to `value` (RGBA bytes).
GLuint FilledTexture(GLenum internalFormat, int w, int h, std::array<std::uint8_t, 4> value)
{
	const GLuint tex = NewTexture(GL_TEXTURE_2D);
	std::vector<std::uint8_t> texels;
	for (int i = 0; i < w * h; i++)
		texels.insert(texels.end(), value.begin(), value.end());
	glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             texels.data());
	return tex;
}
} // namespace

using GLHelpers = RealGLTest;

// A level count of 0 asks for the full chain. Its last level is the floored log2 of the longer
// side: 100 x 6 ends at level 6, and level 3 is 12 x 1, as 100 / 8 is cut to 12 and 6 / 8 would be
// 0 but is held at 1.
TEST_F(GLHelpers, StorageGetsTheWholeChainWithOrWithoutImmutableStorage)
{
	struct Case {
		bool immutable;
		GLint internalFormat;
		int width;
		int height;
		GLint maxLevel;
		GLint probeLevel;
		std::array<GLint, 2> probeSize;
		const char* why;
	};
	const Case cases[] = {
	    {true, GL_RGBA8, 1024, 512, 10, 10, {1, 1}, "11 levels"},
	    {true, GL_RGBA8, 1, 1, 0, 0, {1, 1}, "one level"},
	    {false, GL_RGBA8, 100, 6, 6, 3, {12, 1}, "level by level: the short side stays at 1"},
	    {false, GL_DEPTH_COMPONENT24, 16, 16, 4, 2, {4, 4}, "a depth format's levels take the depth client format"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The flag is forced so that both ways run on one driver; GL_TEXTURE_IMMUTABLE_FORMAT
		// below proves which one was taken.
		GL::ext.ARB_texture_storage = c.immutable;
		glGetError();
		const GLuint tex = NewTexture(GL_TEXTURE_2D);
		QuenorTexStorage2D(GL_TEXTURE_2D, 0, c.internalFormat, c.width, c.height);
		EXPECT_EQ(glGetError(), GL_NO_ERROR);
		EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), c.maxLevel);
		EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT), c.immutable ? 1 : 0);
		EXPECT_EQ(LevelSize(GL_TEXTURE_2D, c.probeLevel), c.probeSize);
		glDeleteTextures(1, &tex);
	}
	// The flags are global and outlive the test, so the last row's value must not stay.
	GL::ext.ARB_texture_storage = true;
}

TEST_F(GLHelpers, ArrayLayersAreNoDimensionOfTheMipChain)
{
	for (const bool immutable : {true, false}) {
		SCOPED_TRACE(immutable ? "immutable" : "level by level");
		GL::ext.ARB_texture_storage = immutable;
		glGetError();
		const GLuint tex = NewTexture(GL_TEXTURE_2D_ARRAY);
		// Were the 64 layers counted as a dimension, the chain would end at level 6; the width of
		// 16 ends it at 4, where the layers are still 64.
		QuenorTexStorage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 16, 8, 64);
		EXPECT_EQ(glGetError(), GL_NO_ERROR);
		EXPECT_EQ(TexParameter(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL), 4);
		GLint layers = 0;
		glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 4, GL_TEXTURE_DEPTH, &layers);
		EXPECT_EQ(layers, 64) << "every level holds every layer";
		glDeleteTextures(1, &tex);
	}
	GL::ext.ARB_texture_storage = true;
}

TEST_F(GLHelpers, LevelParametersDescribeTheTexelsAndKeepTheBinding)
{
	struct Case {
		GLint internalFormat;
		GLint bpp;
		GLint channels;
		bool depth;
		GLenum type;
	};
	const Case cases[] = {
	    {GL_DEPTH_COMPONENT24, 24, 1, true, GL_FLOAT},
	    {GL_DEPTH_COMPONENT16, 16, 1, true, GL_UNSIGNED_SHORT},
	    {GL_RGBA8, 32, 4, false, GL_UNSIGNED_BYTE},
	    {GL_RGBA16, 64, 4, false, GL_UNSIGNED_SHORT},
	};
	const GLuint bound = NewTexture(GL_TEXTURE_2D);
	// NewTexture bound the texture on unit 0; binding it on unit 2 too and leaving that unit
	// active shows whether the query puts back both the unit and the binding.
	glActiveTexture(GL_TEXTURE2);
	glBindTexture(GL_TEXTURE_2D, bound);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.internalFormat);
		const GLuint tex = NewTexture(GL_TEXTURE_2D);
		QuenorTexStorage2D(GL_TEXTURE_2D, 1, c.internalFormat, 8, 4);
		glBindTexture(GL_TEXTURE_2D, bound);
		TextureParameters p;
		QuenorGetTexParams(GL_TEXTURE_2D, tex, 0, p);
		EXPECT_EQ(p.internalFmt, c.internalFormat);
		EXPECT_EQ(p.sizeX, 8);
		EXPECT_EQ(p.sizeY, 4);
		EXPECT_EQ(p.bpp, c.bpp);
		EXPECT_EQ(p.chNum, c.channels);
		EXPECT_EQ(p.isDepth, c.depth);
		EXPECT_EQ(p.dataType, c.type);
		EXPECT_FALSE(p.isCompressed);
		// bpp counts bits over all channels, without padding: 24-bit depth gives 8 * 4 * 24 / 8 =
		// 96 bytes and GL_RGBA16 gives 256.
		EXPECT_EQ(p.imageSize, 8 * 4 * c.bpp / 8);
		GLint active = 0;
		GLint now = 0;
		glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
		glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
		EXPECT_EQ(active, GL_TEXTURE2);
		EXPECT_EQ(static_cast<GLuint>(now), bound);
		glDeleteTextures(1, &tex);
	}
	glActiveTexture(GL_TEXTURE0);
	glDeleteTextures(1, &bound);
}

TEST_F(GLHelpers, BlitsCopyDirectlyOrThroughFramebuffersOrNotAtAll)
{
	ASSERT_TRUE(GL::ext.ARB_copy_image && GL::ext.EXT_framebuffer_blit && GL::ext.EXT_texture_array);
	CGLRecorder rec;
	GL_RECORD(rec, CopyImageSubData);
	GL_RECORD(rec, BlitFramebuffer);
	GL_RECORD(rec, GenFramebuffers);
	GL_RECORD(rec, DeleteFramebuffers);
	const GLuint src = FilledTexture(GL_RGBA8, 4, 4, {10, 20, 30, 255});
	const GLuint same = FilledTexture(GL_RGBA8, 4, 4, {0, 0, 0, 0});
	const GLuint other = FilledTexture(GL_RGBA16, 4, 4, {0, 0, 0, 0});
	const GLuint compressed = NewTexture(GL_TEXTURE_2D);
	const std::uint8_t block[16] = {};
	glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA8_ETC2_EAC, 4, 4, 0, sizeof(block), block);
	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	// Bound for drawing only, as the caller's own framebuffer, and looked up again after all four
	// blits.
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
	rec.Clear();

	EXPECT_TRUE(glTarnelBlitImages(src, GL_TEXTURE_2D, 0, 0, 0, 0, same, GL_TEXTURE_2D, 0, 0, 0, 0, 4, 4, 1));
	EXPECT_EQ(rec.Count("glCopyImageSubData"), 1u) << "equal formats copy directly";

	rec.Clear();
	EXPECT_TRUE(glTarnelBlitImages(src, GL_TEXTURE_2D, 0, 0, 0, 0, other, GL_TEXTURE_2D, 0, 0, 0, 0, 4, 4, 1));
	EXPECT_EQ(rec.Count("glCopyImageSubData"), 0u);
	ASSERT_EQ(rec.Count("glBlitFramebuffer"), 1u) << "different formats go through framebuffers";
	EXPECT_EQ(rec.Texts("glBlitFramebuffer")[0], "glBlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, 0x4000, 0x2600)")
	    << "a copy of the whole level needs no filtering";
	std::array<std::uint16_t, 4> texel{};
	glBindTexture(GL_TEXTURE_2D, other);
	std::vector<std::uint16_t> texels(64);
	// 4 x 4 texels of four channels fill the 64 shorts; only the first texel is compared. Widening
	// a normalised byte to 16 bits multiplies it by 65535 / 255 = 257, so 10 becomes 2570 and 255
	// becomes 65535.
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
	std::copy_n(texels.begin(), 4, texel.begin());
	EXPECT_EQ(texel, (std::array<std::uint16_t, 4>{10 * 257, 20 * 257, 30 * 257, 65535}));

	rec.Clear();
	EXPECT_FALSE(glTarnelBlitImages(src, GL_TEXTURE_2D, 0, 0, 0, 0, compressed, GL_TEXTURE_2D, 0, 0, 0, 0, 4, 4, 1));
	EXPECT_EQ(rec.Count("glGenFramebuffers"), 0u) << "into a compressed texture: refused before any framebuffer";

	rec.Clear();
	// The last argument is the number of layers. With 0 the call still succeeds, and it releases
	// its framebuffers without having made a blit.
	EXPECT_TRUE(glTarnelBlitImages(src, GL_TEXTURE_2D, 0, 0, 0, 0, other, GL_TEXTURE_2D, 0, 0, 0, 0, 4, 4, 0));
	EXPECT_EQ(rec.Count("glBlitFramebuffer"), 0u) << "no layer: nothing to copy";
	EXPECT_EQ(rec.Count("glDeleteFramebuffers"), 1u) << "and the framebuffers still go";
	GLint drawBinding = 0;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
	EXPECT_EQ(static_cast<GLuint>(drawBinding), fbo) << "the caller's framebuffer is bound again";

	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteFramebuffers(1, &fbo);
	const GLuint textures[] = {src, same, other, compressed};
	glDeleteTextures(4, textures);
}

TEST_F(GLHelpers, BatchesFlushFirstWhereTheDriverDoesNotBatch)
{
	CGLRecorder rec;
	GL_RECORD(rec, Flush);
	GL_RECORD(rec, Begin);
	struct Case {
		bool batching;
		const char* noFlush;
		std::size_t flushes;
	};
	// Only a driver that does not batch, with the variable unset, gets the flush; either batching
	// support or TARNEL_NO_BATCH_FLUSH=1 does away with it.
	const Case cases[] = {{false, nullptr, 1}, {true, nullptr, 0}, {false, "1", 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.flushes);
		if (c.noFlush != nullptr)
			setenv("TARNEL_NO_BATCH_FLUSH", c.noFlush, 1);
		DiagSwitches::Reset();
		globalRendering->supportImmediateModeBatching = c.batching;
		rec.Clear();
		const std::uint64_t batches = DiagSwitches::batches;
		glBeginBatch(GL_LINES);
		glEnd();
		EXPECT_EQ(rec.Count("glFlush"), c.flushes);
		// As the last recorded call, glBegin proves that the flush came before it; between glBegin
		// and glEnd a glFlush would be a GL error.
		EXPECT_EQ(rec.Texts().back(), "glBegin(0x1)");
		EXPECT_EQ(DiagSwitches::batches, batches + 1);
		unsetenv("TARNEL_NO_BATCH_FLUSH");
	}
	DiagSwitches::Reset();
}

TEST_F(GLHelpers, ClearScreenProjectsDepthByClipControl)
{
	for (const bool clipControl : {false, true}) {
		SCOPED_TRACE(clipControl);
		globalRendering->supportClipSpaceControl = clipControl;
		ClearScreen();
		// GL stores matrices by column, so m[10] scales z and m[14] shifts it. With clip control z
		// = 1 goes to 0 and z = -1 to 1, the 0 to 1 range; without it they go to -1 and 1.
		float m[16] = {};
		glGetFloatv(GL_PROJECTION_MATRIX, m);
		EXPECT_FLOAT_EQ(m[0], 2.0f);
		EXPECT_FLOAT_EQ(m[10], clipControl ? -0.5f : -1.0f) << "depth scale";
		EXPECT_FLOAT_EQ(m[14], clipControl ? 0.5f : 0.0f) << "depth offset";
		EXPECT_TRUE(glIsEnabled(GL_BLEND));
	}
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_2D);
}

TEST_F(GLHelpers, SharedVertexArraysAlternate)
{
	CVertexArray* first = GetVertexArray();
	CVertexArray* second = GetVertexArray();
	EXPECT_NE(first, second);
	EXPECT_EQ(GetVertexArray(), first);
	// A fourth call makes the number even, so the next user starts with the first array again.
	GetVertexArray();
}

namespace {
// A fake is a plain function pointer and cannot capture anything, so the row's position reaches
// ErrorAt through this variable.
GLint errorPosition = -1;
void GLAPIENTRY ErrorAt(GLenum name, GLint* value)
{
	// Other queries need their real answers, so the real entry runs first and only the error
	// position is overwritten.
	CGLRecorder::Original<&GL::FunctionTable::GetIntegerv>()(name, value);
	if (name == GL_PROGRAM_ERROR_POSITION_ARB)
		*value = errorPosition;
}
const GLubyte* GLAPIENTRY ErrorString(GLenum name)
{
	return name == GL_PROGRAM_ERROR_STRING_ARB ? reinterpret_cast<const GLubyte*>("line 3: unexpected token")
	                                           : CGLRecorder::Original<&GL::FunctionTable::GetString>()(name);
}

/// A driver that parses everything but finds the program over its limits: on the
/// fragment target 70 of 64 ALU and 100 of 64 native ALU instructions, the other
/// limits met; every other target answers 0, so a line proves which one was read.
void GLAPIENTRY OverLimits(GLenum target, GLenum name, GLint* value)
{
	*value = 0;
	if (name == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB || target != GL_FRAGMENT_PROGRAM_ARB)
		return;
	// Only the two ALU counts exceed their limits. The texture instructions stand at 8 of 8 and
	// the other counts get the same 64 as their maximum, so a check that took equality for an
	// overrun would log more lines.
	switch (name) {
	case GL_PROGRAM_ALU_INSTRUCTIONS_ARB:
		*value = 70;
		break;
	case GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB:
		*value = 100;
		break;
	case GL_PROGRAM_TEX_INSTRUCTIONS_ARB:
	case GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB:
		*value = 8;
		break;
	default:
		*value = 64;
		break;
	}
}

class AssemblyPrograms : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		ASSERT_TRUE(GL::ext.ARB_vertex_program && GL::ext.ARB_fragment_program);
	}
	CScopedDataDirs dirs{1};
};
} // namespace

TEST_F(AssemblyPrograms, AValidProgramRunsNativelyAndLeavesNothingBehind)
{
	const std::string body = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
	dirs.Write(0, "shaders/ok.vp", body + '\0');
	CGLRecorder rec;
	GL_RECORD(rec, ProgramStringARB);
	GL_RECORD(rec, DeleteProgramsARB);
	const GLuint program = LoadVertexProgram("ok.vp");
	EXPECT_NE(program, 0u);
	// Index 2 is the length, after target and format. The file is one byte longer than the text,
	// for its closing zero, and the loader must pass the shorter length.
	EXPECT_EQ(rec.CallsOf("glProgramStringARB").at(0).args[2], std::to_string(body.size()))
	    << "the file's own final zero is not passed";
	glSafeDeleteProgram(program);
	// Drops the deletion above from the log, so the count below is that of the temporary program
	// ProgramStringIsNative makes.
	rec.Clear();
	EXPECT_TRUE(ProgramStringIsNative(GL_VERTEX_PROGRAM_ARB, "ok.vp"));
	EXPECT_EQ(rec.Count("glDeleteProgramsARB"), 1u);
}

TEST_F(AssemblyPrograms, ParseErrorsAreLoggedWithTheTextAtTheirPosition)
{
	std::string text = "!!ARBfp1.0\n";
	while (text.size() < 120)
		text += "# filler\n";
	// 11 characters and 13 fillers of 9 make 128; cutting back to 120 puts BAD exactly at index
	// 120.
	text.resize(120, '#');
	text += "BAD result.color, fragment.color;\nEND\n";
	dirs.Write(0, "shaders/bad.fp", text);
	CGLRecorder rec;
	GL_FAKE(rec, GetIntegerv, &ErrorAt);
	GL_FAKE(rec, GetString, &ErrorString);
	GL_RECORD(rec, DeleteProgramsARB);
	struct Case {
		GLint position;
		std::string near;
		const char* why;
	};
	// The text is 158 long: from 120 the 30 characters stop inside the 38 left, from 153 just 5
	// remain, and 5000 lies past the end, where an unchecked read would leave the buffer.
	const Case cases[] = {
	    {120, text.substr(120, 30), "the 30 characters at the position"},
	    {static_cast<GLint>(text.size()) - 5, text.substr(text.size() - 5), "near the end, what is left"},
	    {5000, "", "a position past the text shows nothing, and reads nothing past it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		errorPosition = c.position;
		// A new capture for each row, so each sees one message. Position and wording both come
		// from the fakes and do not depend on the driver.
		CLogCapture log;
		rec.Clear();
		EXPECT_EQ(LoadFragmentProgram("bad.fp"), 0u);
		EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error: [CheckParseErrors] shader compilation error at index " +
		                                                std::to_string(c.position) + " (near \"" + c.near +
		                                                "\") when loading fragment-program file bad.fp:\nline 3: "
		                                                "unexpected token"});
		EXPECT_EQ(rec.Count("glDeleteProgramsARB"), 1u) << "the failed program is not kept";
	}
}

TEST_F(AssemblyPrograms, LimitOverrunsAreLoggedAndGiveNoProgram)
{
	dirs.Write(0, "shaders/big.vp", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
	CGLRecorder rec;
	GL_FAKE(rec, GetProgramivARB, &OverLimits);
	GL_RECORD(rec, DeleteProgramsARB);
	CLogCapture log;
	EXPECT_EQ(LoadVertexProgram("big.vp"), 0u);
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Error: [CheckParseErrors] too many ALU instructions in big.vp (70, max. 64)\n",
	                           "Error: [CheckParseErrors] too many native ALU instructions in big.vp (100, max. 64)\n",
	                       }))
	    << "a vertex program is measured against the fragment target's limits; limits met stay silent";
	EXPECT_EQ(rec.Count("glDeleteProgramsARB"), 1u) << "the program over its limits is not kept";
	// Clears only the log: the fake stays installed and still answers 0 for the native limits,
	// which makes the next check false.
	rec.Clear();
	EXPECT_FALSE(ProgramStringIsNative(GL_VERTEX_PROGRAM_ARB, "big.vp"));
	EXPECT_EQ(rec.Count("glDeleteProgramsARB"), 1u);
}

TEST_F(AssemblyPrograms, MissingSupportOrFilesEndTheLoad)
{
	{
		// The recorder puts the extension flags back when this block ends. The missing-file case
		// below depends on that: without support the loader would return 0 before it looked for
		// the file, and nothing would be thrown.
		CGLRecorder rec;
		rec.ClearExtensions();
		GL::ext.ARB_vertex_program = true;
		EXPECT_EQ(LoadFragmentProgram("absent.fp"), 0u) << "no fragment programs: no file is even looked for";
		GL::ext.ARB_vertex_program = false;
		EXPECT_EQ(LoadVertexProgram("absent.vp"), 0u);
	}
	try {
		LoadVertexProgram("x");
		ADD_FAILURE() << "a missing file must throw";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[myGL::LoadProgram] Cannot find vertex-program file 'x'");
	}
}
