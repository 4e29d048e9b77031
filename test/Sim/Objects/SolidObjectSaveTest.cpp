/*
 * Saves a solid object through creg, loads it into a second object and compares the two, after
 * checking that the class registrations match the members. CSavedSolidObject makes the base class
 * concrete, so that the registry can build it. The round trip fills an object with values unlike
 * the constructed ones, writes it to a byte package and reads that back. Saved members must then
 * match, while the few set as placeholders must show their constructed values again.
 */
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/SimObjectIDPool.h"
#include "System/creg/CregTestUtil.h"
#include "System/creg/RuntimeTest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
/// The smallest saveable kind of solid object.
class CSavedSolidObject : public CSolidObject {
	CR_DECLARE_DERIVED(CSavedSolidObject)

public:
	// The position is absolute, hence the false for a relative move.
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
	// In the default facing rightdir is (-1, 0, 0), so negating it gives +x and the matrix of an
	// unturned object has no mirrored axis.
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
};
} // namespace

// The class adds no members of its own, so its metadata list is empty and what gets saved comes
// from the registration of the base.
CR_BIND_DERIVED(CSavedSolidObject, CSolidObject)
CR_REG_METADATA(CSavedSolidObject, )

TEST(SolidObjectSave, RegistrationsCoverEveryMember)
{
	std::vector<std::string> findings;
	const bool fine =
	    creg::RuntimeTest({&CWorldObject::creg_class, &CSolidObject::creg_class, &SimObjectIDPool::creg_class},
	                      [&](int, const std::string& line) { findings.push_back(line); });
	// The streamed lambda runs only when the check fails, and joins the collected findings into
	// one message.
	EXPECT_TRUE(fine) << [&] {
		std::string all;
		for (const std::string& l : findings)
			all += l + "\n";
		return all;
	}();
	EXPECT_TRUE(CSolidObject::creg_class.IsAbstract()) << "the registry never builds a bare solid object";
}

TEST(SolidObjectSave, SavedMembersComeBackAndPlaceholdersKeepTheirConstructedValues)
{
	CSavedSolidObject o;
	o.id = 77;
	o.radius = 12.5f;
	o.buildeeRadius = 9.0f;
	o.pos = {100, 20, 300};
	// The length of (3, 0, 4) is 5, which is what speed.w must hold after loading.
	o.SetVelocityAndSpeed({3, 0, 4});
	o.preFrameTra.t = {1, 2, 3};
	o.useAirLos = true;
	o.health = 250.0f;
	o.maxHealth = 400.0f;
	o.entityReference = 17;
	o.SetMass(4000.0f);
	o.crushable = true;
	o.blockEnemyPushing = false;
	o.xsize = 2;
	o.zsize = 4;
	o.footprint = {4, 2};
	o.SetHeading(16384);
	o.SetBuildFacing(1);
	o.physicalState = CSolidObject::PHYS_IN_AIR | CSolidObject::PHYS_FLYING;
	o.collidableState = CSolidObject::COLL_PROJECTILES;
	o.team = 3;
	o.allyteam = 2;
	o.creationFrame = 90;
	o.pieceHitFrames = {4, 8};
	o.collisionVolume.InitShape({10, 20, 30}, {0, 5, 0}, CollisionVolume::COLVOL_TYPE_BOX, 1, 0);
	// The two vectors are set together to stay a consistent frame: front (1, 0, 0) crossed with up
	// (0, 1, 0) is right (0, 0, 1).
	o.frontdir = float3(1, 0, 0);
	o.rightdir = float3(0, 0, 1);
	o.relMidPos = float3(0, 6, 0);
	// Has to follow the position, the directions and the offset, as it combines them: height 20
	// plus 6 gives the 26 checked after loading.
	o.UpdateMidAndAimPos();
	o.mapPos = {12, 37};
	o.dragScales = {0.5f, 0.25f, 1.0f};
	// One parameter holds a string and the other a number, so both kinds of value pass through the
	// package.
	o.modParams["score"] = {1, std::string("seven")};
	o.modParams["rank"] = {33, 7.0f};
	// Placeholders: drawing and selection state is rebuilt by its owners after loading.
	o.mtTempNum[31] = 5;
	// Set away from its constructed value so that the check after loading can tell a skipped
	// member from a saved one.
	o.noSelect = true;
	o.paletteIndex = 9;

	const creg_test::Bytes package = creg_test::SavePackage(o);
	CSavedSolidObject* loaded = creg_test::LoadPackage<CSavedSolidObject>(package);
	ASSERT_NE(loaded, nullptr);
	const CSavedSolidObject& l = *loaded;

	EXPECT_EQ(l.id, 77);
	EXPECT_EQ(l.radius, 12.5f);
	EXPECT_EQ(l.buildeeRadius, 9.0f);
	EXPECT_EQ(l.pos, float3(100, 20, 300));
	EXPECT_EQ(l.speed.w, 5.0f);
	EXPECT_EQ(l.preFrameTra.t, float3(1, 2, 3));
	EXPECT_TRUE(l.useAirLos);
	EXPECT_EQ(l.health, 250.0f);
	EXPECT_EQ(l.maxHealth, 400.0f);
	EXPECT_EQ(l.entityReference, 17u);
	EXPECT_EQ(l.mass, 4000.0f);
	EXPECT_TRUE(l.crushable);
	EXPECT_FALSE(l.blockEnemyPushing);
	EXPECT_EQ(l.zsize, 4);
	EXPECT_EQ(l.footprint, int2(4, 2));
	EXPECT_EQ(l.heading, 16384);
	EXPECT_EQ(l.buildFacing, 1);
	EXPECT_EQ(l.physicalState, o.physicalState);
	EXPECT_EQ(l.collidableState, o.collidableState);
	EXPECT_EQ(l.team, 3);
	EXPECT_EQ(l.allyteam, 2);
	EXPECT_EQ(l.creationFrame, 90);
	EXPECT_EQ(l.pieceHitFrames, o.pieceHitFrames);
	EXPECT_EQ(l.collisionVolume.GetScales(), float3(10, 20, 30));
	EXPECT_EQ(l.collisionVolume.GetVolumeType(), CollisionVolume::COLVOL_TYPE_BOX);
	EXPECT_EQ(static_cast<float3>(l.frontdir), float3(1, 0, 0));
	EXPECT_EQ(static_cast<float3>(l.midPos), float3(100, 26, 300));
	EXPECT_EQ(l.mapPos, int2(12, 37));
	EXPECT_EQ(l.dragScales, float3(0.5f, 0.25f, 1.0f));
	// Copied into vectors because these compare element by element in order, which makes the
	// iteration order part of the check.
	const auto entries = [](const LuaRulesParams::Params& params) {
		return std::vector<std::pair<std::string, LuaRulesParams::Param>>(params.begin(), params.end());
	};
	EXPECT_EQ(entries(l.modParams), entries(o.modParams)) << "the same entries in the same slot order";

	EXPECT_FALSE(l.noSelect);
	EXPECT_EQ(l.mtTempNum[31], 0u) << "per-thread visit marks depend on scheduling";
	EXPECT_EQ(l.paletteIndex, 0);
	EXPECT_EQ(l.model, nullptr) << "without a definition there is no model to restore";
	// Comes last because l refers to this object.
	CSavedSolidObject::creg_class.DeleteInstance(loaded);
}
