// Layout: box sizing, percentages, text wrapping, flex growth, justification
// and centring, absolute and relative positioning, replaced elements, and the
// scroll, offset and client values of a scrolling box.
#include "UidocTestSupport.h"

#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FontEngineInterface.h"

using namespace uidoctest;

namespace {
// Holds a border box: its absolute top left corner and its size, in pixels. It stays an aggregate
// so that the case table can write it in braces and a failed lookup can return zeros.
struct Rect {
	float x, y, w, h;
};

// Loads small styled documents and compares the pixel geometry that layout gives their elements.
// Most expected numbers are worked out by hand from the styles, while those for text are derived
// from the measured font.
class Layout : public UidocFixture {
protected:
	Rect BorderRect(Rml::ElementDocument* doc, const char* id)
	{
		Rml::Element* e = doc->GetElementById(id);
		// ASSERT_NE cannot be used in a function that returns a value, so a missing element is
		// reported here and the guard below avoids dereferencing null.
		EXPECT_NE(e, nullptr) << id;
		if (!e)
			return {};
		const Rml::Vector2f at = e->GetAbsoluteOffset(Rml::BoxArea::Border);
		return {at.x, at.y, e->GetOffsetWidth(), e->GetOffsetHeight()};
	}
};

TEST_F(Layout, BoxesSizeAndPlaceAsTheirStyleSays)
{
	// One row is a whole document: style goes into the head, body into the body, and the element
	// named by id must end up at expected. The text in why labels a failure.
	struct Case {
		const char* style;
		const char* body;
		const char* id;
		Rect expected;
		const char* why;
	};
	// The first box is 100 + 2 * 10 + 2 * 5 = 130 wide and, being empty, 30 high. Space-between
	// has 300 - 3 * 50 = 150 px free, 75 per gap, so the middle box starts at 50 + 75 = 125. With
	// the gap of 20, each item gets (200 - 20) / 2 = 90 and the second starts at 110. With the
	// maximum, the first item would get 150 but is held at 50, so the second takes 250. Rows with
	// a width of 800 or auto margins rely on a context 800 px wide: (800 - 100) / 2 = 350.
	const Case cases[] = {
		{"#b { width: 100px; padding: 10px; border: 5px solid red; }", "<div id='b'/>", "b", {0, 0, 130, 30},
		 "content-box adds padding and border to the width"},
		{"#b { box-sizing: border-box; width: 100px; height: 60px; padding: 10px; border: 5px; }", "<div id='b'/>", "b",
		 {0, 0, 100, 60}, "border-box keeps them inside"},
		{"#p { width: 400px; height: 200px; } #c { width: 50%; height: 25%; margin-left: 10%; }",
		 "<div id='p'><div id='c'/></div>", "c", {40, 0, 200, 50}, "percentages of the containing block"},
		{"#p { display: flex; width: 300px; } #a { flex: 1; } #b { flex: 2; }",
		 "<div id='p'><div id='a'/><div id='b'/></div>", "b", {100, 0, 200, 0}, "flex 1 : 2 shares 300 px as 100 and 200"},
		{"#p { display: flex; width: 300px; } #a { flex: 1; } #b { flex: 2; }",
		 "<div id='p'><div id='a'/><div id='b'/></div>", "a", {0, 0, 100, 0}, "the first of them"},
		{"#p { display: flex; width: 300px; justify-content: space-between; } div div { width: 50px; height: 10px; }",
		 "<div id='p'><div/><div id='m'/><div/></div>", "m", {125, 0, 50, 10}, "space-between spreads the free space"},
		{"#p { display: flex; width: 300px; height: 200px; justify-content: center; align-items: center; }"
		 "#c { width: 100px; height: 50px; }",
		 "<div id='p'><div id='c'/></div>", "c", {100, 75, 100, 50}, "centring on both axes"},
		{"#p { display: flex; flex-direction: column; height: 90px; } #a { flex: 2; } #b { flex: 1; }",
		 "<div id='p'><div id='a'/><div id='b'/></div>", "b", {0, 60, 800, 30}, "a column shares its height"},
		{"#p { display: flex; width: 200px; gap: 20px; } #a { flex: 1; } #b { flex: 1; }",
		 "<div id='p'><div id='a'/><div id='b'/></div>", "b", {110, 0, 90, 0}, "a gap comes out of the free space"},
		{"#p { display: flex; width: 300px; } #a { flex: 1; max-width: 50px; } #b { flex: 1; }",
		 "<div id='p'><div id='a'/><div id='b'/></div>", "b", {50, 0, 250, 0}, "a frozen maximum leaves the rest"},
		{"#r { position: relative; left: 30px; top: 40px; padding: 5px; width: 200px; height: 100px; }"
		 "#a { position: absolute; left: 10px; top: 20px; width: 50px; height: 50px; }",
		 "<div id='r'><div id='a'/></div>", "a", {40, 60, 50, 50}, "absolute within the relative ancestor's padding box"},
		{"#r { position: relative; width: 200px; height: 100px; }"
		 "#a { position: absolute; right: 0px; bottom: 0px; width: 50px; height: 20px; }",
		 "<div id='r'><div id='a'/></div>", "a", {150, 80, 50, 20}, "right and bottom offsets"},
		{"#c { width: 100px; height: 20px; margin-left: auto; margin-right: auto; }", "<div id='c'/>", "c",
		 {350, 0, 100, 20}, "auto side margins centre a block"},
		{"#a { height: 10px; } #n { display: none; height: 50px; } #b { height: 10px; }",
		 "<div id='a'/><div id='n'/><div id='b'/>", "b", {0, 10, 800, 10}, "display none takes no room"},
		{"#x { display: inline-block; width: 30px; height: 10px; } #y { display: inline-block; width: 40px; height: 10px; }",
		 "<div><span id='x'/><span id='y'/></div>", "y", {30, 0, 40, 10}, "inline-blocks sit side by side"},
		{"#m { min-width: 120px; max-height: 5px; height: 50px; width: 10px; }", "<div id='m'/>", "m", {0, 0, 120, 5},
		 "min and max win"},
	};
	for (const Case& c : cases) {
		// Adds the row's description to failures inside this pass of the loop, which otherwise
		// would all point at the same few lines.
		SCOPED_TRACE(c.why);
		Rml::ElementDocument* doc =
			Load(std::string("<rml><head><style>body { font-size: 10px; line-height: 1; } ") + c.style +
				 "</style></head><body>" + c.body + "</body></rml>");
		ASSERT_NE(doc, nullptr);
		// The rectangle is a copy of plain numbers, so it does not depend on the document that is
		// closed below.
		const Rect r = BorderRect(doc, c.id);
		EXPECT_FLOAT_EQ(r.x, c.expected.x);
		EXPECT_FLOAT_EQ(r.y, c.expected.y);
		EXPECT_FLOAT_EQ(r.w, c.expected.w);
		EXPECT_FLOAT_EQ(r.h, c.expected.h);
		// Close only queues the removal and the update completes it, so each row is laid out
		// without the documents of the rows before it.
		doc->Close();
		context->Update();
	}
}

TEST_F(Layout, TextWrapsAtTheWidthOfItsBlock)
{
	// The font is put among the in-memory files under the path that LoadFontFace then asks for. It
	// must be loaded before the document, whose text is measured with it.
	files.Add("fonts/DejaVuSansMono.ttf", FontBytes("DejaVuSansMono.ttf"));
	ASSERT_TRUE(Rml::LoadFontFace("fonts/DejaVuSansMono.ttf"));
	Rml::FontEngineInterface* fonts = Rml::GetFontEngineInterface();
	const Rml::FontFaceHandle face =
		fonts->GetFontFaceHandle("DejaVu Sans Mono", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 20);
	ASSERT_NE(face, 0u);
	const float glyph = fonts->GetStringWidth(face, "a");
	// The paragraph's width is computed from this value, so a zero would make the rest of the test
	// meaningless.
	ASSERT_GT(glyph, 0.0f);
	EXPECT_FLOAT_EQ(fonts->GetStringWidth(face, "aaaaaaaaaa"), glyph * 10.0f) << "a monospaced face";
	// Room for 8.5 characters lies well between the 7 of "aaa bbb" and the 11 of the full text, so
	// cutting the fraction off cannot change where the line breaks. Deriving it from the glyph
	// keeps the test independent of the face's exact metrics.
	const std::string width = std::to_string(static_cast<int>(glyph * 8.5f)) + "px";
	Rml::ElementDocument* doc = Load("<rml><head><style>p { font-family: \"DejaVu Sans Mono\"; font-size: 20px; "
									 "line-height: 30px; width: " + width + "; }</style></head>"
									 "<body><p id='p'>aaa bbb ccc</p></body></rml>");
	ASSERT_NE(doc, nullptr);
	auto* text = static_cast<Rml::ElementText*>(doc->GetElementById("p")->GetChild(0));
	ASSERT_EQ(text->GetLines().size(), 2u);
	// The space at which the line breaks belongs to neither line.
	EXPECT_EQ(text->GetLines()[0].text, "aaa bbb");
	EXPECT_EQ(text->GetLines()[1].text, "ccc");
	EXPECT_FLOAT_EQ(text->GetLines()[1].position.x, 0.0f);
	// Lines are placed one line height apart, so two lines of 30 px also make the paragraph 60 px
	// high.
	EXPECT_FLOAT_EQ(text->GetLines()[1].position.y - text->GetLines()[0].position.y, 30.0f);
	EXPECT_FLOAT_EQ(doc->GetElementById("p")->GetOffsetHeight(), 60.0f);
}

TEST_F(Layout, LineBreaksAndAlignment)
{
	files.Add("fonts/DejaVuSansMono.ttf", FontBytes("DejaVuSansMono.ttf"));
	ASSERT_TRUE(Rml::LoadFontFace("fonts/DejaVuSansMono.ttf"));
	Rml::ElementDocument* doc = Load("<rml><head><style>p { font-family: \"DejaVu Sans Mono\"; font-size: 20px; "
									 "line-height: 20px; width: 400px; text-align: right; }"
									 "pre { white-space: pre; }</style></head>"
									 "<body><p id='p'>one<br/>two</p><pre id='pre'>a  b\nc</pre></body></rml>");
	ASSERT_NE(doc, nullptr);
	// The children of the paragraph are "one", the br element and "two", hence index 2.
	auto* two = static_cast<Rml::ElementText*>(doc->GetElementById("p")->GetChild(2));
	ASSERT_EQ(two->GetLines().size(), 1u);
	// Line positions are relative to the text element, so its absolute offset is added to get a
	// position in the document. The paragraph starts at x = 0 and is 400 wide, so the right end of
	// the line must be at 400.
	const Rml::Vector2f at = two->GetAbsoluteOffset(Rml::BoxArea::Border) + two->GetLines()[0].position;
	EXPECT_FLOAT_EQ(at.x + two->GetLines()[0].width, 400.0f) << "aligned to the right";
	EXPECT_GT(at.y, 15.0f) << "after the break";
	auto* pre = static_cast<Rml::ElementText*>(doc->GetElementById("pre")->GetChild(0));
	// The \n in the C++ literal is a real line break in the markup, and white-space: pre turns it
	// into a second line.
	ASSERT_EQ(pre->GetLines().size(), 2u);
	EXPECT_EQ(pre->GetLines()[0].text, "a  b") << "preserved spaces";
}

TEST_F(Layout, AScrollingBoxReportsItsScrollOffsetAndClientValues)
{
	Rml::ElementDocument* doc = Load(R"(<rml><head><style>
		scrollbarvertical { width: 12px; }
		#s { width: 200px; height: 100px; padding: 4px; border: 2px; overflow-y: auto; }
		#s div { height: 60px; margin-top: 10px; }
	</style></head><body><div id="s"><div id="a"/><div id="b"/><div id="c"/></div></body></rml>)");
	ASSERT_NE(doc, nullptr);
	Rml::Element* s = doc->GetElementById("s");
	// Content, padding and border on both sides: 200 + 2 * 4 + 2 * 2 = 212, and likewise 100 + 12
	// = 112 for the height.
	EXPECT_FLOAT_EQ(s->GetOffsetWidth(), 212.0f);
	EXPECT_FLOAT_EQ(s->GetOffsetHeight(), 112.0f);
	// The client area starts inside the border, so its left offset is the border width of 2.
	EXPECT_FLOAT_EQ(s->GetClientLeft(), 2.0f);
	EXPECT_FLOAT_EQ(s->GetClientWidth(), 208.0f - 12.0f) << "the scroll bar takes its width";
	EXPECT_FLOAT_EQ(s->GetClientHeight(), 108.0f);
	// Three children of 60 px, each with a 10 px margin above, plus padding make 218. That exceeds
	// the client height of 108, which is why overflow-y: auto shows a bar.
	EXPECT_FLOAT_EQ(s->GetScrollHeight(), 4.0f + 3 * 70.0f + 4.0f);
	EXPECT_FLOAT_EQ(doc->GetElementById("b")->GetOffsetTop(), 4.0f + 70.0f + 10.0f);
	EXPECT_FLOAT_EQ(doc->GetElementById("b")->GetOffsetWidth(), 200.0f - 12.0f) << "children lose the bar's width";
	EXPECT_EQ(s->GetNumChildren(), 3) << "the scroll bar is no DOM child";
	// Passing true also counts the children outside the DOM, here the scroll bar.
	EXPECT_EQ(s->GetNumChildren(true), 4);
	const float before = doc->GetElementById("b")->GetAbsoluteTop();
	// The request is far too large and is held to 218 - 108 = 110. Child b must then move up by
	// exactly that amount.
	s->SetScrollTop(1000.0f);
	EXPECT_FLOAT_EQ(s->GetScrollTop(), s->GetScrollHeight() - s->GetClientHeight()) << "scrolling stops at the end";
	EXPECT_FLOAT_EQ(doc->GetElementById("b")->GetAbsoluteTop(), before - s->GetScrollTop());
	s->SetScrollTop(0.0f);
	// From the top, c spans 154 to 214, below the 108 px in view, so bringing it into view has to
	// scroll.
	doc->GetElementById("c")->ScrollIntoView(true);
	EXPECT_GT(s->GetScrollTop(), 0.0f);
}

TEST_F(Layout, DraggingTheSliderAndPressingTheTrackScroll)
{
	Rml::ElementDocument* doc = Load(R"(<rml><head><style>
		scrollbarvertical { width: 10px; }
		#s { width: 200px; height: 100px; overflow-y: scroll; }
		#s div { height: 300px; }
	</style></head><body><div id="s"><div/></div></body></rml>)");
	ASSERT_NE(doc, nullptr);
	Rml::Element* s = doc->GetElementById("s");
	// Children outside the DOM come after the ordinary ones, so index 1 is the scroll bar. The tag
	// check below guards the index used for the slider inside it.
	Rml::Element* slider = s->GetChild(1)->GetChild(0);
	ASSERT_EQ(slider->GetTagName(), "sliderbar");
	EXPECT_NEAR(slider->GetOffsetHeight(), 100.0f / 3.0f, 0.01f) << "a third of the track, as a third is in view";
	// The slider moves through 100 - 33.3 = 66.7 px while the content moves through 300 - 100 =
	// 200 px, so one pixel of drag scrolls three.
	const float travel = 100.0f - slider->GetOffsetHeight();
	// The bar covers x from 190 to 200, and y = 10 lies on the slider, which starts at the top.
	context->ProcessMouseMove(195, 10, 0);
	// False means that the interface took the press, so it should not be passed on to whatever
	// lies behind.
	EXPECT_FALSE(context->ProcessMouseButtonDown(0, 0));
	context->ProcessMouseMove(195, static_cast<int>(10 + travel / 2.0f + 0.5f), 0);
	// Mouse positions are whole pixels, so rounding can be off by half a pixel, which is 1.5 in
	// scroll units.
	EXPECT_NEAR(s->GetScrollTop(), 100.0f, 1.5f) << "half the travel scrolls half the range";
	context->ProcessMouseMove(195, 500, 0);
	EXPECT_FLOAT_EQ(s->GetScrollTop(), 200.0f) << "and never past the end";
	context->ProcessMouseButtonUp(0, 0);
	context->ProcessMouseMove(195, 0, 0);
	EXPECT_FLOAT_EQ(s->GetScrollTop(), 200.0f) << "the drag ended with the button";
	// The slider now rests at the bottom, from about 67 to 100, so y = 2 is on the bare track
	// above it.
	context->ProcessMouseMove(195, 2, 0);
	EXPECT_FLOAT_EQ(slider->GetAbsoluteTop() + slider->GetOffsetHeight(), 100.0f) << "the bar does not scroll away";
	context->ProcessMouseButtonDown(0, 0);
	context->ProcessMouseButtonUp(0, 0);
	// A page is the visible height of 100, so the offset goes from 200 to 100.
	EXPECT_FLOAT_EQ(s->GetScrollTop(), 100.0f) << "a press on the track above the slider goes up a page";
}

// Stands in for an element with a natural size, such as an image, so that sizing can be tested
// without loading one.
class FixedSizeElement : public Rml::Element {
public:
	using Rml::Element::Element;
	bool GetIntrinsicDimensions(Rml::Vector2f& dimensions, float& ratio) override
	{
		dimensions = {64.0f, 32.0f};
		// The ratio is width over height and agrees with the dimensions, 64 / 32. Returning true
		// tells layout to treat the element as replaced.
		ratio = 2.0f;
		return true;
	}
};

TEST_F(Layout, ReplacedElementsTakeTheirIntrinsicSizeAndRatio)
{
	Rml::ElementInstancerGeneric<FixedSizeElement> instancer;
	// The factory keeps the address of this local object, so the elements it makes must be gone
	// before the test returns.
	Rml::Factory::RegisterElementInstancer("picture", &instancer);
	Rml::ElementDocument* doc = Load(R"(<rml><head><style>#w { width: 100px; } #h { height: 64px; }
		picture { display: inline-block; }</style></head>
		<body><picture id="plain"/><picture id="w"/><picture id="h"/></body></rml>)");
	ASSERT_NE(doc, nullptr);
	// One given side fixes the other through the ratio of 2: a width of 100 gives 100 / 2 = 50,
	// and a height of 64 gives 64 * 2 = 128. No white space separates the tags, so the second
	// picture starts right at 64.
	const Rect plain = BorderRect(doc, "plain"), w = BorderRect(doc, "w"), h = BorderRect(doc, "h");
	EXPECT_FLOAT_EQ(plain.w, 64.0f);
	EXPECT_FLOAT_EQ(plain.h, 32.0f);
	EXPECT_FLOAT_EQ(w.h, 50.0f) << "a given width keeps the ratio";
	EXPECT_FLOAT_EQ(h.w, 128.0f) << "a given height keeps the ratio";
	EXPECT_FLOAT_EQ(w.x, 64.0f) << "inline, after the first";
	// Unloading here, rather than leaving it to the fixture, releases the pictures while their
	// instancer still exists.
	context->UnloadAllDocuments();
	context->Update();
}
} // namespace
