// Fixture of the tests where real ground units find their way with the hierarchical
// path manager: the unit world on a grid-world map (terrain types from the drawing),
// the world's path manager (the hierarchical one) finalized, and a frame loop
// that updates the units and then the path manager, as the game does. Main test
// thread only.
#pragma once

#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/GridWorld.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <cstdint>
#include <memory>
#include <vector>

/// What a crowd crossing gives: a hash of every unit's position and waypoints on every frame, the frames until
/// none moves any more (or the limit), the units standing at their goals, and the time per frame.
struct SCrowdRun {
	uint64_t hash = 0xCBF29CE484222325ull;
	int frames = 0;
	int arrived = 0;
	double msPerFrame = 0.0;
};

class CGroundUnitPathingTest : public CUnitWorldTest {
protected:
	void SetUp() override;
	void TearDown() override;
	void ShapeWorld(SSimWorldSpec& world) override;

	/// Loads the world with the rover definitions and starts the hierarchical manager.
	void StartWorld(const SGridWorldSpec& spec);
	/// Drops every unit and the manager, and starts a new manager on the same world.
	void RestartManager();
	/// One simulation frame: the units, then the path manager.
	static void Frame();

	/// Restarts the manager on `threads` pool threads and orders `count` rovers (ten columns from x = 20) east to ten
	/// columns from x = `goalX`, rows shuffled so that paths cross; runs until all stopped or `frameLimit` frames.
	SCrowdRun Cross(int threads, int count, int goalX, int frameLimit);

	/// A rover (footprint 2 x 2) centred on the corner of square (x, z).
	CUnit* Rover(int x, int z);
	static HAPFS::CPathManager& Manager() { return dynamic_cast<HAPFS::CPathManager&>(*pathManager); }
	static CGroundMoveType* Mover(const CUnit* u) { return dynamic_cast<CGroundMoveType*>(u->moveType); }
	/// Whether the square under a world position is impassable terrain of the drawing.
	bool OnRock(const float3& pos) const;
	/// Whether the straight line between two world positions touches impassable terrain.
	bool LineHitsRock(const float3& a, const float3& b) const;

	SGridWorldSpec world;
	std::unique_ptr<CScopedDataDirs> dataDirs;
};
