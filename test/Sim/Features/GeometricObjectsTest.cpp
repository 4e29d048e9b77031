/*
 * Tests the object that draws lines and splines as strips of square projectiles, gathered in
 * numbered groups that may have a lifetime. Adding a shape returns its group, `Squares` looks the
 * group up, and `RunTo` steps the frame counter so that Update can remove groups whose time has
 * come. Removing a group only marks its strips; the projectile handler destroys them in its own
 * update. That split lets the tests read a strip after its group is gone.
 */
#include "Sim/Projectiles/GeometricObjects.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
class GeometricObjectsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		gs->ResetState();
		gs->frameNum = 100;
		// Removes the strips the previous test left in the shared handler; that test's `geo` no
		// longer exists by now.
		projectileHandler.Kill();
	}
	// The strips stay with the projectile handler until the next test: `geo` still points
	// at them when it is destroyed after TearDown.
	void TearDown() override { gs->ResetState(); }

	// Returns a copy, and an empty one for an unknown group, so a test can ask about a deleted
	// group. Callers that take `front()` must know that the group exists.
	std::vector<CGeoSquareProjectile*> Squares(int group) const
	{
		const auto it = geo.GetGroups().find(group);
		return (it == geo.GetGroups().end()) ? std::vector<CGeoSquareProjectile*>{} : it->second.squares;
	}

	/// Runs the update of each frame up to and including `frame`.
	void RunTo(int frame)
	{
		// Calls Update once for each frame, without skipping any, because groups are filed under
		// the frame in which they end.
		while (gs->frameNum < frame) {
			++gs->frameNum;
			geo.Update();
		}
	}

	CGeometricObjects geo;
};
} // namespace

TEST_F(GeometricObjectsTest, GroupZeroAsksForANewGroupEveryTime)
{
	EXPECT_EQ(geo.AddLine({0, 0, 0}, {10, 0, 0}, 2.0f, 0, 0, 0), 1);
	EXPECT_EQ(geo.AddLine({0, 0, 0}, {10, 0, 0}, 2.0f, 0, 0, 0), 2);
	EXPECT_EQ(geo.AddLine({0, 0, 0}, {10, 0, 0}, 2.0f, 0, 0, 5), 5);
	EXPECT_EQ(geo.AddLine({0, 0, 0}, {10, 0, 10}, 2.0f, 0, 0, 5), 5);
	EXPECT_EQ(Squares(5).size(), 2u) << "added to the same group";
	EXPECT_EQ(geo.GetFirstFreeGroup(), 3) << "a chosen group leaves the counter alone";
	// Splines draw from the same counter as lines: after 1 and 2 this one gets 3, although group 5
	// exists already.
	EXPECT_EQ(geo.AddSpline({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 2.0f, 0, 0, 0), 3);
}

TEST_F(GeometricObjectsTest, ArrowHeadsOnLinesForAnyArrowAndOnSplinesOnlyForOne)
{
	struct Case {
		bool spline;
		int arrow;
		size_t strips;
		bool head;
	};
	// A line is one strip and its head adds a second. A spline has 20 strips either way, because
	// its head reuses the last one.
	const Case cases[] = {{false, 0, 1, false}, {false, 1, 2, true}, {false, 2, 2, true},
	                      {true, 0, 20, false}, {true, 1, 20, true}, {true, 2, 20, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(::testing::Message() << (c.spline ? "spline" : "line") << " arrow " << c.arrow);
		const int g = c.spline ? geo.AddSpline({0, 0, 0}, {10, 0, 0}, {20, 0, 10}, {30, 0, 10}, 4.0f, c.arrow, 0, 0)
		                       : geo.AddLine({0, 0, 0}, {100, 0, 0}, 4.0f, c.arrow, 0, 0);
		const std::vector<CGeoSquareProjectile*> s = Squares(g);
		ASSERT_EQ(s.size(), c.strips);
		// A head narrows to a point, so its end width is 0. It starts at the full width of 4,
		// while a plain strip carries half of that, 2.
		EXPECT_EQ(s.back()->w2 == 0.0f, c.head);
		EXPECT_EQ(s.back()->w1, c.head ? 4.0f : 2.0f);
		EXPECT_EQ(s.front()->w1, 2.0f);
		EXPECT_EQ(s.back()->p2, c.spline ? float3(30, 0, 10) : float3(100, 0, 0)) << "ends at the end point";
		if (!c.spline && c.head) {
			EXPECT_EQ(s.front()->p2, float3(80, 0, 0)) << "the head takes the last fifth";
		}
	}
}

TEST_F(GeometricObjectsTest, ADegenerateLineKeepsAZeroDirection)
{
	// Start and end coincide, so the length is 0 and normalising by it must not turn the direction
	// into NaN.
	const int g = geo.AddLine({5, 5, 5}, {5, 5, 5}, 1.0f, 0, 0, 0);
	EXPECT_EQ(Squares(g).front()->v1, float3(0, 0, 0));
}

TEST_F(GeometricObjectsTest, LifetimesDeleteGroupsInTheirFrame)
{
	// Added in frame 100 with a lifetime of 30, so both timed groups end in frame 130 and one
	// update has to remove them together. Zero and negative lifetimes mean no end at all.
	const int timed = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 0, 30, 0);
	const int sameFrame = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 0, 30, 0);
	const int forever = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 0, 0, 0);
	const int negative = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 0, -5, 0);
	CGeoSquareProjectile* strip = Squares(timed).front();

	RunTo(129);
	EXPECT_EQ(Squares(timed).size(), 1u);
	EXPECT_FALSE(strip->deleteMe);
	RunTo(130);
	EXPECT_TRUE(Squares(timed).empty());
	EXPECT_TRUE(Squares(sameFrame).empty());
	EXPECT_TRUE(strip->deleteMe) << "the strip is left to the projectile handler to remove";
	EXPECT_TRUE(geo.GetTimedGroups().empty());
	RunTo(1000);
	EXPECT_EQ(Squares(forever).size(), 1u);
	EXPECT_EQ(Squares(negative).size(), 1u);
}

TEST_F(GeometricObjectsTest, HugeLifetimesSaturateInsteadOfWrappingIntoThePast)
{
	gs->frameNum = std::numeric_limits<int>::max() - 10;
	// The end frame would be the largest int minus 10 plus the largest int, which overflows; it
	// has to stop at the largest int.
	const int g = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 0, std::numeric_limits<int>::max(), 0);
	ASSERT_EQ(geo.GetTimedGroups().size(), 1u);
	EXPECT_EQ(geo.GetTimedGroups().begin()->first, std::numeric_limits<int>::max());
	EXPECT_EQ(geo.GetTimedGroups().begin()->second, std::vector<int>{g});
}

TEST_F(GeometricObjectsTest, ColouringOrDeletingAnUnknownGroup)
{
	geo.SetColor(42, 1.0f, 0.0f, 0.0f, 1.0f);
	EXPECT_EQ(geo.GetGroups().count(42), 1u) << "an empty group of that id is left behind";
	EXPECT_TRUE(Squares(42).empty());
	geo.DeleteGroup(77);
	EXPECT_EQ(geo.GetGroups().count(77), 0u) << "deleting leaves nothing";

	// Arrow 1 gives the group two strips, so the loop shows that the colour reaches more than the
	// first.
	const int g = geo.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 1, 0, 0);
	geo.SetColor(g, 0.1f, 0.2f, 0.3f, 0.4f);
	for (const CGeoSquareProjectile* s : Squares(g))
		EXPECT_EQ((float4{s->r, s->g, s->b, s->a}), (float4{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(GeometricObjectsTest, DestructionDeletesEveryRemainingStrip)
{
	std::vector<CGeoSquareProjectile*> strips;
	{
		CGeometricObjects local;
		local.AddLine({0, 0, 0}, {10, 0, 0}, 1.0f, 1, 0, 0);
		local.AddSpline({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 1.0f, 0, 50, 0);
		// Fetched from the projectile handler before `local` is destroyed at the end of the block:
		// 2 strips from the line with its head and 20 from the spline make 22, in one untimed and
		// one timed group.
		strips = projectileHandler.GetProjectilesOf<CGeoSquareProjectile>();
	}
	ASSERT_EQ(strips.size(), 22u);
	for (const CGeoSquareProjectile* s : strips)
		EXPECT_TRUE(s->deleteMe);
	// Destroys the marked strips, so the pointers in `strips` must not be used after this call.
	projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.GetProjectilesOf<CProjectile>().empty());
}
