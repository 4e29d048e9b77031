// Drawing through the render interface: geometry compiled once and frames
// that change nothing compile nothing, scissors and clip masks for overflow,
// layers around filters and shadows, gradient shaders with their parameters,
// transforms, image and text textures, and every handle released once.
#include "UidocTestSupport.h"

#include <map>

using namespace uidoctest;

namespace {
// Draws styled documents and checks the calls recorded by the render interface. A test loads its
// markup, runs a frame, and then reads the log by call name, by order or by the handles that link
// a compile to its later use.
class Rendering : public UidocFixture {
protected:
	Rml::ElementDocument* LoadStyled(const std::string& style, const std::string& body)
	{
		return Load("<rml><head><style>div { display: block; } " + style + "</style></head><body>" + body + "</body></rml>");
	}
};

TEST_F(Rendering, AnUnchangedSecondFrameCompilesNothing)
{
	ASSERT_NE(LoadStyled("#a { width: 100px; height: 40px; background-color: #336699; border: 2px #ffffff; "
						 "border-radius: 4px; decorator: linear-gradient(90deg, #ff0000, #0000ff); }",
						 "<div id='a'>Some text</div>"),
			  nullptr);
	Frame();
	// A gradient is drawn with RenderShader and plain geometry with RenderGeometry, so the two are
	// added to count what is drawn in a frame.
	const size_t drawn = render.Count("RenderGeometry") + render.Count("RenderShader");
	EXPECT_GT(render.Count("CompileGeometry"), 0u);
	EXPECT_EQ(render.Count("GenerateTexture"), 1u) << "one glyph atlas";
	// Emptying the log makes the counts below belong to the second frame alone.
	render.Clear();
	Frame();
	EXPECT_EQ(render.Count("CompileGeometry"), 0u);
	EXPECT_EQ(render.Count("CompileShader"), 0u);
	EXPECT_EQ(render.Count("GenerateTexture"), 0u);
	// An equal number of draws shows that the second frame reused what was compiled, rather than
	// drawing nothing.
	EXPECT_EQ(render.Count("RenderGeometry") + render.Count("RenderShader"), drawn);
	EXPECT_EQ(render.Count("ReleaseGeometry"), 0u);
}

TEST_F(Rendering, TextDrawsWithTheGlyphAtlas)
{
	ASSERT_NE(LoadStyled("#t { color: #ff0000; }", "<div id='t'>Hi</div>"), nullptr);
	Frame();
	const std::vector<RenderCall> atlases = render.Calls("GenerateTexture");
	ASSERT_EQ(atlases.size(), 1u);
	// The record of a generated texture holds its size in the rectangle's second corner.
	EXPECT_EQ(atlases[0].rect.p1.x, 512);
	bool textured = false;
	// It is enough that one draw uses the atlas, since the handle from GenerateTexture ties the
	// text to it.
	for (const RenderCall& c : render.Calls("RenderGeometry"))
		textured = textured || c.texture == atlases[0].handle;
	EXPECT_TRUE(textured);
}

TEST_F(Rendering, OverflowGivesOneScissorRegion)
{
	ASSERT_NE(LoadStyled("#clip { overflow: hidden; width: 100px; height: 50px; margin-left: 10px; }"
						 "#clip div { height: 40px; background-color: #ff0000; }",
						 "<div id='clip'><div/><div/></div><div style='height: 5px; background-color: #00ff00'/>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> regions = render.Calls("SetScissorRegion");
	ASSERT_EQ(regions.size(), 1u);
	// The box is 100 by 50 and starts at its margin of 10, hence x from 10 to 110. Its two
	// children are 80 high together and so overflow it.
	EXPECT_EQ(regions[0].rect, Rml::Rectanglei({10, 0}, {110, 50}));
	// Sequence reduces the log to the named calls in order, so this shows one switch on and one
	// switch off.
	EXPECT_EQ(render.Sequence({"EnableScissorRegion"}), "EnableScissorRegion EnableScissorRegion");
	EXPECT_TRUE(render.Calls("EnableScissorRegion")[0].flag);
	EXPECT_FALSE(render.Calls("EnableScissorRegion")[1].flag) << "the sibling after it is not clipped";
	EXPECT_EQ(render.Count("RenderToClipMask"), 0u);
}

TEST_F(Rendering, ARoundedClipUsesTheClipMask)
{
	ASSERT_NE(LoadStyled("#clip { overflow: hidden; width: 100px; height: 50px; border-radius: 10px; }"
						 "#clip div { height: 40px; background-color: #ff0000; }"
						 "#clip #inner { overflow: hidden; border-radius: 5px; width: 50px; }"
						 "#inner div { background-color: #00ff00; height: 10px; }",
						 "<div id='clip'><div id='inner'><div/></div></div>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> masks = render.Calls("RenderToClipMask");
	// The inner box also matches "#clip div" and so has a background, which is drawn under the
	// outer clip alone: one Set. Its child needs both clips, and the mask is built afresh for it:
	// a Set for the outer shape and an Intersect for the inner.
	ASSERT_EQ(masks.size(), 3u);
	EXPECT_EQ(masks[0].operation, static_cast<int>(Rml::ClipMaskOperation::Set));
	EXPECT_EQ(masks[1].operation, static_cast<int>(Rml::ClipMaskOperation::Set)) << "the nested clip sets the outer again";
	EXPECT_EQ(masks[2].operation, static_cast<int>(Rml::ClipMaskOperation::Intersect)) << "and intersects its own";
	// A scissor is a plain rectangle and cannot follow rounded corners, so none is expected here.
	EXPECT_EQ(render.Count("SetScissorRegion"), 0u);
	EXPECT_TRUE(render.Calls("EnableClipMask").front().flag);
	// The mask has to be off at the end, or it would clip what is drawn later.
	EXPECT_FALSE(render.Calls("EnableClipMask").back().flag);
}

TEST_F(Rendering, ABlurFilterDrawsInsideItsOwnLayer)
{
	ASSERT_NE(LoadStyled("#f { filter: blur(4px) brightness(50%); width: 50px; height: 50px; background-color: #ffffff; }",
						 "<div id='f'/>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> filters = render.Calls("CompileFilter");
	// One filter is compiled per function, in the order of the style. The blur radius arrives as
	// sigma in pixels and 50% as the factor 0.5.
	ASSERT_EQ(filters.size(), 2u);
	EXPECT_EQ(filters[0].text, "blur");
	EXPECT_FLOAT_EQ(filters[0].parameters.at("sigma").Get<float>(), 4.0f);
	EXPECT_EQ(filters[1].text, "brightness");
	EXPECT_FLOAT_EQ(filters[1].parameters.at("value").Get<float>(), 0.5f);
	// The background must be drawn between the push and the composite. Drawn earlier it would land
	// on the base layer, and the filters would miss it.
	EXPECT_EQ(render.Sequence({"PushLayer", "RenderGeometry", "CompositeLayers", "PopLayer"}),
			  "PushLayer RenderGeometry CompositeLayers PopLayer");
	const RenderCall composite = render.Calls("CompositeLayers")[0];
	// Filters apply one after another, so the list must keep the order in which the style names
	// them.
	EXPECT_EQ(composite.filters, (std::vector<uintptr_t>{filters[0].handle, filters[1].handle}));
	EXPECT_EQ(composite.texture, 0u) << "onto the base layer";
	// The source of the composite is the layer that was pushed, matched by its handle.
	EXPECT_EQ(composite.handle, render.Calls("PushLayer")[0].handle);
}

TEST_F(Rendering, ALinearGradientCompilesAShaderWithItsLineAndStops)
{
	ASSERT_NE(LoadStyled("#g { width: 200px; height: 100px; decorator: linear-gradient(to right, #ff0000, #0000ff 80%); }",
						 "<div id='g'/>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> shaders = render.Calls("CompileShader");
	ASSERT_EQ(shaders.size(), 1u);
	EXPECT_EQ(shaders[0].text, "linear-gradient");
	const Rml::Dictionary& p = shaders[0].parameters;
	// The gradient line runs left to right through the middle of the 200 by 100 box, so both ends
	// have y = 50.
	EXPECT_EQ(p.at("p0").Get<Rml::Vector2f>(), Rml::Vector2f(0.0f, 50.0f));
	EXPECT_EQ(p.at("p1").Get<Rml::Vector2f>(), Rml::Vector2f(200.0f, 50.0f));
	EXPECT_FALSE(p.at("repeating").Get<bool>());
	const Rml::ColorStopList stops = p.at("color_stop_list").Get<Rml::ColorStopList>();
	ASSERT_EQ(stops.size(), 2u);
	EXPECT_EQ(stops[0].color, Rml::ColourbPremultiplied(255, 0, 0, 255));
	// The first stop gives no position and defaults to the start of the line. The second has 80%,
	// passed on as 0.8.
	EXPECT_FLOAT_EQ(stops[0].position.number, 0.0f);
	EXPECT_FLOAT_EQ(stops[1].position.number, 0.8f);
	const std::vector<RenderCall> draws = render.Calls("RenderShader");
	ASSERT_EQ(draws.size(), 1u);
	// The draw must use the handle returned by the compile, which shows that it is this gradient
	// that reaches the screen.
	EXPECT_EQ(draws[0].handle, shaders[0].handle);
}

TEST_F(Rendering, OtherGradientsAndTheCreationShader)
{
	ASSERT_NE(LoadStyled("#r { width: 100px; height: 60px; decorator: radial-gradient(circle closest-side at 25% 50%, #ffffff, #000000); }"
						 "#c { width: 100px; height: 60px; decorator: conic-gradient(from 90deg, #ffffff, #000000); }"
						 "#s { width: 100px; height: 60px; decorator: shader(creation); }",
						 "<div id='r'/><div id='c'/><div id='s'/>"),
			  nullptr);
	Frame();
	// Keyed by shader name, so the checks do not depend on the order in which the three are
	// compiled.
	std::map<std::string, Rml::Dictionary> byName;
	for (const RenderCall& c : render.Calls("CompileShader"))
		byName[c.text] = c.parameters;
	ASSERT_EQ(byName.size(), 3u);
	// The centre is 25% of 100 and 50% of 60, which is (25, 30).
	EXPECT_EQ(byName["radial-gradient"].at("center").Get<Rml::Vector2f>(), Rml::Vector2f(25.0f, 30.0f));
	// The distances from the centre to the sides are 25, 75, 30 and 30. Closest-side takes 25, and
	// a circle uses it on both axes.
	EXPECT_EQ(byName["radial-gradient"].at("radius").Get<Rml::Vector2f>(), Rml::Vector2f(25.0f, 25.0f));
	// The style gives degrees and the shader gets radians: 90 degrees is half of pi.
	EXPECT_NEAR(byName["conic-gradient"].at("angle").Get<float>(), 1.5707963f, 1e-5f);
	EXPECT_EQ(byName["shader"].at("value").Get<std::string>(), "creation");
	EXPECT_EQ(byName["shader"].at("dimensions").Get<Rml::Vector2f>(), Rml::Vector2f(100.0f, 60.0f));
}

TEST_F(Rendering, OuterShadowsAreClippedOutsideTheBoxAndBlurredInALayer)
{
	ASSERT_NE(LoadStyled("#s { width: 40px; height: 40px; background-color: #ffffff; box-shadow: 4px 4px 6px #000000, 0px 0px 0px 2px #ff0000; }",
						 "<div id='s'/>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> masks = render.Calls("RenderToClipMask");
	ASSERT_EQ(masks.size(), 1u);
	// The inverse mask lets drawing through outside the box, so the shadows do not show beneath
	// it. One mask serves both shadows.
	EXPECT_EQ(masks[0].operation, static_cast<int>(Rml::ClipMaskOperation::SetInverse));
	const std::vector<RenderCall> filters = render.Calls("CompileFilter");
	ASSERT_EQ(filters.size(), 1u) << "only the blurred shadow has a filter";
	// The blur length in the style is twice the sigma: 6 px gives 3. The second shadow has a
	// spread but no blur, so it needs neither a filter nor a layer.
	EXPECT_FLOAT_EQ(filters[0].parameters.at("sigma").Get<float>(), 3.0f);
	EXPECT_EQ(render.Count("PushLayer"), 1u);
	EXPECT_FALSE(render.Calls("EnableClipMask").back().flag) << "the mask is off again for the box itself";
}

TEST_F(Rendering, InsetShadowsAreClippedToThePaddingArea)
{
	ASSERT_NE(LoadStyled("#s { margin-left: 10px; width: 40px; height: 30px; border: 2px #ffffff; background-color: #808080; "
						 "box-shadow: inset 2px 2px 4px #000000; }"
						 "#r { width: 40px; height: 30px; border-radius: 6px; box-shadow: inset 0px 0px 0px 3px #ff0000; }",
						 "<div id='s'/><div id='r'/>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> regions = render.Calls("SetScissorRegion");
	ASSERT_EQ(regions.size(), 1u);
	// The margin of 10 and the border of 2 put the padding area at (12, 2). With no padding it is
	// as large as the content, 40 by 30, and so ends at (52, 32).
	EXPECT_EQ(regions[0].rect, Rml::Rectanglei({12, 2}, {52, 32})) << "the padding area of the square box";
	const std::vector<RenderCall> filters = render.Calls("CompileFilter");
	// Of the two inset shadows one is blurred, by 4 px, which gives a sigma of 2.
	ASSERT_EQ(filters.size(), 1u);
	EXPECT_FLOAT_EQ(filters[0].parameters.at("sigma").Get<float>(), 2.0f);
	const std::vector<RenderCall> masks = render.Calls("RenderToClipMask");
	ASSERT_EQ(masks.size(), 1u) << "the rounded box clips its shadow with a mask";
	EXPECT_EQ(masks[0].operation, static_cast<int>(Rml::ClipMaskOperation::Set));
	// The scissor stays on until the blurred layer has been composited, as the blur would
	// otherwise spill over the border. The rounded box adds nothing to this list: it has no blur
	// and clips by mask.
	EXPECT_EQ(render.Sequence({"EnableScissorRegion", "PushLayer", "CompositeLayers", "PopLayer"}),
			  "EnableScissorRegion PushLayer CompositeLayers PopLayer EnableScissorRegion");
}

TEST_F(Rendering, TransformsReachTheInterfaceAndHitTests)
{
	Rml::ElementDocument* doc = LoadStyled("#t { position: absolute; left: 100px; top: 100px; width: 100px; height: 20px; "
										   "background-color: #ffffff; transform: rotate(90deg); }",
										   "<div id='t'/>");
	ASSERT_NE(doc, nullptr);
	Frame();
	const std::vector<RenderCall> transforms = render.Calls("SetTransform");
	ASSERT_GE(transforms.size(), 2u);
	// The transform is set for the element and taken back afterwards, so the last call has to
	// carry none.
	EXPECT_TRUE(transforms.front().flag);
	EXPECT_FALSE(transforms.back().flag);
	// Turned about its centre (150, 110), the bar now stands upright.
	Rml::Element* t = doc->GetElementById("t");
	// Upright, the bar covers x from 140 to 160 and y from 60 to 160. The point (150, 70) is
	// inside now but was above the unturned bar, while (110, 110) was inside and no longer is.
	EXPECT_TRUE(t->IsPointWithinElement({150.0f, 70.0f}));
	EXPECT_FALSE(t->IsPointWithinElement({110.0f, 110.0f}));
	// The search through the context must use the same transform, as y = 150 is far below the
	// unturned bar, which ended at 120.
	EXPECT_EQ(context->GetElementAtPoint({150.0f, 150.0f}), t);
}

TEST_F(Rendering, ImagesLoadOnceFromPathsRelativeToTheirSheet)
{
	// One path is quoted and the other is not, and both must resolve to the same file, or the
	// texture would load twice.
	files.Add("ui/skin/look.rcss", "#i { width: 32px; height: 32px; decorator: image(\"../img/a.png\"); }"
								   "#j { width: 16px; height: 16px; decorator: image(../img/a.png); }");
	render.textureSizes["ui/img/a.png"] = {64, 64};
	ASSERT_NE(Load("<rml><head><link type='text/rcss' href='skin/look.rcss'/></head><body><div id='i'/><div id='j'/></body></rml>"),
			  nullptr);
	Frame();
	const std::vector<RenderCall> loads = render.Calls("LoadTexture");
	ASSERT_EQ(loads.size(), 1u) << "one texture for both";
	// The path is resolved against the sheet in ui/skin, which gives ui/img. Resolved against the
	// document, which lies in ui, it would lose that folder.
	EXPECT_EQ(loads[0].text, "ui/img/a.png");
	size_t textured = 0;
	for (const RenderCall& c : render.Calls("RenderGeometry"))
		textured += c.texture == loads[0].handle;
	EXPECT_EQ(textured, 2u);
}

TEST_F(Rendering, UnloadingReleasesEveryHandleOnce)
{
	// The styles bring in geometry, a gradient shader, a blur filter and a rounded clip, so that
	// the kinds of handle counted below are all in use.
	Rml::ElementDocument* doc = LoadStyled(
		"#a { width: 100px; height: 40px; background-color: #336699; filter: blur(2px); decorator: linear-gradient(#ff0000, #00ff00); }"
		"#b { overflow: hidden; border-radius: 3px; height: 20px; } #b div { background-color: #ffffff; height: 30px; }",
		"<div id='a'>text</div><div id='b'><div>inside</div></div>");
	ASSERT_NE(doc, nullptr);
	Frame();
	// Maps each handle to the number of its releases. Geometry, shaders and filters share the map,
	// so the count relies on the recorder not giving the same number to two kinds.
	std::map<uintptr_t, int> made;
	for (const char* kind : {"CompileGeometry", "CompileShader", "CompileFilter"})
		for (const RenderCall& c : render.Calls(kind))
			made[c.handle] = 0;
	doc->Close();
	// The document is destroyed in the update, not in Close, so the releases are complete only
	// after it.
	context->Update();
	for (const char* kind : {"ReleaseGeometry", "ReleaseShader", "ReleaseFilter"})
		for (const RenderCall& c : render.Calls(kind))
			if (made.count(c.handle))
				++made[c.handle];
	for (const auto& [handle, releases] : made)
		EXPECT_EQ(releases, 1) << "handle " << handle;
	EXPECT_TRUE(render.badReleases.empty());
	// The log still holds the draws of the first frame, so it is emptied before the last frame is
	// counted.
	render.Clear();
	Frame();
	EXPECT_EQ(render.Count("RenderGeometry"), 0u) << "nothing is drawn from the unloaded document";
}
} // namespace
