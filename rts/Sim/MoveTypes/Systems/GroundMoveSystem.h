// Advances every ground move type by one frame in phases: each phase runs for
// all ground units before the next starts. Planning, position integration and
// collision detection run on the thread pool and touch only the unit's own move
// type and components; turning, events and the final update run serially on
// the main thread in the fixed reverse order of the component array, so results
// do not depend on the worker count. A unit whose last full frame changed
// nothing skips the passes while the bits they read stay the same (see
// GroundMoveRest.h). Synced; main thread only.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"

#include <atomic>
#include <cstdint>

class GroundMoveSystem {
public:
	/// Forgets every unit's rest record: a new world proves them afresh.
	static void Init();
	static void Shutdown() {}
	static void Update();
	/// Drops the rest record of a unit whose ground move type goes away.
	static void DropRest(ecs::Entity e);
	/// For tests: with false, every unit runs every pass.
	static void SetRestSkip(bool enabled);
	/// Units that skipped the last frame's passes.
	static int SkippedUnits();
	/// Whether the last frame passed over its collision pass whole: every unit skipped it and
	/// the pass before had shown that none of them would find its neighbours changed.
	static bool CollisionPassPassedOver();
	/// Whether the last frame's collision pass ran in the pre-collision step's pool pass, right
	/// after its last unit's step, while the main thread fed the steps' checksum writes.
	static bool CollisionsFollowedPreCollisions();
	/// Whether the last frame's update step ran its part on the pool in that same pool pass, after
	/// the collision pass, no collision step having listed an event.
	static bool UpdatesFollowedCollisions();
	/// For tests: the collision passes so far that found which quads are still since the pass
	/// before, on which a skipping unit's neighbour check may keep what that pass found.
	static uint64_t PassesWithStillQuads();
	/// For tests: the main headings so far that ran on the pool, beside their units' turns.
	static uint64_t MainHeadingsRanApart();
	/// For tests: with true, in a frame whose collision pass follows the pre-collision step in
	/// its pool pass, the main thread starts feeding the frame's turns and main headings only
	/// once the pool's collision steps have ended, as a main thread held up meanwhile would.
	static void SetLateFeeds(bool enabled);
	/// For tests: with false, the collision pass searches the quad field's units themselves
	/// instead of its packed copy.
	static void SetPackedSearch(bool enabled);
	/// Said by a collision step (any thread) that lists a collision, crush or feature move
	/// event: the event step walks the units' lists only in frames after one said so.
	static void NoteEventListed() { eventsListed.store(true, std::memory_order_relaxed); }
	/// Whether a collision step said so since the event step last walked the lists.
	static bool EventsListed() { return eventsListed.load(std::memory_order_relaxed); }

private:
	/// Whether a list may hold an event; true after Init (a loaded game's lists may).
	static std::atomic<bool> eventsListed;
};
