// Filters and shaders of the documents' renderer: the records compiled from
// their parameters, the blur's pass plan and kernel, the draws a blur costs,
// and what opacity and compositing leave in the layers on a real context.
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"

#include "Rendering/GLRecorder.h"
#include "UIDocsTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Gives each test a renderer on a real GL context and a cleared window framebuffer. Filter and
// Rect shorten the making of records and quads. Handles are pointers to records in disguise, which
// lets the tests read a compiled filter or shader directly.
class RenderFiltersTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
		renderer = std::make_unique<RenderInterface_GL3_Quenor>();
		ASSERT_TRUE(*renderer);
		renderer->SetViewport(SCREEN_W, SCREEN_H, 0, 0);
		// Clears to transparent black, so a pixel that nothing was drawn on reads back as four
		// zeros.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	void TearDown() override
	{
		// The renderer goes before the shader handler, and both go while the GL context, a member
		// of the fixture, still exists.
		renderer.reset();
		CShaderHandler::FreeInstance();
	}

	/// The record behind a compiled filter; released when the test ends.
	const Gfx::FilterRecord* Filter(const std::string& name, const Rml::Dictionary& parameters)
	{
		const Rml::CompiledFilterHandle handle = renderer->CompileFilter(name, parameters);
		// Zero means that the filter was refused. It is not stored, so the destructor meets real
		// records alone.
		if (handle == 0)
			return nullptr;
		filters.push_back(handle);
		return reinterpret_cast<const Gfx::FilterRecord*>(handle);
	}

	Rml::CompiledGeometryHandle Rect(float x, float y, float w, float h, Rml::ColourbPremultiplied c)
	{
		// The handle belongs to the caller, who gives it back with ReleaseGeometry before the
		// renderer goes.
		const Rml::Mesh mesh = MakeRect({x, y}, {w, h}, c);
		return renderer->CompileGeometry(mesh.vertices, mesh.indices);
	}

	// Declared first and so destroyed last, after the members that may still need GL.
	ScopedRealContext context{{SCREEN_W, SCREEN_H}};
	CDocLogCapture log;
	std::unique_ptr<RenderInterface_GL3_Quenor> renderer;
	std::vector<Rml::CompiledFilterHandle> filters;

public:
	// Runs after TearDown, when the renderer is gone, so the records are deleted directly instead
	// of through ReleaseFilter. A handle obtained from Filter must therefore not be released by a
	// test as well.
	~RenderFiltersTest() override
	{
		for (Rml::CompiledFilterHandle f : filters)
			delete reinterpret_cast<Gfx::FilterRecord*>(f);
	}
};

/// Rows of the first three rows of a colour matrix.
std::array<float, 12> Rows(const Rml::Matrix4f& m)
{
	// Stored row by row, so entries 3, 7 and 11 are the constants added to red, green and blue.
	std::array<float, 12> r{};
	for (int row = 0; row < 3; ++row)
		for (int col = 0; col < 4; ++col)
			r[std::size_t(row * 4 + col)] = m(row, col);
	return r;
}

void ExpectRowsNear(const Rml::Matrix4f& m, const std::array<float, 12>& expected, const std::string& what)
{
	const std::array<float, 12> rows = Rows(m);
	for (std::size_t i = 0; i < rows.size(); ++i)
		EXPECT_NEAR(rows[i], expected[i], 1e-5f) << what << " entry " << i;
	// The bottom row belongs to alpha, which the colour filters have to pass on unchanged.
	EXPECT_EQ(m(3, 0), 0.0f);
	EXPECT_EQ(m(3, 3), 1.0f) << what;
}
} // namespace

TEST_F(RenderFiltersTest, ColourMatrixFiltersFollowTheirValues)
{
	const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	// Contrast scales around the middle grey: at 0.5 the constant is 0.5 - 0.5 * 0.5 = 0.25, and
	// an input of 0.5 stays 0.5. A full invert is 1 - x, and it is also what a missing value
	// gives. The grayscale rows are equal and add up to 1, so white stays white.
	const struct {
		std::string name;
		Rml::Dictionary parameters;
		std::array<float, 12> rows;
	} cases[] = {
	    {"brightness", {{"value", 2.0f}}, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}},
	    {"contrast", {{"value", 0.5f}}, {0.5f, 0, 0, 0.25f, 0, 0.5f, 0, 0.25f, 0, 0, 0.5f, 0.25f}},
	    // above 1 acts as 1, below 0 as 0 (no change)
	    {"invert", {{"value", 2.0f}}, {-1, 0, 0, 1, 0, -1, 0, 1, 0, 0, -1, 1}},
	    {"invert", {{"value", -1.0f}}, identity},
	    {"invert", {}, {-1, 0, 0, 1, 0, -1, 0, 1, 0, 0, -1, 1}},
	    {"grayscale",
	     {{"value", 1.0f}},
	     {0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0}},
	    {"sepia", {{"value", 0.0f}}, identity},
	    {"saturate", {{"value", 1.0f}}, identity},
	    {"hue-rotate", {{"value", 0.0f}}, identity},
	    // numbers given as text convert
	    {"brightness", {{"value", "0.5"}}, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0}},
	};
	for (const auto& c : cases) {
		const Gfx::FilterRecord* f = Filter(c.name, c.parameters);
		ASSERT_NE(f, nullptr) << c.name;
		EXPECT_EQ(f->type, Gfx::FilterType::ColorMatrix);
		ExpectRowsNear(f->color_matrix, c.rows, c.name);
	}
}

TEST_F(RenderFiltersTest, OtherFiltersKeepTheirParametersAndUnknownNamesGiveNone)
{
	// Opacity does not become a colour matrix; it is kept as a factor for blending.
	const Gfx::FilterRecord* opacity = Filter("opacity", {{"value", 0.25f}});
	ASSERT_NE(opacity, nullptr);
	EXPECT_EQ(opacity->type, Gfx::FilterType::Passthrough);
	EXPECT_EQ(opacity->blend_factor, 0.25f);

	const Gfx::FilterRecord* blur = Filter("blur", {});
	ASSERT_NE(blur, nullptr);
	EXPECT_EQ(blur->sigma, 1.0f) << "the default sigma";

	const Gfx::FilterRecord* shadow = Filter(
	    "drop-shadow", {{"sigma", 3.0f}, {"color", Rml::Colourb(200, 100, 51, 128)}, {"offset", Rml::Vector2f(2, -3)}});
	ASSERT_NE(shadow, nullptr);
	EXPECT_EQ(shadow->type, Gfx::FilterType::DropShadow);
	// 51 * 128 / 255 is 25.6 and becomes 25, which tells rounding down from rounding to the
	// nearest. The other two give 100.4 and 50.2.
	EXPECT_EQ(shadow->color, (Rml::ColourbPremultiplied(100, 50, 25, 128))) << "premultiplied, rounded down";
	EXPECT_EQ(shadow->offset, Rml::Vector2f(2, -3));
	const Gfx::FilterRecord* plain = Filter("drop-shadow", {});
	ASSERT_NE(plain, nullptr);
	// Without parameters the shadow is opaque black and sharp: its sigma defaults to 0, while that
	// of a blur defaults to 1.
	EXPECT_EQ(plain->color, (Rml::ColourbPremultiplied(0, 0, 0, 255)));
	EXPECT_EQ(plain->sigma, 0.0f);

	EXPECT_EQ(renderer->CompileFilter("wobble", {}), 0u);
	// One message in total also shows that the filters compiled above logged nothing.
	ASSERT_EQ(log.messages.size(), 1u);
	EXPECT_EQ(log.messages[0].type, Rml::Log::LT_WARNING);
	EXPECT_EQ(log.messages[0].text, "Unsupported filter type 'wobble'.");
	// A refused filter leaves its caller with a zero handle, and releasing that has to be
	// harmless.
	renderer->ReleaseFilter(0);
}

TEST(RenderBlurPlan, LargeSigmasHalveUntilTheKernelCanCarryTheRest)
{
	// Each level halves the picture and with it the sigma that remains: 30 goes 15, 7.5, 3.75,
	// 1.875 and so ends at level 4. A sigma of 2 is not halved. 5000 stops at level 10 with 5000 /
	// 1024 = 4.88 left, which is cut to 3. A negative sigma counts as 0.
	const struct {
		float sigma;
		int level;
		float passSigma;
	} cases[] = {
	    {1.0f, 0, 1.0f},   {2.0f, 0, 2.0f},     {3.0f, 1, 1.5f},  {30.0f, 4, 1.875f},
	    {0.05f, 0, 0.05f}, {5000.0f, 10, 3.0f}, {-1.0f, 0, 0.0f},
	};
	for (const auto& c : cases) {
		const Gfx::BlurPlan plan = Gfx::PlanBlur(c.sigma);
		EXPECT_EQ(plan.passLevel, c.level) << c.sigma;
		EXPECT_FLOAT_EQ(plan.passSigma, c.passSigma) << c.sigma;
	}

	// Below 0.1 the kernel leaves the picture as it is; otherwise all seven taps sum to 1.
	EXPECT_EQ(Gfx::BlurWeights(0.05f), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
	for (float sigma : {0.5f, 1.0f, 1.875f, 3.0f}) {
		// w[0] is the centre tap and the other three are used on both sides of it, hence the
		// factor 2 in the sum.
		const std::array<float, 4> w = Gfx::BlurWeights(sigma);
		EXPECT_NEAR(w[0] + 2.0f * (w[1] + w[2] + w[3]), 1.0f, 1e-6f) << sigma;
		EXPECT_GT(w[0], w[1]);
		EXPECT_GT(w[1], w[2]);
	}
}

TEST_F(RenderFiltersTest, GradientsKeepSixteenStopsAndDefaultTheirGeometry)
{
	// Twenty stops, four more than a gradient keeps. Stop i has red i and position i / 19, so each
	// can be told from the others afterwards.
	Rml::ColorStopList stops;
	for (int i = 0; i < 20; ++i)
		stops.push_back({Rml::ColourbPremultiplied(static_cast<Rml::byte>(i), 0, 255, 255),
		                 {static_cast<float>(i) / 19.0f, Rml::Unit::NUMBER}});
	// What p and v hold depends on the gradient. Linear: the start and p1 - p0, here (5, 2) - (1,
	// 2) = (4, 0). Radial: the centre and one over the radius, so (2, 4) gives (0.5, 0.25) and no
	// radius gives (1, 1). Conic: the centre and a direction, (1, 0) for angle 0. The function
	// number rises by 3 for a repeating gradient: linear 0 to 3, radial 1 to 4.
	const struct {
		std::string name;
		Rml::Dictionary parameters;
		int function;
		Rml::Vector2f p, v;
		std::size_t stops;
	} cases[] = {
	    {"linear-gradient",
	     {{"p0", Rml::Vector2f(1, 2)}, {"p1", Rml::Vector2f(5, 2)}, {"color_stop_list", stops}},
	     0,
	     {1, 2},
	     {4, 0},
	     16},
	    {"linear-gradient", {{"repeating", true}}, 3, {0, 0}, {0, 0}, 0},
	    {"radial-gradient", {{"center", Rml::Vector2f(3, 4)}}, 1, {3, 4}, {1, 1}, 0},
	    {"radial-gradient", {{"radius", Rml::Vector2f(2, 4)}, {"repeating", true}}, 4, {0, 0}, {0.5f, 0.25f}, 0},
	    {"conic-gradient", {{"angle", 0.0f}}, 2, {0, 0}, {1, 0}, 0},
	};
	for (const auto& c : cases) {
		const Rml::CompiledShaderHandle handle = renderer->CompileShader(c.name, c.parameters);
		ASSERT_NE(handle, 0u) << c.name;
		// The record is read in place, so the checks have to come before the release at the end of
		// the round.
		const auto* shader = reinterpret_cast<const Gfx::CompiledShader*>(handle);
		EXPECT_EQ(shader->type, Gfx::ShaderType::Gradient);
		EXPECT_EQ(shader->gradient_function, c.function) << c.name;
		EXPECT_EQ(shader->p, c.p) << c.name;
		EXPECT_EQ(shader->v, c.v) << c.name;
		EXPECT_EQ(shader->stop_positions.size(), c.stops) << c.name;
		EXPECT_EQ(shader->stop_colors.size(), c.stops) << c.name;
		renderer->ReleaseShader(handle);
	}

	const Rml::CompiledShaderHandle gradient = renderer->CompileShader("linear-gradient", {{"color_stop_list", stops}});
	const auto* record = reinterpret_cast<const Gfx::CompiledShader*>(gradient);
	// The last stop kept still has its own position, 15 / 19. The positions are not stretched to
	// end at 1.
	EXPECT_FLOAT_EQ(record->stop_positions[15], 15.0f / 19.0f) << "the first sixteen are kept";
	EXPECT_FLOAT_EQ(record->stop_colors[15].red, 15.0f / 255.0f);
	renderer->ReleaseShader(gradient);

	// The type "shader" is accepted with the value "creation" but not with this one. The warning
	// names the type and not the value.
	EXPECT_EQ(renderer->CompileShader("shader", {{"value", "sparkle"}}), 0u);
	EXPECT_EQ(renderer->CompileShader("noise", {}), 0u);
	ASSERT_EQ(log.messages.size(), 2u);
	EXPECT_EQ(log.messages[0].text, "Unsupported shader type 'shader'.");
	EXPECT_EQ(log.messages[1].text, "Unsupported shader type 'noise'.");
	const Rml::CompiledShaderHandle creation =
	    renderer->CompileShader("shader", {{"value", "creation"}, {"dimensions", Rml::Vector2f(8, 4)}});
	ASSERT_NE(creation, 0u);
	EXPECT_EQ(reinterpret_cast<const Gfx::CompiledShader*>(creation)->dimensions, Rml::Vector2f(8, 4));
	renderer->ReleaseShader(creation);
}

TEST_F(RenderFiltersTest, OpacityHalvesEveryPremultipliedChannelOfTheComposite)
{
	// The value 1 serves as the control: the same steps must then leave the quad's colour as it
	// was drawn.
	for (const float value : {0.5f, 1.0f}) {
		// The window framebuffer keeps the picture of the round before, so it is cleared before
		// each frame.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glClear(GL_COLOR_BUFFER_BIT);
		renderer->BeginFrame();
		const Rml::LayerHandle layer = renderer->PushLayer();
		const Rml::CompiledGeometryHandle quad = Rect(8, 8, 16, 16, {200, 100, 50, 200});
		renderer->RenderGeometry(quad, {0.0f, 0.0f}, 0);
		const Rml::CompiledFilterHandle opacity = renderer->CompileFilter("opacity", {{"value", value}});
		const Rml::CompiledFilterHandle list[] = {opacity};
		// Draws the pushed layer through the filter onto layer 0, the base. The layer must still
		// be on the stack here, so the pop comes after.
		renderer->CompositeLayers(layer, 0, Rml::BlendMode::Blend, list);
		renderer->PopLayer();
		renderer->ReleaseFilter(opacity);
		renderer->ReleaseGeometry(quad);
		renderer->EndFrame();

		const std::array<int, 4> p = ScreenPixel(12, 12, SCREEN_H);
		// The colour is premultiplied, so alpha shrinks along with the other channels: 200, 100,
		// 50, 200 becomes 100, 50, 25, 100. The base is transparent and adds nothing, and the
		// tolerance of 1 allows for rounding.
		const std::array<int, 4> expected =
		    value == 1.0f ? std::array<int, 4>{200, 100, 50, 200} : std::array<int, 4>{100, 50, 25, 100};
		for (int i = 0; i < 4; ++i)
			EXPECT_NEAR(p[std::size_t(i)], expected[std::size_t(i)], 1) << "value " << value << " channel " << i;
		EXPECT_EQ(ScreenPixel(30, 30, SCREEN_H), (std::array<int, 4>{0, 0, 0, 0}));
	}
}

TEST_F(RenderFiltersTest, CompositingOntoALowerLayerLeavesTheTopOneBound)
{
	renderer->BeginFrame();
	const Rml::LayerHandle middle = renderer->PushLayer();
	const Rml::LayerHandle top = renderer->PushLayer();
	// The target lies below the top of the stack, so the renderer has to bind another framebuffer
	// for this and then go back. Otherwise the next geometry would be drawn into the middle layer.
	renderer->CompositeLayers(top, middle, Rml::BlendMode::Replace, {});
	GLint bound = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(static_cast<GLuint>(bound), renderer->GetLayers().GetLayer(top).framebuffer);
	// If both layers shared a framebuffer, the check before this one would prove nothing.
	EXPECT_NE(renderer->GetLayers().GetLayer(top).framebuffer, renderer->GetLayers().GetLayer(middle).framebuffer);
	renderer->PopLayer();
	renderer->PopLayer();
	renderer->EndFrame();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFiltersTest, ABlurSpreadsInsideTheRegionOnlyAndCostsItsPlannedDraws)
{
	renderer->BeginFrame();
	const Rml::LayerHandle layer = renderer->PushLayer();
	const Rml::CompiledGeometryHandle quad = Rect(24, 24, 16, 16, {255, 255, 255, 255});
	renderer->RenderGeometry(quad, {0.0f, 0.0f}, 0);

	// The levels are those of the plan: 0 for sigma 1, 4 for sigma 30 and 1 for sigma 3. The sums
	// are therefore 4, 8 and 4 draws. A change to the planning shows up here as another count.
	const struct {
		float sigma;
		std::size_t draws;
	} cases[] = {
	    // downscales L, a copy when L is even, two passes; then the composite's own draw
	    {1.0f, 0 + 1 + 2 + 1},
	    {30.0f, 4 + 1 + 2 + 1},
	    {3.0f, 1 + 0 + 2 + 1},
	};
	for (const auto& c : cases) {
		renderer->SetScissorRegion(Rml::Rectanglei({16, 16}, {48, 48}));
		const Rml::CompiledFilterHandle blur = renderer->CompileFilter("blur", {{"sigma", c.sigma}});
		const Rml::CompiledFilterHandle list[] = {blur};
		// Set up after the quad was drawn and the filter compiled, so the counts cover the
		// compositing and the layer push and pop around it.
		CGLRecorder recorder;
		GL_RECORD(recorder, DrawElements);
		GL_RECORD(recorder, BlitFramebuffer);
		// The result goes to a layer of its own that is dropped again. The source layer stays as
		// it is for the next case, and the base stays empty for the pixel checks at the end.
		const Rml::LayerHandle scratch = renderer->PushLayer();
		renderer->CompositeLayers(layer, scratch, Rml::BlendMode::Replace, list);
		renderer->PopLayer();
		EXPECT_EQ(recorder.Count("glDrawElements"), c.draws) << c.sigma;
		EXPECT_LE(recorder.Count("glBlitFramebuffer"), 1u + 2u) << "the layer's resolve and at most two upscales";
		renderer->ReleaseFilter(blur);
	}

	// Blurred onto the base layer: light reaches past the quad, never past the region.
	renderer->SetScissorRegion(Rml::Rectanglei({16, 16}, {48, 48}));
	// The quad begins at x = 24 and the region at x = 16. Pixel 21 lies between the two and must
	// be partly lit, while pixel 14 lies outside the region and must stay empty.
	const Rml::CompiledFilterHandle blur = renderer->CompileFilter("blur", {{"sigma", 4.0f}});
	const Rml::CompiledFilterHandle list[] = {blur};
	renderer->CompositeLayers(layer, 0, Rml::BlendMode::Blend, list);
	renderer->PopLayer();
	renderer->ReleaseFilter(blur);
	renderer->ReleaseGeometry(quad);
	renderer->EnableScissorRegion(false);
	renderer->EndFrame();

	EXPECT_GT(ScreenPixel(21, 32, SCREEN_H)[3], 0) << "spread past the quad's edge";
	EXPECT_LT(ScreenPixel(21, 32, SCREEN_H)[3], 255);
	// The point (32, 32) is the middle of the quad, 8 pixels from its edges, where the blur takes
	// little away.
	EXPECT_GT(ScreenPixel(32, 32, SCREEN_H)[3], 200) << "the centre stays bright";
	EXPECT_EQ(ScreenPixel(14, 32, SCREEN_H)[3], 0) << "nothing outside the region";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFiltersTest, WithoutARegionBlurAndShadowWorkOnTheWholeLayer)
{
	// Each x and y names a pixel outside the quad, which covers 24 to 40, so light there can come
	// from the filter alone. The shadow is the quad moved by 6 and covers 30 to 46, which takes in
	// (43, 43).
	const struct {
		std::string filter;
		Rml::Dictionary parameters;
		int x, y;
	} cases[] = {
		// light past the quad's left edge
		{"blur", {{"sigma", 4.0f}}, 21, 32},
		// the shadow's colour past the quad's lower right corner
		{"drop-shadow", {{"color", Rml::Colourb(255, 0, 255, 255)}, {"offset", Rml::Vector2f(6, 6)}}, 43, 43},
	};
	for (const auto& c : cases) {
		// Without this clear, light left by the blur case could count for the shadow.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glClear(GL_COLOR_BUFFER_BIT);
		renderer->BeginFrame();
		const Rml::LayerHandle layer = renderer->PushLayer();
		const Rml::CompiledGeometryHandle quad = Rect(24, 24, 16, 16, {255, 255, 255, 255});
		renderer->RenderGeometry(quad, {0.0f, 0.0f}, 0);
		const Rml::CompiledFilterHandle filter = renderer->CompileFilter(c.filter, c.parameters);
		const Rml::CompiledFilterHandle list[] = {filter};
		// The case depends on no scissor region being set, so this is checked right before the
		// composite that has to manage without one.
		ASSERT_FALSE(renderer->GetScissor().Valid());
		renderer->CompositeLayers(layer, 0, Rml::BlendMode::Blend, list);
		renderer->PopLayer();
		renderer->ReleaseFilter(filter);
		renderer->ReleaseGeometry(quad);
		renderer->EndFrame();
		EXPECT_GT(ScreenPixel(c.x, c.y, SCREEN_H)[3], 0) << c.filter;
		EXPECT_GT(ScreenPixel(32, 32, SCREEN_H)[3], 200) << c.filter << ": the picture itself stays";
	}
}
