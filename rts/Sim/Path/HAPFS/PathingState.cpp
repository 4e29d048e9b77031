/*
 * Holds the block-level data of one path resolution: for each move definition, a representative
 * square per block and eight costs per block. Init sizes the tables, hashes what they depend on,
 * then reads them from a cache file or computes and writes them, and ends with a checksum fed to
 * the sync checker. Afterwards MapChanged marks directions as due and queues blocks, while
 * searches store results in an unsynced and a synced path cache. Node buffers come from a static
 * pool and go back in Terminate, so Init comes first and Terminate last. Parallel work is split by
 * slot, and each slot uses its own finder.
 */
#include "Sim/Path/HAPFS/PathingState.h"

#include "Records/GlobalConstants.h"
#include "Sim/Path/HAPFS/PathFinder.h"

#include "Map/ReadMap.h"
#include "Sim/ClientLink.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/IPathFinder.h"
#include "Sim/Path/HAPFS/PathCache.h"
#include "Sim/Path/HAPFS/PathConstants.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathingStateFile.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Sync/SHA512.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

LOG_REGISTER_SECTION_GLOBAL("Path")

#define LOG_SECTION_PATHING_STATE "Path"

namespace HAPFS {
namespace {
	constexpr float PathingInfCost = std::numeric_limits<float>::infinity();
	constexpr unsigned StructureBit = CMoveMath::BLOCKER_STRUCTURE;

	unsigned NumMoveDefs()
	{
		return moveDefHandler.GetNumMoveDefs();
	}
	const MoveDef& MoveDefOf(unsigned pathType)
	{
		return *moveDefHandler.GetMoveDefByPathType(pathType);
	}
} // namespace

// Number of states initialised since the last KillStatic; Init takes the current value as the
// state's index into stateBufferPool.
unsigned PathingState::numInitialized = 0;
// Buffers parked here by Terminate keep their memory, so the next state with the same index can
// refill them without allocating afresh.
std::vector<PathNodeStateBuffer> PathingState::stateBufferPool;

PathingState::PathingState() = default;
PathingState::~PathingState() = default;

// Restarts the numbering but keeps the pool. Terminate does not lower the counter, so without this
// call the states of a next game would take new indices and never find the buffers parked under
// the old ones.
void PathingState::KillStatic()
{
	numInitialized = 0;
}

// The sink may decline a text by returning false, and then the text goes to the log, as it does
// when there is no sink.
void PathingState::SetLoadMessage(const std::string& text, bool replace) const
{
	if (loadTexts == nullptr || !loadTexts(text, replace))
		LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "%s", text.c_str());
}

// Refills the pooled buffer of this instance and moves it into nodeStates. Every field is reset
// here because the buffer may still hold the values of an earlier game, even one with another grid
// size. The offset tables are only cleared; InitBlocks gives them their size.
void PathingState::AllocStateBuffer()
{
	if (instanceIdx >= stateBufferPool.size())
		stateBufferPool.resize(instanceIdx + 1);
	PathNodeStateBuffer& buf = stateBufferPool[instanceIdx];
	const std::size_t n = std::size_t(blockGrid.x) * std::size_t(blockGrid.y);
	buf.fCost.assign(n, PathingInfCost);
	buf.gCost.assign(n, PathingInfCost);
	buf.nodeMask.assign(n, 0);
	buf.obsoleteDirs.assign(n, 0);
	buf.nodeOffsets.clear();
	buf.extraCosts[0].clear();
	buf.extraCosts[1].clear();
	buf.extraCostOverlays = {nullptr, nullptr};
	buf.overlaySizes = {int2(1, 1), int2(1, 1)};
	buf.maxCosts = {0.0f, 0.0f};
	// Map squares per block on each axis; the max guards the division against an empty grid.
	buf.squaresPerNode = int2(mapDims.mapx / std::max(1, blockGrid.x), mapDims.mapy / std::max(1, blockGrid.y));
	buf.nodeGrid = blockGrid;
	buf.mapSize = int2(mapDims.mapx, mapDims.mapy);
	nodeStates = std::move(buf);
}

// The order matters: the block size and grid come before the buffer, the hash and the tables that
// are sized from them, and InitEstimator comes last because it uses all of these. When a low state
// passes its parent, the parent must already have run its own Init, which would otherwise
// overwrite the speed values handed to it.
void PathingState::Init(std::vector<IPathFinder*> finders, PathingState* parentState, unsigned blockSize,
                        const std::string& cacheTag, const std::string& mapName)
{
	// Block grids of both resolutions must cover the map exactly; the map loader refuses
	// other sizes, so anything else here is a programming error.
	TARNEL_ASSERT(mapDims.mapx % MapSideMultiple == 0 && mapDims.mapy % MapSideMultiple == 0);
	TARNEL_ASSERT(blockSize > 0);

	BLOCK_SIZE = blockSize;
	BLOCK_ELMO_SIZE = blockSize * SQUARE_SIZE;
	blockGrid = int2(mapDims.mapx / int(blockSize), mapDims.mapy / int(blockSize));
	numBlocks = unsigned(blockGrid.x) * unsigned(blockGrid.y);
	instanceIdx = numInitialized++;

	AllocStateBuffer();
	pathFinders = std::move(finders);
	// A task's finder queries the move math in the task's own scratch slot, the one its direct
	// queries use: a thread number could be shared with another task running at that moment.
	for (std::size_t slot = 0; slot < pathFinders.size(); ++slot) {
		// Only square-level finders have a blocking slot to set; any other kind fails the cast and
		// stays as it is.
		if (auto* squareFinder = dynamic_cast<CPathFinder*>(pathFinders[slot]))
			squareFinder->SetBlockingSlot(int(slot));
	}

	nextOffsetReport = 0;
	nextCostReport = 0;
	// Larger blocks cost more to update, so fewer are allowed: 8000 / 256 + 1 = 32 for blocks of
	// 16, and 8000 / 1024 + 1 = 8 for blocks of 32. The added 1 keeps the number above zero for
	// any block size, which UpdateBlockBudget needs as it divides by it.
	BLOCKS_TO_UPDATE = 8000 / (blockSize * blockSize) + 1;
	costChecksum = 0;
	cacheHash = CalcHash("Init");
	offsetCountdown.store(numBlocks);
	costCountdown.store(numBlocks);

	// Eight floats per block and move definition, one for each direction. Infinity stands until a
	// cost is computed or read.
	vertexCosts.assign(std::size_t(NumMoveDefs()) * numBlocks * 8, PathingInfCost);
	invMaxSpeedMods.assign(NumMoveDefs(), 0.001f);
	updatedBlocks.clear();
	consumedBlocks.clear();
	offsetCandidates.clear();

	// The centre of an even-sized block lies between squares: for 16 it is 7.5, so square (7, 7)
	// gets the squared distance 0.5 and the corner (0, 0) gets 112.5.
	const float c = float(blockSize - 1) * 0.5f;
	offsetCandidates.reserve(std::size_t(blockSize) * blockSize);
	for (unsigned z = 0; z < blockSize; z++) {
		for (unsigned x = 0; x < blockSize; x++) {
			const float dx = float(x) - c;
			const float dz = float(z) - c;
			offsetCandidates.push_back({dx * dx + dz * dz, int2(int(x), int(z))});
		}
	}
	// FindBlockPosOffset relies on this ascending order to stop early. The stable sort keeps
	// equally distant squares in row order, so every machine tries them in the same sequence and
	// picks the same square.
	std::stable_sort(offsetCandidates.begin(), offsetCandidates.end(),
	                 [](const SOffsetBlock& a, const SOffsetBlock& b) { return a.cost < b.cost; });

	// The highest speed modifier of each move definition over the map keeps the block
	// heuristic below the true cost; the low state measures it once for both resolutions.
	if (blockSize == 32) {
		const unsigned m = NumMoveDefs();
		// Each task writes only the element of its own move definition, so no lock is needed.
		// Starting from 0.001 keeps the inversion below finite even where a move definition can go
		// nowhere: the inverse is at most 1000.
		for_mt(0, int(m), [&](int i) {
			const MoveDef& md = MoveDefOf(unsigned(i));
			float best = 0.001f;
			for (int z = 0; z < mapDims.mapy; z++) {
				for (int x = 0; x < mapDims.mapx; x++)
					best = std::max(best, CMoveMath::GetPosSpeedMod(md, unsigned(x), unsigned(z)));
			}
			invMaxSpeedMods[std::size_t(i)] = best;
		});
		for (unsigned i = 0; i < m; i++) {
			invMaxSpeedMods[i] = 1.0f / invMaxSpeedMods[i];
			// The size test skips a parent whose table has not been made yet.
			if (parentState != nullptr && i < parentState->invMaxSpeedMods.size())
				parentState->invMaxSpeedMods[i] = invMaxSpeedMods[i];
		}
	}

	InitEstimator(cacheTag, mapName);
}

void PathingState::InitBlocks()
{
	nodeStates.nodeOffsets.resize(NumMoveDefs());
	for (auto& offsets : nodeStates.nodeOffsets)
		offsets.resize(numBlocks, PathNodeStateBuffer::NodeOffset(0, 0));
}

// Ends with the same tables whether they were read or computed. The offset tables must exist
// before the computation, since CalculateBlockOffsets writes into them by index.
void PathingState::InitEstimator(const std::string& cacheTag, const std::string& mapName)
{
	const unsigned n = unsigned(NumSlots());
	InitBlocks();

	if (!ReadFile(cacheTag, mapName)) {
		char text[128];
		std::snprintf(text, sizeof(text), "[%s] creating PE%u cache with %u PF thread%s", "InitEstimator", BLOCK_SIZE,
		              n, (n == 1) ? "" : "s");
		SetLoadMessage(text, false);

		// Every direction is due: directional move definitions store all eight, the
		// others keep only the four that CalcVertexPathCosts lets through.
		std::fill(nodeStates.obsoleteDirs.begin(), nodeStates.obsoleteDirs.end(), uint8_t(ALL_PATH_DIRECTIONS));
		CalcOffsetsAndPathCosts();
		// Nothing is due any more. If the bits stayed set, MapChanged would take each block for
		// one already queued and never queue it.
		std::fill(nodeStates.obsoleteDirs.begin(), nodeStates.obsoleteDirs.end(), uint8_t(0));

		std::snprintf(text, sizeof(text), "[%s] writing PE%u cache-file %s-%x", "InitEstimator", BLOCK_SIZE,
		              cacheTag.c_str(), cacheHash);
		SetLoadMessage(text, true);
		// The result is not needed: when writing fails, the computed tables are still in memory
		// and the next start computes them again.
		WriteFile(cacheTag, mapName);
		std::snprintf(text, sizeof(text), "[%s] written PE%u cache-file %s-%x", "InitEstimator", BLOCK_SIZE,
		              cacheTag.c_str(), cacheHash);
		SetLoadMessage(text, true);
	}

	// Taken after both branches, so a player who read the file and one who computed the tables
	// feed the sync checker in the same way.
	costChecksum = CalcChecksum();
	// Indexed by the synced flag: 0 serves unsynced searches, 1 synced ones. Only cache 1 goes
	// into a saved game.
	pathCaches[0] = std::make_unique<CPathCache>(blockGrid.x, blockGrid.y);
	pathCaches[1] = std::make_unique<CPathCache>(blockGrid.x, blockGrid.y);
}

// Returns the directions of block (bx, bz) whose costs a change of blocks cx1..cx2, cz1..cz2 makes
// stale. Inside the range that is all of them; outside, only those whose neighbour lies in the
// range. If only block (5, 5) changed, block (4, 5) gets the single bit of the direction (1, 0),
// and block (3, 5) gets none.
unsigned PathingState::StaleDirections(int bx, int bz, int cx1, int cz1, int cx2, int cz2)
{
	const bool inside = (cx1 <= bx && bx <= cx2 && cz1 <= bz && bz <= cz2);
	if (inside)
		return ALL_PATH_DIRECTIONS;
	unsigned mask = 0;
	for (unsigned d = 0; d < PATH_DIRECTIONS; d++) {
		const int nx = bx + PE_DIRECTION_VECTORS[d].x;
		const int nz = bz + PE_DIRECTION_VECTORS[d].y;
		if (cx1 <= nx && nx <= cx2 && cz1 <= nz && nz <= cz2)
			mask |= 1u << d;
	}
	return mask;
}

// Takes inclusive square coordinates. With blocks of 16, squares 30 to 33 touch blocks 1 and 2,
// and the ring widens that to 0 to 3, clipped to the grid. No cost is computed here; the blocks
// are only marked and queued.
void PathingState::MapChanged(unsigned x1, unsigned z1, unsigned x2, unsigned z2)
{
	// Before Init there are no blocks, and the divisions below would have a block size of no use.
	if (numBlocks == 0)
		return;
	TARNEL_ASSERT(x1 <= x2 && z1 <= z2);
	const int B = int(BLOCK_SIZE);
	// The changed blocks, and the ring around them whose costs lead into them.
	const int cx1 = int(x1) / B, cz1 = int(z1) / B;
	const int cx2 = int(x2) / B, cz2 = int(z2) / B;
	const int lowX = std::max(cx1 - 1, 0), highX = std::min(cx2 + 1, blockGrid.x - 1);
	const int lowZ = std::max(cz1 - 1, 0), highZ = std::min(cz2 + 1, blockGrid.y - 1);
	const bool directional = pathManager->AllowDirectionalPathing();

	for (int z = highZ; z >= lowZ; z--) {
		for (int x = highX; x >= lowX; x--) {
			unsigned mask = StaleDirections(x, z, cx1, cz1, cx2, cz2);
			// Without directional pathing only the lower four directions are kept, so a ring block
			// that leads into the change only by one of the others ends with mask 0 and is not
			// queued.
			if (!directional)
				mask &= 0x0F;
			const std::size_t idx = std::size_t(x) + std::size_t(z) * std::size_t(blockGrid.x);
			const uint8_t old = nodeStates.obsoleteDirs[idx];
			// Directions still due from an earlier change stay due.
			nodeStates.obsoleteDirs[idx] = uint8_t(old | mask);
			// A block has due directions exactly while it waits in the queue, so a nonzero old
			// value means it is queued already. A second change then only adds bits, and the queue
			// holds no block twice.
			if (old == 0 && mask != 0) {
				updatedBlocks.emplace_back(x, z);
				nodeStates.nodeMask[idx] |= PATHOPT_OBSOLETE;
			}
		}
	}
}

// Empties the update queue and clears the marks of each queued block along with it, then parks the
// buffer in the pool. The state must go through Init again before further use.
void PathingState::Terminate()
{
	pathCaches[0].reset();
	pathCaches[1].reset();
	while (!updatedBlocks.empty()) {
		const int2 b = updatedBlocks.front();
		updatedBlocks.pop_front();
		const std::size_t idx = std::size_t(b.x) + std::size_t(b.y) * std::size_t(blockGrid.x);
		if (idx < nodeStates.nodeMask.size()) {
			nodeStates.nodeMask[idx] &= uint8_t(~PATHOPT_OBSOLETE);
			nodeStates.obsoleteDirs[idx] = 0;
		}
	}
	if (instanceIdx < stateBufferPool.size())
		stateBufferPool[instanceIdx] = std::move(nodeStates);
	nodeStates = PathNodeStateBuffer();
}

// Fingerprint of everything the tables depend on, used in the cache file's name and checked again
// on decoding. The sum wraps as unsigned arithmetic does. BLOCK_SIZE must be set before the call,
// or both resolutions would get the same value.
unsigned PathingState::CalcHash(const char* caller) const
{
	const unsigned hmChecksum = (readMap != nullptr) ? unsigned(readMap->CalcHeightmapChecksum()) : 0u;
	const unsigned tmChecksum = (readMap != nullptr) ? unsigned(readMap->CalcTypemapChecksum()) : 0u;
	const unsigned mdChecksum = moveDefHandler.GetCheckSum();
	// The costs are computed around the structures and features standing at load time: a file
	// written before a map's features changed would give another game than the one computed here,
	// and two players with different files would desync.
	const unsigned bmChecksum = groundBlockingObjectMap.CalcChecksum();
	const unsigned pathChecksum =
	    BLOCK_SIZE + hmChecksum + tmChecksum + mdChecksum + bmChecksum + PATHESTIMATOR_VERSION;

	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] BLOCK_SIZE=%u", "CalcHash", caller, BLOCK_SIZE);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] PATHESTIMATOR_VERSION=%u", "CalcHash", caller,
	       PATHESTIMATOR_VERSION);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] heightMapChecksum=%x", "CalcHash", caller,
	       hmChecksum);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] typeMapChecksum=%x", "CalcHash", caller,
	       tmChecksum);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] moveDefChecksum=%x", "CalcHash", caller,
	       mdChecksum);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] blockMapChecksum=%x", "CalcHash", caller,
	       bmChecksum);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathingState::%s][%s] estimatorHashCode=%x", "CalcHash", caller,
	       pathChecksum);
	return pathChecksum;
}

std::vector<uint32_t>
PathingState::ChecksumWords(const std::vector<std::vector<PathNodeStateBuffer::NodeOffset>>& offsets,
                            const std::vector<float>& costs)
{
	const std::vector<uint8_t> bytes = EncodePathingData(0, offsets, costs);
	sha512::raw_digest digest{};
	// the leading four bytes are the encoder's hash slot, not data
	sha512::calc_digest(bytes.data() + 4, bytes.size() - 4, digest.data());
	std::vector<uint32_t> words(16);
	for (std::size_t i = 0; i < 16; i++) {
		// Big-endian, whatever the machine: bytes 01 02 03 04 become 0x01020304, so the words
		// agree between platforms.
		words[i] = (uint32_t(digest[i * 4]) << 24) | (uint32_t(digest[i * 4 + 1]) << 16) |
		           (uint32_t(digest[i * 4 + 2]) << 8) | uint32_t(digest[i * 4 + 3]);
	}
	return words;
}

// Hashes the tables with a zero in the hash slot, so the result depends on the data alone. All
// sixteen digest words go to the sync checker in order; the return value is the first one that is
// not zero.
unsigned PathingState::CalcChecksum() const
{
	const std::vector<uint8_t> bytes = EncodePathingData(0, nodeStates.nodeOffsets, vertexCosts);
	sha512::raw_digest digest{};
	sha512::calc_digest(bytes.data() + 4, bytes.size() - 4, digest.data());
	const std::string hex = sha512::dump_digest(digest);

	char msg[256];
	std::snprintf(msg, sizeof(msg), "[PE::%s][BLK_SIZE=%d][SHA_DATA=%s]", "CalcChecksum", int(BLOCK_SIZE), hex.c_str());
	if (link != nullptr)
		link->sendLogMessage(30, msg);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "%s", msg);

	const std::vector<uint32_t> words = ChecksumWords(nodeStates.nodeOffsets, vertexCosts);
	unsigned checksum = 0;
	for (const uint32_t w : words) {
		CSyncChecker::Sync(w);
		if (checksum == 0)
			checksum = w;
	}
	return checksum;
}

// Picks the square that stands for a block: the cheapest by speed and distance from the centre
// that has no structure and is not exit-only. The result is in map squares, not relative to the
// block. If no square qualifies it is the middle one: block (2, 1) of size 16 starts at (32, 16)
// and falls back to (40, 24).
int2 PathingState::FindBlockPosOffset(const MoveDef& md, unsigned bx, unsigned bz, int slot) const
{
	const int x0 = int(bx * BLOCK_SIZE), z0 = int(bz * BLOCK_SIZE);
	int2 best(x0 + int(BLOCK_SIZE / 2), z0 + int(BLOCK_SIZE / 2));
	float bestCost = std::numeric_limits<float>::max();

	for (const SOffsetBlock& cand : offsetCandidates) {
		// Candidates come in ascending distance, so none after this one can win. This holds only
		// as long as OffsetCost never returns less than the distance it is given.
		if (cand.cost >= bestCost)
			break;
		const int x = x0 + cand.offset.x, z = z0 + cand.offset.y;
		const float cost = OffsetCost(CMoveMath::GetPosSpeedMod(md, unsigned(x), unsigned(z)), cand.cost, BLOCK_SIZE);
		// The cheap comparison comes first, so the blocking query runs only for squares that would
		// improve the result.
		if (cost >= bestCost)
			continue;
		// Only structures rule a square out; other blockers, such as units that may move away, do
		// not count.
		if ((CMoveMath::IsBlockedNoSpeedModCheck(md, x, z, nullptr, slot) & StructureBit) != 0)
			continue;
		if (md.IsInExitOnly(x, z))
			continue;
		best = int2(x, z);
		bestCost = cost;
	}
	return best;
}

// Tasks may run this in parallel for different blocks, as each call writes only the entries of its
// own block. Index 130 on a grid 64 wide is block (2, 2).
void PathingState::CalculateBlockOffsets(unsigned blockIdx, int slot)
{
	// Only slot 0 reports, so nextOffsetReport has a single writer and needs no lock. A report
	// goes out about once per sixteenth of the blocks.
	if (slot == 0 && blockIdx >= nextOffsetReport) {
		nextOffsetReport = blockIdx + numBlocks / 16;
		if (link != nullptr)
			link->sendLoadProgress(float(BLOCK_SIZE | (blockIdx << 8)));
	}
	const unsigned bx = blockIdx % unsigned(blockGrid.x), bz = blockIdx / unsigned(blockGrid.x);
	for (unsigned pt = 0; pt < NumMoveDefs(); pt++) {
		const int2 o = FindBlockPosOffset(MoveDefOf(pt), bx, bz, slot);
		// Stored as 16-bit values, so square coordinates must stay below 32768.
		nodeStates.nodeOffsets[pt][blockIdx] = PathNodeStateBuffer::NodeOffset(int16_t(o.x), int16_t(o.y));
	}
}

// The lock lets several search threads add results; a state whose caches are gone ignores the
// call.
void PathingState::AddCache(const IPath::Path* path, IPath::SearchResult result, int2 startBlock, int2 goalBlock,
                            float goalRadius, int pathType, bool synced)
{
	std::lock_guard<std::mutex> lock(cacheLock);
	if (pathCaches[synced] != nullptr)
		pathCaches[synced]->AddPath(path, result, startBlock, goalBlock, goalRadius, pathType);
}

// Does the work of AddCache from world positions: with blocks 128 elmos wide, x = 300 falls in
// block 2. It takes no lock, so it must not run while another thread uses the same cache.
void PathingState::PromotePathForCurrentFrame(const IPath::Path* path, IPath::SearchResult result, float3 startPos,
                                              float3 goalPos, float goalRadius, int pathType, bool synced)
{
	const int2 startBlock(int(startPos.x / float(BLOCK_ELMO_SIZE)), int(startPos.z / float(BLOCK_ELMO_SIZE)));
	const int2 goalBlock(int(goalPos.x / float(BLOCK_ELMO_SIZE)), int(goalPos.z / float(BLOCK_ELMO_SIZE)));
	if (pathCaches[synced] != nullptr)
		pathCaches[synced]->AddPath(path, result, startBlock, goalBlock, goalRadius, pathType);
}

// Blocks to update in one go, growing with the queue. For blocksToUpdate 32 the cap is 16: 1000
// queued at rate 1 give ceil(7.8) = 8, 5000 would give 40 and are cut to 16, and an empty queue
// still gives 1.
int PathingState::UpdateBlockBudget(std::size_t queued, unsigned blocksToUpdate, float rateScale)
{
	const int cap = int(blocksToUpdate / 2);
	const float want = std::ceil(float(queued) * (1.0f / float(blocksToUpdate * 4)) * rateScale);
	// The inner max keeps the upper bound from falling to 0 when blocksToUpdate is 1; std::clamp
	// is undefined when its bounds are reversed.
	return std::clamp(int(want), 1, std::max(cap, 1));
}

// The hash is part of the name, so a changed map or changed move definitions lead to another file.
// Valid only once Init has set cacheHash.
std::string PathingState::CacheFilePath(const std::string& cacheTag, const std::string& mapName) const
{
	return GetCacheFileName(CacheHashText(cacheHash), cacheTag, mapName);
}

bool PathingState::ReadFile(const std::string& cacheTag, const std::string& mapName)
{
	const std::string hashText = CacheHashText(cacheHash);
	const std::string name = CacheFilePath(cacheTag, mapName);
	const std::string path = dataDirsAccess.LocateFile(name);
	const bool exists = !path.empty() && FileSystem::FileExists(path);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathEstimator::%s] hash=%s file=\"%s\" (exists=%d)", "ReadFile",
	       hashText.c_str(), name.c_str(), int(exists));
	if (!exists)
		return false;

	char text[64];
	std::snprintf(text, sizeof(text), "Reading Estimate PathCosts [%d]", int(BLOCK_SIZE));
	SetLoadMessage(text, false);

	std::vector<uint8_t> bytes;
	PathingFileShape shape;
	shape.hash = cacheHash;
	shape.numPathTypes = NumMoveDefs();
	shape.blockGrid = blockGrid;
	shape.blockSize = BLOCK_SIZE;
	std::vector<std::vector<short2>> offsets;
	std::vector<float> costs;
	// Preset to an error, so an archive that cannot be read takes the same way out as one that
	// fails to decode.
	PathingDataError error = PathingDataError::TooShort;
	if (ReadPathingZip(path, bytes))
		error = DecodePathingData(bytes, shape, offsets, costs);
	if (error != PathingDataError::None) {
		// a damaged or stale file is computed and written again
		FileSystem::Remove(path);
		return false;
	}
	// The members are replaced only after the whole file has decoded; until then a failed read
	// leaves them as Init prepared them for the computation.
	nodeStates.nodeOffsets.resize(offsets.size());
	for (std::size_t i = 0; i < offsets.size(); i++)
		nodeStates.nodeOffsets[i].assign(offsets[i].begin(), offsets[i].end());
	vertexCosts = std::move(costs);
	return true;
}

bool PathingState::WriteFile(const std::string& cacheTag, const std::string& mapName)
{
	// The cache directory lives in the writable data directory, where the file goes too.
	const std::string dir =
	    dataDirsAccess.LocateDir(GetPathCacheDir(), DataDirsAccess::LOCATE_WRITE | DataDirsAccess::LOCATE_CREATE_DIRS);
	if (dir.empty() || !FileSystem::DirExists(dir))
		return false;

	const std::string hashText = CacheHashText(cacheHash);
	const std::string name = CacheFilePath(cacheTag, mapName);
	const std::string path = dataDirsAccess.LocateFile(name, DataDirsAccess::LOCATE_WRITE);
	LOG_SL(LOG_SECTION_PATHING_STATE, L_NOTICE, "[PathEstimator::%s] hash=%s file=\"%s\" (exists=%d)", "WriteFile",
	       hashText.c_str(), name.c_str(), int(!path.empty() && FileSystem::FileExists(path)));
	if (path.empty())
		return false;

	std::vector<std::vector<short2>> offsets(nodeStates.nodeOffsets.size());
	for (std::size_t i = 0; i < offsets.size(); i++)
		offsets[i].assign(nodeStates.nodeOffsets[i].begin(), nodeStates.nodeOffsets[i].end());
	// The file is opened again after writing, and one that was not written whole or does not open
	// is removed, so that a later start does not find it.
	if (!WritePathingZip(path, EncodePathingData(cacheHash, offsets, vertexCosts)) || !PathingZipOpens(path)) {
		FileSystem::Remove(path);
		return false;
	}
	return true;
}

// Removes only the file for the current hash, in the writable directory. Returns false when there
// is no such path or the removal fails.
bool PathingState::RemoveCacheFile(const std::string& cacheTag, const std::string& mapName)
{
	const std::string path = dataDirsAccess.LocateFile(CacheFilePath(cacheTag, mapName), DataDirsAccess::LOCATE_WRITE);
	return !path.empty() && FileSystem::Remove(path);
}

// At least 1, so the work still runs in one task when no finders were given.
int PathingState::NumSlots() const
{
	return std::max<int>(1, int(pathFinders.size()));
}

// A body that uses its slot to index pathFinders needs numTasks to be no more than their number.
void PathingState::RunSlotTasks(int numTasks, const std::function<void(int)>& body) const
{
	// Scratch slots are task indices, not thread numbers: a loading thread and the main
	// thread both answer thread number 0, and must never share a searcher.
	for_mt(0, numTasks, [&](int slot) { body(slot); });
}
} // namespace HAPFS
