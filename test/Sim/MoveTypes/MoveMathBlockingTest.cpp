/*
 * Checks what stops a mover: how one object is classed as a blocker, how ranges of squares are
 * sampled, and when cached answers may be reused. Each test places structures, units or water
 * objects in a small world and puts a collision query, built from a move class or from a unit, to
 * the blocking functions. Results are blocker bits, with 24 for a square or request that is
 * refused outright. The cached range tests depend on call order, since an answer belongs to a
 * thread index and a temp number.
 */
#include "Sim/MoveTypes/MoveMath/MoveMath.h"

#include "MoveTypeTestUtil.h"
#include "Sim/MoveTypes/StaticMoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Rectangle.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {
/// A move type that pretends to hold its ground against pushes.
class CPushResistantMoveType : public CStaticMoveType {
public:
	using CStaticMoveType::CStaticMoveType;
	// This is the sole change to the static move type and adds no data, so the object fits
	// wherever a CStaticMoveType does.
	bool IsPushResistant() const override { return true; }
};

// Adds water objects to the shared move type world, for the tests that need depth and state bits
// set by hand.
class MoveMathBlockingTest : public CMoveTypeWorldTest {
protected:
	static constexpr float Inf = std::numeric_limits<float>::infinity();

	/// A plain object standing in the water with its own class and state bits.
	CSolidObject* AddWaterObject(const MoveDef* md, float y, uint32_t state)
	{
		// Built as a one-square structure and then altered by hand. The object keeps the pointer
		// to its move class, so the caller's MoveDef must outlive each query made against it.
		CSolidObject* o = AddStructure(10, 10, 1);
		o->immobile = false;
		o->moveDef = md;
		o->pos.y = y;
		o->height = 10.0f;
		// Bits are added to those the object already has, not put in their place.
		o->physicalState |= state;
		return o;
	}
};
} // namespace

TEST_F(MoveMathBlockingTest, CrushResistanceDecidesWhetherObjectsBlock)
{
	struct Case {
		const char* what;
		bool crushable;
		float resistance;
		float strength;
		bool collides;
		int expected;
	};
	// A mover crushes what is crushable and weaker than itself, so 30 against 20 passes and 10
	// against 20 is stopped. Without the crushable flag even 1000 against 0 is blocked, and an
	// object with no collidable state never blocks.
	const Case cases[] = {
	    {"weaker mover", true, 20.0f, 10.0f, true, CMoveMath::BLOCKER_STRUCTURE},
	    {"stronger mover", true, 20.0f, 30.0f, true, CMoveMath::BLOCK_NONE},
	    {"uncrushable", false, 0.0f, 1000.0f, true, CMoveMath::BLOCKER_STRUCTURE},
	    {"not colliding", false, 0.0f, 0.0f, false, CMoveMath::BLOCK_NONE},
	};
	int x = 40;
	for (const Case& c : cases) {
		CSolidObject* o = AddStructure(x, 50, 2, c.crushable, c.resistance);
		if (!c.collides)
			o->collidableState = 0;
		const MoveDef md = TankClass(c.strength);
		const MoveTypes::CheckCollisionQuery q(&md, SquareCentre(x, 40));

		EXPECT_EQ(CMoveMath::ObjectBlockType(o, &q), c.expected) << c.what;
		// The crush test and the block type must agree in each case, otherwise a path could lead
		// through something the unit then cannot crush.
		EXPECT_EQ(CMoveMath::CrushResistant(md, o), c.expected != CMoveMath::BLOCK_NONE) << c.what;
		EXPECT_EQ(CMoveMath::IsBlockedNoSpeedModCheck(md, x + 1, 51, nullptr, 0), c.expected) << c.what;
		// Earlier structures stay in the world, so each case moves ten squares along, well clear
		// of a footprint three squares wide.
		x += 10;
	}
}

TEST_F(MoveMathBlockingTest, MobileUnitsBlockByWhatTheyAreDoing)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f);
	// With orders left in its queue the unit might not count as idle.
	u->commandAI->commandQue.clear();
	const MoveDef md = TankClass();
	const MoveTypes::CheckCollisionQuery q(&md, SquareCentre(60, 60));

	EXPECT_EQ(CMoveMath::ObjectBlockType(u, &q), CMoveMath::BLOCKER_IDLE);
	u->beingBuilt = true;
	// Construction outranks the empty queue, so the same unit now reports busy.
	EXPECT_EQ(CMoveMath::ObjectBlockType(u, &q), CMoveMath::BLOCKER_BUSY);
	u->beingBuilt = false;

	// Held ground turns a standing unit into a structure, but not one on the move.
	AMoveType* normal = u->moveType;
	// The old move type is destroyed by hand because its replacement is built in the unit's own
	// buffer with placement new; u->moveType must then point at the new object before the next
	// query.
	normal->~AMoveType();
	u->moveType = new (u->amtMemBuffer.data()) CPushResistantMoveType(u);
	EXPECT_EQ(CMoveMath::ObjectBlockType(u, &q), CMoveMath::BLOCKER_STRUCTURE);
	u->physicalState |= CSolidObject::PHYS_MOVING;
	EXPECT_EQ(CMoveMath::ObjectBlockType(u, &q), CMoveMath::BLOCKER_MOVING);
	u->physicalState &= ~static_cast<uint32_t>(CSolidObject::PHYS_MOVING);

	// The mover itself never blocks its own query.
	const MoveTypes::CheckCollisionQuery own(u);
	EXPECT_EQ(CMoveMath::ObjectBlockType(u, &own), CMoveMath::BLOCK_NONE);
}

TEST_F(MoveMathBlockingTest, SubmarinesAndShipsPassOverOneAnother)
{
	// Both naval classes start as a tank's and differ from each other only in isSubmarine, so a
	// difference between their results can come from nothing else.
	MoveDef sub = TankClass();
	sub.speedModClass = MoveDef::Ship;
	sub.followGround = false;
	sub.isSubmarine = true;
	MoveDef ship = sub;
	ship.isSubmarine = false;
	const MoveDef tank = TankClass();

	CSolidObject* shipObj = AddWaterObject(&ship, 0.0f, CSolidObject::PHYS_IN_WATER);
	CSolidObject* subObj = AddWaterObject(&sub, -15.0f, CSolidObject::PHYS_IN_WATER | CSolidObject::PHYS_UNDER_WATER);

	struct Case {
		const char* what;
		const MoveDef* mover;
		bool blockedByShip;
		bool blockedBySub;
	};
	const Case cases[] = {
	    {"submarine", &sub, false, true},
	    {"surface ship", &ship, true, false},
	    {"tank", &tank, true, true},
	};
	for (const Case& c : cases) {
		MoveTypes::CheckCollisionQuery q(c.mover, SquareCentre(10, 10));
		// Each mover gets the same infinite height, so the differing rows follow from the classes
		// and not from a depth.
		q.pos.y = Inf;
		EXPECT_EQ(!CMoveMath::IsNonBlocking(shipObj, &q), c.blockedByShip) << c.what;
		EXPECT_EQ(!CMoveMath::IsNonBlocking(subObj, &q), c.blockedBySub) << c.what;
	}
}

TEST_F(MoveMathBlockingTest, MoversInTheWaterPassAboveAndBelow)
{
	MoveDef sub = TankClass();
	sub.followGround = false;
	sub.height = 5.0f;
	CSolidObject* other = AddWaterObject(&sub, -5.0f, CSolidObject::PHYS_IN_WATER);

	struct Case {
		const char* what;
		float moverY;
		bool moverInWater;
		bool blocked;
	};
	// The other object stands at -5 with height 10, and the mover is 5 high. At -20 the mover's
	// top is at -15, below the other; at 10 it starts above the other's top at 5. At -8 it reaches
	// up to -3 and overlaps. The clearance counts only while the mover is in the water, hence the
	// last row.
	const Case cases[] = {
	    {"mover's top below the other", -20.0f, true, false},
	    {"other's top below the mover", 10.0f, true, false},
	    {"overlapping depths", -8.0f, true, true},
	    {"mover not in the water", -20.0f, false, true},
	};
	for (const Case& c : cases) {
		MoveTypes::CheckCollisionQuery q(&sub, SquareCentre(10, 10));
		q.pos.y = c.moverY;
		q.SetInWater(c.moverInWater);
		EXPECT_EQ(!CMoveMath::IsNonBlocking(other, &q), c.blocked) << c.what;
	}
}

TEST_F(MoveMathBlockingTest, RangesSampleEverySecondSquare)
{
	const MoveDef md = TankClass();
	const MoveTypes::CheckCollisionQuery q(&md, SquareCentre(50, 50));
	// Around square (51, 51): the 3 x 3 footprint tests only its four corners.
	AddStructure(51, 50, 1);
	AddStructure(50, 51, 1);
	// From 50 to 52 only 50 and 52 are sampled on each axis. Both structures have a 51 in their
	// position and are missed, while the one at (52, 52) is hit.
	EXPECT_EQ(CMoveMath::RangeIsBlocked(50, 52, 50, 52, &q, 0), CMoveMath::BLOCK_NONE);
	EXPECT_EQ(CMoveMath::IsBlockedNoSpeedModCheck(md, 51, 51, nullptr, 0), CMoveMath::BLOCK_NONE);
	AddStructure(52, 52, 1);
	EXPECT_EQ(CMoveMath::RangeIsBlocked(50, 52, 50, 52, &q, 0), CMoveMath::BLOCKER_STRUCTURE);

	// Outside the map a single square is wholly blocked.
	MoveTypes::CheckCollisionQuery mq = q;
	// Valid indices end at MapSquares - 1, so these are the first squares beyond each of the four
	// edges.
	for (const int2 sqr : {int2(-1, 5), int2(5, -1), int2(MapSquares, 5), int2(5, MapSquares)})
		EXPECT_EQ(CMoveMath::SquareIsBlocked(md, sqr.x, sqr.y, &mq), 24) << sqr.x << "," << sqr.y;
	EXPECT_EQ(CMoveMath::SquareIsBlocked(md, 52, 52, &mq), CMoveMath::BLOCKER_STRUCTURE);
}

TEST_F(MoveMathBlockingTest, DiffTestsOnlyTheNewlyCoveredSquares)
{
	const MoveDef md = TankClass();
	// The footprint around (60, 60) covers 59..61; stepping to (61, 60) adds column 62.
	AddStructure(60, 59, 1);
	// Column 60 belongs to both footprints. A full test around (61, 60) would sample (60, 59) and
	// report the structure, but the step only asks about column 62.
	EXPECT_EQ(CMoveMath::IsBlockedNoSpeedModCheckDiff(md, int2(60, 60), int2(61, 60), nullptr, 0),
	          CMoveMath::BLOCK_NONE);
	AddStructure(62, 59, 1);
	EXPECT_EQ(CMoveMath::IsBlockedNoSpeedModCheckDiff(md, int2(60, 60), int2(61, 60), nullptr, 0),
	          CMoveMath::BLOCKER_STRUCTURE);
}

TEST_F(MoveMathBlockingTest, HashedRangesReuseResultsWithinOneTempNumber)
{
	const MoveDef md = TankClass(10.0f);
	CSolidObject* o = AddStructure(70, 70, 2, true, 20.0f);
	const MoveTypes::CheckCollisionQuery q(&md, SquareCentre(70, 70));

	EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(70, 71, 70, 71, &q, 500, 3), CMoveMath::BLOCKER_STRUCTURE);
	// The structure would now be crushed, but the cached answer is not told of the change.
	o->crushResistance = 0.0f;
	// Same temp number: the thread's table answers; a new one looks again.
	EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(70, 71, 70, 71, &q, 500, 3), CMoveMath::BLOCKER_STRUCTURE);
	EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(70, 71, 70, 71, &q, 501, 3), CMoveMath::BLOCK_NONE);
	// Another thread keeps its own table.
	o->crushResistance = 20.0f;
	// The range starts off the map at x -5, yet the result is the structure's own bits and not the
	// 24 of an outside square. Thread 3 then still gives the empty answer it stored under 501.
	EXPECT_EQ(CMoveMath::RangeIsBlockedTempNum(-5, 71, 70, 200, &q, 501, 4), CMoveMath::BLOCKER_STRUCTURE);
	EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(70, 71, 70, 71, &q, 501, 3), CMoveMath::BLOCK_NONE);
}

TEST_F(MoveMathBlockingTest, FloodFillWritesOneByteASquareRowByRow)
{
	const MoveDef md = TankClass();
	AddStructure(82, 81, 1);
	// Starts with three stale values to show that old contents are replaced and the vector is
	// sized to the rectangle.
	std::vector<uint8_t> out = {9, 9, 9};
	CMoveMath::FloodFillRangeIsBlocked(md, nullptr, SRectangle(80, 80, 84, 82), out, 0);
	std::vector<uint8_t> expected(8, 0);
	// The rectangle's far edges are exclusive, giving 4 columns and 2 rows. Square (82, 81) is
	// column 2 of row 1, so index 1 * 4 + 2 = 6.
	expected[4 + 2] = CMoveMath::BLOCKER_STRUCTURE;
	EXPECT_EQ(out, expected);
}

// The flood fill shares the thread's table with the cached range test; what it
// cached for its own mover must not answer a later range test of a temp number.
TEST_F(MoveMathBlockingTest, FloodFillLeavesNoBitsBehindForATempNumber)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f);
	u->commandAI->commandQue.clear();
	const MoveDef md = TankClass();
	const MoveTypes::CheckCollisionQuery other(&md, SquareCentre(60, 60));
	const unsigned tempNum = gs->NextMtTempNum(0);
	// Stores the unit's bits under this temp number before the flood fill uses the same thread's
	// table.
	ASSERT_EQ(CMoveMath::RangeIsBlockedHashedMt(46, 54, 46, 54, &other, tempNum, 0), CMoveMath::BLOCKER_IDLE);

	std::vector<uint8_t> out;
	// The exclusive end of 55 covers the same squares 46 to 54 as the range test, so each stored
	// entry is at stake.
	CMoveMath::FloodFillRangeIsBlocked(md, u, SRectangle(46, 46, 55, 55), out, 0);
	EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) << "its own mover";
	// A zero left by the flood fill under this temp number would make the unit vanish for other
	// movers.
	EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(46, 54, 46, 54, &other, tempNum, 0), CMoveMath::BLOCKER_IDLE);
}

TEST_F(MoveMathBlockingTest, ThreadIndexOutsideThePoolIsRefused)
{
	// The handler lambda captures nothing, so the list it writes to must be static, and it is
	// cleared because a repeated run would find old entries.
	static std::vector<std::string> failures;
	failures.clear();
	const Assert::Handler previous =
	    Assert::SetHandler([](const char* expr, const char*, int, const char*) { failures.push_back(expr); });

	const MoveDef md = TankClass();
	const MoveTypes::CheckCollisionQuery q(&md, SquareCentre(50, 50));
	// The last valid slot is watched because an index one too high, if clamped or let through,
	// would most likely disturb it.
	const unsigned before = gs->mtTempNum[ThreadPool::MaxThreadSlots - 1].value;
	for (const int threadIdx : {ThreadPool::MaxThreadSlots, -1, 1000}) {
		EXPECT_EQ(CMoveMath::RangeIsBlocked(40, 60, 40, 60, &q, threadIdx), 24) << threadIdx;
		EXPECT_EQ(CMoveMath::RangeIsBlockedHashedMt(40, 60, 40, 60, &q, 7, threadIdx), 24) << threadIdx;
		EXPECT_FALSE(md.DoRawSearch(nullptr, &md, SquareCentre(50, 50), SquareCentre(60, 50), 0.0f, true, true, false,
		                            nullptr, nullptr, nullptr, threadIdx))
		    << threadIdx;
	}
	// Put back before the closing checks, so that later tests do not report into this list.
	Assert::SetHandler(previous);
	// Three bad indices times three calls, with one assertion from each.
	EXPECT_EQ(failures.size(), 9u);
	EXPECT_EQ(gs->mtTempNum[ThreadPool::MaxThreadSlots - 1].value, before);
}
