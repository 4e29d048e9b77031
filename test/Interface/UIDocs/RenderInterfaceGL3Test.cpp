// The documents' renderer on a real software context: program building and
// switching, the projection, scissor and clip-mask bookkeeping counted through
// the recording GL table, and what a frame leaves on screen and in GL state.
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/TexMemPool.h"

#include "Rendering/GLRecorder.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "UIDocsTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {
// Gives each test its own GL context and a renderer built on it. The context is a member, so it
// exists before SetUp runs and is still there when TearDown deletes the renderer, whose GL objects
// belong to it. Tests wrap their draws in BeginFrame and EndFrame themselves.
class RenderInterfaceGL3Test : public testing::Test {
protected:
	void SetUp() override
	{
		// A fatal failure here ends SetUp and makes the test body be skipped, but TearDown still
		// runs; the renderer is then null, which reset() accepts.
		ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
		renderer = std::make_unique<RenderInterface_GL3_Quenor>();
		ASSERT_TRUE(*renderer);
		renderer->SetViewport(SCREEN_W, SCREEN_H, 0, 0);
		// The default framebuffer is cleared to transparent black, so a pixel that no test drew
		// reads back as four zeros.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glViewport(0, 0, SCREEN_W, SCREEN_H);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	void TearDown() override
	{
		renderer.reset();
		// The shader handler is shared by the whole process. Freeing it here keeps programs of
		// this test's context from being found by the next test, which has another context.
		CShaderHandler::FreeInstance();
	}

	// Compiles one filled rectangle, in pixels counted from the top left. The mesh dies when this
	// returns, so a draw may rely on the handle alone. The caller has to pass the handle to
	// ReleaseGeometry.
	Rml::CompiledGeometryHandle Rect(float x, float y, float w, float h, Rml::ColourbPremultiplied c)
	{
		const Rml::Mesh mesh = MakeRect({x, y}, {w, h}, c);
		return renderer->CompileGeometry(mesh.vertices, mesh.indices);
	}

	ScopedRealContext context{{SCREEN_W, SCREEN_H}};
	std::unique_ptr<RenderInterface_GL3_Quenor> renderer;
};

// Fits only states that hold a single value. One with four, such as GL_VIEWPORT, would be written
// past the end of v, which is why the boxes further down are read into arrays.
GLint Integer(GLenum state)
{
	GLint v = 0;
	glGetIntegerv(state, &v);
	return v;
}
} // namespace

// Draws alternate between the colour and the texture program, so an upload per draw would count
// four matrices and an upload for one program only would count one. The expected two show that
// each program remembers for itself whether it has the current transform.
TEST_F(RenderInterfaceGL3Test, TransformUploadsOncePerProgramAfterEachChangeAndSwitchesOnlyWhenNeeded)
{
	renderer->BeginFrame();
	const Rml::CompiledGeometryHandle quad = Rect(0, 0, 4, 4, {255, 255, 255, 255});
	const Rml::TextureHandle texture = renderer->GenerateTexture({}, {1, 1});
	const Rml::Matrix4f moved = Rml::Matrix4f::Translate(2.0f, 3.0f);
	renderer->SetTransform(&moved);

	// Recording starts after the texture, the geometry and the transform are made, so the counts
	// below come from the draws alone.
	CGLRecorder recorder;
	GL_RECORD(recorder, UniformMatrix4fv);
	GL_RECORD(recorder, Uniform2f);
	GL_RECORD(recorder, UseProgram);
	renderer->RenderGeometry(quad, {1.0f, 0.0f}, 0);
	renderer->RenderGeometry(quad, {2.0f, 0.0f}, texture);
	renderer->RenderGeometry(quad, {3.0f, 0.0f}, 0);
	renderer->RenderGeometry(quad, {4.0f, 0.0f}, texture);
	EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 2u) << "once for the colour, once for the texture program";
	EXPECT_EQ(recorder.Count("glUniform2f"), 4u) << "the translation goes with every draw";
	EXPECT_EQ(renderer->GetActiveProgram(), 0) << "each draw ends with no program";

	// A postprocess draw keeps whatever program is current and sets nothing.
	recorder.Clear();
	renderer->RenderGeometry(quad, {5.0f, 0.0f}, RenderInterface_GL3_Quenor::TexturePostprocess);
	EXPECT_EQ(recorder.Count("glUseProgram"), 0u);
	EXPECT_EQ(recorder.Count("glUniform2f"), 0u);

	// A new transform marks every program again.
	renderer->SetTransform(nullptr);
	// Cleared after SetTransform, so that the count covers the draws only. Both use the colour
	// program: the first uploads the new matrix, the second finds it there already, which makes
	// one.
	recorder.Clear();
	renderer->RenderGeometry(quad, {6.0f, 0.0f}, 0);
	renderer->RenderGeometry(quad, {7.0f, 0.0f}, 0);
	EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 1u);

	renderer->ReleaseTexture(texture);
	renderer->ReleaseGeometry(quad);
	renderer->EndFrame();
	// GL keeps an error until it is asked for, so this one query covers the calls of the whole
	// test.
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Runs one draw for each kind of texture handle and compares the GL calls it makes. Two of the
// handles are special values of the renderer and name no texture, so they must never reach
// glBindTexture.
TEST_F(RenderInterfaceGL3Test, TextureHandlesPickTheProgramAndTheBinding)
{
	renderer->BeginFrame();
	const Rml::CompiledGeometryHandle quad = Rect(0, 0, 4, 4, {255, 255, 255, 255});
	const Rml::TextureHandle texture = renderer->GenerateTexture({}, {1, 1});

	const struct {
		Rml::TextureHandle handle;
		// Two means one call to select the program and one to go back to none after the draw; zero
		// means that the caller's program stays current.
		int programSwitches;
		// The exact texts expected, in order. Target 0xde1 is GL_TEXTURE_2D.
		std::vector<std::string> binds;
	} cases[] = {
	    // no texture: the colour program, and texture 0 bound before and after
	    {0, 2, {"glBindTexture(0xde1, 0x0)", "glBindTexture(0xde1, 0x0)"}},
	    // bound already: the texture program, nothing bound but the reset afterwards
	    {RenderInterface_GL3_Quenor::TextureEnableWithoutBinding, 2, {"glBindTexture(0xde1, 0x0)"}},
	    {texture,
	     2,
	     {"glBindTexture(0xde1, 0x" +
	          [&] {
		          // GL picks the texture's name, so the expected text can only be put together at
		          // run time. A texture named 26 would have to appear as 0x1a. Sixteen characters
		          // hold the eight digits of a 32-bit value and the terminator.
		          char hex[16];
		          std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(texture));
		          return std::string(hex);
	          }() +
	          ")",
	      "glBindTexture(0xde1, 0x0)"}},
	    // postprocess: neither program nor binding touched
	    {RenderInterface_GL3_Quenor::TexturePostprocess, 0, {}},
	};
	for (const auto& c : cases) {
		// A new recorder for each case starts the counts at zero.
		CGLRecorder recorder;
		GL_RECORD(recorder, UseProgram);
		GL_RECORD(recorder, BindTexture);
		renderer->RenderGeometry(quad, {0.0f, 0.0f}, c.handle);
		EXPECT_EQ(recorder.Count("glUseProgram"), static_cast<std::size_t>(c.programSwitches)) << c.handle;
		EXPECT_EQ(recorder.Texts("glBindTexture"), c.binds) << c.handle;
	}

	renderer->ReleaseTexture(texture);
	renderer->ReleaseGeometry(quad);
	renderer->EndFrame();
}

// Lets the real driver link the programs but reports a failure for one of them, then checks what
// is logged, what is left in the shader handler and whether a second renderer can be built in the
// same context.
TEST(RenderInterfaceGL3Programs, AFailedLinkLeavesTheRendererFalseAndTheNextBuildStartsAfresh)
{
	ScopedRealContext context({16, 16});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	CLogCapture log;
	{
		CGLRecorder recorder;
		// The third program to link fails.
		static int linkQueries = 0;
		// A static keeps its value when the test is repeated in one process, and the third query
		// would then never be met again.
		linkQueries = 0;
		// The replacement captures nothing; it reaches the counter because that is static.
		GL_FAKE(recorder, GetProgramiv, [](GLuint program, GLenum pname, GLint* value) {
			// The real query runs first, so other parameters and the other programs get true
			// answers. Only the third answer about GL_LINK_STATUS is overwritten with zero, which
			// is GL_FALSE.
			CGLRecorder::Original<&GL::FunctionTable::GetProgramiv>()(program, pname, value);
			if (pname == GL_LINK_STATUS && ++linkQueries == 3)
				*value = 0;
		});
		RenderInterface_GL3_Quenor failed;
		EXPECT_FALSE(failed);
	}
	const std::string text = log.AllText();
	// The message has to name the program whose query was falsified, which shows that the failure
	// is reported for the right one.
	EXPECT_NE(text.find("RMLUI Shader 'gradient' (vert: 'main' frag: 'gradient') compilation error: "),
	          std::string::npos)
	    << text;
	// Asks for a program other than the one that failed: null here means that the whole pool was
	// given up and not just the failing entry.
	EXPECT_EQ(CShaderHandler::GetInstance()->GetProgramObject(Gfx::PROGRAM_POOL, "color"), nullptr)
	    << "the pool goes with the failure";

	// Built after the recorder's block has ended. A leftover of the failed attempt in the handler
	// would show up here.
	RenderInterface_GL3_Quenor rebuilt;
	EXPECT_TRUE(rebuilt);
	CShaderHandler::FreeInstance();
}

// Pixels count downwards and clip space upwards, so the projection flips y: pixel (0, 0) lands on
// (-1, 1). For 800 x 600 the middle gives x = 2 * 400 / 800 - 1 = 0 and y = 1 - 2 * 300 / 600 = 0.
// A size of 0 x 0 is taken as 1 x 1, which avoids a division by zero, so pixel (1, 1) is then the
// bottom right corner.
TEST(RenderInterfaceGL3Viewport, TheProjectionMapsTheViewportCornersAndAnEmptySizeCountsAsOnePixel)
{
	ScopedRealContext context({16, 16});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	RenderInterface_GL3_Quenor renderer;
	ASSERT_TRUE(renderer);

	const struct {
		int w, h;
		Rml::Vector2f pixel, clip;
	} cases[] = {
	    {800, 600, {0, 0}, {-1, 1}}, {800, 600, {800, 600}, {1, -1}}, {800, 600, {400, 300}, {0, 0}},
	    {0, 0, {0, 0}, {-1, 1}},     {0, 0, {1, 1}, {1, -1}},
	};
	for (const auto& c : cases) {
		renderer.SetViewport(c.w, c.h, 0, 0);
		EXPECT_EQ(renderer.GetViewportWidth(), std::max(c.w, 1));
		EXPECT_EQ(renderer.GetViewportHeight(), std::max(c.h, 1));
		const Rml::Vector2f p = renderer.GetProjection().TransformPoint(c.pixel);
		// The matrix holds floats, so the corners are compared with a small tolerance.
		EXPECT_NEAR(p.x, c.clip.x, 1e-6) << c.w << "x" << c.h;
		EXPECT_NEAR(p.y, c.clip.y, 1e-6) << c.w << "x" << c.h;
	}
	CShaderHandler::FreeInstance();
}

// The renderer stores the last region and calls GL only when a new one differs. Regions are given
// by their top left and bottom right corners from the top of the screen, while glScissor wants the
// lower left corner and a size, so y has to be turned round.
TEST_F(RenderInterfaceGL3Test, ScissorCallsFollowChangesOnlyAndClampThePosition)
{
	renderer->BeginFrame();
	CGLRecorder recorder;
	GL_RECORD(recorder, Scissor);
	GL_RECORD(recorder, Enable);
	GL_RECORD(recorder, Disable);

	// Enabling alone changes nothing; the next region does.
	renderer->EnableScissorRegion(true);
	EXPECT_TRUE(recorder.Calls().empty());
	renderer->SetScissorRegion(Rml::Rectanglei({4, 8}, {20, 30}));
	// The same region again must add no call. The one recorded has width 20 - 4 = 16, height 30 -
	// 8 = 22 and y = 64 - 30 = 34 on the 64-pixel-high screen. The value 0xc11 is GL_SCISSOR_TEST.
	renderer->SetScissorRegion(Rml::Rectanglei({4, 8}, {20, 30}));
	EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"glEnable(0xc11)", "glScissor(4, 34, 16, 22)"}));

	// An invalid region disables the test once and is stored.
	recorder.Clear();
	renderer->EnableScissorRegion(false);
	// The stored region is invalid by now, so the second call has nothing to change.
	renderer->EnableScissorRegion(false);
	EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"glDisable(0xc11)"}));
	EXPECT_FALSE(renderer->GetScissor().Valid());

	// Partly off-screen: the position is clamped, the size kept.
	recorder.Clear();
	// Here x is -10 and y is 64 - 80 = -16; both become 0. Width 20 and height 30 stay whole, so
	// the box reaches further right and up than the visible part of the region.
	renderer->SetScissorRegion(Rml::Rectanglei({-10, 50}, {10, 80}));
	EXPECT_EQ(recorder.Texts("glScissor"), (std::vector<std::string>{"glScissor(0, 0, 20, 30)"}));
	renderer->EndFrame();
}

// Each operation sets the stencil function twice: first GL_ALWAYS (0x207) while the shape is
// written into the stencil buffer, then GL_EQUAL (0x202) with the value that later draws must find
// there. Set tests for 1, and each Intersect raises that by one, to 2 and then 3, because only
// pixels inside all the shapes so far have been counted up that far. SetInverse uses 0 for the
// shape and goes back to testing for 1, so the shape itself is what is left out.
TEST_F(RenderInterfaceGL3Test, IntersectingClipMasksTestOneHigherEachTime)
{
	renderer->BeginFrame();
	const Rml::CompiledGeometryHandle quad = Rect(0, 0, 32, 32, {255, 255, 255, 255});
	CGLRecorder recorder;
	GL_RECORD(recorder, StencilFunc);
	GL_RECORD(recorder, StencilOp);
	renderer->EnableClipMask(true);
	renderer->RenderToClipMask(Rml::ClipMaskOperation::Set, quad, {0.0f, 0.0f});
	renderer->RenderToClipMask(Rml::ClipMaskOperation::Intersect, quad, {0.0f, 0.0f});
	renderer->RenderToClipMask(Rml::ClipMaskOperation::Intersect, quad, {0.0f, 0.0f});
	renderer->RenderToClipMask(Rml::ClipMaskOperation::SetInverse, quad, {0.0f, 0.0f});
	EXPECT_EQ(recorder.Texts("glStencilFunc"), (std::vector<std::string>{
	                                               "glStencilFunc(0x207, 1, 0xffffffff)",
	                                               "glStencilFunc(0x202, 1, 0xffffffff)",
	                                               "glStencilFunc(0x207, 1, 0xffffffff)",
	                                               "glStencilFunc(0x202, 2, 0xffffffff)",
	                                               "glStencilFunc(0x207, 1, 0xffffffff)",
	                                               "glStencilFunc(0x202, 3, 0xffffffff)",
	                                               "glStencilFunc(0x207, 0, 0xffffffff)",
	                                               "glStencilFunc(0x202, 1, 0xffffffff)",
	                                           }));
	// The value 0x1e02 is GL_INCR and 0x1e00 is GL_KEEP: a pixel under the quad goes from 1 to 2,
	// and one where a test fails keeps its value.
	EXPECT_EQ(recorder.Texts("glStencilOp")[2], "glStencilOp(0x1e00, 0x1e00, 0x1e02)") << "intersect increments";
	renderer->ReleaseGeometry(quad);
	renderer->EnableClipMask(false);
	renderer->EndFrame();
}

// The quad starts at 10 and is 10 wide, so it covers 10 to 19 and leaves out 20, in both
// directions. The probes sit on both sides of each edge. An upside-down picture would fill rows 44
// to 53 of the 64 and miss them all.
TEST_F(RenderInterfaceGL3Test, ARedQuadCoversExactlyItsPixelsFromTheTopLeft)
{
	renderer->BeginFrame();
	const Rml::CompiledGeometryHandle quad = Rect(10, 10, 10, 10, {255, 0, 0, 255});
	renderer->RenderGeometry(quad, {0.0f, 0.0f}, 0);
	renderer->ReleaseGeometry(quad);
	// Draws go into the framebuffer of a layer, so the screen can be read only once the frame has
	// ended.
	renderer->EndFrame();

	const std::array<int, 4> red = {255, 0, 0, 255};
	const std::array<int, 4> none = {0, 0, 0, 0};
	const struct {
		int x, y;
		std::array<int, 4> expected;
	} cases[] = {
	    {10, 10, red}, {19, 10, red},  {10, 19, red}, {19, 19, red},  {15, 15, red},
	    {9, 10, none}, {20, 10, none}, {10, 9, none}, {10, 20, none}, {40, 40, none},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ScreenPixel(c.x, c.y, SCREEN_H), c.expected) << c.x << "," << c.y;
}

TEST_F(RenderInterfaceGL3Test, AFrameLeavesTheGameStateAsItFoundIt)
{
	// A state the game might be in, every field unlike the renderer's own.
	glEnable(GL_CULL_FACE);
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glEnable(GL_SCISSOR_TEST);
	glEnable(GL_FRAMEBUFFER_SRGB);
	glViewport(1, 2, 30, 40);
	glScissor(3, 4, 5, 6);
	glActiveTexture(GL_TEXTURE3);
	glClearStencil(7);
	glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
	glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
	glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
	glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_COLOR);
	// Front and back get different values, so a restore that writes one side's value to both is
	// caught.
	glStencilFuncSeparate(GL_FRONT, GL_LESS, 3, 0x0f);
	glStencilFuncSeparate(GL_BACK, GL_GREATER, 5, 0xf0);
	glStencilMaskSeparate(GL_FRONT, 0x3c);
	glStencilOpSeparate(GL_BACK, GL_INCR, GL_DECR, GL_INVERT);

	// GL_STENCIL_TEST is the one flag not touched above. It stays off, and the clip mask switched
	// on during the frame must not leak out of it.
	const GLenum flags[] = {GL_CULL_FACE,    GL_BLEND,      GL_STENCIL_TEST,
	                        GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_FRAMEBUFFER_SRGB};
	const GLenum ints[] = {GL_ACTIVE_TEXTURE,
	                       GL_STENCIL_CLEAR_VALUE,
	                       GL_BLEND_EQUATION_RGB,
	                       GL_BLEND_EQUATION_ALPHA,
	                       GL_BLEND_SRC_RGB,
	                       GL_BLEND_DST_RGB,
	                       GL_BLEND_SRC_ALPHA,
	                       GL_BLEND_DST_ALPHA,
	                       GL_STENCIL_FUNC,
	                       GL_STENCIL_REF,
	                       GL_STENCIL_VALUE_MASK,
	                       GL_STENCIL_WRITEMASK,
	                       GL_STENCIL_FAIL,
	                       GL_STENCIL_PASS_DEPTH_FAIL,
	                       GL_STENCIL_PASS_DEPTH_PASS,
	                       GL_STENCIL_BACK_FUNC,
	                       GL_STENCIL_BACK_REF,
	                       GL_STENCIL_BACK_VALUE_MASK,
	                       GL_STENCIL_BACK_WRITEMASK,
	                       GL_STENCIL_BACK_FAIL,
	                       GL_STENCIL_BACK_PASS_DEPTH_FAIL,
	                       GL_STENCIL_BACK_PASS_DEPTH_PASS};
	// Reads the state into a map keyed by name, so that a failure says which value differs. A
	// double holds each GLint and GLfloat exactly, which lets the values be compared without a
	// tolerance.
	const auto snapshot = [&]() {
		std::map<std::string, std::vector<double>> s;
		for (GLenum f : flags)
			s["flag " + std::to_string(f)] = {double(glIsEnabled(f))};
		for (GLenum e : ints)
			s["int " + std::to_string(e)] = {double(Integer(e))};
		GLint box[4];
		glGetIntegerv(GL_VIEWPORT, box);
		s["viewport"] = {double(box[0]), double(box[1]), double(box[2]), double(box[3])};
		glGetIntegerv(GL_SCISSOR_BOX, box);
		s["scissor"] = {double(box[0]), double(box[1]), double(box[2]), double(box[3])};
		GLfloat clear[4];
		glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
		s["clear"] = {clear[0], clear[1], clear[2], clear[3]};
		GLboolean mask[4];
		glGetBooleanv(GL_COLOR_WRITEMASK, mask);
		s["mask"] = {double(mask[0]), double(mask[1]), double(mask[2]), double(mask[3])};
		return s;
	};
	const auto before = snapshot();

	renderer->BeginFrame();
	const Rml::CompiledGeometryHandle quad = Rect(10, 10, 10, 10, {255, 0, 0, 255});
	renderer->SetScissorRegion(Rml::Rectanglei({0, 0}, {32, 32}));
	// Neither the clip mask nor the scissor region is switched off again before the frame ends, so
	// putting both back is left to EndFrame.
	renderer->EnableClipMask(true);
	renderer->RenderToClipMask(Rml::ClipMaskOperation::Intersect, quad, {0.0f, 0.0f});
	renderer->RenderGeometry(quad, {0.0f, 0.0f}, 0);
	renderer->ReleaseGeometry(quad);
	renderer->EndFrame();

	const auto after = snapshot();
	for (const auto& [name, values] : before)
		EXPECT_EQ(after.at(name), values) << name;
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Only the status query is faked, so real GL objects are made and must be deleted again. With 2
// samples and a depth-stencil attachment these are two renderbuffers, colour and depth-stencil;
// with 0 samples and no attachment the colour is a single texture.
TEST(RenderInterfaceGL3Framebuffers, AnIncompleteFramebufferDeletesWhatItMadeAndLeavesZeroBound)
{
	ScopedRealContext context({16, 16});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	CDocLogCapture log;
	CGLRecorder recorder;
	GL_STUB(recorder, CheckFramebufferStatus, static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED));
	GL_RECORD(recorder, DeleteFramebuffers);
	GL_RECORD(recorder, DeleteRenderbuffers);
	GL_RECORD(recorder, DeleteTextures);

	const struct {
		int samples;
		Gfx::FramebufferAttachment attachment;
		std::size_t renderbuffers, textures;
	} cases[] = {
	    {2, Gfx::FramebufferAttachment::DepthStencil, 2, 0},
	    {0, Gfx::FramebufferAttachment::None, 0, 1},
	};
	for (const auto& c : cases) {
		recorder.Clear();
		log.messages.clear();
		Gfx::FramebufferData fb;
		// A marker value: a failed call must not write to the record, so 99 has to survive.
		fb.width = 99;
		EXPECT_FALSE(Gfx::CreateFramebuffer(fb, 16, 16, c.samples, c.attachment, 0));
		EXPECT_EQ(fb.width, 99) << "the record stays as it was";
		EXPECT_EQ(fb.framebuffer, 0u);
		EXPECT_EQ(recorder.Count("glDeleteFramebuffers"), 1u);
		EXPECT_EQ(recorder.Count("glDeleteRenderbuffers"), c.renderbuffers) << c.samples;
		EXPECT_EQ(recorder.Count("glDeleteTextures"), c.textures) << c.samples;
		EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
		// Fatal, because the next line reads the first message.
		ASSERT_EQ(log.messages.size(), 1u);
		EXPECT_EQ(log.messages[0].text, "OpenGL framebuffer could not be generated. Error code 8cdd.");
	}

	// An unbalanced pop cannot take the stack below empty.
	RenderInterface_GL3_Quenor::RenderLayerStack stack;
	stack.PopLayer();
	EXPECT_EQ(stack.LayersInUse(), 0);
}

// GL numbers framebuffer rows from the bottom, so a plain copy of the region would put its bottom
// row first. The red row on top of the green block shows which way up the saved texture is.
TEST_F(RenderInterfaceGL3Test, SavedLayerTexturesHoldTheRegionsTopRowFirst)
{
	renderer->BeginFrame();
	// A red top row over a green block.
	const Rml::CompiledGeometryHandle green = Rect(10, 10, 8, 6, {0, 255, 0, 255});
	const Rml::CompiledGeometryHandle red = Rect(10, 10, 8, 1, {255, 0, 0, 255});
	renderer->RenderGeometry(green, {0.0f, 0.0f}, 0);
	renderer->RenderGeometry(red, {0.0f, 0.0f}, 0);
	// The region decides the size of the saved texture: 18 - 10 = 8 by 16 - 10 = 6 pixels, the
	// same as the green block.
	renderer->SetScissorRegion(Rml::Rectanglei({10, 10}, {18, 16}));
	const Rml::TextureHandle texture = renderer->SaveLayerAsTexture();
	ASSERT_NE(texture, 0u);

	std::vector<std::uint8_t> pixels(8 * 6 * 4);
	glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
	// A row is 8 * 4 = 32 bytes, a multiple of GL's default pack alignment of 4, so the rows
	// follow each other without padding.
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	const auto at = [&](int x, int row) {
		// Pixel (7, 5) gives (5 * 8 + 7) * 4 = 188, the last four of the 192 bytes.
		const std::size_t i = (std::size_t(row) * 8 + std::size_t(x)) * 4;
		return std::array<int, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
	};
	EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 0, 0, 255})) << "row 0 is the top row on screen";
	EXPECT_EQ(at(7, 0), (std::array<int, 4>{255, 0, 0, 255}));
	EXPECT_EQ(at(0, 1), (std::array<int, 4>{0, 255, 0, 255}));
	EXPECT_EQ(at(7, 5), (std::array<int, 4>{0, 255, 0, 255}));
	// Saving has to leave the top layer bound, or later draws of the frame would go somewhere
	// else.
	EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(renderer->GetLayers().GetTopLayer().framebuffer));

	// Without a region there is nothing to save.
	renderer->EnableScissorRegion(false);
	EXPECT_EQ(renderer->SaveLayerAsTexture(), 0u);

	renderer->ReleaseTexture(texture);
	renderer->ReleaseGeometry(green);
	renderer->ReleaseGeometry(red);
	renderer->EndFrame();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderInterfaceGL3Test, LoadedImagesArePremultipliedAndAMissingFileLeavesTheSizeAlone)
{
	// The pool gets 16 << 20 = 16777216 bytes. It is set up for this test alone and taken down at
	// its end.
	ITexMemPool::Init(std::size_t(16) << 20);
	CScopedDataDirs dataDirs(1);
	// A 2 x 1 uncompressed true-colour image, top row first, blue-green-red-alpha.
	std::string tga(18, '\0');
	tga[2] = 2;
	tga[12] = 2;
	tga[14] = 1;
	tga[16] = 32;
	tga[17] = 0x28;
	const unsigned char pixels[] = {50, 100, 200, 128, 30, 20, 10, 255};
	tga.append(reinterpret_cast<const char*>(pixels), sizeof(pixels));
	dataDirs.Write(0, "ui/half.tga", tga);

	// Negative numbers that no image could have, so a write to the size on failure would be
	// noticed.
	Rml::Vector2i size(-3, -4);
	EXPECT_EQ(renderer->LoadTexture(size, "ui/missing.tga"), 0u);
	EXPECT_EQ(size, Rml::Vector2i(-3, -4));

	const Rml::TextureHandle texture = renderer->LoadTexture(size, "ui/half.tga");
	ASSERT_NE(texture, 0u);
	EXPECT_EQ(size, Rml::Vector2i(2, 1));
	std::uint8_t read[8] = {};
	glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
	glBindTexture(GL_TEXTURE_2D, 0);
	// The first pixel is red 200, green 100, blue 50 with alpha 128. Scaled by 128 / 255 that
	// gives 100.4, 50.2 and 25.1, stored as 100, 50 and 25. The channels also change from blue
	// first to red first.
	EXPECT_EQ(std::vector<int>(read, read + 4), (std::vector<int>{100, 50, 25, 128})) << "scaled by its alpha";
	EXPECT_EQ(std::vector<int>(read + 4, read + 8), (std::vector<int>{10, 20, 30, 255})) << "opaque stays";
	renderer->ReleaseTexture(texture);
	ITexMemPool::Kill();
	ITexMemPool::texMemPool.reset();
}
