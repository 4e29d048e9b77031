/*
 * Sets up the grid world and path manager the tests run on, and takes them down again.
 * StartManager stores the definition strings before loading the world, because the replacement
 * registered by AddWorldServices reads them. MakeOwner and NearCoarseEnd work on what StartManager
 * leaves behind.
 */
#include "Sim/Path/HierarchicalManagerFixture.h"

#include "Sim/Path/IPathManager.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

CHierarchicalManagerTest::~CHierarchicalManagerTest()
{
	// The global lets go of the manager before it is destroyed, so it never dangles.
	pathManager = &nullPathManager;
	manager.reset();
	dataDirs.reset();
	ThreadPool::SetThreadCount(1);
}

void CHierarchicalManagerTest::AddWorldServices(SSimWorldSpec& world)
{
	world.services |= SimServices({ESimService::MoveDefs});
	// The classes as drawn, without the map information's water costs; a checksum of their count.
	world.replacements[ESimService::MoveDefs] = [this] {
		moveDefHandler.Kill();
		for (std::size_t i = 0; i < moveDefEntries.size(); i++) {
			moveDefHandler.moveDefs[i] = MakeMoveDef(moveDefEntries[i]);
			// The path type equals the index: the second string gets 1.
			moveDefHandler.moveDefs[i].pathType = int(i);
		}
		moveDefHandler.mdCounter = int(moveDefEntries.size());
		moveDefHandler.mdChecksum = 0x5150u + unsigned(moveDefEntries.size());
	};
}

SGridWorldSpec CHierarchicalManagerTest::OpenWorld(int mapSize)
{
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.mapSize = mapSize;
	return spec;
}

void CHierarchicalManagerTest::StartManager(const SGridWorldSpec& spec, const std::vector<std::string>& moveDefs,
                                            bool finalize, IPathManager::LoadTextSink loadTexts,
                                            const SClientLink* link)
{
	moveDefEntries = moveDefs;
	LoadWorld(spec);
	// Released first, since the assignment below would otherwise build the new directories while
	// the old still exist.
	dataDirs.reset();
	dataDirs = std::make_unique<CScopedDataDirs>(1);
	manager = std::make_unique<HAPFS::CPathManager>(loadTexts, link);
	pathManager = manager.get();
	gs->frameNum = 0;
	if (finalize)
		manager->Finalize();
}

float3 CHierarchicalManagerTest::NearCoarseEnd(unsigned pathId) const
{
	const HAPFS::CPathManager::MultiPath record = manager->GetMultiPathMT(pathId);
	const HAPFS::IPath::Path& c = !record.medResPath.points.empty() ? record.medResPath : record.lowResPath;
	EXPECT_FALSE(c.points.empty());
	// EXPECT_FALSE does not return, and back() on an empty vector is undefined.
	if (c.points.empty())
		return ZeroVector;
	// Points run goal first, so the last is the next to reach.
	const float3 next = c.points.back();
	float3 dir = next - record.startPos;
	dir.y = 0.0f;
	return next - dir.SafeNormalized() * 100.0f;
}

CSolidObject* CHierarchicalManagerTest::MakeOwner(float3 pos)
{
	// A deque keeps earlier elements in place, so pointers already handed out stay valid.
	owners.emplace_back();
	CSolidObject* o = &owners.back();
	o->pos = pos;
	o->moveDef = &moveDefHandler.moveDefs[0];
	o->id = int(owners.size());
	return o;
}
