// The document backend: its life with and without a Lua state, the context
// list and its order, input routing front to back with focus and raising,
// deferred removal and release, resizes, and frames.
#include "Interface/UIDocs/Backend.h"

#include "Interface/UI/InputReceiver.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "Interface/UIDocs/SDLInput.h"
#include "lib/uidoc/Element.h"

#include "Rendering/GLRecorder.h"
#include "System/Log/LogCapture.h"
#include "BackendTestEnv.h"

#include <gtest/gtest.h>

namespace {
// Gives a distinct non-null pointer and nothing more: there is no Lua behind it, so it may be
// stored and compared but not called into.
lua_State* FakeLuaState(int& storage)
{
	return reinterpret_cast<lua_State*>(&storage);
}

std::vector<std::string> Names(const std::vector<Rml::Context*>& contexts)
{
	std::vector<std::string> names;
	for (const Rml::Context* c : contexts)
		names.push_back(c->GetName());
	return names;
}

// Reports its own destruction through the flag, which shows when a pending delete is really
// carried out. The bool must outlive the element.
class CFlagElement : public Rml::Element {
public:
	explicit CFlagElement(bool* gone) : Rml::Element("div"), gone(gone) {}
	~CFlagElement() override { *gone = true; }

private:
	bool* gone;
};
} // namespace

TEST(RmlGuiLifecycle, AnUnusableRendererLeavesTheBackendAbsent)
{
	ScopedRealContext context({16, 16});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	CLogCapture log;
	{
		// The block bounds the fake's life: once the recorder is gone, InitializeLua further down
		// sees the real link results and can succeed.
		CGLRecorder recorder;
		// The real query runs first, then only the link status is overwritten with 0. Every
		// program therefore seems to have failed to link, while other queries keep their true
		// values.
		GL_FAKE(recorder, GetProgramiv, [](GLuint program, GLenum pname, GLint* value) {
			CGLRecorder::Original<&GL::FunctionTable::GetProgramiv>()(program, pname, value);
			if (pname == GL_LINK_STATUS)
				*value = 0;
		});
		EXPECT_FALSE(RmlGui::Initialize());
	}
	EXPECT_NE(log.AllText().find("[RmlGui::Initialize] Could not initialize render interface."), std::string::npos);
	EXPECT_FALSE(RmlInitialized());
	int storage = 0;
	// Not ready: every call is neutral.
	EXPECT_EQ(RmlGui::GetOrCreateContext("a"), nullptr);
	EXPECT_FALSE(RmlGui::ProcessMousePress(1, 1, 1));
	EXPECT_FALSE(RmlGui::RemoveLua());
	EXPECT_EQ(RmlGui::GetInputReceiver(), nullptr);
	EXPECT_EQ(RmlGui::GetMouseCursor(), "");
	// Shutting down a backend that never started must do no harm.
	RmlGui::Shutdown();
	// Without a started backend no update would come to release the element, so AddPendingDelete
	// has to destroy it on the spot. With a running one it waits for Update.
	bool gone = false;
	AddPendingDelete(Rml::ElementPtr(new CFlagElement(&gone)));
	EXPECT_TRUE(gone) << "released at once";

	// The next start builds afresh and binds Lua on the way.
	EXPECT_TRUE(RmlGui::InitializeLua(FakeLuaState(storage)));
	EXPECT_TRUE(RmlInitialized());
	EXPECT_EQ(RmlGui::GetLuaState(), FakeLuaState(storage));
	RmlGui::Shutdown();
	EXPECT_FALSE(RmlInitialized());
	// Runs while the context declared at the top still exists, since that is destroyed only at the
	// end of the test.
	CShaderHandler::FreeInstance();
}

TEST_F(CBackendTest, OnlyOneLuaStateIsBoundAndRemovingItUnbinds)
{
	int a = 0;
	int b = 0;
	EXPECT_FALSE(RmlGui::InitializeLua(nullptr)) << "a null state is refused";
	EXPECT_EQ(RmlGui::GetLuaState(), nullptr);
	EXPECT_TRUE(RmlGui::InitializeLua(FakeLuaState(a)));
	// A second binding is refused even for the state already bound; only RemoveLua makes room for
	// another.
	EXPECT_FALSE(RmlGui::InitializeLua(FakeLuaState(a)));
	EXPECT_FALSE(RmlGui::InitializeLua(FakeLuaState(b)));
	EXPECT_EQ(RmlGui::GetLuaState(), FakeLuaState(a));
	EXPECT_TRUE(RmlGui::RemoveLua());
	EXPECT_FALSE(RmlGui::RemoveLua());
	EXPECT_EQ(RmlGui::GetLuaState(), nullptr);
}

TEST_F(CBackendTest, APressGoesFrontToBackBlursTheOthersAndRaisesTheConsumerBehindTheDebugHost)
{
	// The same boxes are pressed twice, first without and then with a debug host, because the
	// consumer is raised only when there is one.
	for (const bool withDebugHost : {false, true}) {
		if (withDebugHost)
			RmlGui::SetDebugContext(nullptr);
		// a does not cover the pointer; b and c do, but b is in front of c.
		Rml::ElementDocument* a = ShowBox("a", 40, 40, 20, 20);
		Rml::ElementDocument* b = ShowBox("b", 0, 0, 20, 20);
		Rml::ElementDocument* c = ShowBox("c", 0, 0, 20, 20);
		ASSERT_TRUE(a && b && c);
		CEventLog cPresses;
		c->AddEventListener("mousedown", &cPresses);
		// Each context has a focus of its own, so all three can hold one at once and each blur can
		// be checked separately.
		for (Rml::ElementDocument* d : {a, b, c})
			ASSERT_TRUE(d->Focus());
		const std::vector<std::string> before = Names(RmlGui::GetContexts());

		// The move comes first because a context sends a press to the element its last mouse move
		// found under the pointer.
		EXPECT_TRUE(RmlGui::ProcessMouseMove(10, 10, 0, 0, 0));
		EXPECT_TRUE(RmlGui::ProcessMousePress(10, 10, SDL_BUTTON_LEFT));
		EXPECT_TRUE(RmlGui::IsMouseInteractingWith());
		EXPECT_EQ(a->GetContext()->GetFocusElement(), nullptr) << "blurred before the consumer";
		EXPECT_EQ(b->GetContext()->GetFocusElement(), b) << "the consumer keeps its focus";
		EXPECT_EQ(c->GetContext()->GetFocusElement(), nullptr) << "blurred after the consumer";
		EXPECT_TRUE(cPresses.events.empty()) << "never offered the press";
		// The log lives on the stack of this round, while the document stays until the Update at
		// its end, so the listener must come off before that.
		c->RemoveEventListener("mousedown", &cPresses);

		RmlGui::Update();
		const std::vector<std::string> after = Names(RmlGui::GetContexts());
		if (withDebugHost) {
			// Only b changes its place; a and c keep their order behind it.
			EXPECT_EQ(after, (std::vector<std::string>{"__debug_host_context__", "b", "a", "c"}));
		} else {
			EXPECT_EQ(after, before) << "no debug host: the order stays";
		}

		// A press nobody takes blurs everyone.
		ASSERT_TRUE(b->Focus());
		// The point (63, 0) is outside all three boxes: b and c end at 20, and a spans 40 to 60.
		EXPECT_FALSE(RmlGui::ProcessMouseMove(63, 0, 0, 0, 0));
		EXPECT_FALSE(RmlGui::ProcessMousePress(63, 0, SDL_BUTTON_LEFT));
		EXPECT_FALSE(RmlGui::IsMouseInteractingWith());
		EXPECT_EQ(b->GetContext()->GetFocusElement(), nullptr);

		// The next round uses the same names. Without the removal ShowBox would get these contexts
		// back, with their old documents and order.
		for (const char* name : {"a", "b", "c"})
			RmlGui::MarkContextForRemoval(RmlGui::GetContext(name));
		RmlGui::Update();
	}
}

TEST_F(CBackendTest, RemovalIsDeferredAndCancelledByAskingForTheContextAgain)
{
	Rml::Context* a = RmlGui::GetOrCreateContext("a");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(RmlGui::GetOrCreateContext("a"), a);
	RmlGui::MarkContextForRemoval(a);
	EXPECT_EQ(RmlGui::GetContext("a"), nullptr) << "marked: hidden";
	EXPECT_EQ(RmlGui::GetOrCreateContext("a"), a) << "the same context, no longer marked";
	RmlGui::Update();
	EXPECT_EQ(RmlGui::GetContext("a"), a);

	// While a context is marked the two lookups differ: GetContext already hides it, GetContexts
	// still lists it.
	RmlGui::MarkContextForRemoval(a);
	EXPECT_EQ(Names(RmlGui::GetContexts()), std::vector<std::string>{"a"}) << "still listed until the update";
	RmlGui::Update();
	EXPECT_TRUE(RmlGui::GetContexts().empty());
	EXPECT_EQ(RmlGui::GetContext("a"), nullptr);
	// A pointer that is no longer listed is not marked (it would be removed by a dead name).
	RmlGui::MarkContextForRemoval(a);
	RmlGui::Update();

	bool gone = false;
	AddPendingDelete(Rml::ElementPtr(new CFlagElement(&gone)));
	EXPECT_FALSE(gone) << "kept until the update";
	RmlGui::Update();
	EXPECT_TRUE(gone);
}

TEST_F(CBackendTest, AResizeReachesEveryContextTheViewportAndLaterContexts)
{
	Rml::Context* a = RmlGui::GetOrCreateContext("a");
	Rml::Context* b = RmlGui::GetOrCreateContext("b");
	EXPECT_EQ(a->GetDimensions(), Rml::Vector2i(SCREEN_W, SCREEN_H)) << "new contexts get the window's size";
	Resize(100, 50);
	EXPECT_EQ(a->GetDimensions(), Rml::Vector2i(100, 50));
	EXPECT_EQ(b->GetDimensions(), Rml::Vector2i(100, 50));
	EXPECT_EQ(RmlGui::GetRenderInterface()->GetViewportWidth(), 100);
	EXPECT_EQ(RmlGui::GetRenderInterface()->GetViewportHeight(), 50);
	// This context is made after the event, so the backend must remember the size and not just
	// pass it on to the contexts it has.
	EXPECT_EQ(RmlGui::GetOrCreateContext("c")->GetDimensions(), Rml::Vector2i(100, 50));
}

TEST_F(CBackendTest, NoContextMeansNoFrame)
{
	CGLRecorder recorder;
	// Only these two functions are recorded, so the empty list below speaks for them and for no
	// other GL call.
	GL_RECORD(recorder, BlitFramebuffer);
	GL_RECORD(recorder, Viewport);
	RmlGui::RenderFrame();
	EXPECT_TRUE(recorder.Calls().empty());

	ShowBox("a", 0, 0, 10, 10);
	RmlGui::RenderFrame();
	// The frame without a context recorded nothing, so the one blit belongs to the second frame
	// alone.
	EXPECT_EQ(recorder.Count("glBlitFramebuffer"), 1u) << "one resolve of the base layer";
}

TEST_F(CBackendTest, KeysAndTextGoToTheFocusedDocumentAndReturnAlsoTypesALineFeed)
{
	Rml::ElementDocument* doc = ShowBox("a", 0, 0, 20, 20);
	ASSERT_NE(doc, nullptr);
	ASSERT_TRUE(doc->Focus());
	CEventLog log;
	for (const char* type : {"keydown", "keyup", "textinput"})
		doc->AddEventListener(type, &log);

	// Return sends a keydown and then a text input of "\n", and the key counts as consumed when
	// either is stopped. Stopping the keydown does not hold back the text: all four cases see both
	// events.
	const struct {
		std::vector<std::string> stop;
		bool consumed;
	} cases[] = {
	    {{}, false},
	    {{"keydown"}, true},
	    {{"textinput"}, true},
	    {{"keydown", "textinput"}, true},
	};
	for (const auto& c : cases) {
		log.events.clear();
		log.texts.clear();
		log.stop = c.stop;
		EXPECT_EQ(RmlGui::ProcessKeyPressed(SDLK_RETURN, 0, false), c.consumed) << c.stop.size();
		EXPECT_EQ(log.events, (std::vector<std::string>{"keydown", "textinput"}));
		EXPECT_EQ(log.texts, std::vector<std::string>{"\n"});
	}

	log.events.clear();
	// Only the keyup is stopped now, so the press of the plain key goes unconsumed and its release
	// is consumed.
	log.stop = {"keyup"};
	EXPECT_FALSE(RmlGui::ProcessKeyPressed(SDLK_a, 0, false)) << "a plain key types nothing";
	EXPECT_TRUE(RmlGui::ProcessKeyReleased(SDLK_a, 0));
	EXPECT_EQ(log.events, (std::vector<std::string>{"keydown", "keyup"}));
	log.stop = {"textinput"};
	EXPECT_TRUE(RmlGui::ProcessTextInput("xy"));
	EXPECT_EQ(log.texts.back(), "xy");
	// The log is gone before TearDown shuts the backend down with the document in it, so no
	// listener may stay attached.
	for (const char* type : {"keydown", "keyup", "textinput"})
		doc->RemoveEventListener(type, &log);
}

TEST_F(CBackendTest, TheWheelTurnsTheOtherWay)
{
	Rml::ElementDocument* doc = ShowBox("a", 0, 0, 20, 20);
	ASSERT_NE(doc, nullptr);
	CEventLog log;
	doc->AddEventListener("mousescroll", &log);
	// The wheel has no position of its own; the move puts the pointer over the box so that the
	// document receives the event.
	RmlGui::ProcessMouseMove(5, 5, 0, 0, 0);
	struct CDelta : Rml::EventListener {
		// The two defaults tell failures apart: 0 means that no event came, 99 that it came
		// without the parameter.
		void ProcessEvent(Rml::Event& event) override { delta = event.GetParameter<float>("wheel_delta_y", 99.0f); }
		float delta = 0.0f;
	} delta;
	doc->AddEventListener("mousescroll", &delta);
	RmlGui::ProcessMouseWheel(1.0f);
	// SDL counts a turn away from the user as positive, the document library counts scrolling down
	// as positive, so the sign is swapped on the way.
	EXPECT_EQ(delta.delta, -1.0f);
	doc->RemoveEventListener("mousescroll", &delta);
	doc->RemoveEventListener("mousescroll", &log);
}

TEST_F(CBackendTest, TheInputReceiverStandsAtTheFrontAndReportsThePointer)
{
	CInputReceiver* receiver = RmlGui::GetInputReceiver();
	ASSERT_NE(receiver, nullptr);
	EXPECT_EQ(CInputReceiver::GetReceivers().front(), receiver);
	ShowBox("a", 0, 0, 20, 20);
	// IsAbove answers from the last move, not from its arguments: after (5, 5) on the box even
	// (60, 60) is true, after (50, 50) beside it even (5, 5) is false.
	receiver->MouseMove(5, 5, 0, 0, 0);
	EXPECT_TRUE(receiver->IsAbove(60, 60)) << "whatever the position asked about";
	receiver->MouseMove(50, 50, 0, 0, 0);
	EXPECT_FALSE(receiver->IsAbove(5, 5));
}

TEST_F(CBackendTest, EventsPassedWholeCaptureTheMouseWhileAButtonIsDownAndResizeTheContext)
{
	Rml::ElementDocument* doc = ShowBox("a", 0, 0, 20, 20);
	ASSERT_NE(doc, nullptr);
	Rml::Context* ctx = doc->GetContext();
	// Static because the platform's functions are lambdas without captures and could not reach a
	// local. Static data survives a repeated run of the test, hence the clear.
	static std::vector<int> captures;
	captures.clear();
	// The call returns the platform it replaces, which is put back at the end so that later tests
	// do not write into captures.
	const RmlSDLQuenor::InputPlatform saved =
	    RmlSDLQuenor::SetInputPlatform({[] { return KMOD_NONE; },
	                                    [](SDL_bool on) {
		                                    captures.push_back(on == SDL_TRUE ? 1 : 0);
		                                    return 0;
	                                    }});

	SDL_Event ev{};
	ev.type = SDL_MOUSEMOTION;
	ev.motion.x = 5;
	ev.motion.y = 5;
	// In this handler false means consumed, the reverse of ProcessMousePress and its like.
	EXPECT_FALSE(RmlSDLQuenor::InputEventHandler(ctx, ev)) << "over the document: consumed";
	// SDL_Event is a union, so motion data left in it would be read as button fields. The release
	// below changes only the type and keeps the left button.
	ev = {};
	ev.type = SDL_MOUSEBUTTONDOWN;
	ev.button.button = SDL_BUTTON_LEFT;
	RmlSDLQuenor::InputEventHandler(ctx, ev);
	ev.type = SDL_MOUSEBUTTONUP;
	RmlSDLQuenor::InputEventHandler(ctx, ev);
	EXPECT_EQ(captures, (std::vector<int>{1, 0}));

	ev = {};
	ev.type = SDL_WINDOWEVENT;
	ev.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
	ev.window.data1 = 33;
	ev.window.data2 = 22;
	EXPECT_TRUE(RmlSDLQuenor::InputEventHandler(ctx, ev)) << "window events are never consumed";
	EXPECT_EQ(ctx->GetDimensions(), Rml::Vector2i(33, 22));
	ev.type = SDL_USEREVENT;
	EXPECT_TRUE(RmlSDLQuenor::InputEventHandler(ctx, ev));

	// The backend's own pump handler lets input events through untouched: they come
	// by the engine's receivers instead.
	ev = {};
	ev.type = SDL_MOUSEBUTTONDOWN;
	EXPECT_FALSE(RmlGui::ProcessEvent(ev));
	// Still the two entries from above: the button press did not reach the capturing handler.
	EXPECT_EQ(captures.size(), 2u);
	RmlSDLQuenor::SetInputPlatform(saved);
}
