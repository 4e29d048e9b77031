#include "Sim/MoveTypes/MoveDefHandler.h"

#include "MoveTypeTestUtil.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {
class MoveSquareTest : public CMoveTypeWorldTest {
protected:
	struct RawResult {
		bool ok;
		float minSpeed;
		int blockBits;
		int2 reached;
	};

	/// A straight move of the test class from the centre of one square to another.
	RawResult Raw(int2 from, int2 to, float goalRadius, bool centerOnly = false)
	{
		RawResult r{};
		r.ok = md.DoRawSearch(nullptr, &md, SquareCentre(from.x, from.y), SquareCentre(to.x, to.y), goalRadius, true,
		                      true, centerOnly, &r.minSpeed, &r.blockBits, &r.reached, 0);
		return r;
	}

	MoveDef md = TankClass();
};
} // namespace

TEST_F(MoveSquareTest, RawMoveAlongAFreeOrBlockedLine)
{
	// Same square, goal radius 0: passes when free and reaches that square.
	RawResult r = Raw(int2(50, 60), int2(50, 60), 0.0f);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(r.reached, int2(50, 60));
	EXPECT_GT(r.minSpeed, 0.0f);

	r = Raw(int2(50, 60), int2(70, 60), 0.0f);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(r.reached.y, 60);

	// A structure half way: both ends are free, the line is not.
	AddStructure(59, 59, 4);
	r = Raw(int2(50, 60), int2(70, 60), 0.0f);
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.blockBits & CMoveMath::BLOCKER_STRUCTURE, CMoveMath::BLOCKER_STRUCTURE);
	// Nor does a structure on the only square tested let anything through.
	EXPECT_FALSE(Raw(int2(60, 60), int2(60, 60), 0.0f).ok);

	// Without object tests only the terrain counts.
	EXPECT_TRUE(md.DoRawSearch(nullptr, &md, SquareCentre(50, 60), SquareCentre(70, 60), 0.0f, true, false, false,
	                           nullptr, nullptr, nullptr, 0));
}

TEST_F(MoveSquareTest, GoalCircleForgivesBlockedSquaresNearTheEnd)
{
	// The goal circle of 5 squares covers the start: only the start is tested.
	AddStructure(52, 59, 4);
	RawResult r = Raw(int2(50, 60), int2(53, 60), 40.0f);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(r.reached, int2(50, 60));

	// A structure on the goal itself: the unit stops short, inside the circle.
	AddStructure(88, 58, 4);
	r = Raw(int2(70, 60), int2(90, 60), 40.0f);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(r.reached, int2(86, 60));
	// With no goal circle the same move fails.
	EXPECT_FALSE(Raw(int2(70, 60), int2(90, 60), 0.0f).ok);
}

TEST_F(MoveSquareTest, RawMoveNeedsSpeedAboveTheThreshold)
{
	const RawResult free = Raw(int2(50, 30), int2(70, 30), 0.0f);
	ASSERT_TRUE(free.ok);
	ASSERT_GT(free.minSpeed, 0.0f);

	const float saved = modInfo.pfRawMoveSpeedThreshold;
	modInfo.pfRawMoveSpeedThreshold = free.minSpeed;
	EXPECT_FALSE(Raw(int2(50, 30), int2(70, 30), 0.0f).ok);
	modInfo.pfRawMoveSpeedThreshold = free.minSpeed * 0.99f;
	EXPECT_TRUE(Raw(int2(50, 30), int2(70, 30), 0.0f).ok);
	modInfo.pfRawMoveSpeedThreshold = saved;

	// Into the sea, deeper than the class may wade.
	EXPECT_FALSE(Raw(int2(50, 30), int2(20, 30), 0.0f).ok);
}

TEST_F(MoveSquareTest, ExitOnlyYardsMayBeLeftButNotEntered)
{
	MarkExitOnly(80, 60, 85, 65);
	EXPECT_TRUE(Raw(int2(82, 62), int2(100, 62), 0.0f).ok);
	EXPECT_FALSE(Raw(int2(65, 62), int2(82, 62), 0.0f).ok);

	EXPECT_TRUE(md.IsInExitOnly(SquareCentre(79, 62)));
	EXPECT_FALSE(md.IsInExitOnly(SquareCentre(77, 62)));

	// Standing on a yard square is fine only for a unit already inside one.
	MoveTypes::CheckCollisionQuery q(&md, SquareCentre(82, 62));
	EXPECT_FALSE(md.TestMovePositionForObjects(&q, SquareCentre(82, 62), 900, 0));
	q.inExitOnly = true;
	EXPECT_TRUE(md.TestMovePositionForObjects(&q, SquareCentre(82, 62), 901, 0));
	AddStructure(83, 62, 2);
	EXPECT_FALSE(md.TestMovePositionForObjects(&q, SquareCentre(82, 62), 902, 0));
}

TEST_F(MoveSquareTest, FootprintOverTheEdgeFailsTheTerrainButNotTheObjects)
{
	MoveTypes::CheckCollisionQuery q(&md, SquareCentre(75, 0));
	const float3 edge = SquareCentre(75, 0);
	float minSpeed = -1.0f;
	int bits = -1;

	EXPECT_FALSE(md.TestMoveSquareRange(q, edge, edge, float3(), true, true, false, &minSpeed, &bits, 0));
	EXPECT_EQ(minSpeed, 0.0f);
	EXPECT_TRUE(md.TestMoveSquareRange(q, edge, edge, float3(), false, true, false, &minSpeed, &bits, 0));
	EXPECT_TRUE(md.TestMoveSquareRange(q, edge, edge, float3(), true, true, true, nullptr, nullptr, 0));

	EXPECT_TRUE(md.TestMoveSquareRange(q, edge, edge, float3(), false, false, false, &minSpeed, &bits, 0));
	EXPECT_EQ(bits, 0);
	EXPECT_EQ(minSpeed, std::numeric_limits<float>::max());

	AddStructure(74, 0, 2);
	EXPECT_FALSE(md.TestMoveSquareRange(q, edge, edge, float3(), false, true, false, nullptr, &bits, 0));
	EXPECT_EQ(bits, CMoveMath::BLOCKER_STRUCTURE);
}

TEST_F(MoveSquareTest, HugeFootprintsStayWithinTheMap)
{
	// A footprint far wider than any map: every range is worked out without overflow
	// and clamped, so the tests look at the whole map and nothing beyond it.
	MoveDef wide = md;
	wide.xsizeh = wide.zsizeh = std::numeric_limits<int>::max() - 1;
	AddStructure(100, 100, 2);
	MarkExitOnly(120, 120, 121, 121);

	EXPECT_EQ(CMoveMath::IsBlockedNoSpeedModCheck(wide, 60, 60, nullptr, 0), CMoveMath::BLOCKER_STRUCTURE);
	EXPECT_TRUE(wide.IsInExitOnly(60, 60));
	MoveTypes::CheckCollisionQuery q(&wide, SquareCentre(60, 60));
	EXPECT_FALSE(wide.TestMoveSquareRange(q, SquareCentre(60, 60), SquareCentre(60, 60), float3(), true, false));
	EXPECT_FALSE(wide.TestMovePositionForObjects(&q, SquareCentre(60, 60), 77, 0));
	EXPECT_FALSE(wide.DoRawSearch(nullptr, &wide, SquareCentre(60, 60), SquareCentre(70, 60), 0.0f, false, true, false,
	                              nullptr, nullptr, nullptr, 0));
}

TEST_F(MoveSquareTest, ParallelSearchesAnswerAsTheSerialOnesDo)
{
	// Structures of several kinds scattered over the land, and a yard.
	uint32_t seed = 12345;
	const auto next = [&seed](int range) {
		seed = seed * 1664525u + 1013904223u;
		return int((seed >> 8) % uint32_t(range));
	};
	for (int i = 0; i < 150; ++i)
		AddStructure(34 + next(90), next(124), 1 + next(3), next(2) == 0, float(next(30)));
	MarkExitOnly(100, 100, 105, 105);

	struct Probe {
		int2 from, to;
		float goalRadius;
	};
	std::vector<Probe> probes;
	for (int i = 0; i < 3000; ++i)
		probes.push_back({int2(34 + next(92), next(126)), int2(34 + next(92), next(126)), float(next(4) * 16)});

	struct Answer {
		bool raw, square;
		int rawBits, squareBits;
		int2 reached;
		float minSpeed;
		bool operator==(const Answer&) const = default;
	};
	const auto answer = [&](const Probe& p, int threadIdx) {
		Answer a{};
		a.raw = md.DoRawSearch(nullptr, &md, SquareCentre(p.from.x, p.from.y), SquareCentre(p.to.x, p.to.y),
		                       p.goalRadius, true, true, false, &a.minSpeed, &a.rawBits, &a.reached, threadIdx);
		MoveTypes::CheckCollisionQuery q(&md, SquareCentre(p.to.x, p.to.y));
		a.square = md.TestMoveSquareRange(q, SquareCentre(p.to.x, p.to.y), SquareCentre(p.to.x, p.to.y), float3(), true,
		                                  true, false, nullptr, &a.squareBits, threadIdx);
		return a;
	};

	std::vector<Answer> serial(probes.size());
	for (size_t i = 0; i < probes.size(); ++i)
		serial[i] = answer(probes[i], 0);
	EXPECT_GT(std::count_if(serial.begin(), serial.end(), [](const Answer& a) { return a.raw; }), 100);
	EXPECT_GT(std::count_if(serial.begin(), serial.end(), [](const Answer& a) { return !a.raw; }), 100);

	for (const int threads : {2, 8}) {
		ThreadPool::SetThreadCount(threads);
		std::vector<Answer> parallel(probes.size());
		for_mt(0, int(probes.size()), [&](int i) { parallel[i] = answer(probes[i], ThreadPool::GetThreadNum()); });
		ThreadPool::SetThreadCount(1);
		EXPECT_TRUE(parallel == serial) << threads << " threads";
	}
}
