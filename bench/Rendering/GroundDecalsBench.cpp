// The two per-frame and periodic passes of the ground decals over full lists, each
// beside a plain baseline in the same run:
// - compaction of 100,000 decals with 10 % dead (ids, owners and flags rebuilt)
//   beside std::stable_partition of a copy of the same records (*_PlainPartition);
//   budget: within 2x;
// - the plates' visibility with the upload of what changed, 65,536 decals of which
//   5,000 are feature plates and 1 % change each frame, beside a plain pass over the
//   same plates in their owners' order, applying the same rule to each (the owner's
//   type, sight and fade), and a memcpy of the changed records (*_PlainPass);
//   budget: within 2x. *_TableChanges has two owners trade plates each frame: the owners'
//   table changes every frame, as it does in a battle where track chains grow.
#include "BenchSmoke.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Sim/Features/Feature.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
using tarnel::bench::Size;

GroundDecal Decal(std::uint32_t kind, std::uint32_t id)
{
	GroundDecal d;
	d.infoRep = GroundDecal::MakeInfo(kind, id);
	d.alpha = 1.0f;
	d.alphaFalloff = 0.0f;
	d.visMult = 1.0f;
	return d;
}

/// `count` live plates of which every tenth is dead, with their ids listed.
void FillCompactionInput(CGroundDecalHandlerData& data, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i)
		data.AppendDecal(Decal((i % 10 == 3) ? GroundDecalKind::None : GroundDecalKind::Plate, data.GetNextId()));
}

void BM_CompactDecals(benchmark::State& state)
{
	CGroundDecalHandlerData input;
	FillCompactionInput(input, Size<std::size_t>(100000, 1000));
	CGroundDecalHandlerData data;
	for (auto _ : state) {
		data.decals = input.decals;
		data.idToPos = input.idToPos;
		data.decalsUpdateList = input.decalsUpdateList;
		data.freeIds.clear();
		data.CompactDecalsVector(1200);
		benchmark::DoNotOptimize(data.decals.data());
	}
}
BENCHMARK(BM_CompactDecals)->Unit(benchmark::kMillisecond);

void BM_CompactDecals_PlainPartition(benchmark::State& state)
{
	CGroundDecalHandlerData input;
	FillCompactionInput(input, Size<std::size_t>(100000, 1000));
	std::vector<GroundDecal> decals;
	for (auto _ : state) {
		decals = input.decals;
		const auto dead =
		    std::stable_partition(decals.begin(), decals.end(), [](const GroundDecal& d) { return d.IsAlive(); });
		decals.erase(dead, decals.end());
		benchmark::DoNotOptimize(decals.data());
	}
}
BENCHMARK(BM_CompactDecals_PlainPartition)->Unit(benchmark::kMillisecond);

/// 65,536 decals, every 13th of the first 65,000 a plate under one of 5,000 features.
struct SVisibilityWorld {
	SVisibilityWorld()
	{
		const std::size_t count = Size<std::size_t>(65536, 2048);
		const std::size_t plates = Size<std::size_t>(5000, 150);
		for (std::size_t p = 0; p < plates; ++p)
			features.push_back(std::make_unique<CFeature>());
		for (std::size_t i = 0; i < count; ++i)
			data.AppendDecal(Decal(GroundDecalKind::Explosion, data.GetNextId()));
		for (std::size_t p = 0; p < plates; ++p) {
			CFeature& f = *features[p];
			f.alwaysVisible = true;
			const std::size_t pos = p * 13;
			data.decals[pos].SetKind(GroundDecalKind::Plate);
			data.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(static_cast<const CSolidObject*>(&f)), pos);
			platePositions.push_back(pos);
		}
		data.decalsUpdateList.ResetNeedUpdateAll();
		staging.resize(count);
	}
	/// One frame's change: 1 % of the plates' features fade in or out.
	void Change(std::size_t frame)
	{
		const std::size_t changed = std::max<std::size_t>(1, features.size() / 100);
		for (std::size_t k = 0; k < changed; ++k) {
			CFeature& f = *features[(frame * changed + k) % features.size()];
			f.drawAlpha = (f.drawAlpha > 0.5f) ? 0.2f : 1.0f;
		}
	}

	std::vector<std::unique_ptr<CFeature>> features;
	std::vector<std::size_t> platePositions;
	CGroundDecalHandlerData data;
	std::vector<GroundDecal> staging;
};

/// The visibility pass and the upload of what it marked.
void UpdateAndUpload(SVisibilityWorld& w)
{
	w.data.UpdateDecalsVisibility(SDecalViewer{}, 0.0f);
	UpdateList& list = w.data.decalsUpdateList;
	if (list.NeedUpdate()) {
		for (auto run = list.GetNext(); run; run = list.GetNext(run)) {
			const auto [first, count] = list.GetOffsetAndSize(*run);
			std::memcpy(&w.staging[first], &w.data.decals[first], count * sizeof(GroundDecal));
		}
		list.ResetNeedUpdateAll();
	}
	benchmark::DoNotOptimize(w.staging.data());
}

void BM_DecalVisibilityUpload(benchmark::State& state)
{
	SVisibilityWorld w;
	std::size_t frame = 0;
	for (auto _ : state) {
		w.Change(frame++);
		UpdateAndUpload(w);
	}
}
BENCHMARK(BM_DecalVisibilityUpload)->Unit(benchmark::kMicrosecond);

void BM_DecalVisibilityUpload_TableChanges(benchmark::State& state)
{
	SVisibilityWorld w;
	std::size_t frame = 0;
	for (auto _ : state) {
		w.Change(frame);
		// two owners trade plates
		const std::size_t p = frame++ % (w.features.size() - 1);
		using Owner = CGroundDecalHandlerData::DecalOwner;
		const Owner a(static_cast<const CSolidObject*>(w.features[p].get()));
		const Owner b(static_cast<const CSolidObject*>(w.features[p + 1].get()));
		std::swap(w.platePositions[p], w.platePositions[p + 1]);
		w.data.decalOwners[a] = w.platePositions[p];
		w.data.decalOwners[b] = w.platePositions[p + 1];
		UpdateAndUpload(w);
	}
}
BENCHMARK(BM_DecalVisibilityUpload_TableChanges)->Unit(benchmark::kMicrosecond);

void BM_DecalVisibilityUpload_PlainPass(benchmark::State& state)
{
	SVisibilityWorld w;
	std::size_t frame = 0;
	std::vector<std::size_t> dirty;
	for (auto _ : state) {
		w.Change(frame++);
		dirty.clear();
		for (std::size_t p = 0; p < w.features.size(); ++p) {
			GroundDecal& d = w.data.decals[w.platePositions[p]];
			// the rule a plate's visibility follows: its owner's type, sight and fade
			const CFeature* f = w.features[p].get();
			float target = 0.0f;
			if (static_cast<const CSolidObject*>(f)->AsUnit() == nullptr)
				target = std::min(f->IsInLosForAllyTeam(0) ? 1.0f : 0.0f, std::max(f->drawAlpha, 0.0f));
			if (std::fabs(target - d.visMult) > 0.05f) {
				d.visMult = target;
				dirty.push_back(w.platePositions[p]);
			}
		}
		for (const std::size_t pos : dirty)
			std::memcpy(&w.staging[pos], &w.data.decals[pos], sizeof(GroundDecal));
		benchmark::DoNotOptimize(w.staging.data());
	}
}
BENCHMARK(BM_DecalVisibilityUpload_PlainPass)->Unit(benchmark::kMicrosecond);
} // namespace
