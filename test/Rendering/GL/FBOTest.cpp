// Framebuffer objects on Mesa's software renderer: the live list across Init,
// moves and Kill, blits and the binding they keep, status messages, render
// buffers and the store that keeps attachments over a context loss.
#include "Rendering/GL/FBO.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
// Makes a texture with level 0 alone and leaves no texture bound. The default minification filter
// expects mipmaps, so without GL_NEAREST the texture would be incomplete. Null data leaves the
// content undefined.
GLuint Texture(GLenum internalFormat, GLenum format, GLenum type, int w, int h, const void* data)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, type, data);
	glBindTexture(GL_TEXTURE_2D, 0);
	return tex;
}

// The count is in elements of T and has to cover the whole level, since GL writes without knowing
// the vector's size. A 2 x 2 texture needs 16 elements for RGBA and 4 for depth.
template <typename T> std::vector<T> ReadBack(GLuint tex, GLenum format, GLenum type, std::size_t count)
{
	std::vector<T> texels(count);
	glBindTexture(GL_TEXTURE_2D, tex);
	glGetTexImage(GL_TEXTURE_2D, 0, format, type, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return texels;
}

GLint Binding(GLenum query)
{
	GLint v = 0;
	glGetIntegerv(query, &v);
	return v;
}

// Compares addresses and reads nothing from the object, so it also works for one that was moved
// from.
bool Listed(const FBO* fbo)
{
	return std::find(FBO::activeFBOs.begin(), FBO::activeFBOs.end(), fbo) != FBO::activeFBOs.end();
}
} // namespace

using FBOTest = RealGLTest;

TEST_F(FBOTest, LiveListFollowsInitMoveAndKill)
{
	// Sizes are compared with this starting value, so framebuffers that live outside the test do
	// not matter.
	const std::size_t before = FBO::activeFBOs.size();
	FBO a;
	const GLuint first = a.GetId();
	ASSERT_NE(first, 0u);
	a.Init(false);
	EXPECT_EQ(FBO::activeFBOs.size(), before + 1) << "a second Init replaces the framebuffer";
	EXPECT_FALSE(glIsFramebuffer(first));

	FBO b(std::move(a));
	EXPECT_EQ(a.GetId(), 0u);
	EXPECT_TRUE(Listed(&b));
	EXPECT_FALSE(Listed(&a)) << "the moved-to object takes the entry over";
	{
		// An object built with true has no framebuffer yet, so its id is 0 until the move
		// assignment below gives it one.
		FBO c(true);
		EXPECT_EQ(c.GetId(), 0u);
		EXPECT_FALSE(c.IsValid());
		c = std::move(b);
		EXPECT_TRUE(Listed(&c));
		EXPECT_TRUE(c.IsValid());
	}
	// Leaving the block destroyed c, which held the one framebuffer that had passed from a through
	// b.
	EXPECT_EQ(FBO::activeFBOs.size(), before);
	// By now a and b have been moved from, so the pair runs with no framebuffer of this test in
	// the list.
	FBO::GLContextLost();
	FBO::GLContextReinit();
}

TEST_F(FBOTest, BlitsKeepTheBindingAndRefuseEmptyRectangles)
{
	const std::array<std::uint8_t, 16> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
	const GLuint srcTex = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, red.data());
	// The target starts without defined content, so the red read back at the end can have come
	// from the blit alone.
	const GLuint dstTex = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, nullptr);
	FBO src;
	FBO dst;
	dst.Bind();
	dst.AttachTexture(dstTex, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	ASSERT_TRUE(dst.CheckStatus("dst"));
	// src is bound last and stays bound, which makes it the source that a negative id stands for.
	src.Bind();
	src.AttachTexture(srcTex, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	ASSERT_TRUE(src.CheckStatus("src"));

	// Corners are x0, y0, x1, y1. The first rectangle runs from x = 1 to x = 1, so it has a height
	// of 2 but no width.
	const int empty[4] = {1, 0, 1, 2};
	const int full[4] = {0, 0, 2, 2};
	{
		CGLRecorder rec;
		GL_RECORD(rec, BindFramebufferEXT);
		EXPECT_FALSE(FBO::Blit(-1, static_cast<int>(dst.GetId()), empty, full, GL_COLOR_BUFFER_BIT, GL_NEAREST));
		EXPECT_FALSE(FBO::Blit(-1, static_cast<int>(dst.GetId()), full, empty, GL_COLOR_BUFFER_BIT, GL_NEAREST));
		// No bind was recorded, so an empty rectangle is refused before the binding is touched, on
		// the source side as well as the target side.
		EXPECT_EQ(rec.Count("glBindFramebufferEXT"), 0u);
	}
	EXPECT_TRUE(FBO::Blit(-1, static_cast<int>(dst.GetId()), full, full, GL_COLOR_BUFFER_BIT, GL_NEAREST));
	// The blit needs dst as its draw framebuffer, so finding src at both binding points shows that
	// the old binding was put back.
	EXPECT_EQ(Binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(src.GetId()));
	EXPECT_EQ(Binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(src.GetId()));
	src.Unbind();
	EXPECT_EQ(ReadBack<std::uint8_t>(dstTex, GL_RGBA, GL_UNSIGNED_BYTE, 16),
	          std::vector<std::uint8_t>(red.begin(), red.end()))
	    << "a negative source reads the framebuffer bound before";
	glDeleteTextures(1, &srcTex);
	glDeleteTextures(1, &dstTex);
}

TEST_F(FBOTest, StatusLinesNameTheFramebuffer)
{
	struct Case {
		GLenum status;
		const char* line;
	};
	// A status without a text of its own is printed as a hex code, as the last two rows show.
	const Case cases[] = {
	    {GL_FRAMEBUFFER_COMPLETE, ""},
	    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "FBO-x: None/Unsupported textures/buffers attached!"},
	    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "FBO-x: Missing a required texture/buffer attachment!"},
	    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "FBO-x: Incomplete read buffer!"},
	    {GL_FRAMEBUFFER_UNSUPPORTED, "FBO-x: GL_FRAMEBUFFER_UNSUPPORTED_EXT"},
	    {0x8CD8, "FBO-x: error code 0x8CD8"},
	    {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "FBO-x: error code 0x8D56"},
	};
	FBO fbo;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		CGLRecorder rec;
		// The stub answers with the status of the case, so no framebuffer has to be built that
		// really fails in that way.
		GL_STUB(rec, CheckFramebufferStatus, c.status);
		CLogCapture log;
		const bool complete = fbo.CheckStatus("x");
		EXPECT_EQ(complete, c.status == GL_FRAMEBUFFER_COMPLETE);
		// IsValid repeats the result of the latest CheckStatus, so one object can serve all cases.
		EXPECT_EQ(fbo.IsValid(), complete);
		EXPECT_EQ(log.AllText().find(c.line) != std::string::npos, true) << log.AllText();
		if (complete) {
			EXPECT_TRUE(log.AllText().empty());
		}
	}
}

TEST_F(FBOTest, RenderBuffersAreOwnedOnlyWhenMadeHere)
{
	FBO fbo;
	fbo.Bind();
	fbo.CreateRenderBufferMultisample(GL_COLOR_ATTACHMENT0, GL_RGBA8, 8, 8, 16);
	// The render buffer is made inside the class, so its name is asked from the attachment.
	GLint rbo = 0;
	glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
	                                      &rbo);
	GLint samples = 0;
	// This asks about the render buffer bound at the moment and relies on the call that created it
	// leaving it bound.
	glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
	EXPECT_EQ(FBO::GetMaxSamples(), 4) << "llvmpipe's limit";
	EXPECT_EQ(samples, 4) << "16 asked, the limit allocated";

	GLuint foreign = 0;
	glGenRenderbuffers(1, &foreign);
	glBindRenderbuffer(GL_RENDERBUFFER, foreign);
	// Sample counts must agree across a framebuffer's attachments, so this one uses 4, the count
	// the colour buffer ended up with.
	glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, 8, 8);
	fbo.AttachRenderBuffer(foreign, GL_DEPTH_ATTACHMENT);
	EXPECT_TRUE(fbo.CheckStatus("rbo"));

	// DetachAll has to tell the two apart: both were attached, but one was created by the class
	// and one was handed in.
	fbo.DetachAll();
	EXPECT_FALSE(glIsRenderbuffer(static_cast<GLuint>(rbo))) << "its own render buffer is deleted";
	EXPECT_TRUE(glIsRenderbuffer(foreign)) << "the caller's stays alive";
	fbo.Unbind();
	glDeleteRenderbuffers(1, &foreign);
}

TEST_F(FBOTest, TextureTargetsAreFoundByProbing)
{
	GLuint arr = 0;
	glGenTextures(1, &arr);
	// The first bind fixes a texture's target for good. GetTextureTargetByID gets just the name
	// and has to find that target out.
	glBindTexture(GL_TEXTURE_2D_ARRAY, arr);
	glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	const GLuint flat = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, nullptr);
	EXPECT_EQ(FBO::GetTextureTargetByID(flat, 0), static_cast<GLuint>(GL_TEXTURE_2D));
	EXPECT_EQ(FBO::GetTextureTargetByID(arr, 0), static_cast<GLuint>(GL_TEXTURE_2D_ARRAY));
	glDeleteTextures(1, &arr);
	glDeleteTextures(1, &flat);
	// Binding a texture to a target it was not made for raises a GL error, so an error left by the
	// probing is cleared here.
	glGetError();
}

TEST_F(FBOTest, ContextLossKeepsEveryAttachmentAtItsOwnPrecision)
{
	const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 6, 128, 64, 32, 16};
	// Negative values, values above 1 and fine fractions would be lost on a way through 8-bit
	// texels, so equality at the end shows that the float format was kept.
	const std::vector<float> floats = {0.1f, -2.5f, 1e-7f,  3.75f, 1e6f,        0.3f, 0.7f,  -0.0f,
	                                   5.5f, 6.25f, 0.001f, 2.0f,  1.0f / 3.0f, 9.0f, -8.0f, 0.5f};
	const std::vector<float> depths = {0.125f, 0.3f, 0.999f, 1.0f / 7.0f};
	for (const bool swapRB : {false, true}) {
		SCOPED_TRACE(swapRB ? "red/blue swap" : "plain");
		configHandler->Set<bool>("AtiSwapRBFix", swapRB, true);
		const GLuint colour = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, bytes.data());
		const GLuint precise = Texture(GL_RGBA32F, GL_RGBA, GL_FLOAT, 2, 2, floats.data());
		const GLuint depth = Texture(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 2, 2, depths.data());
		FBO first;
		FBO second;
		FBO ignored;
		// The third object does not ask to be saved and has no attachments, so it must add nothing
		// to the store.
		first.saveOnContextLoss = second.saveOnContextLoss = true;
		first.Bind();
		first.AttachTexture(colour, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
		first.AttachTexture(precise, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT1);
		first.AttachTexture(depth, GL_TEXTURE_2D, GL_DEPTH_ATTACHMENT);
		second.Bind();
		// The same colour texture hangs on both framebuffers: four attachments, but three textures
		// to save.
		second.AttachTexture(colour, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
		ignored.Bind();
		ignored.Unbind();

		CGLRecorder rec;
		GL_RECORD(rec, GetTexImage);
		GL_RECORD(rec, TexImage2D);
		FBO::GLContextLost();
		EXPECT_EQ(rec.Count("glGetTexImage"), 3u) << "a texture in two framebuffers is saved once";
		EXPECT_EQ(FBO::fboTexData.size(), 3u);
		EXPECT_EQ(Binding(GL_FRAMEBUFFER_BINDING), 0);

		// What a lost context leaves behind.
		const std::vector<std::uint8_t> zeros(64, 0);
		// The textures keep their names and storage but lose their content, so values that match
		// later must come from the saved copies.
		for (const GLuint tex : {colour, precise}) {
			glBindTexture(GL_TEXTURE_2D, tex);
			glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
		}
		glBindTexture(GL_TEXTURE_2D, depth);
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, zeros.data());
		glBindTexture(GL_TEXTURE_2D, 0);

		FBO::GLContextReinit();
		EXPECT_TRUE(FBO::fboTexData.empty());
		EXPECT_EQ(glGetError(), GL_NO_ERROR);
		// Argument 2, counted from 0, is the internal format. GL_BGRA is valid as the format of
		// the pixels handed over, which is why the swap may use it there but not here.
		for (const SGLCall& call : rec.CallsOf("glTexImage2D"))
			EXPECT_NE(call.args[2], std::to_string(GL_BGRA)) << "GL_BGRA is no internal format";
		// Equality is exact and holds for both settings, so red and blue have to end up in their
		// places with the swap on as well.
		EXPECT_EQ(ReadBack<std::uint8_t>(colour, GL_RGBA, GL_UNSIGNED_BYTE, 16), bytes);
		EXPECT_EQ(ReadBack<float>(precise, GL_RGBA, GL_FLOAT, 16), floats);
		EXPECT_EQ(ReadBack<float>(depth, GL_DEPTH_COMPONENT, GL_FLOAT, 4), depths);
		for (const GLuint tex : {colour, precise, depth})
			glDeleteTextures(1, &tex);
	}
	// The setting is global and is turned off again for the tests that follow.
	configHandler->Set<bool>("AtiSwapRBFix", false, true);
}

TEST_F(FBOTest, TheLastKillFreesTheSavedStore)
{
	const std::vector<std::uint8_t> bytes(16, 7);
	const GLuint colour = Texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, bytes.data());
	{
		FBO fbo;
		fbo.saveOnContextLoss = true;
		fbo.Bind();
		fbo.AttachTexture(colour, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
		// No GLContextReinit follows, so the saved copy is still held when the block ends and fbo
		// is destroyed.
		FBO::GLContextLost();
		EXPECT_EQ(FBO::fboTexData.size(), 1u);
	}
	EXPECT_TRUE(FBO::fboTexData.empty()) << "no live framebuffer keeps nothing saved";
	glDeleteTextures(1, &colour);
}
