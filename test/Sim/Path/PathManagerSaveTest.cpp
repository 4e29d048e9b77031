// The hierarchical finder's synced state through a saved game: a manager loaded from
// the state another one saved must go on exactly as the saving one does (the same
// waypoints, the same queued block updates, the same next ids), and a saved state that
// does not fit this game is refused.
#include "Sim/Path/HierarchicalManagerFixture.h"

#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Path/IPathManager.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
/// A package root holding the move definitions in place (the paths point into them)
/// and then the finder's state, as the game's collector holds them.
struct SPathStateRoot {
	CR_DECLARE_STRUCT(SPathStateRoot)
	void Serialize(creg::ISerializer* s)
	{
		s->SerializeObjectInstance(&moveDefHandler, &MoveDefHandler::creg_class);
		pathManager->SerializeSyncedState(s);
	}
};

/// What the manager answers over a few frames after the save: every path's waypoints,
/// the queued block updates and a fresh path's id and waypoints, frame by frame.
struct SCourse {
	std::vector<std::vector<float3>> points;
	std::vector<int2> queuedBlocks;
	std::vector<unsigned> newIds;
	bool operator==(const SCourse&) const = default;
};
} // namespace

CR_BIND(SPathStateRoot)
CR_REG_METADATA(SPathStateRoot, (CR_SERIALIZER(Serialize)))

class CPathManagerSaveTest : public CHierarchicalManagerTest {
protected:
	std::string Save()
	{
		std::stringstream stream;
		SPathStateRoot root;
		creg::COutputStreamSerializer().SavePackage(&stream, &root, &SPathStateRoot::creg_class);
		return stream.str();
	}
	void Load(const std::string& bytes)
	{
		std::stringstream stream(bytes);
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		reader.LoadPackage(&stream, root, rootClass, &SPathStateRoot::creg_class);
		rootClass->DeleteInstance(root);
	}
	/// A fresh manager on the same world, as a loading program makes one.
	void RestartManager()
	{
		pathManager = &nullPathManager;
		manager.reset();
		manager = std::make_unique<HAPFS::CPathManager>();
		pathManager = manager.get();
		gs->frameNum = 0;
		manager->Finalize();
	}
	SCourse PlayOn(const std::vector<unsigned>& ids)
	{
		SCourse course;
		const MoveDef* md = &moveDefHandler.moveDefs[0];
		for (int frame = 0; frame < 4; ++frame) {
			++gs->frameNum;
			manager->Update();
			for (const unsigned id : ids) {
				std::vector<float3> points;
				std::vector<int> starts;
				manager->GetPathWayPoints(id, points, starts);
				course.points.push_back(points);
			}
			course.queuedBlocks.push_back(manager->GetNumQueuedBlockUpdates());
			course.newIds.push_back(
			    manager->RequestPath(nullptr, md, SquarePos(3, 3 + frame), SquarePos(120, 60), 16, true, false));
		}
		return course;
	}
};

TEST_F(CPathManagerSaveTest, ALoadedFinderGoesOnAsTheSavingOne)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	const unsigned found = manager->RequestPath(nullptr, md, SquarePos(10, 10), SquarePos(110, 100), 16, true, false);
	manager->Update();
	// At the save: one path found, one still queued, block updates waiting, synced extra costs.
	const unsigned queued = manager->RequestPath(nullptr, md, SquarePos(100, 5), SquarePos(5, 110), 16, true, false);
	manager->TerrainChange(40, 40, 70, 70, 0);
	ASSERT_TRUE(manager->SetNodeExtraCost(50, 50, 30.0f, true));
	ASSERT_NE(manager->GetNumQueuedBlockUpdates(), int2(0, 0));
	ASSERT_EQ(manager->GetNumQueuedRequests(), 1u);
	const int savedFrame = gs->frameNum;
	const std::string saved = Save();

	const SCourse saving = PlayOn({found, queued});

	RestartManager();
	EXPECT_FALSE(manager->HasPath(found));
	gs->frameNum = savedFrame;
	Load(saved);
	EXPECT_TRUE(manager->HasPath(found));
	EXPECT_TRUE(manager->HasPath(queued));
	EXPECT_FALSE(manager->HasPath(queued + 1));
	EXPECT_EQ(manager->GetNumQueuedRequests(), 1u);
	EXPECT_FLOAT_EQ(manager->GetNodeExtraCost(50, 50, true), 30.0f);
	const SCourse loaded = PlayOn({found, queued});
	EXPECT_EQ(loaded.queuedBlocks, saving.queuedBlocks);
	EXPECT_EQ(loaded.newIds, saving.newIds);
	EXPECT_EQ(loaded.points, saving.points);
	EXPECT_FALSE(saving.points.front().empty());
}

TEST_F(CPathManagerSaveTest, AStateOfAnotherMapIsRefused)
{
	StartManager(OpenWorld(128), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	manager->RequestPath(nullptr, md, SquarePos(10, 10), SquarePos(100, 100), 16, true, false);
	manager->Update();
	const std::string saved = Save();

	// A refused save ends the load, so what the manager holds then is never used.
	pathManager = &nullPathManager;
	manager.reset();
	StartManager(OpenWorld(256), {"{name = 'tank'}"});
	try {
		Load(saved);
		ADD_FAILURE() << "the state of a 128-square map loaded into a 256-square one";
	} catch (const content_error& e) {
		EXPECT_NE(std::string(e.what()).find("where this map has"), std::string::npos) << e.what();
	}
}
