// The quad-tree finder's synced state through a saved game. A scripted match of
// walkers (trips shared by pairs, buildings going up and craters dug under their
// paths, synced Lua asking for immediate paths) is saved mid-way, with searches
// queued and running, blocks waiting for re-tessellation and dirty paths waiting
// for their turn. A fresh world of the same map and the same changes, with a
// finder built anew over it, loads the save and plays on: every frame's hash of
// the path records, the registry and the walkers equals the match that never
// stopped, on 1, 2 and 8 threads. A saved state that breaks the finder's rules
// is refused and leaves the loading finder as it was.
#include "Map/MemoryReadMap.h"
#include "Map/ReadMap.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/Serializer.h"
#include "System/creg/TypeDeduction.h"
#include "TestGolden.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace QTPFS;

/// A walker as the package holds it: the smallest saveable solid object.
class CSaveWalker : public CSolidObject {
	CR_DECLARE_DERIVED(CSaveWalker)

public:
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
};

/// The package root: the walkers (the paths' owners), then the finder.
struct SMatchRoot {
	CR_DECLARE_STRUCT(SMatchRoot)
	std::vector<CSaveWalker*> bodies;
	void Serialize(creg::ISerializer* s)
	{
		const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<CSaveWalker*>>::Get();
		type->Serialize(s, &bodies);
		pathManager->SerializeSyncedState(s);
	}
};
} // namespace

CR_BIND_DERIVED(CSaveWalker, CSolidObject)
CR_REG_METADATA(CSaveWalker, )
CR_BIND(SMatchRoot)
CR_REG_METADATA(SMatchRoot, (CR_SERIALIZER(Serialize)))

namespace {
struct SLcg {
	uint32_t s;
	int Next(int n)
	{
		s = s * 1103515245u + 12345u;
		return int((s >> 8) % uint32_t(n));
	}
};

struct SWalker {
	CSaveWalker* body = nullptr;
	unsigned path = 0;
	float3 goal;
	float3 waypoint;
	bool haveWaypoint = false;
	unsigned layer = 0;
	int trips = 0;
};

/// Everything of the match outside the finder and the walkers' bodies: what the rest of
/// a game (its units' move types, its Lua) keeps and saves by itself.
struct SScriptState {
	SLcg r{91};
	std::vector<SWalker> walkers;
	std::vector<unsigned> luaPaths;
	/// The map's changes so far, so that a fresh world can be given them.
	std::vector<SRectangle> structures;
	std::vector<SRectangle> craters;
};

int FirstSplitRoot(const NodeLayer& l)
{
	for (int r = 0; r + 1 < l.GetRootCount(); ++r) {
		if (!l.GetRootNode(r).IsLeaf())
			return r;
	}
	ADD_FAILURE() << "no root of layer " << l.GetLayerNumber() << " is split";
	return 0;
}

constexpr int NumWalkers = 48;
constexpr int SaveFrame = 130;
constexpr int LastFrame = 260;

class QtpfsSaveTest : public CQtpfsWorldTest {
protected:
	static qtpfs_test::SWorldSpec Spec()
	{
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(256, 256, 3);
		const std::vector<std::string> all = qtpfs_test::EightMoveDefs();
		spec.moveDefs = {all[0], all[2], all[4]};
		return spec;
	}

	/// A fresh world with the map changes made so far, and a finder built over it.
	void NewWorld(const SScriptState& state)
	{
		DropWalkers();
		qtpfs_test::DropManager(manager);
		ResetRegistry();
		registry.Reset();
		unsyncedRegistry.Reset();
		world.Build(Spec());
		for (const SRectangle& b : state.structures)
			world.AddStructure(b);
		for (const SRectangle& c : state.craters)
			static_cast<CMemoryReadMap*>(readMap)->SetHeights(c, -30.0f);
		manager = std::make_unique<PathManager>();
		pathManager = manager.get();
		manager->Finalize();
		gs->frameNum = 0;
	}

	void DropWalkers()
	{
		// made and freed as the package reader makes and frees the loaded ones
		for (CSaveWalker* b : ownedBodies)
			CSaveWalker::creg_class.DeleteInstance(b);
		ownedBodies.clear();
	}

	float3 OpenPoint(SLcg& r) const
	{
		const int x = 8 + r.Next(240);
		const int z = 8 + r.Next(240);
		return qtpfs_test::SquareCentre(x, z);
	}

	void NewTrip(SScriptState& st, int i)
	{
		SWalker& w = st.walkers[std::size_t(i)];
		if (w.path != 0)
			manager->DeletePath(w.path, (w.trips & 3) == 0);
		if ((i & 1) == 1 && st.walkers[std::size_t(i - 1)].path != 0 && (w.trips & 1) == 0) {
			const SWalker& lead = st.walkers[std::size_t(i - 1)];
			w.body->pos = lead.body->pos;
			w.goal = lead.goal;
		} else {
			w.goal = OpenPoint(st.r);
		}
		w.path =
		    manager->RequestPath(w.body, &moveDefHandler.moveDefs[w.layer], w.body->pos, w.goal, 16.0f, true, false);
		w.haveWaypoint = false;
		++w.trips;
	}

	void MoveWalker(SWalker& w)
	{
		if (w.path == 0)
			return;
		const float3 pos = w.body->pos;
		const float dx = w.waypoint.x - pos.x;
		const float dz = w.waypoint.z - pos.z;
		if (!w.haveWaypoint || w.waypoint.y == -1.0f || dx * dx + dz * dz < 64.0f) {
			w.waypoint = manager->NextWayPoint(w.body, w.path, 0, pos, 16.0f, true);
			w.haveWaypoint = true;
		}
		if (w.waypoint.x == -1.0f && w.waypoint.z == -1.0f)
			return;
		const float ex = w.waypoint.x - pos.x;
		const float ez = w.waypoint.z - pos.z;
		const float d = math::sqrt(ex * ex + ez * ez);
		if (d <= 0.0f)
			return;
		const float step = (d < 6.0f) ? d : 6.0f;
		w.body->pos.x = pos.x + ex / d * step;
		w.body->pos.z = pos.z + ez / d * step;
	}

	void Begin(SScriptState& st)
	{
		NewWorld(st);
		st.walkers.assign(NumWalkers, {});
		for (int i = 0; i < NumWalkers; ++i) {
			SWalker& w = st.walkers[std::size_t(i)];
			w.body = ownedBodies.emplace_back(
			    static_cast<CSaveWalker*>(CSaveWalker::creg_class.CreateInstance(sizeof(CSaveWalker))));
			w.body->team = i % 4;
			w.body->allyteam = i % 4;
			w.body->pos = OpenPoint(st.r);
			w.layer = unsigned(i % 3);
		}
	}

	/// One frame of the match, the finder's update last; its hash.
	uint64_t Frame(SScriptState& st, int f)
	{
		gs->frameNum = f;
		for_mt(0, int(st.walkers.size()), [&](int i) { MoveWalker(st.walkers[std::size_t(i)]); });
		for (int i = 0; i < int(st.walkers.size()); ++i) {
			SWalker& w = st.walkers[std::size_t(i)];
			const float gx = w.goal.x - w.body->pos.x;
			const float gz = w.goal.z - w.body->pos.z;
			if (w.path == 0 || gx * gx + gz * gz < 16.0f * 16.0f || (f + i) % 150 == 0)
				NewTrip(st, i);
			else if (manager->PathUpdated(w.path)) {
				manager->ClearPathUpdated(w.path);
				w.haveWaypoint = false;
			}
		}
		if (f % 25 == 0) {
			const int x = 16 + st.r.Next(220);
			const int z = 16 + st.r.Next(220);
			const SRectangle b(x, z, x + 6, z + 5);
			st.structures.push_back(b);
			world.AddStructure(b);
			manager->TerrainChange(unsigned(b.x1), unsigned(b.y1), unsigned(b.x2), unsigned(b.y2), 3);
		}
		if (f % 32 == 0 || f == SaveFrame) {
			// a crater under a walker's feet
			const SWalker& w = st.walkers[std::size_t(st.r.Next(int(st.walkers.size())))];
			const int cx = std::clamp(int(w.body->pos.x / 8.0f), 6, 248);
			const int cz = std::clamp(int(w.body->pos.z / 8.0f), 6, 248);
			const SRectangle c(cx - 5, cz - 5, cx + 5, cz + 5);
			st.craters.push_back(c);
			static_cast<CMemoryReadMap*>(readMap)->SetHeights(c, -30.0f);
			manager->TerrainChange(unsigned(c.x1), unsigned(c.y1), unsigned(c.x2 + 1), unsigned(c.y2 + 1), 0);
		}
		if (f % 10 == 0) {
			const unsigned layer = unsigned(st.r.Next(3));
			const float3 from = OpenPoint(st.r);
			const float3 to = OpenPoint(st.r);
			const unsigned id =
			    manager->RequestPath(nullptr, &moveDefHandler.moveDefs[layer], from, to, 8.0f, true, true);
			if (id != 0)
				st.luaPaths.push_back(id);
			if (st.luaPaths.size() > 4) {
				manager->DeletePath(st.luaPaths.front(), false);
				st.luaPaths.erase(st.luaPaths.begin());
			}
		}
		manager->Update();
		return FrameHash(st);
	}

	uint64_t FrameHash(const SScriptState& st) const
	{
		CGoldenDigest d;
		const auto addPath = [&](ecs::Entity e, const IPath& p) {
			d.Add(uint32_t(e));
			d.Add(p.nextPointIndex);
			d.Add(p.repathTriggerIndex);
			d.Add(p.numPathUpdates);
			d.Add(p.repairPointIndex);
			d.Add(p.hash.key);
			d.Add(p.virtualHash.key);
			d.Add(uint32_t(p.haveFullPath) | uint32_t(p.havePath) << 1 | uint32_t(p.isRawPath) << 2);
			d.Add(uint32_t(p.points.size()));
			for (const float3& q : p.points) {
				d.Add(q.x);
				d.Add(q.z);
			}
			for (const IPath::PathNodeData& n : p.nodes) {
				d.Add(n.nodeIndex);
				d.Add(n.nodeNumber);
			}
		};
		registry.Each<IPath>(addPath);
		registry.Each<ExternallyManagedSyncedIPath>(addPath);
		const auto addMarks = [&](const auto* storage) {
			d.Add(uint32_t(storage == nullptr ? 0 : storage->Size()));
			if (storage != nullptr) {
				for (ecs::Entity e : storage->Packed())
					d.Add(uint32_t(e));
			}
		};
		addMarks(registry.FindStorage<PathSearch>());
		addMarks(registry.FindStorage<PathIsDirty>());
		addMarks(registry.FindStorage<PathIsToBeUpdated>());
		addMarks(registry.FindStorage<PathSearchRef>());
		addMarks(registry.FindStorage<PathDelayedDelete>());
		addMarks(registry.FindStorage<SharedPathChain>());
		addMarks(registry.FindStorage<PartialSharedPathChain>());
		d.Add(uint32_t(registry.Slots().size()));
		d.Add(uint32_t(ecs::entity::Index(registry.FreeListHead())));
		for (const SWalker& w : st.walkers) {
			d.Add(w.body->pos.x);
			d.Add(w.body->pos.z);
			d.Add(w.path);
		}
		d.Add(qtpfs_test::LayerChecksum(*manager));
		if (const PathSpeedModInfoSystemComponent* c =
		        systemGlobals.GetSystemComponent<PathSpeedModInfoSystemComponent>())
			d.Add(c->layerSpeedInfo[0].maxRelSpeed);
		return d.Value();
	}

	std::string Save(const SScriptState& st) const
	{
		SMatchRoot root;
		for (const SWalker& w : st.walkers)
			root.bodies.push_back(w.body);
		std::stringstream stream;
		creg::COutputStreamSerializer().SavePackage(&stream, &root, &SMatchRoot::creg_class);
		return stream.str();
	}

	/// Loads into the current finder; the loaded walkers take the places of the script's.
	void Load(const std::string& bytes, SScriptState& st)
	{
		std::stringstream stream(bytes);
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		reader.LoadPackage(&stream, root, rootClass, &SMatchRoot::creg_class);
		SMatchRoot* loaded = static_cast<SMatchRoot*>(root);
		ASSERT_EQ(loaded->bodies.size(), st.walkers.size());
		for (std::size_t i = 0; i < st.walkers.size(); ++i) {
			st.walkers[i].body = loaded->bodies[i];
			ownedBodies.push_back(loaded->bodies[i]);
		}
		loaded->bodies.clear();
		rootClass->DeleteInstance(root);
	}

	void TearDown() override
	{
		DropWalkers();
		CQtpfsWorldTest::TearDown();
	}

	std::vector<CSaveWalker*> ownedBodies;
};

TEST_F(QtpfsSaveTest, ALoadedMatchPlaysOnAsTheOneThatNeverStopped)
{
	ThreadPool::SetThreadCount(2);
	SScriptState st;
	Begin(st);
	for (int f = 1; f <= SaveFrame; ++f)
		Frame(st, f);

	// Units of the frame after the finder's update ask for new trips.
	NewTrip(st, 4);
	NewTrip(st, 9);
	// The save must catch the finder in the middle of its work, or equal hashes show little.
	const auto sizeOf = [](const auto* storage) { return storage == nullptr ? std::size_t(0) : storage->Size(); };
	EXPECT_GT(sizeOf(registry.FindStorage<ProcessPath>()), 0u) << "no search ran in the background";
	EXPECT_GT(sizeOf(registry.FindStorage<PathSearch>()), sizeOf(registry.FindStorage<ProcessPath>()))
	    << "no search waited for its turn";
	EXPECT_GT(sizeOf(registry.FindStorage<SharedPathChain>()), 1u) << "no trip was shared";
	EXPECT_GT(sizeOf(registry.FindStorage<PathDelayedDelete>()), 0u) << "no deleted path waited";
	std::size_t queuedBlocks = 0;
	for (const PathManager::MapChangeTrack& t : manager->mapChangeTracks)
		queuedBlocks += t.blockQueue.size();
	EXPECT_GT(queuedBlocks, 0u) << "no changed block waited";
	EXPECT_GT(sizeOf(registry.FindStorage<PathIsDirty>()) + sizeOf(registry.FindStorage<PathIsToBeUpdated>()), 0u)
	    << "no path waited to be searched again";

	const SScriptState atSave = st;
	const std::string saved = Save(st);
	const auto layerWords = [this] {
		std::vector<std::vector<uint64_t>> words;
		for (std::size_t l = 0; l < manager->GetNumNodeLayers(); ++l) {
			words.push_back(qtpfs_test::LayerWords(manager->GetNodeLayer(unsigned(l))));
			words.back().push_back(manager->GetNodeLayer(unsigned(l)).NumFreeIndices());
		}
		return words;
	};
	const std::vector<std::vector<uint64_t>> savedLayers = layerWords();
	std::vector<uint64_t> never;
	for (int f = SaveFrame + 1; f <= LastFrame; ++f)
		never.push_back(Frame(st, f));

	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " threads");
		ThreadPool::SetThreadCount(threads);
		SScriptState loaded = atSave;
		NewWorld(loaded);
		const uint32_t freshLayers = qtpfs_test::LayerChecksum(*manager);
		gs->frameNum = SaveFrame;
		ASSERT_NO_FATAL_FAILURE(Load(saved, loaded));
		EXPECT_NE(qtpfs_test::LayerChecksum(*manager), freshLayers)
		    << "a fresh build over the changed map already had the saved layers";
		// leaves, costs, links in their order and the bin cache, as the saving finder had them
		EXPECT_EQ(layerWords(), savedLayers);
		for (const SWalker& w : loaded.walkers) {
			if (w.path != 0) {
				EXPECT_TRUE(manager->HasPath(w.path)) << w.path;
			}
		}
		for (int f = SaveFrame + 1; f <= LastFrame; ++f) {
			const uint64_t h = Frame(loaded, f);
			ASSERT_EQ(h, never[std::size_t(f - SaveFrame - 1)]) << "first difference in frame " << f;
		}
	}
}

TEST_F(QtpfsSaveTest, AStateThatBreaksTheFindersRulesIsRefusedAndChangesNothing)
{
	SScriptState st;
	Begin(st);
	// past a few buildings and craters, so that layers have merged nodes and given indices back
	for (int f = 1; f <= 100; ++f)
		Frame(st, f);
	const std::string good = Save(st);

	// Each case spoils the saving finder's state in one way, saves and restores it.
	const struct {
		const char* name;
		std::function<std::function<void()>(PathManager&)> spoil;
		const char* message;
	} cases[] = {
	    {"a node's children beyond the pool",
	     [](PathManager& m) {
		     INode& root = m.GetNodeLayer(0).GetRootNode(0);
		     const uint32_t was = root.firstChild;
		     root.firstChild = m.GetNodeLayer(0).GetNodeIndexLimit() - 2;
		     return [&root, was] { root.firstChild = was; };
	     },
	     "children lie outside the pool"},
	    {"a child that is not its parent's quadrant",
	     [](PathManager& m) {
		     NodeLayer& l = m.GetNodeLayer(1);
		     INode& child = l.GetPoolNode(l.GetRootNode(FirstSplitRoot(l)).firstChild + 3);
		     const uint16_t was = child.x2;
		     child.x2 = uint16_t(child.x2 + 1);
		     return [&child, was] { child.x2 = was; };
	     },
	     "not its parent's quadrant"},
	    {"a node in two trees",
	     [](PathManager& m) {
		     NodeLayer& l = m.GetNodeLayer(2);
		     INode& a = l.GetRootNode(FirstSplitRoot(l));
		     INode& b = l.GetRootNode(FirstSplitRoot(l) + 1);
		     const uint32_t was = b.firstChild;
		     b.firstChild = a.firstChild;
		     return [&b, was] { b.firstChild = was; };
	     },
	     "quadrant"},
	    {"a node without a cost",
	     [](PathManager& m) {
		     INode& root = m.GetNodeLayer(0).GetRootNode(3);
		     const float was = root.moveCost;
		     root.moveCost = std::numeric_limits<float>::quiet_NaN();
		     return [&root, was] { root.moveCost = was; };
	     },
	     "does not know its place"},
	    {"given-back indices out of their order",
	     [](PathManager& m) {
		     // the two indices on top of the free list trade places
		     NodeLayer* layer = nullptr;
		     for (std::size_t l = 0; l < m.GetNumNodeLayers() && layer == nullptr; ++l) {
			     NodeLayer& c = m.GetNodeLayer(unsigned(l));
			     if (c.NumFreeIndices() >= NodeLayer::MaxNodes - c.GetNodeIndexLimit() + 4)
				     layer = &c;
		     }
		     if (layer == nullptr) {
			     ADD_FAILURE() << "no layer has given indices back";
			     return std::function<void()>([] {});
		     }
		     uint32_t a = 0, b = 0;
		     EXPECT_TRUE(layer->AllocPoolIndex(a) && layer->AllocPoolIndex(b));
		     layer->FreePoolIndex(a);
		     layer->FreePoolIndex(b);
		     return std::function<void()>([layer, a, b] {
			     uint32_t x = 0, y = 0;
			     EXPECT_TRUE(layer->AllocPoolIndex(x) && layer->AllocPoolIndex(y));
			     layer->FreePoolIndex(b);
			     layer->FreePoolIndex(a);
		     });
	     },
	     "groups of four"},
	    {"a queued block outside the map",
	     [](PathManager& m) {
		     m.mapChangeTracks[1].blockQueue.push_back(m.changeBlocksX * m.changeBlocksZ);
		     return [&m] { m.mapChangeTracks[1].blockQueue.pop_back(); };
	     },
	     "outside the map"},
	    {"a block queued twice",
	     [](PathManager& m) {
		     m.mapChangeTracks[0].blockQueue.push_back(5);
		     m.mapChangeTracks[0].blockQueue.push_back(5);
		     return [&m] {
			     m.mapChangeTracks[0].blockQueue.pop_back();
			     m.mapChangeTracks[0].blockQueue.pop_back();
		     };
	     },
	     "twice"},
	    {"a path of a layer the game lacks",
	     [](PathManager&) {
		     IPath& p = *registry.FindStorage<IPath>()->Get(0);
		     const int was = p.pathType;
		     p.pathType = 7;
		     return [&p, was] { p.pathType = was; };
	     },
	     "path type 7"},
	};

	const uint64_t before = FrameHash(st);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::function<void()> mend = c.spoil(*manager);
		const std::string spoiled = Save(st);
		mend();
		ASSERT_EQ(Save(st), good) << "the case did not mend what it spoiled";
		SScriptState copy = st;
		try {
			Load(spoiled, copy);
			ADD_FAILURE() << "the spoiled state loaded";
		} catch (const content_error& e) {
			EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
		}
		EXPECT_EQ(FrameHash(st), before) << "a refused load changed the finder";
	}
	// and the finder still plays on
	for (int f = 101; f <= 120; ++f)
		Frame(st, f);
}
} // namespace
