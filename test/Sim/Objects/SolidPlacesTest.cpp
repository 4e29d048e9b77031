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
