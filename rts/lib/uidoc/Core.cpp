/*
 * Holds the library's one process-wide state and controls the life of everything in it. The host
 * sets its interfaces first, Initialise fills in a default font engine and starts the factory and
 * plugins, and only then can contexts be created. Contexts are owned by one list and looked up
 * there by name or index. Removal takes a context out of that list at once, but one that is busy
 * waits in a second list until its outermost call ends.
 */
#include "lib/uidoc/Core.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Debugger.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/Plugin.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>

namespace Rml {
namespace {
struct CoreState {
	// These four are plain pointers that are not owned here; each must stay valid until it is
	// replaced or Shutdown clears it.
	SystemInterface* system = nullptr;
	FileInterface* file = nullptr;
	RenderInterface* render = nullptr;
	FontEngineInterface* font = nullptr;
	// Owns the library's own engine when the host gave none; font then points at it.
	UniquePtr<FontEngineInterface> defaultFont;
	std::vector<std::unique_ptr<Context>> contexts;
	/// Contexts removed while one of their own calls was running; destroyed when it ends.
	std::vector<std::unique_ptr<Context>> dying;
	bool initialised = false;
};

// Built on first use, so the host can set interfaces before Initialise.
CoreState& State()
{
	static CoreState state;
	return state;
}

SystemInterface& DefaultSystemInterface()
{
	static SystemInterface system;
	return system;
}

// Expects a context already taken out of the main list. Plugins are told now even when destruction
// has to wait, so they hear of it once; BusyScope later finishes the job through
// Detail::DestroyContext.
void DestroyNow(std::unique_ptr<Context> context)
{
	Detail::NotifyContextDestroy(context.get());
	if (context->IsBusy()) {
		context->MarkDying();
		State().dying.push_back(std::move(context));
		return;
	}
	context.reset();
}
} // namespace

bool Initialise()
{
	CoreState& s = State();
	if (s.initialised)
		return true;
	if (!s.font) {
		s.defaultFont = CreateDefaultFontEngine();
		s.font = s.defaultFont.get();
	}
	Factory::Initialise();
	// Set before the plugins start, so a plugin may create a context from its start-up call.
	s.initialised = true;
	Detail::InitialisePlugins();
	return true;
}

void Shutdown()
{
	CoreState& s = State();
	if (!s.initialised)
		return;
	Debugger::Shutdown();
	while (!s.contexts.empty()) {
		// Taken out of the list before it is destroyed, so plugins told of the destruction no
		// longer find it there.
		std::unique_ptr<Context> c = std::move(s.contexts.back());
		s.contexts.pop_back();
		DestroyNow(std::move(c));
	}
	s.dying.clear();
	if (s.font)
		s.font->ReleaseFontResources();
	Detail::ShutdownPlugins();
	Factory::Shutdown();
	EventSpecificationInterface::Reset();
	s.initialised = false;
	// Cleared before the default engine is freed, so the pointer is not left dangling.
	s.font = nullptr;
	s.defaultFont.reset();
	s.system = nullptr;
	s.file = nullptr;
	s.render = nullptr;
}

String GetVersion()
{
	return "uidoc 1.0";
}

void SetSystemInterface(SystemInterface* system_interface)
{
	State().system = system_interface;
}

SystemInterface* GetSystemInterface()
{
	SystemInterface* s = State().system;
	return s ? s : &DefaultSystemInterface();
}

void SetFileInterface(FileInterface* file_interface)
{
	State().file = file_interface;
}

FileInterface* GetFileInterface()
{
	return State().file;
}

void SetRenderInterface(RenderInterface* render_interface)
{
	State().render = render_interface;
}

RenderInterface* GetRenderInterface()
{
	return State().render;
}

void SetFontEngineInterface(FontEngineInterface* font_interface)
{
	State().font = font_interface;
}

FontEngineInterface* GetFontEngineInterface()
{
	return State().font;
}

// Tests each requirement before allocating. A render interface passed here takes precedence over
// the global one.
Context* CreateContext(const String& name, Vector2i dimensions, RenderInterface* render_interface, TextInputHandler*)
{
	CoreState& s = State();
	if (!s.initialised) {
		Log::Message(Log::LT_ERROR, "Cannot create context '%s': the library is not initialised", name.c_str());
		return nullptr;
	}
	RenderInterface* ri = render_interface ? render_interface : s.render;
	if (!ri) {
		Log::Message(Log::LT_ERROR, "Cannot create context '%s': no render interface is set", name.c_str());
		return nullptr;
	}
	if (GetContext(name)) {
		Log::Message(Log::LT_WARNING, "Cannot create context '%s': a context of that name exists", name.c_str());
		return nullptr;
	}
	s.contexts.push_back(std::make_unique<Context>(name, ri));
	Context* context = s.contexts.back().get();
	context->SetDimensions(dimensions);
	Detail::NotifyContextCreate(context);
	return context;
}

// The name is free as soon as this returns, even if the old context is still finishing a call.
// False means no context had that name.
bool RemoveContext(const String& name)
{
	auto& list = State().contexts;
	const auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->GetName() == name; });
	if (it == list.end())
		return false;
	std::unique_ptr<Context> context = std::move(*it);
	list.erase(it);
	DestroyNow(std::move(context));
	return true;
}

Context* GetContext(const String& name)
{
	for (const auto& c : State().contexts)
		if (c->GetName() == name)
			return c.get();
	return nullptr;
}

Context* GetContext(int index)
{
	auto& list = State().contexts;
	return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].get() : nullptr;
}

int GetNumContexts()
{
	return static_cast<int>(State().contexts.size());
}

bool LoadFontFace(const String& file_path, bool fallback_face, Style::FontWeight weight, int face_index)
{
	FontEngineInterface* font = GetFontEngineInterface();
	return font && font->LoadFontFace(file_path, face_index, fallback_face, weight);
}

bool LoadFontFace(Span<const byte> data, const String& family, Style::FontStyle style, Style::FontWeight weight,
				  bool fallback_face)
{
	FontEngineInterface* font = GetFontEngineInterface();
	return font && font->LoadFontFace(data, 0, family, style, weight, fallback_face);
}

namespace Detail {
bool IsInitialised()
{
	return State().initialised;
}

// Called by BusyScope when the outermost call ends. A context not in the waiting list is left
// alone.
void DestroyContext(Context* context)
{
	auto& list = State().dying;
	const auto it = std::find_if(list.begin(), list.end(), [context](const auto& c) { return c.get() == context; });
	if (it == list.end())
		return;
	std::unique_ptr<Context> owned = std::move(*it);
	// The entry goes first and the context is destroyed at the end of the scope, so the list is
	// consistent while the destructor runs.
	list.erase(it);
}
} // namespace Detail
} // namespace Rml
