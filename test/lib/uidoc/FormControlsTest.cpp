// The element kinds with members of their own: text fields and their
// selection, checkboxes, radio buttons, ranges, submit buttons and forms,
// select boxes, text areas, tab sets and progress bars.
#include "UidocTestSupport.h"

#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementForm.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"
#include "lib/uidoc/Elements/ElementFormControlSelect.h"
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"
#include "lib/uidoc/Elements/ElementProgress.h"
#include "lib/uidoc/Elements/ElementTabSet.h"

using namespace uidoctest;

namespace {
// Drives form controls as a user would, with typed text, keys, clicks and mouse moves, and
// compares the value or state they end in. A test first loads its markup into doc, then looks its
// controls up by id, and the input helpers go through the context that the base fixture supplies.
class FormControls : public UidocFixture {
protected:
	// Get dereferences this pointer, so a test must load its document before looking anything up.
	// It is left dangling once TearDown has unloaded the documents.
	Rml::ElementDocument* doc = nullptr;
	// Elements are given raw listener pointers. Holding the listeners here keeps them alive until
	// the fixture is destroyed, which is after TearDown has unloaded the documents, and the
	// unique_ptr keeps each address fixed when the vector grows.
	std::vector<std::unique_ptr<RecordingListener>> listeners;
	// The result is null when the element is of another class, so the ASSERT_NE after a lookup
	// checks the element's kind as well as its presence.
	template <typename T> T* Get(const char* id) { return dynamic_cast<T*>(doc->GetElementById(id)); }
	void Type(Rml::Element* e, const std::string& text)
	{
		// ProcessTextInput names no element: the text goes to whatever has the focus, so the focus
		// has to move first.
		e->Focus();
		context->ProcessTextInput(text);
	}
	// Keys also go to the focused element, so a Type call or a mouse press on the control must
	// come before.
	void Key(Rml::Input::KeyIdentifier k, int modifiers = 0) { context->ProcessKeyDown(k, modifiers); }
	void TearDown() override
	{
		context->UnloadAllDocuments();
		// Unloading only queues the documents for release, and the update carries it out while the
		// base fixture is still set up.
		context->Update();
		UidocFixture::TearDown();
	}
};

TEST_F(FormControls, TextFieldsEditKeepTheirSelectionAndLimit)
{
	doc = Load("<rml><body><input id='t' type='text' value='abc' maxlength='5'/><input id='p' type='password'/></body></rml>");
	auto* t = Get<Rml::ElementFormControlInput>("t");
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->GetValue(), "abc");
	EXPECT_TRUE(t->IsTextControl());
	Type(t, "de");
	// The field is already full with "abcde", so none of "fgh" fits.
	Type(t, "fgh");
	EXPECT_EQ(t->GetValue(), "abcde") << "cut at the maximum length";
	// The range is half open: 1 to 3 covers the characters at 1 and 2, the "bc" of "abcde".
	t->SetSelectionRange(1, 3);
	int start = 0, end = 0;
	std::string selected;
	t->GetSelection(&start, &end, &selected);
	EXPECT_EQ(start, 1);
	EXPECT_EQ(end, 3);
	EXPECT_EQ(selected, "bc");
	// With a selection, backspace removes the selected text rather than one character, which
	// leaves "a" and "de".
	Key(Rml::Input::KI_BACK);
	EXPECT_EQ(t->GetValue(), "ade");
	t->Select();
	Key(Rml::Input::KI_C, Rml::Input::KM_CTRL);
	// End drops the selection made by Select. Otherwise the paste would replace "ade" with itself;
	// now it makes "adeade", which the limit of five cuts to "adead".
	Key(Rml::Input::KI_END);
	Key(Rml::Input::KI_V, Rml::Input::KM_CTRL);
	EXPECT_EQ(t->GetValue(), "adead") << "copied and pasted through the clipboard, cut at five";
	EXPECT_EQ(t->GetAttribute<std::string>("value", ""), "adead") << "the attribute follows the edits";
	auto* p = Get<Rml::ElementFormControlInput>("p");
	// The second character takes two bytes in UTF-8, so the value has three bytes but two
	// characters, and the mask must show two marks.
	Type(p, "s\xc3\xa9");
	EXPECT_EQ(p->GetValue(), "s\xc3\xa9");
	EXPECT_EQ(static_cast<Rml::ElementText*>(p->GetChild(0))->GetText(), "**") << "a password shows one mark per character";
}

TEST_F(FormControls, CheckboxesRadiosAndFormsSubmitWhatIsChecked)
{
	doc = Load(R"(<rml><body><form id="f">
		<input id="agree" type="checkbox" name="agree" value="yes"/>
		<input id="r1" type="radio" name="size" value="s" checked=""/>
		<input id="r2" type="radio" name="size" value="l"/>
		<input id="n" type="text" name="nick" value="x"/>
		<input id="go" type="submit" name="action" value="save"/>
	</form></body></rml>)");
	ASSERT_NE(doc, nullptr);
	listeners.push_back(std::make_unique<RecordingListener>("submit"));
	Rml::Dictionary submitted;
	// The parameters are copied out because the event does not outlast its dispatch. The
	// assignment replaces the whole dictionary, so keys of an earlier submission cannot linger
	// into the counts at the end.
	listeners.back()->action = [&](Rml::Event& e) { submitted = e.GetParameters(); };
	doc->GetElementById("f")->AddEventListener("submit", listeners.back().get());
	Rml::Element* agree = doc->GetElementById("agree");
	agree->Click();
	EXPECT_TRUE(agree->HasAttribute("checked"));
	EXPECT_TRUE(agree->IsPseudoClassSet("checked"));
	doc->GetElementById("r2")->Click();
	EXPECT_FALSE(doc->GetElementById("r1")->HasAttribute("checked")) << "one radio of a name at a time";
	doc->GetElementById("go")->Click();
	EXPECT_EQ(submitted["agree"].Get<std::string>(), "yes");
	EXPECT_EQ(submitted["size"].Get<std::string>(), "l");
	EXPECT_EQ(submitted["nick"].Get<std::string>(), "x");
	EXPECT_EQ(submitted["action"].Get<std::string>(), "save");
	agree->Click();
	// Submitting from code involves no button, so the name and value that the clicked button added
	// before are absent this time.
	Get<Rml::ElementForm>("f")->Submit();
	EXPECT_EQ(submitted.count("agree"), 0u) << "an unchecked box is not submitted";
	EXPECT_EQ(submitted.count("action"), 0u);
}

TEST_F(FormControls, RangesFollowClicksAndKeysInSteps)
{
	doc = Load("<rml><head><style>input { display: block; width: 200px; }</style></head>"
			   "<body><input id='r' type='range' min='0' max='10' step='2' value='4'/></body></rml>");
	auto* r = Get<Rml::ElementFormControlInput>("r");
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->GetValue(), "4");
	// The button press carries no position, so the pointer is moved first. 150 of 200 px is 0.75,
	// or 7.5 on a scale of 0 to 10, and the nearest multiple of 2 is 8.
	context->ProcessMouseMove(150, 5, 0);
	context->ProcessMouseButtonDown(0, 0);
	EXPECT_EQ(r->GetValue(), "8") << "three quarters along, to the nearest step";
	Key(Rml::Input::KI_RIGHT);
	// The first key press already takes 8 to 10; this one would give 12 and must change nothing.
	Key(Rml::Input::KI_RIGHT);
	EXPECT_EQ(r->GetValue(), "10") << "never past the maximum";
}

TEST_F(FormControls, SelectBoxesHoldTheirOptions)
{
	doc = Load(R"(<rml><head><style>select { width: 100px; height: 20px; }</style></head><body>
		<select id="s"><option value="a">Apple</option><option value="b">Banana</option></select></body></rml>)");
	auto* s = Get<Rml::ElementFormControlSelect>("s");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetNumOptions(), 2);
	EXPECT_EQ(s->GetNumChildren(), 0) << "the options moved into the list box";
	EXPECT_EQ(s->GetSelection(), 0);
	EXPECT_EQ(s->GetValue(), "a");
	Rml::ElementPtr cherry = doc->CreateElement("option");
	cherry->SetAttribute("value", std::string("c"));
	cherry->SetInnerRML("Cherry");
	// Add takes ownership of the element and inserts it before index 1, so the order becomes a, c,
	// b and Banana moves to index 2.
	EXPECT_EQ(s->Add(std::move(cherry), 1), 1);
	EXPECT_EQ(s->GetOption(1)->GetAttribute<std::string>("value", ""), "c");
	s->SetSelection(2);
	EXPECT_EQ(s->GetValue(), "b");
	// Removing Apple leaves c, b. The selected index must drop from 2 to 1 to stay on the same
	// option.
	s->Remove(0);
	EXPECT_EQ(s->GetSelection(), 1) << "the chosen option keeps its place";
	EXPECT_EQ(s->GetValue(), "b");
	// The box needs an up-to-date layout before the pointer can hit it at (10, 10).
	context->Update();
	context->ProcessMouseMove(10, 10, 0);
	context->ProcessMouseButtonDown(0, 0);
	context->ProcessMouseButtonUp(0, 0);
	EXPECT_TRUE(s->IsPseudoClassSet("open"));
	context->Update();
	s->GetOption(0)->Click();
	EXPECT_EQ(s->GetValue(), "c");
	EXPECT_FALSE(s->IsPseudoClassSet("open"));
	s->RemoveAll();
	EXPECT_EQ(s->GetNumOptions(), 0);
	EXPECT_EQ(s->GetSelection(), -1);
	EXPECT_EQ(s->GetOption(0), nullptr);
}

TEST_F(FormControls, TextAreasTakeTheirContentAndLines)
{
	doc = Load("<rml><body><textarea id='a' rows='3' cols='10'>first</textarea></body></rml>");
	auto* a = Get<Rml::ElementFormControlTextArea>("a");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->GetValue(), "first");
	EXPECT_EQ(a->GetNumRows(), 3);
	EXPECT_FLOAT_EQ(a->GetOffsetHeight(), 3 * a->GetLineHeight());
	Type(a, "\nsecond");
	EXPECT_EQ(a->GetValue(), "first\nsecond") << "a text area keeps new lines";
	a->SetWordWrap(false);
	EXPECT_FALSE(a->GetWordWrap());
	// Lowering the limit cuts the text already there: twelve characters, counting the new line,
	// become four.
	a->SetMaxLength(4);
	EXPECT_EQ(a->GetValue(), "firs");
}

TEST_F(FormControls, TabSetsShowTheActivePanel)
{
	doc = Load(R"(<rml><body><tabset id="ts"><tab>One</tab><tab>Two</tab>
		<panel id="p1">first</panel><panel id="p2">second</panel></tabset></body></rml>)");
	auto* ts = Get<Rml::ElementTabSet>("ts");
	ASSERT_NE(ts, nullptr);
	EXPECT_EQ(ts->GetNumTabs(), 2);
	EXPECT_EQ(ts->GetActiveTab(), 0);
	EXPECT_TRUE(doc->GetElementById("p1")->IsVisible());
	EXPECT_FALSE(doc->GetElementById("p2")->IsVisible());
	listeners.push_back(std::make_unique<RecordingListener>("tab"));
	// Both the start value and the fallback are -1, so a missing event and a missing parameter
	// fail the check alike.
	int index = -1;
	listeners.back()->action = [&](Rml::Event& e) { index = e.GetParameter<int>("tab_index", -1); };
	ts->AddEventListener("tabchange", listeners.back().get());
	ts->SetActiveTab(1);
	EXPECT_EQ(index, 1);
	EXPECT_TRUE(doc->GetElementById("p2")->IsVisible());
	// Index 2 equals the number of tabs, so this appends a tab, and SetPanel then fills the panel
	// at the same index.
	ts->SetTab(2, "Three");
	ts->SetPanel(2, "<p>third</p>");
	EXPECT_EQ(ts->GetNumTabs(), 3);
	// Removing a tab takes its panel along, which is why p1 can no longer be found.
	ts->RemoveTab(0);
	EXPECT_EQ(ts->GetNumTabs(), 2);
	EXPECT_EQ(ts->GetElementById("p1"), nullptr);
}

TEST_F(FormControls, ProgressFillsItsShare)
{
	doc = Load("<rml><head><style>progress { width: 200px; height: 10px; }</style></head>"
			   "<body><progress id='p' value='0.25'/></body></rml>");
	auto* p = Get<Rml::ElementProgress>("p");
	ASSERT_NE(p, nullptr);
	Rml::Element* fill = p->GetChild(0);
	ASSERT_NE(fill, nullptr);
	EXPECT_FLOAT_EQ(fill->GetOffsetWidth(), 50.0f);
	// With the maximum at 0.5, a value of 0.5 is a full bar: 0.5 / 0.5 of 200 px. The same fill
	// element is measured throughout, so it must be resized in place.
	p->SetMax(0.5f);
	p->SetValue(0.5f);
	context->Update();
	EXPECT_FLOAT_EQ(fill->GetOffsetWidth(), 200.0f);
	p->SetValue(5.0f);
	context->Update();
	EXPECT_FLOAT_EQ(fill->GetOffsetWidth(), 200.0f) << "never past the whole";
}
} // namespace
