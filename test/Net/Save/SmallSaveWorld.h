// A small whole world for saved games: every service the game's state collector
// writes and reads, on a 32 x 32 map with two teams, a handful of definitions (a
// builder, a building, an armed tank, a rock), the path finder the caller picks
// and a stand-in for the game's own record. It is built afresh by Build, so an
// input read into it meets the same world each time; the seed tool plays it and
// saves it through the engine's writers, the fuzz programs and the tests read
// those saves back into it. Main thread only.
#pragma once

#include "Interface/Save/DrawnStateSave.h"
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class ILoadSaveHandler;

namespace small_save_world {
/// Where the few units of a played world stand, by kind.
struct SPlayed {
	int builder = -1;
	int mover = -1;
	int waiter = -1;
	int target = -1;
	int feature = -1;
};

/// Kills any world there was and builds one with the path finder of type `pathFinder`
/// (-1 none, 1 quad-tree; the hierarchical one takes no map this small), the synced generator at its one seed and
/// frame 0. The definitions are parsed once per program.
void Build(int pathFinder);
/// Tears the world down again (the services in reverse order, then the map).
void Kill();

/// Puts the units and the feature of a save on the built world and gives their orders:
/// the builder builds, the mover moves, the waiter waits, a shot flies at the target.
SPlayed Populate();
/// `n` frames of the simulation as the game runs them, without Lua, AIs and drawing.
void Frames(int n);
/// Reads a save into the built world as a game loads one (`readStartInfo`, then the
/// handler's LoadGame and LoadAIData) and plays `frames` frames when every stage passed.
/// A content_error is how damage is refused, and ends the load; anything else escapes.
void LoadAndPlay(ILoadSaveHandler& handler, const std::function<void()>& readStartInfo, int frames);

/// The start script the world's game setup carries (and a save of it holds).
const std::string& StartScript();

/// A save stream of the running world as the binary handler writes it, with the end of
/// each of its sections, named as the reader names them in its errors.
struct SSave {
	std::string stream;
	struct SSection {
		const char* name;
		std::size_t end;
	};
	std::vector<SSection> sections;
};
/// Writes the running world's save stream section by section; aborts when the pieces do
/// not add up to what the handler itself writes, since every section bound would be wrong.
/// `drawn` stands for what a program that draws keeps beside the game.
SSave Save(const SDrawnStateSave& drawn = {});
/// Builds the world on `pathFinder`, populates it, plays `frames` frames and saves it; the
/// world stays built.
SSave PlayAndSave(int pathFinder, int frames);
} // namespace small_save_world
