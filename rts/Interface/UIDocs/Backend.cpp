/*
 * Runs the document library for the game: it owns the interfaces the library calls back into,
 * keeps the list of contexts and feeds them input. That list is ordered front to back; input walks
 * it forwards and rendering walks it backwards. Library callbacks add and remove entries, while
 * raising, removal and element deletion wait for Update so that they do not disturb an input pass.
 * Initialize must succeed before the rest takes effect, and Shutdown takes things down in an order
 * the library depends on.
 */
#include "Interface/UIDocs/Backend.h"

#include "Interface/UI/InputReceiver.h"
#include "Interface/Input/InputHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "Interface/UIDocs/SDLInput.h"
#include "Interface/UIDocs/SVGElement.h"
#include "Interface/UIDocs/SystemInterface.h"
#include "Interface/UIDocs/TextureElement.h"
#include "Interface/UIDocs/VFSFileInterface.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/Debugger.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Plugin.h"

LOG_REGISTER_SECTION_GLOBAL("Load")

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace RmlGui {
namespace {
	constexpr const char* DEBUG_HOST_NAME = "__debug_host_context__";

	class CRmlInputReceiver : public CInputReceiver {
	public:
		CRmlInputReceiver() : CInputReceiver(FRONT) {}
		bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override
		{
			return ProcessKeyPressed(keyCode, scanCode, isRepeat);
		}
		bool MousePress(int x, int y, int button) override { return ProcessMousePress(x, y, button); }
		void MouseMove(int x, int y, int dx, int dy, int button) override { ProcessMouseMove(x, y, dx, dy, button); }
		void MouseRelease(int x, int y, int button) override { ProcessMouseRelease(x, y, button); }
		// The coordinates are ignored: the answer is whatever the last mouse call stored in above.
		bool IsAbove(int, int) override { return above; }

		bool above = false;
	};

	// Holds what the library keeps raw pointers to, so it must outlive the library's shutdown. As
	// a plugin it also hears of contexts created or destroyed by others.
	struct BackendState : public Rml::Plugin {
		BackendState() { contexts_to_remove.max_load_factor(1.0f); }
		~BackendState() override
		{
			// Elements go first, because releasing one calls its instancer, which may be the
			// texture instancer dropped below.
			pending_deletes.clear();
			// Unregistered before it dies: the factory would otherwise hand out a dangling maker.
			for (const char* tag : {"texture", "img"})
				if (texture_instancer != nullptr && Rml::Factory::GetElementInstancer(tag) == texture_instancer.get())
					Rml::Factory::RegisterElementInstancer(tag, nullptr);
			texture_instancer.reset();
		}

		int GetEventClasses() override { return EVT_BASIC; }
		void OnInitialise() override {}
		void OnShutdown() override {}
		void OnContextCreate(Rml::Context* context) override { RmlGui::OnContextCreate(context); }
		void OnContextDestroy(Rml::Context* context) override { RmlGui::OnContextDestroy(context); }

		RmlSystemInterface system_interface;
		RenderInterface_GL3_Quenor render_interface;
		VFSFileInterface file_interface;
		// Front to back; the debug host, when there is one, is placed at index 0.
		std::vector<Rml::Context*> contexts;
		// Contexts waiting for the next Update to destroy them. As a set, it holds a context
		// marked twice just once.
		std::unordered_set<Rml::Context*> contexts_to_remove;
		Rml::Context* debug_host_context = nullptr;
		// Written by a mouse press and applied in the next Update, at most one per pass; a later
		// press replaces it.
		Rml::Context* context_to_raise = nullptr;
		InputHandlerToken sdl_event_handler;
		bool sdl_handler_added = false;
		CRmlInputReceiver input_receiver;
		bool initialized = false;
		int window_width = 0;
		int window_height = 0;
		lua_State* lua_state = nullptr;
		Rml::Plugin* lua_plugin = nullptr;
		SVG::DynamicSVGPlugin* svg_plugin = nullptr;
		std::unique_ptr<Rml::ElementInstancerGeneric<ElementLuaTexture>> texture_instancer;
		std::vector<Rml::ElementPtr> pending_deletes;
	};

	std::unique_ptr<BackendState> state;
	// Filled while the program starts, from another unit: a function-local object is
	// built before that first use whatever the order of the units' initialisation.
	LuaBindings& Bindings()
	{
		static LuaBindings bindings;
		return bindings;
	}

	// The state exists before it is ready: during Initialize, and the context callbacks therefore
	// test the pointer instead of this.
	bool Ready()
	{
		return state != nullptr && state->initialized;
	}

	/// The contexts as they stand when an input pass starts: a handler may add some.
	std::vector<Rml::Context*> Snapshot()
	{
		return state->contexts;
	}
} // namespace

void SetLuaBindings(LuaBindings bindings)
{
	Bindings() = std::move(bindings);
}

bool Initialize()
{
	LOG_L(L_INFO, "[RmlUi::%s] Beginning RmlUi Initialization", "Initialize");
	state.reset();
	state = std::make_unique<BackendState>();
	// The render interface reports through its bool conversion whether it was set up; on failure
	// the half-built state is dropped, so Ready stays false and a later call can try again.
	if (!state->render_interface) {
		state.reset();
		LOG_L(L_ERROR, "[RmlGui::%s] Could not initialize render interface.", "Initialize");
		return false;
	}
	state->system_interface.Reset();

	const int width = globalRendering != nullptr ? globalRendering->winSizeX : 0;
	const int height = globalRendering != nullptr ? globalRendering->winSizeY : 0;
	// The library stores these pointers and does not own the objects, so they have to be set
	// before Initialise and stay valid until after its Shutdown.
	Rml::SetFileInterface(&state->file_interface);
	Rml::SetSystemInterface(&state->system_interface);
	Rml::SetRenderInterface(&state->render_interface);
	state->render_interface.SetViewport(width, height, 0, 0);
	state->window_width = width;
	state->window_height = height;

	Rml::Initialise();
	Rml::LoadFontFace("fonts/FreeSansBold.otf", true);

	// The pump calls its handlers on the main thread; the game may start the
	// documents on its loading thread, so the handler is added at the first Update.
	state->initialized = true;

	state->texture_instancer = std::make_unique<Rml::ElementInstancerGeneric<ElementLuaTexture>>();
	Rml::Factory::RegisterElementInstancer("texture", state->texture_instancer.get());
	// an image names its file, a build picture or an engine texture as the texture element does
	Rml::Factory::RegisterElementInstancer("img", state->texture_instancer.get());
	state->svg_plugin = SVG::Initialise();
	Rml::RegisterPlugin(state.get());
	return true;
}

bool InitializeLua(lua_State* L)
{
	// A null state would bind nothing and block the real one later.
	if (L == nullptr)
		return false;
	// One Lua state at a time: a second caller is refused until RemoveLua has run.
	if (Ready() && state->lua_state != nullptr)
		return false;
	if (!Ready() && !Initialize())
		return false;
	// a step of the game's load: for the log, not for a player's console
	LOG_SL("Load", L_NOTICE, "[RmlGui::%s] Initializing RmlUi Lua Bindings", "InitializeLua");
	state->lua_state = L;
	if (Bindings().initialise)
		state->lua_plugin = Bindings().initialise(L, &state->system_interface);
	if (state->lua_plugin != nullptr && Bindings().translations)
		state->system_interface.SetTranslationTable(Bindings().translations(state->lua_plugin));
	return true;
}

bool RemoveLua()
{
	if (!Ready() || state->lua_state == nullptr)
		return false;
	if (state->debug_host_context != nullptr) {
		// The host is destroyed by the Update below, through the usual removal path, and the
		// debugger is shut down after it.
		MarkContextForRemoval(state->debug_host_context);
		state->debug_host_context = nullptr;
		Update();
		Rml::Debugger::Shutdown();
	}
	if (state->lua_plugin != nullptr && Bindings().removeItems)
		Bindings().removeItems(state->lua_plugin);
	// Carries out removals and deletions queued by removeItems while the Lua plugin is still
	// registered.
	Update();
	if (state->lua_plugin != nullptr)
		Rml::UnregisterPlugin(state->lua_plugin);
	state->system_interface.SetTranslationTable(nullptr);
	state->lua_state = nullptr;
	state->lua_plugin = nullptr;
	return true;
}

void Shutdown()
{
	if (!Ready())
		return;
	// RemoveLua shuts the debugger down with its host; only a host left without a
	// Lua state needs it here, and twice would tear down a second debugger's document.
	RemoveLua();
	if (state->debug_host_context != nullptr) {
		state->debug_host_context = nullptr;
		Rml::Debugger::Shutdown();
	}
	// From here on the context callbacks no longer arrive, so the list is not edited while the
	// library destroys its remaining contexts.
	Rml::UnregisterPlugin(state.get());
	// The SVG plugin is left to the library's shutdown, which comes after the
	// contexts are gone: its instancer must outlive every "svg" element.
	Rml::Shutdown();
	state->svg_plugin = nullptr;
	// Comes last, since the library may use the file, system and render interfaces until its
	// shutdown returns.
	state.reset();
}

void Update()
{
	if (!Ready())
		return;
	if (!state->sdl_handler_added) {
		state->sdl_event_handler = input.AddHandler([](const SDL_Event& event) { return ProcessEvent(event); });
		state->sdl_handler_added = true;
	}

	// A context's update can run handlers that create others; the walk goes over a copy, and new
	// ones get their first update in the next call.
	for (Rml::Context* context : Snapshot())
		context->Update();

	std::vector<Rml::Context*>& list = state->contexts;
	if (state->context_to_raise != nullptr) {
		// The debug host keeps its place in front. With it at index 0, raising C in host, A, B, C
		// gives host, C, A, B; the others keep their order.
		const std::size_t start = (state->debug_host_context != nullptr) ? 1 : 0;
		if (start < list.size()) {
			const auto first = list.begin() + static_cast<std::ptrdiff_t>(start);
			const auto it = std::find(first, list.end(), state->context_to_raise);
			if (it != list.end() && it != first)
				std::rotate(first, it, it + 1);
		}
		state->context_to_raise = nullptr;
	}

	// Copied: each removal reaches OnContextDestroy, which edits the set's owner.
	const std::vector<Rml::Context*> removals(state->contexts_to_remove.begin(), state->contexts_to_remove.end());
	// Emptied before the removals run, so a context marked by a handler during them stays queued
	// for the next Update.
	state->contexts_to_remove.clear();
	for (Rml::Context* context : removals)
		Rml::RemoveContext(context->GetName());

	// Held elements are released after the removed contexts are gone and before the bindings' own
	// update.
	state->pending_deletes.clear();
	if (Bindings().update)
		Bindings().update();
}

void RenderFrame()
{
	if (!Ready() || state->contexts.empty())
		return;
	state->render_interface.BeginFrame();
	// Backwards, so the front context is painted last and lies on top.
	for (auto it = state->contexts.rbegin(); it != state->contexts.rend(); ++it)
		(*it)->Render();
	state->render_interface.EndFrame();
}

// Opens a frame without drawing the contexts; PresentFrame closes it. RenderFrame does both
// itself.
void BeginFrame()
{
	if (Ready())
		state->render_interface.BeginFrame();
}

void PresentFrame()
{
	if (Ready())
		state->render_interface.EndFrame();
}

bool ProcessEvent(const SDL_Event& event)
{
	if (!Ready())
		return false;
	// Keys, text and mouse events are turned away here because they have their own Process
	// functions; handling them here too would deliver them twice.
	switch (event.type) {
	case SDL_KEYDOWN:
	case SDL_KEYUP:
	case SDL_TEXTINPUT:
	case SDL_MOUSEMOTION:
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
	case SDL_MOUSEWHEEL:
		return false;
	default:
		break;
	}
	if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
		state->render_interface.SetViewport(event.window.data1, event.window.data2, 0, 0);
		// Remembered for contexts created later, which take their size from these two fields.
		state->window_width = event.window.data1;
		state->window_height = event.window.data2;
	}
	for (Rml::Context* context : Snapshot()) {
		if (!RmlSDLQuenor::InputEventHandler(context, event))
			return true;
	}
	return false;
}

bool ProcessMouseMove(int x, int y, int /*dx*/, int /*dy*/, int /*button*/)
{
	if (!Ready())
		return false;
	bool consumed = false;
	for (Rml::Context* context : Snapshot()) {
		// The event helpers return false when the context used the event, the reverse of this
		// function's own result.
		if (!RmlSDLQuenor::EventMouseMove(context, x, y)) {
			consumed = true;
			break;
		}
	}
	state->input_receiver.above = consumed;
	return consumed;
}

bool ProcessMousePress(int x, int y, int button)
{
	if (!Ready())
		return false;
	bool consumed = false;
	for (Rml::Context* context : Snapshot()) {
		// The walk does not stop at the context that takes the press. Those behind it are no
		// longer offered the press but still lose their focus, as do those in front that let it
		// pass, so keyboard focus stays with the one clicked.
		if (!consumed && !RmlSDLQuenor::EventMousePress(context, x, y, button)) {
			consumed = true;
			// Clicking raises a context just while the debug host exists, and the host itself is
			// not raised.
			if (state->debug_host_context != nullptr && context != state->debug_host_context)
				state->context_to_raise = context;
			continue;
		}
		if (Rml::Element* focus = context->GetFocusElement())
			focus->Blur();
	}
	state->input_receiver.above = consumed;
	return consumed;
}

namespace {
	// Shared walk for events that end at the first taker: offer returns false when the context
	// used the event, and the result is then true.
	template <typename F> bool OfferFrontToBack(F&& offer)
	{
		if (!Ready())
			return false;
		for (Rml::Context* context : Snapshot()) {
			if (!offer(context))
				return true;
		}
		return false;
	}
} // namespace

bool ProcessMouseRelease(int x, int y, int button)
{
	if (!Ready())
		return false;
	const bool consumed =
	    OfferFrontToBack([&](Rml::Context* c) { return RmlSDLQuenor::EventMouseRelease(c, x, y, button); });
	state->input_receiver.above = consumed;
	return consumed;
}

bool ProcessMouseWheel(float delta)
{
	if (!Ready())
		return false;
	const bool consumed = OfferFrontToBack([&](Rml::Context* c) { return RmlSDLQuenor::EventMouseWheel(c, delta); });
	// Wheel and release refresh the hover flag like a move does; key and text input leave it
	// alone.
	state->input_receiver.above = consumed;
	return consumed;
}

bool ProcessKeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	const Rml::Input::KeyIdentifier key = RmlSDLQuenor::ConvertKey(keyCode);
	return OfferFrontToBack([&](Rml::Context* c) { return RmlSDLQuenor::EventKeyDown(c, key); });
}

bool ProcessKeyReleased(int keyCode, int /*scanCode*/)
{
	const Rml::Input::KeyIdentifier key = RmlSDLQuenor::ConvertKey(keyCode);
	return OfferFrontToBack([&](Rml::Context* c) { return RmlSDLQuenor::EventKeyUp(c, key); });
}

bool ProcessTextInput(const std::string& text)
{
	return OfferFrontToBack([&](Rml::Context* c) { return RmlSDLQuenor::EventTextInput(c, text); });
}

Rml::Context* GetOrCreateContext(const std::string& name)
{
	if (!Ready())
		return nullptr;
	if (Rml::Context* existing = Rml::GetContext(name)) {
		// Asking for a context that is marked for removal rescues it, so the caller gets the old
		// one with its documents instead of a new one.
		state->contexts_to_remove.erase(existing);
		return existing;
	}
	// The zero size is a placeholder: OnContextCreate runs during this call and sets the window's
	// size.
	return Rml::CreateContext(name, Rml::Vector2i(0, 0));
}

Rml::Context* GetContext(const std::string& name)
{
	if (!Ready())
		return nullptr;
	Rml::Context* context = Rml::GetContext(name);
	// A marked context still exists until the next Update but is already reported as absent.
	if (context == nullptr || state->contexts_to_remove.count(context) != 0)
		return nullptr;
	return context;
}

void MarkContextForRemoval(Rml::Context* context)
{
	if (!Ready() || context == nullptr)
		return;
	// A pointer that is no longer listed may already be gone; removing it by name
	// would dereference freed memory.
	if (std::find(state->contexts.begin(), state->contexts.end(), context) == state->contexts.end())
		return;
	state->contexts_to_remove.insert(context);
}

void OnContextCreate(Rml::Context* context)
{
	if (state == nullptr)
		return;
	context->SetDimensions(Rml::Vector2i(state->window_width, state->window_height));
	// The host is known by its name, as SetDebugContext stores the pointer after CreateContext
	// returns and it is still null here.
	if (state->debug_host_context == nullptr && context->GetName() == DEBUG_HOST_NAME)
		state->contexts.insert(state->contexts.begin(), context);
	else
		state->contexts.push_back(context);
}

void OnContextDestroy(Rml::Context* context)
{
	if (state == nullptr)
		return;
	std::vector<Rml::Context*>& list = state->contexts;
	list.erase(std::remove(list.begin(), list.end(), context), list.end());
	// Nothing may keep pointing at the dead context.
	state->contexts_to_remove.erase(context);
	if (state->debug_host_context == context)
		state->debug_host_context = nullptr;
	if (state->context_to_raise == context)
		state->context_to_raise = nullptr;
}

// The host and debugger are made on first use and then kept; a null context merely hides the
// debugger.
void SetDebugContext(Rml::Context* context)
{
	if (!Ready())
		return;
	if (state->debug_host_context == nullptr) {
		state->debug_host_context = Rml::CreateContext(DEBUG_HOST_NAME, Rml::Vector2i(0, 0));
		if (state->debug_host_context == nullptr)
			return;
		Rml::Debugger::Initialise(state->debug_host_context);
	}
	Rml::Debugger::SetContext(context);
	Rml::Debugger::SetVisible(context != nullptr);
}

void SetMouseCursorAlias(const std::string& rmlName, const std::string& engineName)
{
	if (state != nullptr)
		state->system_interface.SetMouseCursorAlias(rmlName, engineName);
}

const std::string& GetMouseCursor()
{
	// The result is a reference, so the empty answer needs an object that outlives the call.
	static const std::string none;
	return Ready() ? state->system_interface.GetMouseCursor() : none;
}

bool IsMouseInteractingWith()
{
	return Ready() && state->input_receiver.above;
}

CInputReceiver* GetInputReceiver()
{
	return Ready() ? &state->input_receiver : nullptr;
}

lua_State* GetLuaState()
{
	return Ready() ? state->lua_state : nullptr;
}

// The reference is to the live list: creating, raising or removing a context changes it, and
// Shutdown ends it, so a caller that does such things while iterating needs a copy.
const std::vector<Rml::Context*>& GetContexts()
{
	static const std::vector<Rml::Context*> none;
	return state != nullptr ? state->contexts : none;
}

RmlSystemInterface* GetSystemInterface()
{
	return &state->system_interface;
}

RenderInterface_GL3_Quenor* GetRenderInterface()
{
	return &state->render_interface;
}
} // namespace RmlGui

bool RmlInitialized()
{
	return RmlGui::Ready();
}

// Takes ownership and keeps the element alive until the next Update, so it can be handed over
// while code is still working with it. When the backend is not ready, the element is destroyed
// with the parameter.
void AddPendingDelete(Rml::ElementPtr element)
{
	if (!RmlGui::Ready() || element == nullptr)
		return;
	RmlGui::state->pending_deletes.push_back(std::move(element));
}
