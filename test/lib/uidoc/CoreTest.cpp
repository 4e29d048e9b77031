// The library's core: plugins and the hooks each event class hears, contexts,
// element ownership through instancers, the hooks custom elements override,
// inner markup and copies, the debugger, and the value types.
#include "UidocTestSupport.h"

#include "lib/uidoc/Debugger.h"
#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/ElementUtilities.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/MeshUtilities.h"
#include "lib/uidoc/Plugin.h"

using namespace uidoctest;

namespace {
// Writes each hook it hears into a journal owned by the test, so the journal must outlive the
// plugin. With deleteOnShutdown the plugin frees itself, which demands that it was made with new
// and that nobody uses the pointer after its shutdown hook.
class JournalPlugin : public Rml::Plugin {
public:
	JournalPlugin(int classes, std::vector<std::string>& j, bool deleteOnShutdown = false)
		: eventClasses(classes), journal(j), selfDelete(deleteOnShutdown)
	{
	}
	int GetEventClasses() override { return eventClasses; }
	void OnInitialise() override { journal.push_back("initialise"); }
	void OnShutdown() override
	{
		// The entry is written before the delete, because no member may be touched afterwards.
		journal.push_back("shutdown");
		if (selfDelete)
			delete this;
	}
	void OnContextCreate(Rml::Context* c) override { journal.push_back("create " + c->GetName()); }
	void OnContextDestroy(Rml::Context* c) override { journal.push_back("destroy " + c->GetName()); }
	void OnDocumentOpen(Rml::Context*, const std::string& path) override { journal.push_back("open " + path); }
	void OnDocumentLoad(Rml::ElementDocument* d) override { journal.push_back("load " + d->GetSourceURL()); }
	void OnDocumentUnload(Rml::ElementDocument* d) override { journal.push_back("unload " + d->GetSourceURL()); }
	void OnElementCreate(Rml::Element* e) override { journal.push_back("element " + e->GetTagName()); }

private:
	int eventClasses;
	std::vector<std::string>& journal;
	bool selfDelete;
};

class Core : public UidocFixture {};

TEST_F(Core, PluginsHearTheHooksOfTheirEventClassesInOrder)
{
	std::vector<std::string> all, basic;
	// Registered while the library already runs, so the initialise hook is heard at registration.
	// The element class isn't asked for, and so no "element div" may appear although the document
	// below creates one.
	JournalPlugin documents(Rml::Plugin::EVT_BASIC | Rml::Plugin::EVT_DOCUMENT, all);
	Rml::RegisterPlugin(&documents);
	auto* selfDeleting = new JournalPlugin(Rml::Plugin::EVT_BASIC, basic, true);
	Rml::RegisterPlugin(selfDeleting);
	Rml::Context* second = Rml::CreateContext("second", {100, 100});
	ASSERT_NE(second, nullptr);
	files.Add("ui/p.rml", "<rml><body><div/></body></rml>");
	Rml::ElementDocument* doc = second->LoadDocument("ui/p.rml");
	ASSERT_NE(doc, nullptr);
	doc->Close();
	second->Update();
	Rml::RemoveContext("second");
	// Unregistering calls the shutdown hook, which is why "shutdown" ends both journals while the
	// library keeps running. The object lives on the stack and has to be unregistered before the
	// test ends.
	Rml::UnregisterPlugin(&documents);
	// The hook deletes the plugin during this call, so the pointer is dead from here on.
	Rml::UnregisterPlugin(selfDeleting);
	const std::vector<std::string> expected = {"initialise", "create second", "open ui/p.rml", "load ui/p.rml",
											   "unload ui/p.rml", "destroy second", "shutdown"};
	EXPECT_EQ(all, expected);
	const std::vector<std::string> expectedBasic = {"initialise", "create second", "destroy second", "shutdown"};
	EXPECT_EQ(basic, expectedBasic) << "no document hooks for the basic class; its shutdown hook deleted it";
}

TEST_F(Core, ContextsAreFoundByNameAndIndexAndNamesAreUnique)
{
	// The fixture's "main" is the one context at index 0, so "b" lands at index 1 and index 2 is
	// past the end.
	EXPECT_EQ(Rml::GetNumContexts(), 1);
	// A name already in use gives null and adds no context, which the final count confirms.
	EXPECT_EQ(Rml::CreateContext("main", {1, 1}), nullptr);
	Rml::Context* b = Rml::CreateContext("b", {10, 20});
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(Rml::GetContext("b"), b);
	EXPECT_EQ(Rml::GetContext(1), b);
	EXPECT_EQ(Rml::GetContext(2), nullptr);
	EXPECT_EQ(b->GetDimensions(), Rml::Vector2i(10, 20));
	EXPECT_TRUE(Rml::RemoveContext("b"));
	EXPECT_FALSE(Rml::RemoveContext("b"));
	EXPECT_EQ(Rml::GetNumContexts(), 1);
	EXPECT_EQ(Rml::GetVersion().empty(), false);
}

// Counts the elements it makes and those handed back to it. ReleaseElement has to free the element
// itself, because giving up an ElementPtr leads here instead of to a plain delete.
class CountingInstancer : public Rml::ElementInstancer {
public:
	Rml::ElementPtr InstanceElement(Rml::Element*, const std::string& tag, const Rml::XMLAttributes&) override
	{
		++made;
		return Rml::ElementPtr(new Rml::Element(tag));
	}
	void ReleaseElement(Rml::Element* element) override
	{
		++released;
		Rml::Detail::DeleteElement(element);
	}
	int made = 0, released = 0;
};

TEST_F(Core, ElementsGoBackToTheInstancerThatMadeThem)
{
	// Registered by pointer, so the instancer has to live longer than its elements; closing the
	// document and updating before the end of the test sees to that.
	CountingInstancer instancer;
	Rml::Factory::RegisterElementInstancer("thing", &instancer);
	Rml::ElementDocument* doc = Load("<rml><body><thing id='a'/><thing/></body></rml>");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(instancer.made, 2);
	// RemoveChild passes ownership to the caller. The element stays alive in taken until the
	// reset, which releases it at once and gives the count 1; the second one goes with the
	// document and makes it 2.
	Rml::ElementPtr taken = doc->RemoveChild(doc->GetElementById("a"));
	ASSERT_TRUE(taken);
	taken.reset();
	EXPECT_EQ(instancer.released, 1);
	doc->Close();
	context->Update();
	EXPECT_EQ(instancer.released, 2);
}

// Records the hooks a custom element hears and reports a fixed size of its own. The instancer
// constructs it from the tag alone, so the journal is reached through a static pointer that must
// be set before the first element is loaded.
class HookElement : public Rml::Element {
public:
	explicit HookElement(const std::string& tag) : Rml::Element(tag) {}
	static std::vector<std::string>* journal;
	bool GetIntrinsicDimensions(Rml::Vector2f& d, float& r) override
	{
		d = {20.0f, 10.0f};
		r = 2.0f;
		return true;
	}

protected:
	void OnRender() override { journal->push_back("render"); }
	void OnResize() override { journal->push_back("resize"); }
	void OnDpRatioChange() override { journal->push_back("dp"); }
	void OnAttributeChange(const Rml::ElementAttributes& changed) override
	{
		// The base class handles the change first; without this call the override would replace
		// its work on the attributes.
		Rml::Element::OnAttributeChange(changed);
		for (const auto& [name, value] : changed)
			journal->push_back("attribute " + name);
	}
	void OnPropertyChange(const Rml::PropertyIdSet& changed) override
	{
		// Opacity is tested before color, so the order of these two entries is set here and not by
		// the order of the property calls.
		if (changed.Contains(Rml::PropertyId::Opacity))
			journal->push_back("opacity");
		if (changed.Contains(Rml::PropertyId::Color))
			journal->push_back("color");
	}
	void OnChildAdd(Rml::Element* child) override
	{
		// The hook compares child with this to record the element's own entry and to leave out
		// other elements. The context check tells whether the element joined a tree that was
		// already part of a context.
		if (child == this)
			journal->push_back(GetContext() ? "entered with context" : "entered");
	}
};
std::vector<std::string>* HookElement::journal = nullptr;

TEST_F(Core, CustomElementsHearTheirHooks)
{
	std::vector<std::string> journal;
	HookElement::journal = &journal;
	Rml::ElementInstancerGeneric<HookElement> instancer;
	Rml::Factory::RegisterElementInstancer("hook", &instancer);
	Rml::ElementDocument* doc = Load("<rml><body><hook id='h' src='x'/></body></rml>");
	ASSERT_NE(doc, nullptr);
	Frame();
	// The element enters the tree before its attributes are reported, so a hook can't count on
	// them at entry. Size and drawing follow from Frame.
	const std::vector<std::string> loaded = {"entered with context", "attribute id", "attribute src", "resize", "render"};
	EXPECT_EQ(journal, loaded);
	journal.clear();
	Rml::Element* h = doc->GetElementById("h");
	h->SetProperty("opacity", "0.5");
	h->SetProperty("color", "red");
	context->Update();
	EXPECT_EQ(journal, (std::vector<std::string>{"opacity", "color"})) << "one change set for both";
	journal.clear();
	// The journal is read without an update in between, so the ratio change must reach the element
	// during this very call.
	context->SetDensityIndependentPixelRatio(2.0f);
	EXPECT_EQ(journal, (std::vector<std::string>{"dp"}));
	EXPECT_FLOAT_EQ(Rml::ElementUtilities::GetDensityIndependentPixelRatio(h), 2.0f);
	// The intrinsic width still reads 20 although the ratio is now 2.
	EXPECT_FLOAT_EQ(h->GetOffsetWidth(), 20.0f);
	// The hooks write through the static pointer into a local journal, so the elements have to be
	// gone before the test returns.
	doc->Close();
	context->Update();
}

TEST_F(Core, InnerMarkupCopiesAndAddresses)
{
	Rml::ElementDocument* doc = Load("<rml><body><div id='a' class='x y'><p>one &amp; two</p><span title='q&quot;'/></div></body></rml>");
	ASSERT_NE(doc, nullptr);
	Rml::Element* a = doc->GetElementById("a");
	// Text and attributes are escaped again on output. Attributes are written in double quotes
	// even if the source used single ones, so the quote inside the title must stay "&quot;". An
	// empty element gets a full closing tag.
	EXPECT_EQ(a->GetInnerRML(), "<p>one &amp; two</p><span title=\"q&quot;\"></span>");
	EXPECT_EQ(a->GetAddress(), "div#a.x.y < body");
	// The copy is made before the inner markup is replaced, and it owns its own children, so it
	// keeps the old paragraph and span.
	Rml::ElementPtr copy = a->Clone();
	EXPECT_EQ(copy->GetInnerRML(), a->GetInnerRML());
	EXPECT_TRUE(copy->IsClassSet("y"));
	// This parses into two children, the element b and a text node for " text".
	a->SetInnerRML("<b>new</b> text");
	EXPECT_EQ(a->GetNumChildren(), 2);
	EXPECT_EQ(a->GetFirstChild()->GetTagName(), "b");
	a->SetInnerRML("");
	EXPECT_FALSE(a->HasChildNodes());
	// Ownership moves into the tree, and the returned raw pointer serves to reach the element from
	// now on.
	Rml::Element* appended = a->AppendChild(std::move(copy));
	EXPECT_EQ(appended->GetParentNode(), a);
	EXPECT_EQ(appended->GetOwnerDocument(), doc);
	Rml::ElementPtr text = doc->CreateTextNode("plain");
	// The new node comes first and the old child second. The old child's ownership comes back in
	// replaced; dropping that result would destroy the element appended points to.
	Rml::ElementPtr replaced = a->ReplaceChild(std::move(text), appended);
	EXPECT_EQ(replaced->GetTagName(), "div");
	EXPECT_EQ(replaced->GetContext(), nullptr) << "a removed element leaves its context";
	EXPECT_EQ(static_cast<Rml::ElementText*>(a->GetChild(0))->GetText(), "plain");
}

TEST_F(Core, TheDebuggerShowsTheInspectedTree)
{
	// The debugger needs a context of its own to show its document in, apart from the "main"
	// context it inspects.
	Rml::Context* host = Rml::CreateContext("host", {400, 400});
	ASSERT_NE(host, nullptr);
	ASSERT_NE(Load("<rml><body id='inspected'><div class='panel'/></body></rml>"), nullptr);
	EXPECT_FALSE(Rml::Debugger::SetContext(context)) << "not before it starts";
	ASSERT_TRUE(Rml::Debugger::Initialise(host));
	// A second start is refused while the first is still running.
	EXPECT_FALSE(Rml::Debugger::Initialise(host));
	ASSERT_TRUE(Rml::Debugger::SetContext(context));
	Rml::Debugger::SetVisible(true);
	EXPECT_TRUE(Rml::Debugger::IsVisible());
	host->Update();
	Rml::ElementDocument* view = host->GetDocument("uidoc-debugger");
	ASSERT_NE(view, nullptr);
	const std::string dump = static_cast<Rml::ElementText*>(view->GetElementById("tree")->GetChild(0))->GetText();
	EXPECT_NE(dump.find("body#inspected"), std::string::npos) << dump;
	// The two spaces are the indentation of a nested element, so this also checks that the panel
	// is shown below its parent.
	EXPECT_NE(dump.find("  div.panel"), std::string::npos) << dump;
	// Takes away the inspected context while the debugger still shows it; the update after it must
	// cope with the loss. The fixture's context pointer is dead from here until it is set to a new
	// "main".
	Rml::RemoveContext("main");
	host->Update();
	context = Rml::CreateContext("main", {800, 600});
	Rml::Debugger::Shutdown();
	EXPECT_FALSE(Rml::Debugger::IsVisible());
}

TEST(ValueTypes, ConvertAndComputeWithoutUndefinedBehaviour)
{
	EXPECT_EQ(Rml::Variant(std::string("42")).Get<int>(), 42);
	EXPECT_FLOAT_EQ(Rml::Variant(std::string(" 2.5 ")).Get<float>(), 2.5f);
	// Text that isn't a number gives the default passed to Get, here 7.
	EXPECT_EQ(Rml::Variant(std::string("x")).Get<int>(7), 7);
	EXPECT_EQ(Rml::Variant(2.5f).Get<std::string>(), "2.5");
	EXPECT_EQ(Rml::Variant(std::string("#ff000080")).Get<Rml::Colourb>(), Rml::Colourb(255, 0, 0, 128));
	// The value is far beyond 64 bits, where a plain cast has no defined result; the conversion
	// stops at the largest value instead.
	EXPECT_EQ(Rml::Variant(1e30).Get<int64_t>(), std::numeric_limits<int64_t>::max());
	EXPECT_EQ(Rml::Variant(Rml::Vector2f(1, 2)).GetType(), Rml::Variant::VECTOR2);
	// Channels wrap at 256 instead of stopping at 255: 200 + 100 = 300 gives 44, and the two
	// default alphas, 255 + 255 = 510, give 254.
	EXPECT_EQ(Rml::Colourb(200, 0, 0) + Rml::Colourb(100, 0, 0), Rml::Colourb(44, 0, 0, 254));
	EXPECT_EQ(Rml::Colourb(10, 20, 30, 40) * 2.5f, Rml::Colourb(25, 50, 75, 100));
	// Minus ten wraps to 246 in a byte, the same value the cast on the right produces.
	EXPECT_EQ((Rml::Colourb(10, 0, 0) * -1.0f).red, static_cast<Rml::byte>(-10));
	// Integer division cuts towards zero, so -7 / 2 is -3 and not -4.
	EXPECT_EQ(Rml::Vector2i(7, -7) / 2, Rml::Vector2i(3, -3));
	// Division by zero gives zero for both parts instead of a trap.
	EXPECT_EQ(Rml::Vector2i(7, 7) / 0, Rml::Vector2i(0, 0));
	// The smallest int has no positive counterpart, so dividing it by -1 would overflow; it is
	// returned unchanged while the other part is negated as usual.
	EXPECT_EQ(Rml::Vector2i(std::numeric_limits<int>::min(), 1) / -1, Rml::Vector2i(std::numeric_limits<int>::min(), -1));
	EXPECT_FLOAT_EQ(Rml::Vector2i(3, 4).Magnitude(), 5.0f);
	EXPECT_FLOAT_EQ(Rml::Math::Round(2.5f), 3.0f);
	EXPECT_EQ(Rml::Colourb(255, 255, 255, 128).ToPremultiplied(), Rml::ColourbPremultiplied(128, 128, 128, 128));
	Rml::Matrix4f inverse;
	// The product turns and shifts, so sending (3, 4) through it and then through the inverse must
	// lead back to (3, 4), up to rounding.
	ASSERT_TRUE((Rml::Matrix4f::Translate(10, 5) * Rml::Matrix4f::RotateZ(0.5f)).Invert(inverse));
	const Rml::Vector2f back = inverse.TransformPoint((Rml::Matrix4f::Translate(10, 5) * Rml::Matrix4f::RotateZ(0.5f)).TransformPoint({3, 4}));
	EXPECT_NEAR(back.x, 3.0f, 1e-4f);
	EXPECT_NEAR(back.y, 4.0f, 1e-4f);
	// A zero scale flattens the x axis, and no inverse can restore it, so Invert reports failure.
	EXPECT_FALSE(Rml::Matrix4f::Scale(0, 1).Invert(inverse));
}

TEST(MeshUtilities, QuadsAndRoundedBoxesHaveValidIndices)
{
	Rml::Mesh quad;
	Rml::MeshUtilities::GenerateQuad(quad, {1, 2}, {10, 20}, {255, 255, 255, 255}, {0.25f, 0}, {0.75f, 1});
	ASSERT_EQ(quad.vertices.size(), 4u);
	// Two triangles share the diagonal from corner 0 to corner 2. Corner 2 lies opposite the
	// origin: (1, 2) plus the size (10, 20) is (11, 22), and it carries the second texture
	// coordinate.
	EXPECT_EQ(quad.indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
	EXPECT_EQ(quad.vertices[2].position, Rml::Vector2f(11, 22));
	EXPECT_EQ(quad.vertices[2].tex_coord, Rml::Vector2f(0.75f, 1));
	// The third radius is far larger than the box, and another one is zero, so both extremes go
	// through one mesh.
	const float widths[4] = {2, 2, 2, 2}, radii[4] = {8, 0, 300, 8};
	Rml::Mesh box;
	const Rml::ColourbPremultiplied borders[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
	// The inner box is 50 by 30 with a border of 2 on each side and starts at (-2, -2). The outer
	// edges are therefore -2 and 52 across, -2 and 32 down, the limits checked below.
	Rml::MeshUtilities::GenerateBackgroundBorder(box, Rml::RenderBox({50, 30}, {-2, -2}, widths, radii),
												 {10, 10, 10, 255}, borders);
	// Without this check an empty mesh would pass both loops.
	ASSERT_FALSE(box.indices.empty());
	// The cast turns a negative index into a huge unsigned number, so one comparison catches
	// indices on both sides of the range.
	for (int i : box.indices)
		ASSERT_LT(static_cast<size_t>(i), box.vertices.size());
	for (const Rml::Vertex& v : box.vertices) {
		EXPECT_GE(v.position.x, -2.0f - 1e-3f);
		EXPECT_LE(v.position.x, 52.0f + 1e-3f);
		EXPECT_GE(v.position.y, -2.0f - 1e-3f);
		EXPECT_LE(v.position.y, 32.0f + 1e-3f) << "a radius past the box is scaled down";
	}
}
} // namespace
