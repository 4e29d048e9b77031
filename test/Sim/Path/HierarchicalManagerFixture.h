// The fixture of the hierarchical manager tests: a grid world with the test's
// move definitions in the world's handler, a writable data directory for the
// cache files, and a finalized manager as `pathManager`. Main test thread only.
#pragma once

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/GridWorld.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CHierarchicalManagerTest : public CGridWorldTest {
protected:
	~CHierarchicalManagerTest() override;

	/// Loads the world, installs the move definitions (path types in order) and creates
	/// the manager; finalizes it unless told not to.
	void StartManager(const SGridWorldSpec& spec, const std::vector<std::string>& moveDefs, bool finalize = true,
	                  IPathManager::LoadTextSink loadTexts = nullptr, const SClientLink* link = nullptr);
	/// A unit-like owner with the first move definition at a world position.
	CSolidObject* MakeOwner(float3 pos);
	static SGridWorldSpec OpenWorld(int mapSize = 128);
	/// A position 100 units short of the next coarse waypoint of the path, where the
	/// refinement ahead is due.
	float3 NearCoarseEnd(unsigned pathId) const;

	void AddWorldServices(SSimWorldSpec& world) override;

	std::unique_ptr<CScopedDataDirs> dataDirs;
	std::unique_ptr<HAPFS::CPathManager> manager;
	std::deque<sim_world_test::CPlainSolidObject> owners;

private:
	std::vector<std::string> moveDefEntries;
};
