// Fixture of the tests where real ground units find their way with the hierarchical
// path manager: the unit world on a grid-world map (terrain types from the drawing),
// the manager created by IPathManager::GetInstance and finalized, and a frame loop
// that updates the units and then the path manager, as the game does. Main test
// thread only.
#pragma once

#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/GridWorld.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <memory>
#include <vector>

class CGroundUnitPathingTest : public CUnitWorldTest {
protected:
	void SetUp() override;
	void TearDown() override;

	/// Loads the world with the rover definitions and starts the hierarchical manager.
	void StartWorld(const SGridWorldSpec& spec);
	/// Drops every unit and the manager, and starts a new manager on the same world.
	void RestartManager();
	/// One simulation frame: the units, then the path manager.
	static void Frame();

	/// A rover (footprint 2 x 2) centred on the corner of square (x, z).
	CUnit* Rover(int x, int z);
	static CGroundMoveType* Mover(const CUnit* u) { return dynamic_cast<CGroundMoveType*>(u->moveType); }
	/// Whether the square under a world position is impassable terrain of the drawing.
	bool OnRock(const float3& pos) const;
	/// Whether the straight line between two world positions touches impassable terrain.
	bool LineHitsRock(const float3& a, const float3& b) const;

	SGridWorldSpec world;
	std::unique_ptr<CScopedDataDirs> dataDirs;
};
