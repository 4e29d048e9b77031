// The deferred-shading target on Mesa's software renderer: textures made once
// per view size, rebuilt on a resize, multisampled only when allowed,
// supported and anti-aliased, and its depth clear.
#include "Rendering/GL/GeometryBuffer.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "System/Config/ConfigHandler.h"

#include <gtest/gtest.h>

namespace {
// Reads the size of level 0 back from the driver, so a test checks what was allocated and not what
// the class reports. The target must be the one the texture was made with, since GL refuses to
// bind a texture to another. Texture 0 is left bound.
std::array<GLint, 2> LevelSize(GLenum target, GLuint tex)
{
	std::array<GLint, 2> size{};
	glBindTexture(target, tex);
	glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &size[0]);
	glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &size[1]);
	glBindTexture(target, 0);
	return size;
}
} // namespace

class GeometryBufferTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		// Width and height differ so that a swap of the two would show.
		SetView(32, 16);
		globalRendering->supportMSAAFrameBuffer = true;
		globalRendering->msaaLevel = 0;
		// With the setting off the textures are plain GL_TEXTURE_2D, the target the resize test
		// passes to LevelSize.
		configHandler->Set<bool>("AllowMultiSampledFrameBuffers", false, true);
	}
	static void SetView(int w, int h)
	{
		globalRendering->viewSizeX = w;
		globalRendering->viewSizeY = h;
	}
};

TEST_F(GeometryBufferTest, TexturesAreMadeOncePerViewSize)
{
	GL::GeometryBuffer gb("TEST-GBUFFER");
	gb.Init();
	// Recording starts after Init, so the counts hold only what the Update calls do.
	CGLRecorder rec;
	GL_RECORD(rec, GenTextures);
	GL_RECORD(rec, DeleteTextures);
	ASSERT_TRUE(gb.Update(true));
	EXPECT_TRUE(gb.Update(false));
	// Six calls over both updates: the second, at an unchanged size, adds none.
	EXPECT_EQ(rec.Count("glGenTextures"), 6u);
	EXPECT_EQ(rec.Count("glDeleteTextures"), 0u);
	const GLuint oldNormals = gb.GetBufferTexture(GL::GeometryBuffer::ATTACHMENT_NORMTEX);

	SetView(20, 10);
	rec.Clear();
	ASSERT_TRUE(gb.Update(false));
	EXPECT_EQ(rec.Count("glGenTextures"), 6u);
	EXPECT_EQ(rec.Texts("glDeleteTextures"), std::vector<std::string>{"glDeleteTextures(6, ptr)"});
	EXPECT_FALSE(glIsTexture(oldNormals));
	for (unsigned int slot = 0; slot < GL::GeometryBuffer::ATTACHMENT_COUNT; slot++)
		EXPECT_EQ(LevelSize(GL_TEXTURE_2D, gb.GetBufferTexture(slot)), (std::array<GLint, 2>{20, 10}));

	const GLuint depth = gb.GetBufferTexture(GL::GeometryBuffer::ATTACHMENT_ZVALTEX);
	gb.Kill();
	EXPECT_FALSE(glIsTexture(depth));
	gb.Kill();
}

TEST_F(GeometryBufferTest, MultisamplesOnlyWhenAllowedSupportedAndAntiAliased)
{
	struct Case {
		bool allowed;
		bool supported;
		int msaaLevel;
		bool multisampled;
		const char* why;
	};
	// Each of the first three rows withholds exactly one condition, so a condition that is ignored
	// fails its own row.
	const Case cases[] = {
	    {false, true, 4, false, "the setting is off"},
	    {true, false, 4, false, "no multisample framebuffer support"},
	    {true, true, 0, false, "no anti-aliasing: a sample count of 0 is refused"},
	    {true, true, 4, true, "all three"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		configHandler->Set<bool>("AllowMultiSampledFrameBuffers", c.allowed, true);
		globalRendering->supportMSAAFrameBuffer = c.supported;
		globalRendering->msaaLevel = c.msaaLevel;
		// Made anew in each round, after the settings are in place, so no round inherits the
		// textures of the one before.
		GL::GeometryBuffer gb("TEST-GBUFFER");
		gb.Init();
		EXPECT_TRUE(gb.Update(true));
		EXPECT_EQ(gb.IsMultisampled(), c.multisampled);
		const GLenum target = c.multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
		EXPECT_EQ(gb.GetTextureTarget(), target);
		EXPECT_EQ(LevelSize(target, gb.GetBufferTexture(0)), (std::array<GLint, 2>{32, 16}));
		// Takes a pending GL error off, so it is not carried into the next round.
		glGetError();
	}
}

TEST_F(GeometryBufferTest, IncompleteTargetIsTriedAgainAfterAResize)
{
	GL::GeometryBuffer gb("TEST-GBUFFER");
	gb.Init();
	{
		// The stub must be gone before the Update after the resize, so the recorder lives only in
		// this block.
		CGLRecorder rec;
		GL_STUB(rec, CheckFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED));
		EXPECT_FALSE(gb.Update(true));
		EXPECT_FALSE(gb.Update(false)) << "the same size stays incomplete";
	}
	SetView(8, 8);
	EXPECT_TRUE(gb.Update(false));
}

TEST_F(GeometryBufferTest, DepthRangeClearsToTheFartherDepth)
{
	const GL::GeometryBuffer gb("TEST-GBUFFER");
	// Both orders of the range expect the larger value: (1, 0) and (0, 1) each clear to 1.
	for (const auto& [a, b] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}}) {
		// 0.5 is neither end of the range. Without it the second round could pass on the 1.0 left
		// by the first.
		glClearDepth(0.5);
		gb.SetDepthRange(a, b);
		GLfloat clearDepth = 0.0f;
		glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
		EXPECT_EQ(clearDepth, 1.0f);
		GLint func = 0;
		glGetIntegerv(GL_DEPTH_FUNC, &func);
		EXPECT_EQ(func, GL_LEQUAL);
	}
	EXPECT_EQ(GL::GeometryBuffer::GetWantedSize(false), int2(0, 0));
	EXPECT_EQ(GL::GeometryBuffer::GetWantedSize(true), int2(32, 16));
}
