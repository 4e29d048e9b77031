// Events: the capture, target and bubble phases, stopping, listeners removing
// themselves or their elements mid-dispatch, default actions, focus and its
// rules, modal documents, what the context's input calls report, and contexts
// removed from inside their own dispatch.
#include "UidocTestSupport.h"

#include "lib/uidoc/Elements/ElementFormControlInput.h"

using namespace uidoctest;

namespace {
// Listeners write to one shared journal, so a test can check the order across elements as well as
// each listener's own count.
class Events : public UidocFixture {
protected:
	std::vector<std::string> journal;
	std::vector<std::unique_ptr<RecordingListener>> listeners;
	Rml::ElementDocument* doc = nullptr;

	// doc must be loaded and hold the id, as neither is checked. The returned pointer stays good
	// while further listeners are added, because the vector holds unique_ptrs; the fixture remains
	// the owner.
	RecordingListener* Listen(const char* id, const char* label, bool capture, const char* event = "click")
	{
		listeners.push_back(std::make_unique<RecordingListener>(label, &journal));
		doc->GetElementById(id)->AddEventListener(event, listeners.back().get(), capture);
		return listeners.back().get();
	}
	void LoadNested()
	{
		// Only t has a height of its own, and g and p wrap it, so one point such as (5, 5) lies in
		// all three with t innermost.
		doc = Load(R"(<rml><head><style>div { display: block; } #t { height: 20px; }</style></head>
			<body><div id="g"><div id="p"><div id="t"/></div></div></body></rml>)");
		ASSERT_NE(doc, nullptr);
	}
	void TearDown() override
	{
		// The listeners are the test's; the documents go first.
		context->UnloadAllDocuments();
		context->Update();
		UidocFixture::TearDown();
	}
	void ClickAt(int x, int y)
	{
		// The button calls carry no position and act where the mouse was last put, so the move has
		// to come first.
		context->ProcessMouseMove(x, y, 0);
		context->ProcessMouseButtonDown(0, 0);
		context->ProcessMouseButtonUp(0, 0);
	}
};

TEST_F(Events, AClickRunsCaptureTargetAndBubbleInOrder)
{
	LoadNested();
	Listen("g", "g", true);
	Listen("p", "p", true);
	Listen("t", "t-capture", true);
	Listen("t", "t-bubble", false);
	Listen("p", "p", false);
	Listen("g", "g", false);
	ClickAt(5, 5);
	// The last number is the phase: 1 for capture, 2 for the target, 4 for bubbling. Both
	// listeners on t report 2, the capturing one first.
	const std::vector<std::string> expected = {"g:click:1",			"p:click:1", "t-capture:click:2",
											   "t-bubble:click:2", "p:click:4", "g:click:4"};
	EXPECT_EQ(journal, expected);
}

TEST_F(Events, StoppingAtTheParentSparesTheGrandparent)
{
	LoadNested();
	RecordingListener* parent = Listen("p", "p", false);
	parent->action = [](Rml::Event& e) { e.StopPropagation(); };
	RecordingListener* grand = Listen("g", "g", false);
	RecordingListener* sibling = Listen("p", "p2", false);
	doc->GetElementById("t")->Click();
	EXPECT_EQ(parent->heard, 1);
	EXPECT_EQ(sibling->heard, 1) << "StopPropagation still lets the element's other listeners run";
	EXPECT_EQ(grand->heard, 0);
	// Swaps the action for a second click. The counts carry on, so a sibling still at 1 was not
	// reached this time.
	parent->action = [](Rml::Event& e) { e.StopImmediatePropagation(); };
	doc->GetElementById("t")->Click();
	EXPECT_EQ(sibling->heard, 1) << "StopImmediatePropagation does not";
}

TEST_F(Events, AListenerThatRemovesItselfRunsOnce)
{
	LoadNested();
	RecordingListener* once = Listen("t", "once", false);
	Rml::Element* t = doc->GetElementById("t");
	// Takes the entry out of the list the dispatch is walking. The listener added after it must
	// not be skipped as the list closes up, hence the 2 expected for it.
	once->action = [t, once](Rml::Event&) { t->RemoveEventListener("click", once); };
	RecordingListener* after = Listen("t", "after", false);
	t->Click();
	t->Click();
	EXPECT_EQ(once->heard, 1);
	EXPECT_EQ(once->detached, 1);
	EXPECT_EQ(after->heard, 2);
}

TEST_F(Events, ElementsDestroyedMidDispatchAreNotTouchedAgain)
{
	LoadNested();
	RecordingListener* killer = Listen("t", "killer", false);
	Rml::Element* p = doc->GetElementById("p");
	// The child removed is t, the element being clicked. gone owns it and is destroyed as the
	// action returns, so t is freed in the middle of its own dispatch and the test must not use it
	// afterwards.
	killer->action = [p](Rml::Event&) { Rml::ElementPtr gone = p->RemoveChild(p->GetChild(0)); };
	RecordingListener* later = Listen("t", "later", false);
	RecordingListener* parent = Listen("p", "p", false);
	doc->GetElementById("t")->Click();
	EXPECT_EQ(killer->heard, 1);
	EXPECT_EQ(later->heard, 0) << "the destroyed element's other listeners are skipped";
	EXPECT_EQ(parent->heard, 1) << "its former parent still hears the bubble";
	// Detached without ever being called: the element lets go of its listeners when it is
	// destroyed.
	EXPECT_EQ(later->detached, 1);
}

TEST_F(Events, AModalDocumentTakesClicksMeantForOthers)
{
	doc = Load(R"(<rml><head><style>body { width: 800px; height: 600px; } #b { display: block; width: 100px; height: 40px; }</style></head>
		<body><div id="b"/></body></rml>)", "ui/back.rml");
	RecordingListener* button = Listen("b", "b", false);
	// The dialog covers x from 400 to 500 and y from 300 to 400, so the clicks at (10, 10) miss it
	// and only its modal state can bring them there.
	Rml::ElementDocument* dialog = Load(R"(<rml><head><style>body { left: 400px; top: 300px; width: 100px; height: 100px; }</style></head>
		<body id="dialog"/></rml>)", "ui/dialog.rml");
	ASSERT_NE(dialog, nullptr);
	listeners.push_back(std::make_unique<RecordingListener>("dialog", &journal));
	// Added directly, since Listen looks ids up in doc, not in the dialog. It remains the last
	// entry, which the check on listeners.back() relies on.
	dialog->AddEventListener("click", listeners.back().get());
	ClickAt(10, 10);
	EXPECT_EQ(button->heard, 1) << "without a modal document the click reaches the button";
	dialog->Show(Rml::ModalFlag::Modal);
	EXPECT_TRUE(dialog->IsModal());
	ClickAt(10, 10);
	EXPECT_EQ(button->heard, 1);
	EXPECT_EQ(listeners.back()->heard, 1) << "the modal document took it";
	EXPECT_FALSE(doc->GetElementById("b")->Focus()) << "nor can focus leave the modal document";
	// Hiding also ends the modal hold: the same click reaches the button again.
	dialog->Hide();
	ClickAt(10, 10);
	EXPECT_EQ(button->heard, 2);
}

TEST_F(Events, FocusMovesOnPressAndDecidesWhereKeysGo)
{
	// The input takes y from 0 to 20 and the plain div from 20 to 50, so the presses at y 10 and y
	// 30 hit one each.
	doc = Load(R"(<rml><head><style>input { display: block; width: 100px; height: 20px; }</style></head>
		<body><input id="name" type="text"/><div id="plain" style="height: 30px"/></body></rml>)");
	ASSERT_NE(doc, nullptr);
	RecordingListener* focus = Listen("name", "name", false, "focus");
	RecordingListener* blur = Listen("name", "name", false, "blur");
	context->ProcessMouseMove(10, 10, 0);
	// No release follows: the press alone moves the focus.
	context->ProcessMouseButtonDown(0, 0);
	Rml::Element* input = doc->GetElementById("name");
	EXPECT_EQ(context->GetFocusElement(), input);
	EXPECT_TRUE(input->IsPseudoClassSet("focus"));
	EXPECT_EQ(focus->heard, 1);
	// The input calls return false when the context used the input and true when the host may pass
	// it on.
	EXPECT_FALSE(context->ProcessTextInput("hi")) << "a focused text field consumes text";
	// Takes back the last letter of "hi", which leaves "h".
	EXPECT_FALSE(context->ProcessKeyDown(Rml::Input::KI_BACK, 0));
	EXPECT_EQ(static_cast<Rml::ElementFormControlInput*>(input)->GetValue(), "h");
	context->ProcessMouseMove(10, 30, 0);
	context->ProcessMouseButtonDown(0, 0);
	EXPECT_EQ(context->GetFocusElement(), doc) << "a plain element's press focuses its document";
	EXPECT_EQ(blur->heard, 1);
	EXPECT_TRUE(context->ProcessKeyDown(Rml::Input::KI_A, 0)) << "keys pass on when no text field has focus";
	EXPECT_TRUE(context->ProcessTextInput("x"));
}

TEST_F(Events, InputOverNothingIsNotConsumed)
{
	// The body is 100 by 100, so (50, 50) is over the document and (500, 500) over nothing. The
	// button and wheel calls after each move are judged by that position.
	doc = Load(R"(<rml><head><style>body { width: 100px; height: 100px; }</style></head><body/></rml>)");
	EXPECT_FALSE(context->ProcessMouseMove(50, 50, 0));
	EXPECT_TRUE(context->IsMouseInteracting());
	EXPECT_FALSE(context->ProcessMouseButtonDown(0, 0));
	EXPECT_FALSE(context->ProcessMouseButtonUp(0, 0));
	EXPECT_FALSE(context->ProcessMouseWheel(1.0f, 0));
	EXPECT_TRUE(context->ProcessMouseMove(500, 500, 0));
	EXPECT_FALSE(context->IsMouseInteracting());
	EXPECT_TRUE(context->ProcessMouseButtonDown(0, 0));
	EXPECT_TRUE(context->ProcessMouseWheel(1.0f, 0));
}

TEST_F(Events, TheWheelScrollsTheNearestBoxThatCanScroll)
{
	// Two steps of three 10px lines make 60. The content is 300px in a 100px box, so up to 200 can
	// be scrolled and the result is not cut short. The mouse is over inner, which cannot scroll,
	// so the search goes up to s.
	doc = Load(R"(<rml><head><style>
		#s { width: 200px; height: 100px; overflow-y: auto; line-height: 10px; }
		#s div { height: 300px; }
	</style></head><body><div id="s"><div id="inner"/></div></body></rml>)");
	RecordingListener* scroll = Listen("s", "s", false, "scroll");
	context->ProcessMouseMove(50, 50, 0);
	context->ProcessMouseWheel(2.0f, 0);
	EXPECT_FLOAT_EQ(doc->GetElementById("s")->GetScrollTop(), 60.0f) << "three lines per step";
	EXPECT_EQ(scroll->heard, 1);
}

TEST_F(Events, AContextRemovedByItsOwnListenerGoesWhenTheDispatchEnds)
{
	LoadNested();
	RecordingListener* remover = Listen("t", "remover", false);
	// Asks for the removal from inside the context's own dispatch, while ClickAt is still within a
	// call on that context.
	remover->action = [](Rml::Event&) { Rml::RemoveContext("main"); };
	RecordingListener* after = Listen("p", "after", false);
	ClickAt(5, 5);
	EXPECT_EQ(remover->heard, 1);
	EXPECT_EQ(after->heard, 1) << "the dispatch finished in the removed context";
	EXPECT_EQ(Rml::GetContext("main"), nullptr);
	// The old pointer is dead now, and TearDown calls through context, so a new one has to take
	// its place.
	context = Rml::CreateContext("main", {800, 600});
	ASSERT_NE(context, nullptr);
}
} // namespace
