// The scene-depth copies on Mesa's software renderer: slots shared by their
// consumers, rebuilt on a view resize, refreshed by one blit per slot, and the
// copied depth read back from llvmpipe's 24-bit default depth buffer.
#include "Rendering/DepthBufferCopy.h"

#include "GL/GLTestFixture.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GLRecorder.h"

#include <gtest/gtest.h>

#include <vector>

// Each test starts with a fresh instance whose two slots are both empty. The view size, sample
// count and depth bits are set before Init, so the textures built later depend on these values and
// not on an earlier test's.
class DepthBufferCopyTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		globalRendering->viewPosX = 0;
		globalRendering->viewPosY = 0;
		globalRendering->viewSizeX = 64;
		globalRendering->viewSizeY = 64;
		globalRendering->msaaLevel = 4;
		globalRendering->supportDepthBufferBitDepth = 24;
		DepthBufferCopy::Init();
	}
	void TearDown() override { DepthBufferCopy::Kill(); }
};

TEST_F(DepthBufferCopyTest, ConsumersShareASlotAndTheLastOneFreesIt)
{
	DepthBufferCopy& copy = *depthBufferCopy;
	EXPECT_FALSE(copy.IsValid(false));
	copy.AddConsumer(false);
	const GLuint tex = copy.GetDepthBufferTexture(false);
	copy.AddConsumer(false);
	EXPECT_EQ(copy.GetDepthBufferTexture(false), tex) << "one texture for both";
	EXPECT_TRUE(copy.IsValid(false));
	EXPECT_FALSE(copy.IsValid(true));
	// One of the two consumers is still counted after this call, so the texture must survive. Only
	// the second release brings the count to zero and deletes it.
	copy.DelConsumer(false);
	EXPECT_TRUE(glIsTexture(tex));
	copy.DelConsumer(false);
	EXPECT_FALSE(glIsTexture(tex));
	EXPECT_FALSE(copy.IsValid(false));

	EXPECT_TRUE(copy.WantsEvent("ViewResize"));
	EXPECT_FALSE(copy.WantsEvent("DrawWorld"));
}

TEST_F(DepthBufferCopyTest, AResizeRebuildsOnlyTheSlotsInUse)
{
	DepthBufferCopy& copy = *depthBufferCopy;
	copy.AddConsumer(true);
	ASSERT_TRUE(copy.IsValid(true));
	const GLuint before = copy.GetDepthBufferTexture(true);
	globalRendering->viewSizeX = 32;
	globalRendering->viewSizeY = 16;
	copy.ViewResize();
	EXPECT_FALSE(glIsTexture(before));
	EXPECT_EQ(copy.GetDepthBufferTexture(false), 0u);
	GLint w = 0;
	GLint h = 0;
	// The slot for true holds a multisampled texture, so its size has to be asked through the
	// multisample target. Binding the same name to GL_TEXTURE_2D would raise a GL error.
	glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, copy.GetDepthBufferTexture(true));
	glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_HEIGHT, &h);
	glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
	EXPECT_EQ(w, 32);
	EXPECT_EQ(h, 16);
	EXPECT_TRUE(copy.IsValid(true));
	const GLuint live = copy.GetDepthBufferTexture(true);
	// From here on the reference `copy` is dead and only the saved texture name may be used.
	// TearDown calls Kill a second time, so Kill has to cope with having no instance.
	DepthBufferCopy::Kill();
	EXPECT_FALSE(glIsTexture(live)) << "the instance frees the textures of slots still in use";
}

TEST_F(DepthBufferCopyTest, BothSlotsTakeTwoBlitsTheSecondFromTheMultisampledCopy)
{
	globalRendering->viewPosX = 4;
	globalRendering->viewPosY = 2;
	globalRendering->viewSizeX = 32;
	globalRendering->viewSizeY = 16;
	DepthBufferCopy& copy = *depthBufferCopy;
	copy.AddConsumer(false);
	copy.AddConsumer(true);
	CGLRecorder rec;
	GL_RECORD(rec, BlitFramebufferEXT);
	copy.MakeDepthBufferCopy();
	// The first blit reads the view rectangle, from (4, 2) to (4 + 32, 2 + 16) = (36, 18), and
	// writes it at the origin. The second starts at the origin because its source is already a
	// copy. 0x100 is the depth bit and 0x2600 is GL_NEAREST, the filter GL demands for depth.
	EXPECT_EQ(rec.Texts("glBlitFramebufferEXT"),
	          (std::vector<std::string>{"glBlitFramebufferEXT(4, 2, 36, 18, 0, 0, 32, 16, 0x100, 0x2600)",
	                                    "glBlitFramebufferEXT(0, 0, 32, 16, 0, 0, 32, 16, 0x100, 0x2600)"}));
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
	copy.DelConsumer(true);
	copy.DelConsumer(false);
}

TEST_F(DepthBufferCopyTest, DrawnDepthReadsBackFromTheCopy)
{
	DepthBufferCopy& copy = *depthBufferCopy;
	copy.AddConsumer(false);
	ASSERT_TRUE(copy.IsValid(false));
	// glClear obeys the scissor box, so two clears give two depths without drawing any geometry:
	// 0.25 everywhere, then 0.75 over columns 0 to 31.
	glEnable(GL_SCISSOR_TEST);
	glClearDepth(0.25);
	glScissor(0, 0, 64, 64);
	glClear(GL_DEPTH_BUFFER_BIT);
	glClearDepth(0.75);
	glScissor(0, 0, 32, 64);
	glClear(GL_DEPTH_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);

	copy.MakeDepthBufferCopy();
	EXPECT_EQ(FBO::GetCurrentBoundFBO(), 0) << "the caller's framebuffer stays bound";
	std::vector<float> depth(64 * 64);
	glBindTexture(GL_TEXTURE_2D, copy.GetDepthBufferTexture(false));
	glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
	// The index is row * width + column, so both samples lie in row 10, one on each side of the
	// border at column 32. A 24-bit depth step is about 6e-8, well inside the tolerance.
	EXPECT_NEAR(depth[10 * 64 + 5], 0.75f, 1e-6f);
	EXPECT_NEAR(depth[10 * 64 + 40], 0.25f, 1e-6f);
	copy.DelConsumer(false);
}
