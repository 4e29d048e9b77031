// The worlds of the quad-tree finder's tests, fuzz program and benchmarks: an
// in-memory map of any size with generated hills, water, blocked patches and
// exit-only yards, move definitions from Lua entries, and the finder's layers
// built as its loading will build them (root size from the map, every root
// evaluated, layers spread over the pool). Main thread only; no GoogleTest, so
// the benchmarks can use it too.
#pragma once

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "World/SimWorld.h"
#include "System/Rectangle.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qtpfs_test {
struct SWorldSpec {
	int mapx = 128;
	int mapy = 128;
	/// Corner heights; negative is water.
	std::function<float(int, int)> height = [](int, int) { return 20.0f; };
	/// Move definitions as Lua table constructors, e.g. "{name = 'tank'}"; path types in order.
	std::vector<std::string> moveDefs = {"{name = 'tank'}"};
	/// Squares held by structures (one object per rectangle, upper bounds exclusive).
	std::vector<SRectangle> structures;
	/// Exit-only squares.
	std::vector<SRectangle> exitOnly;
	/// World services beside the map, the synced globals and the move definitions.
	SimServiceSet extraServices;
};

/// Flat open ground of the given size.
SWorldSpec FlatWorld(int mapx, int mapy);
/// Rolling hills with two lakes, 40 blocked patches and 6 exit-only yards, placed from the seed.
SWorldSpec GeneratedWorld(int mapx, int mapy, uint32_t seed);
/// Eight move definitions of three footprints, tracked and legged, one hover, one ship and one
/// submersible that follows its own waterline.
std::vector<std::string> EightMoveDefs();

/// The world of one test: the map, its blocking and yard maps, the synced globals and the
/// move definitions, torn down by Kill or the destructor.
class CWorld {
public:
	CWorld() = default;
	~CWorld();
	CWorld(const CWorld&) = delete;
	CWorld& operator=(const CWorld&) = delete;

	void Build(const SWorldSpec& spec);
	void Kill();
	/// Puts a structure on the squares (e.g. a building finished during the game).
	void AddStructure(const SRectangle& squares);

private:
	std::deque<std::unique_ptr<CSolidObject>> objects;
	bool built = false;
};

/// The root size the manager picks: 64 when both sides are multiples of 64, else 32.
int RootSizeFor(int mapx, int mapy);
/// A manager with one layer per move definition, roots built and every root evaluated,
/// the layers spread over the pool; its per-thread records sized for the pool, its change
/// tracks ready. Installed as `pathManager` until DropManager. `beforeBuild` runs after the
/// manager has read the map's constants and before the layers are built.
std::unique_ptr<QTPFS::PathManager> BuildManager(const std::function<void()>& beforeBuild = {});
/// Builds the layers of an existing manager again (a fresh build for benchmarks).
void BuildLayers(QTPFS::PathManager& manager);
void DropManager(std::unique_ptr<QTPFS::PathManager>& manager);
/// Queues every 16 x 16 block that the squares touch in every layer.
void QueueChangedBlocks(QTPFS::PathManager& manager, const SRectangle& squares);
/// Works off every queued block, the layers spread over the pool.
void ProcessQueuedBlocks(QTPFS::PathManager& manager);
/// The low 32 bits of every root's checksum, XOR-ed over all layers.
uint32_t LayerChecksum(const QTPFS::PathManager& manager);
/// Every leaf of a layer as (number, index, rectangle, cost bits, exit-only, links) words, in
/// pool order, and the bin cache of the map's squares.
std::vector<uint64_t> LayerWords(const QTPFS::NodeLayer& layer);
/// The leaves as shapes, whatever pool indices they hold: by node number, each with its
/// rectangle, cost, exit-only mark and the sorted (number, transition point) of its links.
std::vector<uint64_t> LeafShapes(const QTPFS::NodeLayer& layer);
} // namespace qtpfs_test
