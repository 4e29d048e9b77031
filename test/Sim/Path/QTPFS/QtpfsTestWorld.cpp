/*
 * Sets up global simulation state for one test world at a time and builds the finder's layers over
 * it. A spec, flat or generated, goes to CWorld::Build, which fills the map, move definitions and
 * blocking; BuildManager then reads the map size and definition count from those globals, so it
 * has to come second. After AddStructure, QueueChangedBlocks marks the touched blocks and
 * ProcessQueuedBlocks re-evaluates them. LayerWords and LeafShapes flatten a layer into words that
 * can be compared with another layer's.
 */
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/MemoryReadMap.h"
#include "Map/ReadMap.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Threading/ThreadPool.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace qtpfs_test {
namespace {
	/// The same rectangles on every machine and build.
	struct SWorldLcg {
		uint32_t s;
		// Yields 0 to n - 1 and needs n above zero. The low eight bits are dropped because they
		// repeat with short periods in a generator modulo a power of two.
		int Next(int n)
		{
			s = s * 1664525u + 1013904223u;
			return int((s >> 8) % uint32_t(n));
		}
	};

	// Hands the definitions to the capture-less callback in CWorld::Build, so it must be filled
	// before SimWorld::Build runs.
	std::vector<std::string> pendingMoveDefs;

	MoveDef ParseMoveDef(const std::string& entry)
	{
		// The prefix turns a bare table constructor into a chunk whose result is that table, e.g.
		// "return {name = 'tank'}".
		LuaParser parser("return " + entry, "", 0);
		if (!parser.Execute())
			std::abort();
		return MoveDef(parser.GetRoot());
	}
} // namespace

SWorldSpec FlatWorld(int mapx, int mapy)
{
	SWorldSpec spec;
	spec.mapx = mapx;
	spec.mapy = mapy;
	return spec;
}

SWorldSpec GeneratedWorld(int mapx, int mapy, uint32_t seed)
{
	SWorldSpec spec;
	spec.mapx = mapx;
	spec.mapy = mapy;
	const float lakeX[2] = {float(mapx) * 0.3f, float(mapx) * 0.72f};
	const float lakeZ[2] = {float(mapy) * 0.65f, float(mapy) * 0.25f};
	spec.height = [=](int x, int z) {
		float h = 18.0f * (math::sin(float(x) * 0.021f) + math::cos(float(z) * 0.017f)) + 30.0f;
		h += 9.0f * math::sin(float(x + 2 * z) * 0.09f);
		// Each lake is a bowl with a radius near an eighth of the map's width: for mapx 128 the
		// divisor is 257, so about 16 squares. The hills reach at most 36 + 30 + 9 = 75, so taking
		// off 90 puts the middle under water on any seed.
		for (int i = 0; i < 2; ++i) {
			const float dx = float(x) - lakeX[i];
			const float dz = float(z) - lakeZ[i];
			const float r2 = (dx * dx + dz * dz) / float(mapx * mapx / 64 + 1);
			if (r2 < 1.0f)
				h -= 90.0f * (1.0f - r2);
		}
		return h;
	};
	SWorldLcg rng{seed * 2654435761u + 12345u};
	for (int i = 0; i < 40; ++i) {
		// Sides run from 4 to 20 squares. The draws are separate statements to fix their order;
		// adding or moving one changes every later rectangle of the same seed.
		const int w = 4 + rng.Next(17);
		const int d = 4 + rng.Next(17);
		// The lower bound of 1 keeps the modulus valid when the patch is as wide as the map or
		// wider; x is then 0.
		const int x = rng.Next(std::max(mapx - w, 1));
		const int z = rng.Next(std::max(mapy - d, 1));
		spec.structures.push_back({x, z, x + w, z + d});
	}
	for (int i = 0; i < 6; ++i) {
		const int x = rng.Next(std::max(mapx - 10, 1));
		const int z = rng.Next(std::max(mapy - 8, 1));
		spec.exitOnly.push_back({x, z, x + 10, z + 8});
	}
	return spec;
}

std::vector<std::string> EightMoveDefs()
{
	return {
	    "{name = 'tank1', speedModClass = 0, footprintX = 1, maxWaterDepth = 22, height = 30}",
	    "{name = 'tank2', speedModClass = 0, footprintX = 2, maxWaterDepth = 22, height = 30, maxSlope = 20}",
	    "{name = 'bot3', speedModClass = 1, footprintX = 3, maxWaterDepth = 22, height = 40}",
	    "{name = 'bot1', speedModClass = 1, footprintX = 1, maxSlope = 50, maxWaterDepth = 15, height = 30}",
	    "{name = 'hover2', speedModClass = 2, footprintX = 2, maxSlope = 15}",
	    "{name = 'ship3', speedModClass = 3, footprintX = 3, minWaterDepth = 10}",
	    "{name = 'amphib2', speedModClass = 0, footprintX = 2, maxWaterDepth = 5000}",
	    "{name = 'short1', speedModClass = 0, footprintX = 1, maxWaterDepth = 22, height = 30, "
	    "preferShortestPath = true}",
	};
}

CWorld::~CWorld()
{
	Kill();
}

void CWorld::Kill()
{
	// Makes a second call harmless, as when the destructor follows an explicit Kill or Build
	// starts on a new object.
	if (!built)
		return;
	// The blocking map was given raw pointers, so the objects leave it before they are destroyed.
	for (std::unique_ptr<CSolidObject>& o : objects)
		groundBlockingObjectMap.RemoveGroundBlockingObject(o.get());
	objects.clear();
	SimWorld::Kill();
	delete readMap;
	readMap = nullptr;
	built = false;
}

void CWorld::Build(const SWorldSpec& spec)
{
	Kill();
	readMap = new CMemoryReadMap(spec.mapx, spec.mapy, spec.height);
	sim_world_test::SetMapSize(spec.mapx, spec.mapy);
	pendingMoveDefs = spec.moveDefs;
	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::Map, ESimService::MoveDefs}) | spec.extraServices;
	// Fills the handler straight from the parsed entries. The path type equals the entry's
	// position, and BuildManager and QueueChangedBlocks rely on that to pair layer i with
	// definition i.
	world.replacements[ESimService::MoveDefs] = [] {
		moveDefHandler.Kill();
		for (std::size_t i = 0; i < pendingMoveDefs.size(); ++i) {
			moveDefHandler.moveDefs[i] = ParseMoveDef(pendingMoveDefs[i]);
			moveDefHandler.moveDefs[i].pathType = int(i);
		}
		moveDefHandler.mdCounter = int(pendingMoveDefs.size());
	};
	SimWorld::Build(world);
	built = true;
	gs->frameNum = 0;
	for (const SRectangle& r : spec.structures)
		AddStructure(r);
	for (const SRectangle& r : spec.exitOnly) {
		// The rectangle's y is the map's z. Clamping keeps yards that reach over the edge from
		// marking squares outside the map.
		for (int z = std::max(r.y1, 0); z < std::min(r.y2, spec.mapy); ++z)
			for (int x = std::max(r.x1, 0); x < std::min(r.x2, spec.mapx); ++x)
				yardmapStatusEffectsMap.SetMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_EXIT_ONLY);
	}
}

void CWorld::AddStructure(const SRectangle& r)
{
	auto object = std::make_unique<sim_world_test::CPlainSolidObject>();
	object->xsize = object->footprint.x = r.GetWidth();
	object->zsize = object->footprint.y = r.GetHeight();
	// A square is 8 world units wide, so the centre is the corner times 8 plus half the size times
	// 8: x1 = 10 with width 4 gives 80 + 16 = 96.
	object->pos = float3(float(r.x1 * 8 + r.GetWidth() * 4), 0.0f, float(r.y1 * 8 + r.GetHeight() * 4));
	object->id = int(objects.size()) + 1;
	groundBlockingObjectMap.AddGroundBlockingObject(object.get());
	objects.push_back(std::move(object));
}

int RootSizeFor(int mapx, int mapy)
{
	// A 128 x 192 map gets 64, a 96 x 128 map 32. The minimum test matters for a zero side, which
	// would pass the modulo tests.
	return (std::min(mapx, mapy) >= 64 && mapx % 64 == 0 && mapy % 64 == 0) ? 64 : 32;
}

void BuildLayers(QTPFS::PathManager& manager)
{
	const SRectangle mapRect(0, 0, mapDims.mapx, mapDims.mapy);
	// Each call works on one layer only, which is what lets the layers run in parallel; the thread
	// number tells the update which thread it runs on.
	const auto body = [&](int i) {
		const int thread = ThreadPool::GetThreadNum();
		manager.InitNodeLayer(unsigned(i), mapRect);
		const int s = manager.GetNodeLayer(unsigned(i)).GetRootNodeSize();
		// The last rectangle may pass the map's edge: 80 squares with roots of 32 end at 96.
		for (int z = mapRect.y1; z < mapRect.y2; z += s)
			for (int x = mapRect.x1; x < mapRect.x2; x += s)
				manager.UpdateNodeLayer(unsigned(i), SRectangle(x, z, x + s, z + s), thread);
	};
	const int n = int(manager.layers.size());
	if (ThreadPool::HasThreads() && n > 0) {
		for_mt(0, n, body);
	} else {
		for (int i = 0; i < n; ++i)
			body(i);
	}
}

std::unique_ptr<QTPFS::PathManager> BuildManager(const std::function<void()>& beforeBuild)
{
	auto manager = std::make_unique<QTPFS::PathManager>();
	// A non-owning pointer, set before any layer is built. Building a second manager redirects it,
	// so a caller holding two must point it back afterwards.
	pathManager = manager.get();
	const std::size_t n = moveDefHandler.GetNumMoveDefs();
	manager->layers.resize(n);
	manager->rootNodeSize = RootSizeFor(mapDims.mapx, mapDims.mapy);
	const int r = manager->rootNodeSize;
	// Rounds the side up to whole roots, then counts 16-square blocks: 80 squares with roots of 32
	// become 96, hence 6 blocks.
	manager->changeBlocksX = (mapDims.mapx + r - 1) / r * r / 16;
	manager->changeBlocksZ = (mapDims.mapy + r - 1) / r * r / 16;
	manager->mapChangeTracks.resize(n);
	for (QTPFS::PathManager::MapChangeTrack& t : manager->mapChangeTracks)
		t.blockPending.assign(std::size_t(manager->changeBlocksX * manager->changeBlocksZ), false);
	manager->layersReady = true;
	manager->updateThreads.resize(std::size_t(ThreadPool::MaxThreadSlots));
	for (int t = 0; t < ThreadPool::GetNumThreads(); ++t)
		manager->searchThreads.emplace_back(t);
	if (beforeBuild)
		beforeBuild();
	BuildLayers(*manager);
	return manager;
}

void DropManager(std::unique_ptr<QTPFS::PathManager>& manager)
{
	// The global is redirected first so that it never points at a destroyed manager. An empty
	// pointer is fine here, but the global is reset even if another manager was installed.
	pathManager = &nullPathManager;
	manager.reset();
}

void QueueChangedBlocks(QTPFS::PathManager& manager, const SRectangle& squares)
{
	for (std::size_t l = 0; l < manager.layers.size(); ++l) {
		const MoveDef& md = moveDefHandler.moveDefs[l];
		// Widened by the half footprint, since a unit centred that far away still covers a changed
		// square. Squares 16 to 20 (exclusive) with xsizeh 1 give 15 / 16 = 0 and 20 / 16 = 1, so
		// block 0 is queued too.
		const int bx1 = std::max(0, (squares.x1 - md.xsizeh) / 16);
		const int bz1 = std::max(0, (squares.y1 - md.zsizeh) / 16);
		const int bx2 = std::min(manager.changeBlocksX - 1, (squares.x2 - 1 + md.xsizeh) / 16);
		const int bz2 = std::min(manager.changeBlocksZ - 1, (squares.y2 - 1 + md.zsizeh) / 16);
		for (int bz = bz1; bz <= bz2; ++bz)
			for (int bx = bx1; bx <= bx2; ++bx)
				manager.mapChangeTracks[l].QueueBlock(bx + bz * manager.changeBlocksX);
	}
}

void ProcessQueuedBlocks(QTPFS::PathManager& manager)
{
	const auto body = [&](int i) {
		const int thread = ThreadPool::GetThreadNum();
		// Ends only once the updates have emptied the layer's queue; the rectangle passed along is
		// empty because the blocks come from the queue.
		while (!manager.mapChangeTracks[std::size_t(i)].blockQueue.empty())
			manager.UpdateNodeLayer(unsigned(i), SRectangle(), thread);
	};
	const int n = int(manager.layers.size());
	if (ThreadPool::HasThreads() && n > 0) {
		for_mt(0, n, body);
	} else {
		for (int i = 0; i < n; ++i)
			body(i);
	}
}

uint32_t LayerChecksum(const QTPFS::PathManager& manager)
{
	// XOR makes the result independent of the order in which roots and layers are visited.
	uint32_t sum = 0;
	for (const QTPFS::NodeLayer& layer : manager.layers)
		for (int i = 0; i < layer.GetRootCount(); ++i)
			sum ^= uint32_t(layer.GetRootNode(i).GetCheckSum(layer));
	return sum;
}

// Contains pool indices, so layers with equal leaves but a different history of splits can differ
// here; LeafShapes is the comparison for those.
std::vector<uint64_t> LayerWords(const QTPFS::NodeLayer& layer)
{
	std::vector<uint64_t> words = {uint64_t(layer.GetNumLeafNodes()), uint64_t(layer.GetNumOpenNodes()),
	                               uint64_t(layer.GetNumClosedNodes()), layer.GetNodeIndexLimit()};
	for (uint32_t i = 0; i < layer.GetNodeIndexLimit(); ++i) {
		if (!layer.HasPage(i))
			continue;
		const QTPFS::INode& n = layer.GetPoolNode(i);
		if (n.IsFreed() || !n.IsLeaf())
			continue;
		words.push_back((uint64_t(n.nodeNumber) << 32) | n.nodeInfo);
		// Four 16-bit fields, which holds for coordinates below 65536.
		words.push_back((uint64_t(n.x1) << 48) | (uint64_t(n.z1) << 32) | (uint64_t(n.x2) << 16) | n.z2);
		// Comparing bits rather than floats makes the match exact, even for infinities or NaN.
		words.push_back(std::bit_cast<uint32_t>(n.moveCost));
		for (uint32_t k = 0; k < n.GetNumNeighbours(); ++k) {
			const QTPFS::NeighbourLink& l = n.GetNeighbours()[k];
			words.push_back((uint64_t(l.nodeId) << 32) | std::bit_cast<uint32_t>(l.x));
			words.push_back(std::bit_cast<uint32_t>(l.z));
		}
	}
	// Packs four squares into a word, lowest x in the lowest byte; the layer's width must be a
	// multiple of 4.
	for (int z = 0; z < layer.GetZSize(); ++z)
		for (int x = 0; x < layer.GetXSize(); x += 4)
			words.push_back(uint64_t(layer.GetBinCacheByte(x, z)) | (uint64_t(layer.GetBinCacheByte(x + 1, z)) << 8) |
			                (uint64_t(layer.GetBinCacheByte(x + 2, z)) << 16) |
			                (uint64_t(layer.GetBinCacheByte(x + 3, z)) << 24));
	return words;
}
std::vector<uint64_t> LeafShapes(const QTPFS::NodeLayer& layer)
{
	std::vector<std::vector<uint64_t>> leaves;
	for (uint32_t i = 0; i < layer.GetNodeIndexLimit(); ++i) {
		if (!layer.HasPage(i))
			continue;
		const QTPFS::INode& n = layer.GetPoolNode(i);
		if (n.IsFreed() || !n.IsLeaf())
			continue;
		std::vector<uint64_t> links;
		for (uint32_t k = 0; k < n.GetNumNeighbours(); ++k) {
			const QTPFS::NeighbourLink& l = n.GetNeighbours()[k];
			// Names the neighbour by node number instead of pool index. The fields overlap, so the
			// word serves for comparing and cannot be unpacked.
			links.push_back((uint64_t(layer.GetPoolNode(l.nodeId).nodeNumber) << 32) ^
			                (uint64_t(std::bit_cast<uint32_t>(l.x)) << 16) ^ std::bit_cast<uint32_t>(l.z));
		}
		std::sort(links.begin(), links.end());
		// The link count ends the five fixed words, so leaves stay distinguishable once joined
		// into one list.
		std::vector<uint64_t> w = {n.nodeNumber, (uint64_t(n.x1) << 48) | (uint64_t(n.z1) << 32) |
		                                             (uint64_t(n.x2) << 16) | n.z2,
		                           std::bit_cast<uint32_t>(n.moveCost), n.IsExitOnly() ? 1u : 0u, links.size()};
		w.insert(w.end(), links.begin(), links.end());
		leaves.push_back(std::move(w));
	}
	// Node number is the first word, so this order no longer depends on the pool.
	std::sort(leaves.begin(), leaves.end());
	std::vector<uint64_t> words;
	for (const std::vector<uint64_t>& w : leaves)
		words.insert(words.end(), w.begin(), w.end());
	return words;
}
} // namespace qtpfs_test
