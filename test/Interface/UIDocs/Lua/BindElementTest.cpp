// The Lua type `Element` and its style proxy: style text in and out, the
// children that `inner_rml` lets go, owning handles and references through
// insertions, identity, read-only members and handles that outlived their
// element.
#include "UIDocLuaTestEnv.h"

namespace {
// Each test starts with the globals `ctx`, `doc` and `box` set and the document shown. `box` holds
// two paragraphs and `scroll` one; the counts in the tests rest on this markup.
class CElementTest : public CUIDocLuaTest {
protected:
	void SetUp() override
	{
		CUIDocLuaTest::SetUp();
		// The fixed size with `overflow: scroll` is there to give `#scroll` scroll bars, which the
		// library keeps as internal children beside the paragraph.
		Write("ui/e.rml", "<rml><head><style>#scroll { overflow: scroll; width: 20px; height: 20px; }</style></head>"
		                  "<body><div id='box' title='t'><p>one</p><p>two</p></div><div id='scroll'>"
		                  "<p>x</p></div></body></rml>");
		ASSERT_EQ(Run("ctx = RmlUi.CreateContext('e') ctx.dimensions = RmlUi.Vector2i.new(64, 64) "
		              "doc = ctx:LoadDocument('ui/e.rml') doc:Show() box = doc:GetElementById('box')"),
		          "");
	}
};
} // namespace

TEST_F(CElementTest, StyleProxyReadsWritesAndEnumeratesLocalProperties)
{
	EXPECT_EQ(Run("box.style.width = '100px'"), "");
	EXPECT_EQ(Eval("box.style.width"), "100px");
	// pairs promises no order, so the entries are sorted before they are joined; otherwise the
	// text could differ between runs once there are several.
	EXPECT_EQ(Eval("(function() local n = {} for k, v in pairs(box.style) do n[#n + 1] = k .. '=' .. v end "
	               "table.sort(n) return table.concat(n, ' ') end)()"),
	          "width=100px");
	// A name with a hyphen needs brackets, since Lua would read `style.margin-left` as a
	// subtraction.
	EXPECT_EQ(Run("box.style['margin-left'] = '3px'"), "");
	EXPECT_EQ(Eval("(function() local n = 0 for k in pairs(box.style) do n = n + 1 end return n end)()"), "2");
	// Nil and the empty string both remove a local property, which takes the count from 2 to 0.
	EXPECT_EQ(Run("box.style.width = nil box.style['margin-left'] = ''"), "");
	EXPECT_EQ(Eval("(function() local n = 0 for k in pairs(box.style) do n = n + 1 end return n end)()"), "0");
	// Lua's usual conversion of numbers to strings does not apply: a length has to come as text
	// with its unit.
	EXPECT_NE(Run("box.style.width = 100").find("expected string, received number"), std::string::npos);
	EXPECT_EQ(Eval("(function() local n = 0 for k in pairs(box.style) do n = n + 1 end return n end)()"), "0")
	    << "a refused value changes nothing";
}

TEST_F(CElementTest, InnerRmlClearsDomChildrenKeepsScrollBarsAndDefersTheirEnd)
{
	// The update lays the document out first, so that any scroll bars exist before the children
	// are looked at.
	RmlGui::Update();
	ASSERT_EQ(Run("scroll = doc:GetElementById('scroll') old = scroll.first_child"), "");
	// GetChild also reaches internal children, which follow the document's own: index 0 is the
	// paragraph, index 1 the first internal child. The answer is kept as text for the comparison
	// after the clearing.
	const std::string internalBefore = Eval("scroll:GetChild(1) ~= nil");
	ASSERT_EQ(Run("scroll.inner_rml = ''"), "");
	EXPECT_EQ(Eval("#scroll.child_nodes, scroll:HasChildNodes()"), "0,false");
	// With the paragraph gone, whatever stood at index 1 must now stand at index 0.
	EXPECT_EQ(Eval("scroll:GetChild(0) ~= nil"), internalBefore) << "internal children stay";
	EXPECT_EQ(Eval("old.tag_name"), "p") << "alive until the next update";
	RmlGui::Update();
	// The update destroys the detached paragraph. The handle notices this and raises an error
	// instead of reaching into a dead element.
	EXPECT_NE(Eval("old.tag_name").find("the element no longer exists"), std::string::npos);

	ASSERT_EQ(Run("box.inner_rml = '<span>a</span><span>b</span>'"), "");
	EXPECT_EQ(Eval("#box.child_nodes, box.child_nodes[2].inner_rml"), "2,b");
}

TEST_F(CElementTest, InsertionsTakeOwningHandlesAndRefuseReferences)
{
	// CreateElement returns a handle that owns its element. AppendChild takes the element out of
	// it and returns a plain reference, so `h` is empty afterwards while `r` can be used.
	ASSERT_EQ(Run("h = doc:CreateElement('span') r = box:AppendChild(h)"), "");
	EXPECT_EQ(Eval("r.tag_name, r.parent_node == box, #box.child_nodes"), "span,true,3");
	EXPECT_NE(Run("box:AppendChild(h)").find("the element handle is empty"), std::string::npos);
	EXPECT_NE(Eval("h.tag_name").find("the element handle is empty"), std::string::npos);
	// `first_child` gives a reference, which owns nothing that could be handed over. This case,
	// the string and the foreign userdata each fail at a different check, hence the three
	// messages.
	EXPECT_NE(Run("box:AppendChild(box.first_child)").find("value is not a valid userdata"), std::string::npos);
	EXPECT_NE(Run("box:AppendChild('span')").find("value is not a userdata"), std::string::npos);
	EXPECT_NE(Run("box:AppendChild(RmlUi.CreateContext)").find("unrecognized userdata (not pushed by sol?)"),
	          std::string::npos);
	EXPECT_EQ(Eval("#box.child_nodes"), "3") << "refused insertions move nothing";

	// RemoveChild accepts a reference and returns an owning handle, which is what allows the
	// element to go into another parent. Nil as the second argument of InsertBefore puts it last.
	ASSERT_EQ(Run("taken = box:RemoveChild(r) other = doc:GetElementById('scroll') other:InsertBefore(taken, nil)"),
	          "");
	EXPECT_EQ(Eval("#box.child_nodes, other.last_child.tag_name"), "2,span");
	// The new child comes first and the one it replaces second. The replaced paragraph comes back
	// in `old` and stays readable through it.
	ASSERT_EQ(Run("old = box:ReplaceChild(doc:CreateTextNode('t'), box.first_child)"), "");
	EXPECT_EQ(Eval("old.tag_name, box.first_child.tag_name"), "p,#text");
}

TEST_F(CElementTest, MembersAnswerByIdentityAndRefuseWhatTheyMayNot)
{
	// GetChild counts from 0 and `child_nodes` from 1, so both sides name the first paragraph.
	// Handles compare equal when they stand for the same element, and an index past the end gives
	// nil.
	EXPECT_EQ(Eval("box:GetChild(0) == box.child_nodes[1], box:GetChild(0) == box:GetChild(1), box:GetChild(9)"),
	          "true,false,nil");
	// The two attributes are `id` and `title`. A plain table with these names as keys would give 0
	// for `#`.
	EXPECT_EQ(Eval("box:GetAttribute('title'), box:GetAttribute('none'), box.attributes.title, #box.attributes"),
	          "t,nil,t,2");
	EXPECT_EQ(
	    Eval(
	        "#box:QuerySelectorAll('p'), box:QuerySelectorAll('p'):size(), box:GetElementsByTagName('p')[2].inner_rml"),
	    "2,2,two");
	EXPECT_EQ(Eval("box.owner_document == doc, box.address"), "true,div#box < body");
	// A div has no value, so the first result is empty text and the joined string begins with a
	// comma.
	EXPECT_EQ(Eval("box:GetValue(), box:IsVisible()"), ",true");
	ASSERT_EQ(Run("box:SetPseudoClass('checked', true)"), "");
	// The list that GetActivePseudoClasses returns can be passed straight back, whereas a Lua
	// table with the same names is refused.
	EXPECT_EQ(Eval("box:ArePseudoClassesSet(box:GetActivePseudoClasses())"), "true");
	EXPECT_NE(Run("box:ArePseudoClassesSet({'checked'})").find("value is not a valid userdata"), std::string::npos);

	struct Case {
		const char* code;
		const char* error;
	};
	// Numbers are not converted to strings or booleans, and a method called with a dot takes its
	// first argument for the element, as `box.GetChild(0)` shows.
	const Case cases[] = {
	    {"RmlUi.Element.new()", "sol: cannot call this constructor (tagged as non-constructible)"},
	    {"RmlUi.StyleProxy.new()", "sol: cannot call this constructor (tagged as non-constructible)"},
	    {"box.tag_name = 'x'", "sol: cannot write to a readonly property"},
	    {"box.child_nodes = {}", "sol: cannot write to a readonly property"},
	    {"box:SetAttribute('a', 1)", "expected string, received number"},
	    {"box:ScrollIntoView(1)", "expected boolean, received number"},
	    {"box.GetChild(0)", "expected Element, received number"},
	    {"box:AddEventListener('click', 5)", "sol: no matching function call"},
	    {"box:DispatchEvent('x', {})", "value is not a valid userdata"},
	};
	// The streamed message is evaluated only on failure, when it runs the code a second time.
	for (const Case& c : cases)
		EXPECT_NE(Run(c.code).find(c.error), std::string::npos) << c.code << " gave " << Run(c.code);
}

// A listener for an event the library cannot name is heard by nobody and owned by
// nobody; it must not be made at all (it held its handler, and leaked, before).
TEST_F(CElementTest, ListenersForEventsThatCannotBeNamedAreNotKept)
{
	// The two names that cannot be used are the empty one and this one of 65 letters.
	const std::string tooLong(65, 'e');
	for (const std::string& event : {std::string(), tooLong}) {
		// `held` has weak keys, so noting the handler there does not keep it alive. As `f` is
		// local to the chunk, a listener that kept it would be its one remaining holder. The
		// second listener passes its code as text instead of a function.
		ASSERT_EQ(Run("held = setmetatable({}, {__mode = 'k'}) local f = function() end held[f] = true "
		              "box:AddEventListener('" + event + "', f) box:AddEventListener('" + event + "', 'x = 1', true)"),
		          "")
		    << "'" << event << "'";
		// An object with a finalizer is freed in the cycle after the one that finalizes it, so two
		// collections are run before the table is checked.
		EXPECT_EQ(Eval("(function() collectgarbage() collectgarbage() return next(held) == nil end)()"), "true")
		    << "the handler of '" << event << "' is still held";
	}
	// The same from a document's attribute: nothing listens, nothing is left behind.
	ASSERT_EQ(Run("box:SetAttribute('on" + tooLong + "', 'x = 1') box:SetAttribute('onclick', '_G.clicks = 1') box:Click()"),
	          "");
	EXPECT_EQ(Eval("clicks"), "1") << "a nameable event's attribute still listens";
}
