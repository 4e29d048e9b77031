// Updates, once per simulation frame, every move type that is not a ground
// move type (aircraft, script-controlled and static units): the entities with
// a MoveTypes::GeneralMoveType component. Raises the unit-moved event and
// removes units that left the map at very high speed. Static operations;
// keeps no state between frames. Synced; main thread only.
#pragma once

class GeneralMoveSystem {
public:
	/// Speed magnitude (world units per frame) above which a unit off the map is killed.
	static constexpr float MaxOutOfMapSpeed = 1000.0f;
	/// The damage cause of that kill ("OutOfBounds").
	static constexpr int OutOfBoundsDamageCause = -13;

	/// Prepares the move math's per-thread tables now and again after every loaded game.
	static void Init();
	static void Shutdown();
	/// One frame: every registered unit's move type, last registered first.
	static void Update();
};
