// Writes the seeds of the projectile handler package program: handlers whose
// synced registries hold keys in use and free keys (a save holds no effects, so
// the unsynced registry is never written).
#include "Sim/Projectiles/ProjectileHandler.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <memory>
#include <string>

namespace {
void Save(const std::string& path, CProjectileHandler& root)
{
	std::ofstream out(path, std::ios::binary);
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&out, &root, &CProjectileHandler::creg_class);
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const std::string dir = argv[1];
	auto handler = std::make_unique<CProjectileHandler>();
	Save(dir + "/empty.pkg", *handler);

	// Values stay null: the seeds carry keys only, as the fuzz program reads them.
	ProjectileMap& registry = handler->projectiles[true];
	for (int k = 0; k < 40; ++k)
		registry.freeKeys.push_back(k);
	for (int i = 0; i < 12; ++i)
		registry.Insert(registry.TakeFreeKeyAt(static_cast<std::size_t>((i * 7) % registry.freeKeys.size())), nullptr);
	registry.Erase(registry.KeyAt(3));
	handler->maxParticles = 500;
	Save(dir + "/keys.pkg", *handler);
	return 0;
}
