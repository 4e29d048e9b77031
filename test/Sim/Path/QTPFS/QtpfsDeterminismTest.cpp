// The quad-tree finder on generated maps with eight move definitions, on 1, 2
// and 8 threads: the layers (leaves, costs, links, bin bytes and root
// checksums) and the records of 2,000 searches of every kind must come out the
// same bits whichever thread built a layer or ran a search, and match the golden
// values both compilers compute.
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <vector>

namespace {
using qtpfs_test::SquareCentre;

constexpr int Threads[] = {1, 2, 8};

/// The same trips on every machine and build.
struct STripLcg {
	uint32_t s;
	int Next(int n)
	{
		s = s * 1103515245u + 12345u;
		return int((s >> 8) % uint32_t(n));
	}
};

enum class ESearchKind { Ordinary, PartialShared, Repair, Substituted };

struct STrip {
	ESearchKind kind;
	float3 start;
	float3 goal;
	unsigned layer;
	/// The ordinary search whose result is shared or repaired.
	std::size_t base;
	bool withOwner;
};

class QtpfsDeterminismTest : public CQtpfsWorldTest {
protected:
	qtpfs_test::SWorldSpec Spec(int mapx, int mapy, uint32_t seed) const
	{
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(mapx, mapy, seed);
		spec.moveDefs = qtpfs_test::EightMoveDefs();
		return spec;
	}

	/// Every layer's words, its root checksums and the XOR of them all.
	std::vector<uint64_t> LayerRecord() const
	{
		std::vector<uint64_t> words;
		for (const QTPFS::NodeLayer& layer : manager->layers) {
			const std::vector<uint64_t> w = qtpfs_test::LayerWords(layer);
			words.push_back(w.size());
			words.insert(words.end(), w.begin(), w.end());
			for (int i = 0; i < layer.GetRootCount(); ++i)
				words.push_back(layer.GetRootNode(i).GetCheckSum(layer));
		}
		words.push_back(qtpfs_test::LayerChecksum(*manager));
		return words;
	}

	std::vector<STrip> Trips(int mapx, int mapy, const std::vector<SRectangle>& structures) const
	{
		STripLcg rng{77u};
		const auto square = [&](int x, int z) {
			return SquareCentre(std::clamp(x, 0, mapx - 1), std::clamp(z, 0, mapy - 1));
		};
		std::vector<STrip> trips;
		constexpr std::size_t PerKind = 500;
		for (std::size_t i = 0; i < PerKind; ++i) {
			const int x = rng.Next(mapx), z = rng.Next(mapy);
			const int dx = rng.Next(601) - 300, dz = rng.Next(601) - 300;
			trips.push_back(
			    {ESearchKind::Ordinary, square(x, z), square(x + dx, z + dz), unsigned(i % 8), i, (i % 2) == 0});
		}
		for (std::size_t i = 0; i < PerKind; ++i) {
			const STrip& b = trips[i];
			// one draw per statement: the order of a call's arguments is the compiler's
			const int mx = int(b.start.x) / 8 + rng.Next(33) - 16;
			const int mz = int(b.start.z) / 8 + rng.Next(33) - 16;
			trips.push_back({ESearchKind::PartialShared, square(mx, mz), b.goal, b.layer, i, b.withOwner});
		}
		for (std::size_t i = 0; i < PerKind; ++i) {
			const STrip& b = trips[i];
			trips.push_back({ESearchKind::Repair, b.start, b.goal, b.layer, i, b.withOwner});
		}
		for (std::size_t i = 0; i < PerKind; ++i) {
			// into the middle of a structure
			const SRectangle& r = structures[i % structures.size()];
			const STrip& b = trips[i];
			trips.push_back({ESearchKind::Substituted, b.start, square((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2), b.layer,
			                 i, b.withOwner});
		}
		return trips;
	}

	static void AddRecord(std::vector<uint64_t>& w, bool found, const QTPFS::PathSearch& s, const QTPFS::IPath& p)
	{
		w.push_back(uint64_t(found) | (uint64_t(s.haveFullPath) << 1) | (uint64_t(s.goalSubstituted) << 2) |
		            (uint64_t(s.repairActive) << 3) | (uint64_t(p.haveFullPath) << 4) | (uint64_t(p.havePath) << 5) |
		            (uint64_t(p.boundingBoxFromNodes) << 6));
		w.push_back(s.fwdNodesSearched);
		w.push_back(s.bwdNodesSearched);
		w.push_back(s.hash.key);
		w.push_back(s.virtualHash.key);
		w.push_back(p.repathTriggerIndex);
		const auto bits = [](const float3& v) {
			return (uint64_t(std::bit_cast<uint32_t>(v.x)) << 32) ^ (uint64_t(std::bit_cast<uint32_t>(v.y)) << 16) ^
			       std::bit_cast<uint32_t>(v.z);
		};
		w.push_back(p.points.size());
		for (const float3& v : p.points)
			w.push_back(bits(v));
		w.push_back(p.nodes.size());
		for (const QTPFS::IPath::PathNodeData& n : p.nodes) {
			w.push_back((uint64_t(n.nodeIndex) << 32) | n.nodeNumber);
			w.push_back((uint64_t(std::bit_cast<uint32_t>(n.netPoint.x)) << 32) |
			            std::bit_cast<uint32_t>(n.netPoint.y));
			w.push_back((uint64_t(uint32_t(n.pathPointIndex)) << 1) | uint64_t(n.offPathNode));
			w.push_back((uint64_t(n.xmin) << 48) | (uint64_t(n.zmin) << 32) | (uint64_t(n.xmax) << 16) |
			            uint64_t(n.zmax));
		}
		w.push_back(bits(p.boundingBoxMins));
		w.push_back(bits(p.boundingBoxMaxs));
	}

	/// Sets up every search of `kind` on this thread, runs them over the pool, each with
	/// the record of the thread it lands on, and appends their records in trip order.
	/// Returns how many of them did what their kind is for (found, repaired, substituted).
	int RunKind(ESearchKind kind, const std::vector<STrip>& trips, std::vector<QTPFS::IPath>& paths,
	            std::vector<uint64_t>& words)
	{
		std::vector<std::size_t> ids;
		for (std::size_t i = 0; i < trips.size(); ++i)
			if (trips[i].kind == kind)
				ids.push_back(i);
		std::vector<QTPFS::PathSearch> searches(ids.size());
		std::vector<char> found(ids.size(), 0);
		for (std::size_t k = 0; k < ids.size(); ++k) {
			const STrip& t = trips[ids[k]];
			const bool repair = (kind == ESearchKind::Repair);
			const qtpfs_test::SSearchSetup setup{8.0f, t.withOwner ? &owners[ids[k] % owners.size()] : nullptr, false,
			                                     true, repair};
			searches[k] = qtpfs_test::MakeSearch(Layer(t.layer), t.start, t.goal, setup);
			if (repair) {
				QTPFS::IPath& old = paths[t.base];
				const unsigned n = unsigned(old.points.size());
				old.repairPointIndex = (n > 4) ? 1 + unsigned(ids[k] % (n - 3)) : 1;
			}
		}
		for_mt(0, int(ids.size()), [&](int k) {
			const STrip& t = trips[ids[std::size_t(k)]];
			QTPFS::SearchThreadData& td = manager->searchThreads[std::size_t(ThreadPool::GetThreadNum())];
			const QTPFS::IPath* base = (kind == ESearchKind::Ordinary) ? nullptr : &paths[t.base];
			found[std::size_t(k)] = qtpfs_test::RunSearch(searches[std::size_t(k)], td, paths[ids[std::size_t(k)]],
			                                              kind == ESearchKind::Repair ? base : nullptr,
			                                              kind == ESearchKind::PartialShared ? base : nullptr);
		});
		int telling = 0;
		for (std::size_t k = 0; k < ids.size(); ++k) {
			AddRecord(words, found[k] != 0, searches[k], paths[ids[k]]);
			const QTPFS::PathSearch& s = searches[k];
			telling += (kind == ESearchKind::Repair)        ? s.repairActive
			           : (kind == ESearchKind::Substituted) ? s.goalSubstituted
			                                                : (found[k] != 0);
		}
		return telling;
	}

	std::deque<sim_world_test::CPlainSolidObject> owners = std::deque<sim_world_test::CPlainSolidObject>(16);
};

// The square map's searches run on the layers just compared on each thread count: the
// search records need those very layers, and building them again took a third of the
// program's time.
TEST_F(QtpfsDeterminismTest, LayersAndSearchRecordsAreTheSameForAnyThreadCount)
{
	struct Case {
		int mapx;
		int mapy;
		uint32_t seed;
		bool searches;
		const char* why;
	};
	static constexpr uint64_t GoldenLayersSquareMap = 0x139C916C86C41FA0ull;
	static constexpr uint64_t GoldenLayersNarrowMap = 0x96F2B5329F61464Cull;
	static constexpr uint64_t GoldenSearchRecords = 0xC58F8D1FDAA0270Aull;
	const Case cases[] = {
	    {1024, 1024, 1, true, "64-square roots"},
	    {1000, 1024, 2, false, "32-square roots reaching past the east edge"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const qtpfs_test::SWorldSpec spec = Spec(c.mapx, c.mapy, c.seed);
		const std::vector<STrip> trips = c.searches ? Trips(spec.mapx, spec.mapy, spec.structures) : std::vector<STrip>{};
		std::vector<uint64_t> reference;
		std::vector<uint64_t> searchReference;
		for (const int threads : Threads) {
			ThreadPool::SetThreadCount(threads);
			Start(spec);
			const std::vector<uint64_t> words = LayerRecord();
			if (reference.empty()) {
				reference = words;
				CGoldenDigest digest;
				digest.AddAll(words);
				if (c.mapx == c.mapy)
					EXPECT_GOLDEN(GoldenLayersSquareMap, digest.Value());
				else
					EXPECT_GOLDEN(GoldenLayersNarrowMap, digest.Value());
			}
			EXPECT_TRUE(words == reference) << threads << " threads";
			if (!c.searches)
				continue;

			std::vector<QTPFS::IPath> paths(trips.size());
			std::vector<uint64_t> searchWords;
			for (const ESearchKind kind :
			     {ESearchKind::Ordinary, ESearchKind::PartialShared, ESearchKind::Repair, ESearchKind::Substituted}) {
				// most of each kind must do what it is there for, or the comparison shows little
				EXPECT_GT(RunKind(kind, trips, paths, searchWords), 250)
				    << "kind " << int(kind) << ", " << threads << " threads";
			}
			if (searchReference.empty()) {
				searchReference = searchWords;
				CGoldenDigest digest;
				digest.AddAll(searchWords);
				EXPECT_GOLDEN(GoldenSearchRecords, digest.Value());
			}
			EXPECT_TRUE(searchWords == searchReference) << threads << " threads";
		}
	}
}
} // namespace
