// Loads arbitrary bytes as a saved package whose root is the projectile
// handler, checks its registries as a loaded game does, and uses the ones that
// pass: looks every key up, takes free keys and registers and removes entries.
// The lengths, keys and free keys of a save are outside input.
#include "Sim/Projectiles/ProjectileHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "System/creg/CregTestUtil.h"

#include <cstdint>
#include <string>

namespace {
void Use(ProjectileMap& registry)
{
	for (std::size_t i = 0; i < registry.size(); ++i) {
		if (registry.Find(registry.KeyAt(i)) != &registry[i])
			__builtin_trap();
	}
	const int key = registry.freeKeys.empty() ? registry.TakeLastFreeKey()
	                                          : registry.TakeFreeKeyAt(registry.freeKeys.size() / 2);
	if (registry.Contains(key))
		__builtin_trap();
	registry.Insert(key, nullptr);
	registry.Erase(registry.KeyAt(0));
	if (!registry.IsConsistent())
		__builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A package of one object: registries whose values name no projectile. Projectiles
	// of a package come from the projectile pool; anything else would have nobody to free it.
	const auto [root, rootClass] = creg_test::LoadSingleObjectPackage(data, size);
	if (root == nullptr)
		return 0;
	if (rootClass == &CProjectileHandler::creg_class) {
		CProjectileHandler& handler = *static_cast<CProjectileHandler*>(root);
		// Null values are refused like any other damage; the keys alone are used here.
		bool keysWhole = true;
		for (const ProjectileMap& registry : handler.projectiles)
			keysWhole = keysWhole && registry.IsConsistent();
		if (keysWhole) {
			for (ProjectileMap& registry : handler.projectiles)
				Use(registry);
		}
	}
	rootClass->DeleteInstance(root);
	return 0;
}
