// The first-person HUD's texts and reticle geometry over a unit of the unit
// world: the weapon lines' layout and the order of their states, the circles
// facing the camera, the off-view line, and no GL call without a unit.
#include "Rendering/HUDDrawer.h"

#include "Rendering/GLRecorder.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"

#include <gtest/gtest.h>

namespace {
// One tank with one gun is spawned for each case, and the cases then write straight into the gun
// and its definition to stage the state they need.
class HUDDrawerTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		tank = Spawn("tank", 500.0f, 500.0f);
		ASSERT_NE(tank, nullptr);
		ASSERT_EQ(tank->weapons.size(), 1u);
		gun = tank->weapons[0];
		// The world and its definitions are built again for every case.
		def = const_cast<WeaponDef*>(gun->weaponDef);
		def->description = "Gun";
		saved = tank->weapons;
	}
	void TearDown() override
	{
		// The layout case fills the list with the same gun several times over, so the real list
		// goes back before the base class takes the world down.
		tank->weapons = saved;
		CUnitWorldTest::TearDown();
	}
	CUnit* tank = nullptr;
	CWeapon* gun = nullptr;
	WeaponDef* def = nullptr;
	std::vector<CWeapon*> saved;
	HUDDrawer::SView view;
};
} // namespace

TEST_F(HUDDrawerTest, WeaponLinesShrinkToFitAndShieldsAreLeftOut)
{
	const struct {
		int weapons;
		float lineHeight;
		float size;
	} cases[] = {{1, 0.045f, 1.2f}, {4, 0.045f, 1.2f}, {10, 0.025f, 0.6666666f}};
	// Weapon lines share a height of 0.25, and a line takes at most 0.045 of it. Four weapons
	// would get 0.0625 each and are held at 0.045; ten get 0.25 / 10 = 0.025, and the text shrinks
	// in step: 1.2 * 0.025 / 0.045 = 0.667.
	for (const auto& c : cases) {
		tank->weapons.assign(size_t(c.weapons), gun);
		const std::vector<HUDDrawer::SLine> lines = HUDDrawer::WeaponStateLines(tank, view, 0);
		// The extra line is the health line, which stays at 0.35 whatever the number of weapons.
		ASSERT_EQ(lines.size(), size_t(c.weapons) + 1) << c.weapons;
		EXPECT_EQ(lines[0].y, 0.35f);
		EXPECT_FLOAT_EQ(lines[1].y, 0.25f - c.lineHeight);
		EXPECT_FLOAT_EQ(lines[1].size, c.size);
		EXPECT_NEAR(lines.back().y, 0.25f - c.weapons * c.lineHeight, 1e-6f);
	}
	// The list still holds the ten entries of the last pass, and all share this definition, so one
	// flag drops every weapon line.
	def->isShield = true;
	view.freeFire = true;
	const std::vector<HUDDrawer::SLine> lines = HUDDrawer::WeaponStateLines(tank, view, 0);
	ASSERT_EQ(lines.size(), 2u) << "health and free fire only";
	EXPECT_EQ(lines[1].text, "Free-Fire Mode");
}

TEST_F(HUDDrawerTest, AnEmptyStockpileWinsOverReloadingWhichWinsOverAiming)
{
	const struct {
		bool stockpile;
		int stocked, queued;
		float built;
		int reloadStatus, reloadTime;
		float reloadSpeed;
		bool angleGood;
		const char* text;
	} cases[] = {
	    {true, 0, 0, 0.0f, 50, 30, 1.0f, false, "Gun: No ammo"},
	    {true, 0, 2, 0.2f, 50, 30, 1.0f, false, "Gun: Stockpiling (20%)"},
	    {true, 1, 0, 0.0f, 25, 30, 1.0f, true, "Gun: Reloading (50%)"},
	    {false, 0, 0, 0.0f, 25, 30, 1.0f, false, "Gun: Reloading (50%)"},
	    {false, 0, 0, 0.0f, 25, 30, 100.0f, false, "Gun: Reloading (0%)"}, // no whole frame to divide by
	    {false, 0, 0, 0.0f, 10, 30, 1.0f, true, "Gun: Ready"},
	    {false, 0, 0, 0.0f, 10, 30, 1.0f, false, "Gun: Aiming"},
	};
	// One gun serves all rows, so each row sets every field. At frame 10 a reloadStatus of 25
	// leaves 15 of 30 frames, which reads 50%; a status of 10 is already reached and counts as
	// loaded.
	for (const auto& c : cases) {
		def->stockpile = c.stockpile;
		gun->numStockpiled = c.stocked;
		gun->numStockpileQued = c.queued;
		gun->buildPercent = c.built;
		gun->reloadStatus = c.reloadStatus;
		gun->reloadTime = c.reloadTime;
		gun->angleGood = c.angleGood;
		EXPECT_EQ(HUDDrawer::WeaponState(gun, c.reloadSpeed, 10).first, c.text);
	}
}

TEST(HUDDrawer, CirclesFaceTheCameraAndOffViewTargetsGetALine)
{
	const float3 centre(100.0f, 0.0f, 500.0f);
	const std::vector<float3> ring = HUDDrawer::FacingCircle(centre, 10.0f, float3(100.0f, 0.0f, 0.0f));
	// Eighty segments need 81 points, because the last point repeats the first to close the ring.
	ASSERT_EQ(ring.size(), 81u);
	for (const float3& p : ring) {
		EXPECT_NEAR(p.distance(centre), 10.0f, 0.02f);
		EXPECT_NEAR(p.z, 500.0f, 1e-3f) << "in the plane across the view";
	}
	EXPECT_NEAR(ring.front().distance(ring.back()), 0.0f, 1e-3f);

	HUDDrawer::SView view;
	view.cameraPos = float3(0.0f, 0.0f, 0.0f);
	view.forward = float3(0.0f, 0.0f, 1.0f);
	// The dot is taken between the forward vector and the normalised direction to the target: 100
	// / sqrt(98² + 100²) = 0.714 needs no line, while 110 to the side gives 0.673 and does.
	EXPECT_FALSE(HUDDrawer::NeedsOffViewLine({0.0f, 0.0f, 100.0f}, view)) << "straight ahead";
	EXPECT_FALSE(HUDDrawer::NeedsOffViewLine({98.0f, 0.0f, 100.0f}, view)) << "a dot of 0.714";
	EXPECT_TRUE(HUDDrawer::NeedsOffViewLine({110.0f, 0.0f, 100.0f}, view)) << "a dot of 0.673";
	EXPECT_TRUE(HUDDrawer::NeedsOffViewLine({0.0f, 0.0f, -100.0f}, view)) << "behind";
}

TEST(HUDDrawer, NoUnitMeansNoGLCall)
{
	CGLRecorder gl;
	GL_STUB(gl, PushMatrix);
	GL_STUB(gl, MatrixMode);
	GL_STUB(gl, IsEnabled);
	GL_STUB(gl, Enable);
	GL_STUB(gl, Disable);
	HUDDrawer::GetInstance()->Draw(nullptr, HUDDrawer::SView());
	EXPECT_TRUE(gl.Calls().empty());
}
