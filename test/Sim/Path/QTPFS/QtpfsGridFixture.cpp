/*
 * Turns ASCII drawings into a loaded world with the finder's layers built over it. A spec from
 * Open or Drawn goes to Start, which stores the move definition strings before loading, since the
 * replacement set up in AddWorldServices reads them when it runs.
 */
#include "Sim/Path/QTPFS/QtpfsGridFixture.h"

#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "System/Threading/ThreadPool.h"

CQtpfsGridTest::~CQtpfsGridTest()
{
	// Dropped before the registry is cleared, so the manager's teardown never meets an emptied
	// registry.
	qtpfs_test::DropManager(manager);
	QTPFS::systemUtils.ClearHooks();
	QTPFS::registry.Clear();
	// The old handle would name an entity that Clear has removed.
	QTPFS::systemGlobals.systemEntity = QTPFS::NullEntity;
	ThreadPool::SetThreadCount(1);
}

void CQtpfsGridTest::AddWorldServices(SSimWorldSpec& world)
{
	world.services |= SimServices({ESimService::MoveDefs});
	world.replacements[ESimService::MoveDefs] = [this] {
		moveDefHandler.Kill();
		for (std::size_t i = 0; i < moveDefEntries.size(); i++) {
			moveDefHandler.moveDefs[i] = MakeMoveDef(moveDefEntries[i]);
			moveDefHandler.moveDefs[i].pathType = int(i);
		}
		moveDefHandler.mdCounter = int(moveDefEntries.size());
	};
}

SGridWorldSpec CQtpfsGridTest::Open(int mapSize)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.mapSize = mapSize;
	return spec;
}

SGridWorldSpec CQtpfsGridTest::Drawn(int x, int z, const std::vector<std::string>& rows, int mapSize)
{
	SGridWorldSpec spec = Open(mapSize);
	spec.terrain.assign(std::size_t(mapSize), std::string(std::size_t(mapSize), '.'));
	spec.blocking.assign(std::size_t(mapSize), std::string(std::size_t(mapSize), '.'));
	// Drawn(10, 20, {"..S"}) puts 'S' at blocking[20][12] and leaves the terrain there '.'; rows
	// must fit the map, as indices go unchecked.
	for (std::size_t r = 0; r < rows.size(); ++r) {
		for (std::size_t c = 0; c < rows[r].size(); ++c) {
			const char ch = rows[r][c];
			// structures and exit-only squares go on the blocking layer, speeds on the terrain
			std::string& layer = (ch == 'S' || ch == 'e') ? spec.blocking[std::size_t(z) + r] : spec.terrain[std::size_t(z) + r];
			layer[std::size_t(x) + c] = ch;
		}
	}
	return spec;
}

void CQtpfsGridTest::Start(const SGridWorldSpec& spec, const std::vector<std::string>& moveDefs)
{
	qtpfs_test::DropManager(manager);
	moveDefEntries = moveDefs;
	LoadWorld(spec);
	manager = qtpfs_test::BuildManager();
}

bool CQtpfsGridTest::LinksTo(const QTPFS::INode& from, int x, int z, unsigned layer)
{
	// Only the list of `from` is searched, and by index, so `from` must belong to this same layer.
	const QTPFS::INode* to = Layer(layer).GetLeafAt(x, z);
	for (uint32_t i = 0; i < from.GetNumNeighbours(); ++i) {
		if (from.GetNeighbours()[i].nodeId == to->GetIndex())
			return true;
	}
	return false;
}
