/*
 * Checks how IPathManager picks, hands out and destroys the finder held in the global pathManager,
 * and what the null manager answers when there is none. The selection tests swap the registered
 * factories for ones that build CTypedFinder, which records what it was given and counts its live
 * instances. GetInstance builds only while pathManager is the null manager, so a test must call
 * FreeInstance before it can ask for another type. The fixture starts with no factories at all and
 * restores the program's own afterwards.
 */
#include "Sim/Path/IPathManager.h"

#include "Sim/ClientLink.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A finder that only says which type it is, so selection can be watched.
class CTypedFinder : public IPathManager {
public:
	CTypedFinder(int type, LoadTextSink loadTexts, const SClientLink* link)
	    : type(type), loadTexts(loadTexts), link(link)
	{
		++alive;
	}
	~CTypedFinder() override { --alive; }
	int GetPathFinderType() const override { return type; }

	const int type;
	/// The sink the finder's builder handed it.
	const LoadTextSink loadTexts;
	const SClientLink* const link;
	// Shared by all tests of the process, so a finder left alive in one test would spoil the
	// counts checked in a later one.
	static inline int alive = 0;
};

// The finder is created with new and handed over; FreeInstance is what destroys it.
IPathManager* MakeHierarchical(IPathManager::LoadTextSink loadTexts, const SClientLink* link)
{
	return new CTypedFinder(IPathManager::HierarchicalPathFinder, loadTexts, link);
}
IPathManager* MakeQuadTree(IPathManager::LoadTextSink loadTexts, const SClientLink* link)
{
	return new CTypedFinder(IPathManager::QuadTreePathFinder, loadTexts, link);
}

// Only its address matters: the test compares the pointer the finder received with this one.
bool ShowNothing(const std::string&, bool)
{
	return false;
}

class PathManagerSelectionTest : public ::testing::Test {
protected:
	// The finders this program links register themselves; the tests put theirs back.
	void SetUp() override
	{
		// With another manager in place GetInstance would return that one and build nothing.
		pathManager = &nullPathManager;
		// Passing nullptr empties the slot and returns the factory that was in it, which TearDown
		// needs.
		saved[0] = IPathManager::SetFinderFactory(IPathManager::HierarchicalPathFinder, nullptr);
		saved[1] = IPathManager::SetFinderFactory(IPathManager::QuadTreePathFinder, nullptr);
	}
	void TearDown() override
	{
		// Destroys a finder the test left behind, as ASecondRequestReturnsTheFirstFinderSilently
		// does; on the null manager it only resets.
		IPathManager::FreeInstance(pathManager);
		IPathManager::SetFinderFactory(IPathManager::HierarchicalPathFinder, saved[0]);
		IPathManager::SetFinderFactory(IPathManager::QuadTreePathFinder, saved[1]);
	}
	// Kept out of SetUp because some tests need the empty slots.
	static void InstallFactories()
	{
		IPathManager::SetFinderFactory(IPathManager::HierarchicalPathFinder, &MakeHierarchical);
		IPathManager::SetFinderFactory(IPathManager::QuadTreePathFinder, &MakeQuadTree);
	}

	IPathManager::FinderFactory saved[2] = {nullptr, nullptr};
};
} // namespace

TEST_F(PathManagerSelectionTest, EachTypeGetsItsFinderAndItsLogLine)
{
	InstallFactories();
	struct Case {
		int type;
		int wantType;
		bool wantFinder;
		const char* wantLine;
	};
	// Types -1 and 5 both end at the null manager, whose own type is -1, and differ only in the
	// log line.
	const Case cases[] = {
	    {0, 0, true, "[IPathManager::GetInstance] using HAPFS"},
	    {1, 1, true, "[IPathManager::GetInstance] using QTPFS"},
	    {-1, -1, false, "[IPathManager::GetInstance] using NOPFS"},
	    {5, -1, false, "[IPathManager::GetInstance] using PFS"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		// Made anew for each case, so the exact comparison below sees this case's single line and
		// no earlier one.
		const CLogCapture capture;
		IPathManager* manager = IPathManager::GetInstance(c.type);
		EXPECT_EQ(manager, pathManager);
		EXPECT_EQ(manager != &nullPathManager, c.wantFinder);
		EXPECT_EQ(manager->GetPathFinderType(), c.wantType);
		ASSERT_EQ(capture.Texts(), std::vector<std::string>{c.wantLine});
		// Without this the next case would get this finder back instead of its own.
		IPathManager::FreeInstance(manager);
		EXPECT_EQ(pathManager, &nullPathManager);
	}
	EXPECT_EQ(CTypedFinder::alive, 0) << "FreeInstance destroys the finder";
}

TEST_F(PathManagerSelectionTest, TheFinderGetsTheLoadTextSinkAndTheClientLinkItsBuilderHands)
{
	InstallFactories();
	const SClientLink link;
	for (const int type : {0, 1}) {
		SCOPED_TRACE(type);
		// The cast gives null if the null manager came back, and the assertion then stops the test
		// before the pointer is used.
		const auto* finder = dynamic_cast<const CTypedFinder*>(IPathManager::GetInstance(type, &ShowNothing, &link));
		ASSERT_NE(finder, nullptr);
		EXPECT_EQ(finder->loadTexts, &ShowNothing);
		EXPECT_EQ(finder->link, &link);
		// The finder pointer dangles from here until the next line assigns it again.
		IPathManager::FreeInstance(pathManager);
		finder = dynamic_cast<const CTypedFinder*>(IPathManager::GetInstance(type));
		ASSERT_NE(finder, nullptr);
		EXPECT_EQ(finder->loadTexts, nullptr) << "none: the finder logs its texts";
		EXPECT_EQ(finder->link, nullptr) << "none: the finder tells nobody";
		IPathManager::FreeInstance(pathManager);
	}
}

TEST_F(PathManagerSelectionTest, ASecondRequestReturnsTheFirstFinderSilently)
{
	InstallFactories();
	IPathManager* first = IPathManager::GetInstance(0);
	// Starts after the first request, whose own log line would otherwise be captured too.
	const CLogCapture capture;
	EXPECT_EQ(IPathManager::GetInstance(1), first);
	EXPECT_EQ(IPathManager::GetInstance(-1), first);
	EXPECT_TRUE(capture.Texts().empty());
	EXPECT_EQ(CTypedFinder::alive, 1);
}

TEST_F(PathManagerSelectionTest, AMissingFinderLeavesTheNullManagerWithAWarning)
{
	// SetUp emptied both slots. The null manager stays in place after the first type, so the
	// second is looked up afresh and warns as well.
	for (const int type : {0, 1}) {
		const CLogCapture capture;
		EXPECT_EQ(IPathManager::GetInstance(type), &nullPathManager);
		const std::vector<std::string> want = {"Warning: [IPathManager::GetInstance] path finder type " +
		                                           std::to_string(type) + " is not available",
		                                       "[IPathManager::GetInstance] using NOPFS"};
		EXPECT_EQ(capture.Texts(), want);
	}
}

TEST_F(PathManagerSelectionTest, InstallingAFactoryReturnsThePreviousOne)
{
	EXPECT_EQ(IPathManager::SetFinderFactory(0, &MakeHierarchical), nullptr);
	EXPECT_EQ(IPathManager::SetFinderFactory(0, &MakeQuadTree), &MakeHierarchical);
	// The factory is not kept for type -1 either: the request below still ends at the null
	// manager.
	EXPECT_EQ(IPathManager::SetFinderFactory(-1, &MakeQuadTree), nullptr) << "no factory for no finder";
	EXPECT_EQ(IPathManager::GetInstance(-1), &nullPathManager);
}

TEST_F(PathManagerSelectionTest, FreeingNothingOrTheNullManagerOnlyResets)
{
	// Lives on the stack, so FreeInstance must not delete it, and pathManager must point elsewhere
	// before the test returns and TearDown frees what it holds.
	CTypedFinder stray(0, nullptr, nullptr);
	pathManager = &stray;
	IPathManager::FreeInstance(nullptr);
	EXPECT_EQ(pathManager, &nullPathManager);
	pathManager = &stray;
	IPathManager::FreeInstance(&nullPathManager);
	EXPECT_EQ(pathManager, &nullPathManager);
	EXPECT_EQ(CTypedFinder::alive, 1) << "neither call destroyed anything";
}

TEST(NullPathManagerTest, AnswersNothingEverywhere)
{
	IPathManager& m = nullPathManager;
	EXPECT_EQ(m.GetPathFinderType(), -1);
	EXPECT_EQ(m.GetPathCheckSum(), 0u);
	EXPECT_EQ(m.Finalize(), 0);
	EXPECT_EQ(m.PostFinalizeRefresh(), 0);
	EXPECT_FALSE(m.AllowDirectionalPathing());
	EXPECT_FALSE(m.AllowShortestPath());
	// Id 0 means that no path was made.
	EXPECT_EQ(m.RequestPath(nullptr, nullptr, float3(8, 0, 8), float3(80, 0, 80), 8.0f, true, true), 0u);
	EXPECT_FALSE(m.PathUpdated(1));
	EXPECT_FALSE(m.CurrentWaypointIsUnreachable(1));
	EXPECT_FALSE(m.NextWayPointIsUnreachable(1));
	EXPECT_FALSE(m.SetNodeExtraCost(1, 1, 5.0f, true));
	EXPECT_FALSE(m.SetNodeExtraCosts(nullptr, 1, 1, false));
	EXPECT_EQ(m.GetNodeExtraCost(1, 1, true), 0.0f);
	EXPECT_EQ(m.GetNodeExtraCosts(true), nullptr);
	EXPECT_EQ(m.GetNumQueuedUpdates(), 0);

	// Without a finder every coordinate is -1, whatever the id.
	for (const unsigned id : {0u, 1u, 77u}) {
		const float3 wp = m.NextWayPoint(nullptr, id, 0, float3(10, 0, 10), 10.0f, true);
		EXPECT_EQ(wp.x, -1.0f);
		EXPECT_EQ(wp.y, -1.0f);
		EXPECT_EQ(wp.z, -1.0f);
	}

	// Filled beforehand to show that the call neither clears the lists nor appends to them.
	std::vector<float3> points = {float3(1, 2, 3)};
	std::vector<int> starts = {7};
	m.GetPathWayPoints(1, points, starts);
	EXPECT_EQ(points, std::vector<float3>{float3(1, 2, 3)});
	EXPECT_EQ(starts, std::vector<int>{7});
}
