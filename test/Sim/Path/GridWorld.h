// A small world drawn in ASCII for the path-finding tests and benchmarks: a
// terrain layer (speeds and impassable squares), an optional blocking layer
// (structures, idle and moving units, exit-only squares) and an optional height
// layer become a loaded 128 x 128 map (or larger) with its blocking map, plus
// move definitions from Lua entries. What lies outside the drawing is filled
// with one terrain character. Main test thread only.
#pragma once

#include "Map/MapTestUtil.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "World/SimWorld.h"
#include "System/type2.h"

#include <deque>
#include <string>
#include <vector>

/// Terrain characters: '.' speed 1, 'a' speed 0.5, 'b' speed 0.25, '#' impassable. Terrain speeds
/// live on 2 x 2 square cells, so each aligned 2 x 2 group must hold one character.
/// Blocking characters: '.' nothing, 'S' a structure, 'i' an idle unit, 'm' a moving unit,
/// 'e' an exit-only square. Height characters: '0' to '9', ten elmos each (default '1').
struct SGridWorldSpec {
	std::vector<std::string> terrain;
	std::vector<std::string> blocking;
	std::vector<std::string> heights;
	/// Terrain character of every square outside the drawing.
	char fill = '#';
	/// Map side in squares (a multiple of 128).
	int mapSize = 128;
};

/// The terrain types of the drawings, as a map configuration chunk for loading `GridWorldMapSpec`.
extern const char* const GridWorldTerrainConfig;
/// The map file of a drawing (heights and terrain types); blocking characters are not part of it.
SQMFSpec GridWorldMapSpec(const SGridWorldSpec& spec);
/// A 1024 x 1024 world of open ground crossed by three walls at x = 256, 512 and 768 (8 squares thick, two
/// 48-square gaps each, placed differently per wall) and 300 rocks of 8 x 8 squares between x = 160 and 860.
SGridWorldSpec WalledGridWorld();

class CGridWorldTest : public CLoadedMapTest {
protected:
	~CGridWorldTest() override;

	/// Loads the world (replacing one loaded before): the map and the world's synced globals,
	/// blocking map and yardmap states; fails the test on an ill-formed drawing.
	void LoadWorld(const SGridWorldSpec& spec);
	/// What a fixture adds to the world's services before it is built.
	virtual void AddWorldServices(SSimWorldSpec& world) { (void)world; }
	/// A move definition from a Lua table constructor, e.g. "{name = 'tank'}".
	static MoveDef MakeMoveDef(const std::string& entry);

	/// The terrain drawing with the blocking characters over it and the given squares marked by `mark` (squares outside
	/// the drawing are left out): golden paths compare against it.
	std::vector<std::string> Draw(const std::vector<int2>& squares, char mark = '*') const;
	/// World position of a square's corner.
	static float3 SquarePos(int x, int z);

private:
	void PlaceObject(int x, int z, char kind);
	void ClearObjects();

	SGridWorldSpec spec;
	std::deque<CSolidObject*> objects;
	MoveDef unitMoveDef;
};
