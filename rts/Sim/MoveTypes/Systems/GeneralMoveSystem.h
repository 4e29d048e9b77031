// Updates, once per simulation frame, every move type that is not a ground
// move type (aircraft, script-controlled and static units): the entities with
// a MoveTypes::GeneralMoveType component. Raises the unit-moved event and
// removes units that left the map at very high speed. Static operations;
// keeps no state between frames that a result depends on. Synced; main thread
// only, but for the gathering of the aircraft's quad field queries on the pool.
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

	/// Whether the loop gathers the aircraft's collision response queries ahead on the
	/// pool; the answers are the same either way. Never unless asked: the gather walks the
	/// places of the quads around each aircraft as the query in the loop would, and the
	/// loop's walk of the gathered entries costs about what the query spares, so the pool's
	/// work gained nothing (the loop on 4 workers in a crowded match took about a tenth
	/// less of the main thread's time without it).
	enum class GatherMode { Never, Always };
	static void SetGatherMode(GatherMode mode);
	/// Units a pool step gathers for.
	static constexpr int GatherChunk = 32;
	/// The watch allows for no faster aircraft than this (world units per frame): beyond,
	/// queries are answered the exact way.
	static constexpr float MaxWatchedSpeed = 64.0f;

private:
	static void GatherAhead();
};
