/*
 * Measures the highest and mean relative speed, 1 / moveCost, over the leaves of each node layer
 * and publishes both in the system component, where the path search reads the scale of its
 * heuristic. One sweep entity per move type holds the running sums. Init scans everything at once;
 * later scans are spread by the Update hook over scanFrames frames, one slice of node indices per
 * frame. Readers keep the previous values until the last slice is done. Slices must run in
 * ascending order from step 0, which resets the sums.
 */
#include "Sim/Path/QTPFS/PathSpeedModInfoSystem.h"

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <climits>
#include <limits>
#include <vector>

namespace QTPFS {
namespace {
	void UpdateHook(void*)
	{
		PathSpeedModInfoSystem::Update();
	}
	constexpr SystemUtils::SystemUtils::Hook SpeedModHook{&UpdateHook, nullptr};

	PathSpeedModInfoSystemComponent* SpeedModComponent()
	{
		return systemGlobals.GetSystemComponent<PathSpeedModInfoSystemComponent>();
	}

	// The type check has to come before the cast, as another path finder may be installed.
	PathManager* QuadTreeManager()
	{
		if (pathManager == nullptr || pathManager->GetPathFinderType() != IPathManager::QuadTreePathFinder)
			return nullptr;
		return static_cast<PathManager*>(pathManager);
	}

	// Adds up one slice of a layer. Step 0 and the whole-map step -1 both start afresh.
	void SweepLayer(NodeLayerSpeedInfoSweep& sweep, const NodeLayer& layer, int step, int scanFrames)
	{
		if (step < 1) {
			// The limit is stored once per scan so that the slices still join up if the layer's
			// limit changes meanwhile.
			sweep.indexLimit = int(layer.GetNodeIndexLimit());
			sweep.maxRelSpeed = -std::numeric_limits<float>::infinity();
			sweep.relSpeedSum = 0.0f;
			sweep.leafTally = 0.0f;
			sweep.inProgress = true;
			step = 0;
		}
		// Neighbouring slices share their bound, so rounding loses no index: 1000 indices in 30
		// steps give 0..33, 33..66 and finally 966..1000, with the end excluded.
		const int begin = step * sweep.indexLimit / scanFrames;
		const int end = (step + 1) * sweep.indexLimit / scanFrames;
		// In ascending index order on one thread: the sums are the same on every machine.
		for (int i = begin; i < end; ++i) {
			if (!layer.HasPage(uint32_t(i)))
				continue;
			const INode& n = layer.GetPoolNode(uint32_t(i));
			if (!n.IsLeaf())
				continue;
			// A leaf with infinite cost yields 0; it leaves the maximum alone but still counts in
			// the tally and lowers the mean.
			const float rel = 1.0f / n.moveCost;
			sweep.leafTally += 1.0f;
			sweep.maxRelSpeed = std::max(sweep.maxRelSpeed, rel);
			sweep.relSpeedSum += rel;
		}
	}
} // namespace

void InitLayers()
{
	for (unsigned n = 0; n < moveDefHandler.GetNumMoveDefs(); ++n) {
		const ecs::Entity e = registry.Create();
		NodeLayerSpeedInfoSweep& sweep = registry.Emplace<NodeLayerSpeedInfoSweep>(e);
		sweep.layerNumber = int(n);
	}
}

void ScanForPathSpeedModInfo(int step)
{
	PathSpeedModInfoSystemComponent* comp = SpeedModComponent();
	PathManager* manager = QuadTreeManager();
	ecs::Storage<NodeLayerSpeedInfoSweep>* sweeps = registry.FindStorage<NodeLayerSpeedInfoSweep>();
	if (comp == nullptr || manager == nullptr || sweeps == nullptr || comp->scanFrames <= 0)
		return;
	const int scanFrames = comp->scanFrames;
	// Each call writes to its own sweep alone, so layers can run in parallel without locks.
	const auto body = [&](int pos) {
		NodeLayerSpeedInfoSweep& sweep = *sweeps->Get(uint32_t(pos));
		if (sweep.layerNumber < 0 || std::size_t(sweep.layerNumber) >= manager->GetNumNodeLayers())
			return;
		SweepLayer(sweep, manager->GetNodeLayer(unsigned(sweep.layerNumber)), step, scanFrames);
	};
	const int count = int(sweeps->Size());
	if (ThreadPool::HasThreads()) {
		for_mt(0, count, body);
	} else {
		for (int pos = 0; pos < count; ++pos)
			body(pos);
	}

	// Publishes after the last slice. Step 29 of 30 passes, and so does step -1 when scanFrames is
	// 1.
	if (scanFrames != std::max(step, 0) + 1)
		return;
	for (int pos = 0; pos < count; ++pos) {
		NodeLayerSpeedInfoSweep& sweep = *sweeps->Get(uint32_t(pos));
		if (sweep.layerNumber < 0 || sweep.layerNumber >= int(comp->layerSpeedInfo.size()))
			continue;
		LayerSpeedInfo& info = comp->layerSpeedInfo[std::size_t(sweep.layerNumber)];
		info.maxRelSpeed = sweep.maxRelSpeed;
		// A layer without any counted node publishes a mean of 0 rather than 0 / 0.
		info.meanRelSpeed = (sweep.leafTally > 0.0f) ? sweep.relSpeedSum / sweep.leafTally : 0.0f;
		sweep.inProgress = false;
	}
}

void ScanWholeMap()
{
	PathSpeedModInfoSystemComponent* comp = SpeedModComponent();
	if (comp == nullptr)
		return;
	// A single frame makes one slice cover all indices; the regular count is put back for Update.
	comp->scanFrames = 1;
	ScanForPathSpeedModInfo(-1);
	comp->scanFrames = PathSpeedModInfoSystem::ScanFrames;
}

void PathSpeedModInfoSystem::Init()
{
	if (!registry.Valid(systemGlobals.systemEntity))
		systemGlobals.systemEntity = registry.Create();
	// The component already exists, so a fresh scan is enough and no second set of sweeps is
	// created.
	if (registry.Has<PathSpeedModInfoSystemComponent>(systemGlobals.systemEntity)) {
		ScanWholeMap();
		return;
	}
	registry.Emplace<PathSpeedModInfoSystemComponent>(systemGlobals.systemEntity);
	InitLayers();
	// Removing first avoids a double registration, which would run each slice twice.
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, SpeedModHook);
	systemUtils.AddHook(SystemUtils::SystemUtils::General, SpeedModHook);
	ScanWholeMap();
	PathSpeedModInfoSystemComponent& comp = *SpeedModComponent();
	// INT_MAX means that no scan is due until a smaller frame is set.
	comp.nextScanFrame = INT_MAX;
	comp.scanDelay = ScanDelayFrames;
	comp.scanState = PathSpeedModInfoSystemComponent::ScanStateIdle;
}

void PathSpeedModInfoSystem::Update()
{
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("ECS::PathSpeedModInfoSystem::Update");
		return TimerNameHash("ECS::PathSpeedModInfoSystem::Update");
	}();
	const ScopedTimer t(timer);
	PathSpeedModInfoSystemComponent* comp = SpeedModComponent();
	if (comp == nullptr || comp->scanFrames <= 0)
		return;
	const int f = gs->frameNum;
	// Scanning starts right after a frame that closes a block, so that f % scanFrames begins at 0.
	// With 30 frames, frame 29 switches the state, frames 30 to 59 run steps 0 to 29, and frame 59
	// returns to idle.
	const bool lastStepFrame = ((f + 1) % comp->scanFrames) == 0;
	switch (comp->scanState) {
	case PathSpeedModInfoSystemComponent::ScanStateIdle:
		if (f + 1 >= comp->nextScanFrame && lastStepFrame) {
			comp->scanState = PathSpeedModInfoSystemComponent::ScanStateScanning;
			// Clears the request on starting; one set during the scan therefore survives until the
			// state is idle again.
			comp->nextScanFrame = INT_MAX;
		}
		break;
	case PathSpeedModInfoSystemComponent::ScanStateScanning:
		ScanForPathSpeedModInfo(f % comp->scanFrames);
		if (lastStepFrame)
			comp->scanState = PathSpeedModInfoSystemComponent::ScanStateIdle;
		break;
	default:
		break;
	}
}

void PathSpeedModInfoSystem::Shutdown()
{
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, SpeedModHook);
	// Entities are gathered first, because destroying them inside Each would change the storage
	// being walked.
	std::vector<ecs::Entity> sweeps;
	registry.Each<NodeLayerSpeedInfoSweep>([&](ecs::Entity e, NodeLayerSpeedInfoSweep&) { sweeps.push_back(e); });
	for (const ecs::Entity e : sweeps)
		registry.Destroy(e);
}
} // namespace QTPFS
