// The packed record of solid objects' places: slots stay dense as objects come
// and go, every setter keeps the object's slot equal to its fields, and a write
// that bypasses the setters is found by the comparison.
#include "Sim/Objects/SolidPlaces.h"

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
using sim_world_test::CPlainSolidObject;

/// An object with a setter the base keeps for derived classes.
class CWeighedObject : public CPlainSolidObject {
public:
	void Weigh(float m) { StoreMass(m); }
};
} // namespace

TEST(SolidPlaces, SlotsStayDenseAndTheLastMovesIntoAFreedOne)
{
	CSolidPlaces places;
	std::array<CPlainSolidObject, 4> objects;
	for (std::size_t i = 0; i < objects.size(); ++i) {
		objects[i].SetPosition(float3(10.0f * static_cast<float>(i), 1.0f, 2.0f));
		places.Add(&objects[i]);
	}
	places.Add(&objects[2]);
	ASSERT_EQ(places.Size(), 4u) << "an object with a slot keeps it";

	places.Remove(&objects[1]);
	EXPECT_EQ(objects[1].placeRecord, nullptr);
	EXPECT_EQ(objects[1].placeSlot, -1);
	ASSERT_EQ(places.Size(), 3u);
	EXPECT_EQ(objects[3].placeSlot, 1);
	EXPECT_EQ(places.objects[1], &objects[3]);
	EXPECT_EQ(places.posX[1], 30.0f) << "the moved object's place came along";
	EXPECT_TRUE(places.StaleSlots().empty());

	places.Remove(&objects[3]);
	places.Remove(&objects[3]);
	EXPECT_EQ(places.Size(), 2u) << "an object without a slot leaves the record as it is";
	places.Clear();
	EXPECT_EQ(places.Size(), 0u);
	EXPECT_EQ(objects[0].placeRecord, nullptr);
}

TEST(SolidPlaces, EverySetterKeepsTheSlotFreshAndADirectWriteShows)
{
	const MoveDef md;
	CWeighedObject object;
	CPlainSolidObject other;
	CSolidPlaces places;
	places.Add(&other);
	places.Add(&object);
	struct Case {
		std::string what;
		std::function<void()> write;
	};
	const std::vector<Case> setters = {
	    {"position", [&] { object.SetPosition(float3(5.0f, 6.0f, 7.0f)); }},
	    {"move", [&] { object.Move(float3(1.0f, 0.0f, -1.0f), true); }},
	    {"NaN position", [&] { object.SetPosition(float3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)); }},
	    {"traced heading", [&] { object.SetHeading(1234); }},
	    {"heading", [&] { object.SetHeadingUntraced(-77); }},
	    {"footprint", [&] { object.SetFootprintSize(3, 5); }},
	    {"move class", [&] { object.SetMoveDef(&md); }},
	    {"ally team", [&] { object.SetAllyTeam(3); }},
	    {"physical state", [&] { object.SetPhysicalState(CSolidObject::PHYS_IN_AIR); }},
	    {"state bits", [&] { object.SetPhysicalStateBits(CSolidObject::PHYS_MOVING); }},
	    {"cleared bits", [&] { object.ClearPhysicalStateBits(CSolidObject::PHYS_IN_AIR); }},
	    {"void", [&] { object.SetVoidState(); }},
	    {"radius", [&] { object.SetRadius(12.5f); }},
	    {"mass", [&] { object.SetMass(250.0f); }},
	    {"stored mass", [&] { object.Weigh(7.0f); }},
	};
	for (const Case& c : setters) {
		c.write();
		EXPECT_TRUE(places.StaleSlots().empty()) << c.what;
	}
	EXPECT_EQ(places.heading[1], -77);
	EXPECT_EQ(places.radius[1], 12.5f);
	EXPECT_EQ(places.xsize[1], 3);

	// What the layer check refuses in the engine's code: the record misses it.
	object.heading = 5;
	EXPECT_EQ(places.StaleSlots(), std::vector<int>{1});
	object.SetHeadingUntraced(5);
	other.physicalState |= CSolidObject::PHYS_MOVING;
	EXPECT_EQ(places.StaleSlots(), std::vector<int>{0});
}

// The comparison reads every column of the record, bit for bit, and names every stale slot
// in order, whichever slot and column the record missed: an entry left out of it, or
// compared by value, would let a write that skipped the setters through.
TEST(SolidPlaces, EveryColumnOfEverySlotIsCompared)
{
	const MoveDef md;
	std::array<CPlainSolidObject, 5> objects;
	CSolidPlaces places;
	for (std::size_t i = 0; i < objects.size(); ++i) {
		objects[i].SetPosition(float3(8.0f * static_cast<float>(i), 0.0f, 3.0f));
		objects[i].SetRadius(4.0f);
		objects[i].SetMass(100.0f);
		places.Add(&objects[i]);
	}
	ASSERT_TRUE(places.StaleSlots().empty());
	struct Case {
		std::string what;
		std::function<void(std::size_t)> write;
	};
	const float negativeZero = -0.0f;
	const std::vector<Case> columns = {
	    {"x", [&](std::size_t s) { places.posX[s] += 1.0f; }},
	    {"height, the zero's sign", [&](std::size_t s) { places.posY[s] = negativeZero; }},
	    {"z", [&](std::size_t s) { places.posZ[s] = std::numeric_limits<float>::quiet_NaN(); }},
	    {"radius", [&](std::size_t s) { places.radius[s] = 4.5f; }},
	    {"heading", [&](std::size_t s) { places.heading[s] = 9; }},
	    {"footprint width", [&](std::size_t s) { places.xsize[s] = 7; }},
	    {"footprint depth", [&](std::size_t s) { places.zsize[s] = 7; }},
	    {"physical state", [&](std::size_t s) { places.physicalState[s] ^= CSolidObject::PHYS_MOVING; }},
	    {"ally team", [&](std::size_t s) { places.allyteam[s] = 2; }},
	    {"mass", [&](std::size_t s) { places.mass[s] = 101.0f; }},
	    {"move class", [&](std::size_t s) { places.moveDef[s] = &md; }},
	    {"object's slot", [&](std::size_t s) { objects[s].placeSlot = static_cast<int>(s) + 1; }},
	};
	for (const Case& c : columns) {
		for (const std::vector<std::size_t>& slots : std::vector<std::vector<std::size_t>>{{0}, {4}, {1, 3, 4}}) {
			for (const std::size_t s : slots)
				c.write(s);
			const std::vector<int> want(slots.begin(), slots.end());
			EXPECT_EQ(places.StaleSlots(), want) << c.what << ", " << slots.size() << " slots from " << slots[0];
			for (const std::size_t s : slots) {
				objects[s].placeSlot = static_cast<int>(s);
				places.Store(objects[s]);
			}
			ASSERT_TRUE(places.StaleSlots().empty()) << c.what;
		}
	}
	// A NaN the record holds as its object does is no change.
	objects[2].SetPosition(float3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 3.0f));
	EXPECT_TRUE(places.StaleSlots().empty());
}
