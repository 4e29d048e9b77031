/*
 * Keeps the list of registered plugins and passes library, context, document and element events to
 * those that asked for them. Notifications walk a copy of the list and check each entry against
 * the live one before the call. Registration and removal call OnInitialise or OnShutdown
 * themselves when the library is already running; otherwise start-up is left to InitialisePlugins.
 */
#include "lib/uidoc/Plugin.h"

#include "lib/uidoc/Core.h"

#include <algorithm>

namespace Rml {
namespace {
// The event classes are read once at registration, so a later change in GetEventClasses has no
// effect.
struct PluginEntry {
	Plugin* plugin;
	int classes;
};
std::vector<PluginEntry>& Plugins()
{
	// Built on first use, so a plugin can register during static initialisation.
	static std::vector<PluginEntry> plugins;
	return plugins;
}

bool IsRegistered(Plugin* p)
{
	const auto& list = Plugins();
	return std::any_of(list.begin(), list.end(), [p](const PluginEntry& e) { return e.plugin == p; });
}

template <typename Fn> void ForEachPlugin(int eventClass, Fn&& fn)
{
	// A plugin registered by a hook misses the current round, and one unregistered by a hook is
	// skipped by the check below.
	const std::vector<PluginEntry> copy = Plugins();
	for (const PluginEntry& e : copy)
		if ((e.classes & eventClass) && IsRegistered(e.plugin))
			fn(e.plugin);
}
} // namespace

Plugin::~Plugin() = default;
int Plugin::GetEventClasses()
{
	return EVT_ALL;
}
void Plugin::OnInitialise() {}
void Plugin::OnShutdown() {}
void Plugin::OnContextCreate(Context*) {}
void Plugin::OnContextDestroy(Context*) {}
void Plugin::OnDocumentOpen(Context*, const String&) {}
void Plugin::OnDocumentLoad(ElementDocument*) {}
void Plugin::OnDocumentUnload(ElementDocument*) {}
void Plugin::OnElementCreate(Element*) {}
void Plugin::OnElementDestroy(Element*) {}

void RegisterPlugin(Plugin* plugin)
{
	if (!plugin || IsRegistered(plugin))
		return;
	Plugins().push_back({plugin, plugin->GetEventClasses()});
	if (Detail::IsInitialised() && (Plugins().back().classes & Plugin::EVT_BASIC))
		plugin->OnInitialise();
}

void UnregisterPlugin(Plugin* plugin)
{
	auto& list = Plugins();
	const auto it = std::find_if(list.begin(), list.end(), [plugin](const PluginEntry& e) { return e.plugin == plugin; });
	if (it == list.end())
		return;
	// Copied before the erase invalidates the iterator. The entry goes first because OnShutdown
	// may delete the plugin.
	const int classes = it->classes;
	list.erase(it);
	if (Detail::IsInitialised() && (classes & Plugin::EVT_BASIC))
		plugin->OnShutdown();
}

namespace Detail {
void NotifyContextCreate(Context* c)
{
	ForEachPlugin(Plugin::EVT_BASIC, [c](Plugin* p) { p->OnContextCreate(c); });
}
void NotifyContextDestroy(Context* c)
{
	ForEachPlugin(Plugin::EVT_BASIC, [c](Plugin* p) { p->OnContextDestroy(c); });
}
void NotifyDocumentOpen(Context* c, const String& path)
{
	ForEachPlugin(Plugin::EVT_DOCUMENT, [&](Plugin* p) { p->OnDocumentOpen(c, path); });
}
void NotifyDocumentLoad(ElementDocument* d)
{
	ForEachPlugin(Plugin::EVT_DOCUMENT, [d](Plugin* p) { p->OnDocumentLoad(d); });
}
void NotifyDocumentUnload(ElementDocument* d)
{
	ForEachPlugin(Plugin::EVT_DOCUMENT, [d](Plugin* p) { p->OnDocumentUnload(d); });
}
void NotifyElementCreate(Element* e)
{
	if (!Plugins().empty())
		ForEachPlugin(Plugin::EVT_ELEMENT, [e](Plugin* p) { p->OnElementCreate(e); });
}
void NotifyElementDestroy(Element* e)
{
	if (!Plugins().empty())
		ForEachPlugin(Plugin::EVT_ELEMENT, [e](Plugin* p) { p->OnElementDestroy(e); });
}
void InitialisePlugins()
{
	ForEachPlugin(Plugin::EVT_BASIC, [](Plugin* p) { p->OnInitialise(); });
}
void ShutdownPlugins()
{
	// Every plugin leaves the list, then hears of the shutdown (it may delete itself).
	std::vector<PluginEntry> copy;
	// With the live list empty, an UnregisterPlugin call from within OnShutdown finds nothing and
	// cannot trigger a second OnShutdown.
	copy.swap(Plugins());
	for (const PluginEntry& e : copy)
		if (e.classes & Plugin::EVT_BASIC)
			e.plugin->OnShutdown();
}
} // namespace Detail
} // namespace Rml
