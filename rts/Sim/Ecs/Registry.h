// The simulation's entity registry and its companions: the system entity that
// carries the movement systems' singleton components, the systems' hooks, and
// the snapshot writer and reader used inside binary save games. Created at
// program start; cleared when the simulation is torn down. Synced; used on the
// simulation thread between frames only.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"

#include <algorithm>
#include <array>
#include <iosfwd>
#include <vector>

namespace SystemGlobals {
/// The system entity, made on first use.
class SystemGlobal {
public:
	explicit SystemGlobal(ecs::Registry& reg) : registry(&reg) {}

	template <typename T, typename... Args> T& CreateSystemComponent(Args&&... args)
	{
		if (!registry->Valid(systemEntity))
			systemEntity = registry->Create();
		return registry->EmplaceOrReplace<T>(systemEntity, std::forward<Args>(args)...);
	}
	template <typename T> T* GetSystemComponent() { return registry->TryGet<T>(systemEntity); }

	ecs::Entity systemEntity = ecs::entity::Null;
	ecs::Registry* registry;
};
} // namespace SystemGlobals

namespace SystemUtils {
/// Hook lists the movement systems register (a function with a user pointer).
class SystemUtils {
public:
	enum HookList { General = 0, PreLoad = 1, PostLoad = 2 };
	struct Hook {
		void (*fn)(void*);
		void* user;
	};

	void AddHook(HookList list, Hook hook) { hooks[list].push_back(hook); }
	/// Removes every entry equal to hook (same function and user pointer).
	void RemoveHook(HookList list, Hook hook)
	{
		std::vector<Hook>& l = hooks[list];
		l.erase(
		    std::remove_if(l.begin(), l.end(), [&](const Hook& h) { return h.fn == hook.fn && h.user == hook.user; }),
		    l.end());
	}
	/// In registration order.
	void RunHooks(HookList list) const
	{
		for (const Hook& h : hooks[list])
			h.fn(h.user);
	}
	void ClearHooks()
	{
		for (auto& l : hooks)
			l.clear();
	}

private:
	std::array<std::vector<Hook>, 3> hooks;
};
} // namespace SystemUtils

namespace Sim {
/// Writes and reads the registry snapshot (the saved components).
class SaveLoadUtils {
public:
	SaveLoadUtils(ecs::Registry& reg, SystemUtils::SystemUtils& utils, SystemGlobals::SystemGlobal& globals)
	    : registry(&reg), systemUtils(&utils), systemGlobals(&globals)
	{
	}

	/// Throws std::runtime_error when the stream cannot take the bytes.
	void SaveComponents(std::ostream& s) const;
	/// Throws content_error for a short or corrupt snapshot; the registry is
	/// then left empty (no slots), never half-loaded.
	void LoadComponents(std::istream& s);

private:
	ecs::Registry* registry;
	SystemUtils::SystemUtils* systemUtils;
	SystemGlobals::SystemGlobal* systemGlobals;
};

extern ecs::Registry registry;
extern SystemGlobals::SystemGlobal systemGlobals;
extern SystemUtils::SystemUtils systemUtils;
extern SaveLoadUtils saveLoadUtils;

void SaveComponents(std::ostream& s);
void LoadComponents(std::istream& s);
/// Empties every storage, then releases every live entity, last slot first.
void ClearRegistry();
} // namespace Sim
