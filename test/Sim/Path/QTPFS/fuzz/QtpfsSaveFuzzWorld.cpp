/*
 * Builds and drops the one fixed world that saved states are written from and read into, and
 * serializes the package root. Build installs its finder as the global pathManager, which
 * Serialize then uses. It must therefore run before any save or load, and Drop comes last.
 */
#include "QtpfsSaveFuzzWorld.h"

#include "Sim/Path/QTPFS/Registry.h"
#include "Sim/World/GlobalSynced.h"
#include "System/creg/TypeDeduction.h"

using qtpfs_save_fuzz::CWalker;
using qtpfs_save_fuzz::SRoot;
CR_BIND_DERIVED(CWalker, CSolidObject)
CR_REG_METADATA(CWalker, )
CR_BIND(SRoot)
CR_REG_METADATA(SRoot, (CR_SERIALIZER(Serialize)))

namespace qtpfs_save_fuzz {
void SRoot::Serialize(creg::ISerializer* s)
{
	const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<CWalker*>>::Get();
	type->Serialize(s, &walkers);
	pathManager->SerializeSyncedState(s);
}

void Build(qtpfs_test::CWorld& world, std::unique_ptr<QTPFS::PathManager>& manager)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(64, 64);
	// Columns 21 to 29 form a trench at -10; elsewhere the heights run from 20 to 26.
	spec.height = [](int x, int z) { return (x > 20 && x < 30) ? -10.0f : 20.0f + float((x * z) % 7); };
	spec.moveDefs = {"{name = 'tank'}", "{name = 'big', footprintX = 4, footprintZ = 4}"};
	spec.structures = {SRectangle(30, 10, 36, 50)};
	// Entities of an earlier run in the same process must not carry over into this world.
	QTPFS::registry.Reset();
	QTPFS::unsyncedRegistry.Reset();
	world.Build(spec);
	manager = std::make_unique<QTPFS::PathManager>();
	pathManager = manager.get();
	manager->Finalize();
	gs->frameNum = 0;
}

void Drop(qtpfs_test::CWorld& world, std::unique_ptr<QTPFS::PathManager>& manager)
{
	qtpfs_test::DropManager(manager);
	QTPFS::systemUtils.ClearHooks();
	QTPFS::registry.Clear();
	QTPFS::systemGlobals.systemEntity = QTPFS::NullEntity;
	world.Kill();
}
} // namespace qtpfs_save_fuzz
