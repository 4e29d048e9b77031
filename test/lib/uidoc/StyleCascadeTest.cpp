// The cascade: selector weight and order, the style attribute, inheritance,
// pseudo-classes that follow input, themes; selectors; value parsing at its
// limits; merged and combined sheets; and the indexed rule lookup against a
// plain scan of every rule.
#include "UidocTestSupport.h"

#include "lib/uidoc/ColourParser.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/PropertyDefinitions.h"
#include "lib/uidoc/Selector.h"
#include "lib/uidoc/StyleSheet.h"

#include <functional>

using namespace uidoctest;

namespace {
// The helpers read doc without a null check, so a test sets it from Load and asserts it before
// calling them. Load ends with one Update, so the first reads see settled styles. After later
// input or a theme change, a test calls context->Update() before it reads again.
class StyleCascade : public UidocFixture {
protected:
	Rml::ElementDocument* doc = nullptr;
	Rml::Element* Get(const char* id) { return doc->GetElementById(id); }
	std::string Colour(const char* id) { return Rml::ColourToString(Get(id)->GetComputedValues().color); }
	// Returns the bare number and drops the unit, so it only suits lengths known to be in pixels;
	// an auto width has to be asked for with IsAuto().
	float Width(const char* id) { return Get(id)->GetComputedValues().width.value; }
};

TEST_F(StyleCascade, WeightOrderAttributeAndInheritanceDecide)
{
	doc = Load(R"(<rml><head><style>
		div { width: 10px; }
		.c { width: 20px; }
		#i { width: 30px; }
		.a { width: 11px; }
		.b { width: 22px; }
		.d { width: 44px; }
		.a2 { width: 33px; }
		#s { width: 5px; }
		#p { color: #ff0000; width: 100px; }
	</style></head><body>
		<div id="i" class="c"/>
		<div id="cl" class="c"/>
		<div id="t"/>
		<div id="ab" class="b a"/>
		<div id="da" class="a2 d"/>
		<div id="s" style="width: 50px"/>
		<div id="p"><span id="child"/></div>
	</body></rml>)");
	ASSERT_NE(doc, nullptr);
	struct Case {
		const char* id;
		float width;
		const char* why;
	};
	// In "ab" and "da" the two classes weigh the same, so only sheet position can decide: .b
	// follows .a and gives 22 over 11, while .a2 follows .d and gives 33 over 44. Since the larger
	// number wins once and the smaller once, picking by value could not pass both.
	const Case cases[] = {
		{"i", 30.0f, "an id outweighs a class and a type"},
		{"cl", 20.0f, "a class outweighs a type"},
		{"t", 10.0f, "a type alone"},
		{"ab", 22.0f, "at equal weight the later rule wins, whatever the class order"},
		{"da", 33.0f, "the later rule again, the other way round"},
		{"s", 50.0f, "the style attribute outweighs every sheet"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_FLOAT_EQ(Width(c.id), c.width);
	}
	// No rule targets the span, so its red can only come from #p. The same rule sets a width of
	// 100px, which must stay behind on the parent.
	EXPECT_EQ(Colour("child"), "#ff0000ff") << "colour is inherited";
	EXPECT_TRUE(Get("child")->GetComputedValues().width.IsAuto()) << "width is not";
	EXPECT_EQ(Get("s")->GetProperty("width")->ToString(), "50px");
}

TEST_F(StyleCascade, HoverFollowsTheMouse)
{
	// The box needs a fixed 100 by 100 size so that the point (50, 50) lands on it and (500, 500)
	// misses it.
	doc = Load(R"(<rml><head><style>
		#box { display: block; width: 100px; height: 100px; color: #808080; }
		#box:hover { color: #00ff00; }
	</style></head><body><div id="box"/></body></rml>)");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(Colour("box"), "#808080ff");
	EXPECT_FALSE(context->ProcessMouseMove(50, 50, 0)) << "the move over a document is consumed";
	// The colour is read from computed values, which are brought up to date by Update, so each
	// pointer change is followed by one before the check.
	context->Update();
	EXPECT_TRUE(Get("box")->IsPseudoClassSet("hover"));
	EXPECT_EQ(Colour("box"), "#00ff00ff");
	EXPECT_TRUE(context->ProcessMouseMove(500, 500, 0)) << "a move over nothing is not";
	context->Update();
	EXPECT_EQ(Colour("box"), "#808080ff");
	// The pointer goes back over the box first, so that leaving has a hover to end; without this
	// move the last check would hold even if ProcessMouseLeave did nothing.
	context->ProcessMouseMove(50, 50, 0);
	context->ProcessMouseLeave();
	context->Update();
	EXPECT_EQ(Colour("box"), "#808080ff");
}

TEST_F(StyleCascade, ThemeBlocksApplyOnlyWhileTheirThemeIsActive)
{
	// The themed p rule has the same weight as the plain p rule and comes after it, so it wins the
	// tie while it applies. The block has to be skipped at first, or the first colour check would
	// already see #111111.
	doc = Load(R"(<rml><head><style>
		p { color: #eeeeee; }
		@media (theme: dark) { p { color: #111111; } }
		p.late { color: #222222; }
	</style></head><body><p id="p">x</p><p id="late" class="late">y</p></body></rml>)");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(Colour("p"), "#eeeeeeff");
	// The theme is switched on the context with the document still loaded, and the flag can be
	// read before the Update that restyles the paragraphs.
	context->ActivateTheme("dark", true);
	EXPECT_TRUE(context->IsThemeActive("dark"));
	context->Update();
	EXPECT_EQ(Colour("p"), "#111111ff");
	EXPECT_EQ(Colour("late"), "#222222ff") << "a later plain rule still wins over the theme block";
	context->ActivateTheme("dark", false);
	context->Update();
	EXPECT_EQ(Colour("p"), "#eeeeeeff");
}

TEST_F(StyleCascade, SelectorsMatchAsWritten)
{
	// #deep sits inside #inner, which makes it a grandchild of #outer. That separates the
	// descendant selector, which must match it, from the child selector, which must not. The empty
	// checked and disabled attributes count as set by being present.
	doc = Load(R"(<rml><body>
		<div id="outer" class="panel">
			<p id="first" title="hi" class="x y">a</p>
			<span id="mid">b</span>
			<div id="inner"><p id="deep">c</p></div>
			<input id="box" type="checkbox" checked="" disabled=""/>
		</div>
	</body></rml>)");
	ASSERT_NE(doc, nullptr);
	struct Case {
		const char* selector;
		const char* id;
		bool matches;
		const char* why;
	};
	const Case cases[] = {
		{"p", "first", true, "type"},
		{"*", "mid", true, "universal"},
		{".x.y", "first", true, "two classes"},
		{".x.z", "first", false, "a missing class"},
		{"#outer p", "deep", true, "descendant"},
		{"#outer > p", "deep", false, "child, not grandchild"},
		{"#outer > p", "first", true, "child"},
		{"[title]", "first", true, "attribute present"},
		{"[title=hi]", "first", true, "attribute value"},
		{"[title=\"ho\"]", "first", false, "another value"},
		{"p:first-child", "first", true, "first child"},
		{"input:last-child", "box", true, "last child"},
		{"span:first-child", "mid", false, "not the first"},
		{"input:checked:disabled", "box", true, "pseudo-classes from attributes"},
		{".panel div p", "deep", true, "descendants over two levels"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Get(c.id)->Matches(c.selector), c.matches) << c.selector;
	}
	Rml::ElementList found;
	doc->QuerySelectorAll(found, "p");
	EXPECT_EQ(found.size(), 2u);
	EXPECT_EQ(doc->QuerySelector("#inner p"), Get("deep"));
	// Closest climbs from #deep past #inner, which has no class, to the panel that holds both.
	EXPECT_EQ(Get("deep")->Closest(".panel"), Get("outer"));
	EXPECT_EQ(doc->QuerySelector("p:"), nullptr) << "a malformed selector finds nothing";
}

// This is a plain TEST without the fixture, so declarations are parsed with no context, document
// or host interfaces set up by the test.
TEST(StyleValueParsing, OutsideValuesClampOrAreRefused)
{
	struct Case {
		const char* name;
		const char* value;
		bool parses;
		const char* text;
		const char* why;
	};
	// The text column is what the parsed property prints, not the input: an alpha of 0.5 is 127.5
	// of 255 and comes out as 80 in hex (128), and each digit of #abc is doubled with a full alpha
	// added. Refused rows leave the text empty because it is not compared.
	const Case cases[] = {
		{"width", "100px", true, "100px", "a plain length"},
		{"width", "1e30px", true, "1000000px", "a huge length clamps"},
		{"width", "-1e40px", true, "-1000000px", "and a huge negative one"},
		{"width", "nanpx", false, "", "NaN is refused"},
		{"width", "12", false, "", "a bare number is not a length"},
		{"width", "0", true, "0px", "but zero is"},
		{"width", "50%", true, "50%", "percentages"},
		{"margin-left", "3dp", true, "3dp", "dp"},
		{"font-size", "1.5em", true, "1.5em", "em"},
		{"width", "10pt", false, "", "an unknown unit"},
		{"opacity", "50%", true, "0.5", "a percentage as a fraction"},
		{"display", "flex", true, "flex", "a keyword"},
		{"display", "grid", false, "", "an unknown keyword"},
		{"color", "rgba(255, 0, 0, 0.5)", true, "#ff000080", "a fractional alpha"},
		{"color", "#abc", true, "#aabbccff", "short hex"},
		{"z-index", "auto", true, "auto", "auto"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A new dictionary for each case keeps a property stored by an earlier width row from
		// satisfying the lookup of a later one.
		Rml::PropertyDictionary out;
		EXPECT_EQ(Rml::StyleProperties::ParseDeclaration(out, c.name, c.value, 0), c.parses);
		if (c.parses) {
			const Rml::Property* p = out.Get(Rml::StyleProperties::GetId(c.name));
			ASSERT_NE(p, nullptr);
			EXPECT_EQ(p->ToString(), c.text);
		}
	}
	Rml::PropertyDictionary shorthand;
	// With three values the second serves both sides, so the left margin is 2px although no fourth
	// value is given, and the third is the bottom.
	ASSERT_TRUE(Rml::StyleProperties::ParseDeclaration(shorthand, "margin", "1px 2px 3px", 0));
	EXPECT_EQ(shorthand.Get(Rml::PropertyId::MarginLeft)->ToString(), "2px");
	EXPECT_EQ(shorthand.Get(Rml::PropertyId::MarginBottom)->ToString(), "3px");
}

TEST(StyleSheets, MergingAndCombiningKeepTheOrderThatDecidesTies)
{
	Rml::SharedPtr<Rml::StyleSheetContainer> first = Rml::Factory::InstanceStyleSheetString(".a { width: 1px; }");
	Rml::SharedPtr<Rml::StyleSheetContainer> second = Rml::Factory::InstanceStyleSheetString(".a { width: 2px; } .b {}");
	const Rml::SharedPtr<Rml::StyleSheetContainer> combined = first->CombineStyleSheetContainer(*second);
	const Rml::StyleSheet* sheet = combined->GetCompiledStyleSheet({}, nullptr);
	// One rule from the first sheet and two from the second make three, so the empty .b rule is
	// kept as an entry too.
	ASSERT_EQ(sheet->GetRules().size(), 3u);
	EXPECT_EQ(sheet->GetRules()[0].rule->properties.Get(Rml::PropertyId::Width)->ToString(), "1px");
	// Both .a rules weigh the same, so the order number alone lets the second sheet's 2px win. It
	// has to keep rising across the seam between the sheets.
	EXPECT_LT(sheet->GetRules()[0].order, sheet->GetRules()[1].order);
	Rml::StyleSheet merged;
	merged.MergeStyleSheet(*second->GetCompiledStyleSheet({}, nullptr));
	// The sheets are merged in the opposite order here, so the 1px rule of the first sheet must
	// now come last.
	merged.MergeStyleSheet(*first->GetCompiledStyleSheet({}, nullptr));
	EXPECT_EQ(merged.GetRules().back().rule->properties.Get(Rml::PropertyId::Width)->ToString(), "1px");
}

TEST_F(StyleCascade, TheIndexFindsWhatAScanOfEveryRuleFinds)
{
	std::string sheet;
	// The rules put their distinguishing part in different places: a class on the element itself,
	// an id on an ancestor, a class on the parent. Because of i % 7 the third selector repeats,
	// with div.c0 > span written nine times, so many matches tie on weight. Classes and ids from
	// 40 up match no element.
	for (int i = 0; i < 60; ++i)
		sheet += ".c" + std::to_string(i) + " { width: " + std::to_string(i) + "px; }\n#e" + std::to_string(i) +
				 " span { height: 1px; }\ndiv.c" + std::to_string(i % 7) + " > span { color: #010203; }\n";
	sheet += "* { opacity: 0.9; } [data-x] { top: 1px; } [data-x=\"1\"] > span { right: 1px; } "
			 "span:first-child { left: 2px; } body div#e3.c3 > span:last-child { bottom: 1px; }";
	std::string body;
	// An element such as e8 carries c8 and c1 and so matches two width rules. Elements e0 to e6
	// name the same class twice, which must not make a rule appear twice in the result.
	for (int i = 0; i < 40; ++i)
		body += "<div id=\"e" + std::to_string(i) + "\" class=\"c" + std::to_string(i) + " c" + std::to_string(i % 7) +
				"\" data-x=\"1\"><span>a</span><span>b</span></div>";
	doc = Load("<rml><head><style>" + sheet + "</style></head><body>" + body + "</body></rml>");
	ASSERT_NE(doc, nullptr);
	const Rml::StyleSheet* compiled = doc->GetStyleSheet();
	size_t checked = 0;
	// Walked as the library walks: down the tree with a filter of the ancestors.
	const std::function<void(Rml::Element&, Rml::AncestorFilter&)> walk = [&](Rml::Element& e, Rml::AncestorFilter& filter) {
		std::vector<const Rml::StyleSheet::RuleEntry*> indexed;
		compiled->FindMatchingRules(e, indexed, &filter);
		std::vector<const Rml::StyleSheet::RuleEntry*> scanned;
		// Nothing is scanned for a text node, so the indexed lookup must also return an empty list
		// for it.
		if (!e.IsTextNode())
			for (const Rml::StyleSheet::RuleEntry& r : compiled->GetRules())
				if (r.rule->selector.Matches(e))
					scanned.push_back(&r);
		// The lookup returns matches from weakest to strongest, so the scan is sorted by
		// specificity and then by order before the two lists are compared.
		std::sort(scanned.begin(), scanned.end(), [](auto a, auto b) {
			const int sa = a->rule->selector.specificity, sb = b->rule->selector.specificity;
			return sa != sb ? sa < sb : a->order < b->order;
		});
		// The lists hold pointers into the same compiled sheet, so equality means the very same
		// entries in the same sequence, not merely rules that look alike.
		EXPECT_EQ(indexed, scanned) << e.GetAddress();
		++checked;
		// The element joins the filter only after its own lookup and leaves it once its children
		// are done, so each lookup sees ancestors and never the element itself or a sibling's
		// branch.
		filter.Push(e);
		for (int i = 0; i < e.GetNumChildren(); ++i)
			walk(*e.GetChild(i), filter);
		filter.Pop();
	};
	Rml::AncestorFilter filter;
	walk(*doc, filter);
	// Forty divs with two spans each are 120 elements before text nodes, so a walk that ended
	// early would fail here instead of passing with little compared.
	EXPECT_GT(checked, 100u);
}
} // namespace
