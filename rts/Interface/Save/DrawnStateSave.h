// What a program that draws saves beside the simulation: the unit drawer's state and
// the ground decals, each in a block of its own after the AIs' blocks, so that a
// program that draws nothing skips them. Whoever builds a save handler hands it the
// program's (the game view has them); the empty one draws nothing. Main thread or
// game-load thread, while the simulation stands still. Unsynced.
#pragma once

#include <string>

namespace creg {
class ISerializer;
}

struct SDrawnStateSave {
	/// Whether the unit drawer runs now; the others are asked only while it does.
	bool (*drawing)() = nullptr;
	void (*serialize)(creg::ISerializer* s) = nullptr;
	/// The ground decals' package: empty while no decal handler runs; reading one back
	/// answers false when none runs to take it.
	std::string (*saveGroundDecals)() = nullptr;
	bool (*loadGroundDecals)(const std::string& package) = nullptr;

	bool Drawing() const { return drawing != nullptr && drawing(); }
};
