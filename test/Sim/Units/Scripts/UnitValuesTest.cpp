// Unit values: the encodings, arithmetic with its sanitizing, units named by
// id, weapon values, the heading, flanking direction and the unknown ids.
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobDefines.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "System/TarnelMath.h"

#include <climits>
#include <cmath>

namespace {
// Spawns two tanks on teams 0 and 2, so a value read by unit id cannot be mistaken for the
// script's own unit. Get reads through the first tank's script.
class UnitValuesTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		TarnelMath::Init();
		own = Spawn("tank", 300.0f, 300.0f, 0);
		other = Spawn("tank", 400.0f, 300.0f, 2);
		ASSERT_NE(own, nullptr);
		ASSERT_NE(other, nullptr);
	}
	CRecordingUnitScript& Script() { return *static_cast<CRecordingUnitScript*>(own->script); }
	// Parameters left out are 0, and a unit id below 1 means the own unit.
	int Get(int val, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0) { return Script().GetUnitVal(val, p1, p2, p3, p4); }

	CUnit* own = nullptr;
	CUnit* other = nullptr;
};
} // namespace

TEST(CobConversionsTest, EveryEncodingSaturatesAndMapsNaNToZero)
{
	using namespace CobConv;
	// x is cut to 100 and z to -3, which is 65533 in the low 16 bits: 100 * 65536 + 65533 =
	// 6619133.
	EXPECT_EQ(PackXZ(100.7f, -3.2f), 6619133);
	EXPECT_EQ(UnpackX(6619133), 100);
	EXPECT_EQ(UnpackZ(6619133), -3);
	// 2147483648 is one more than INT_MAX, and casting it straight to int would be undefined
	// behaviour.
	EXPECT_EQ(FloatToInt(2147483648.0f), INT_MAX) << "exactly at the boundary";
	EXPECT_EQ(FloatToInt(-2147483648.0f), INT_MIN);
	EXPECT_EQ(FloatToInt(-1e30f), INT_MIN);
	EXPECT_EQ(FloatToInt(std::numeric_limits<float>::quiet_NaN()), 0);
	EXPECT_EQ(FloatToInt(-2.9f), -2);
	EXPECT_EQ(ToLinear(1e9f), INT_MAX);
	EXPECT_EQ(ToAngle(math::PI), 32768);
	// The fraction is cut off, not rounded: 99.9 becomes 99.
	EXPECT_EQ(ToPercent(0.999f), 99);
}

TEST_F(UnitValuesTest, ArithmeticAndPositions)
{
	// The same fractional coordinates as in the packing test, so the first row expects the same
	// 6619133.
	own->pos = float3(100.7f, 10.0f, -3.2f);
	own->heading = 0;
	CLogCapture log;
	// Angles use 65536 for a full turn. ATAN and POW take fixed-point numbers in which 65536 is 1,
	// so 32768 is 0.5, while HYPOT works on the plain integers.
	const struct {
		int val, p1, p2;
		int expected;
		const char* what;
	} cases[] = {
	    {UNIT_XZ, 0, 0, 6619133, "own packed position"},
	    {XZ_ATAN, 100, 0, 32768, "packed (0, 100) straight ahead"},
	    {ATAN, 0, 65536, 0, "atan2(0, 1)"},
	    {HYPOT, 3, 4, 5, "not rescaled"},
	    {KTAN, 16384, 0, INT_MIN, "a quarter turn saturates"},
	    {POW, -65536, 32768, 0, "-1 to the power 0.5"},
	    {POW, 2 * 65536, 3 * 65536, 8 * 65536, "2 to the power 3"},
	    {SQRT, -1, 0, 0, "square root of -1"},
	    {MIN, INT_MIN, 5, INT_MIN, "min"},
	    {ABS, INT_MIN, 0, INT_MIN, "the most negative integer stays itself"},
	    {HEALTH, 5000, 0, 0, "a missing unit"},
	    {HEADING, 5000, 0, -1, "a missing unit's heading"},
	    {UNIT_TEAM, 0, 0, 0, "unit 0 is the own unit here"},
	    {TARGET_ID, 0, 0, -4, "weapon numbers count from 1"},
	    {TARGET_ID, 1, 0, -1, "no target"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Get(c.val, c.p1, c.p2), c.expected) << c.what;
	EXPECT_EQ(Get(UNIT_TEAM, other->id), 2);
	EXPECT_EQ(Get(HEALTH, -5), 100) << "p1 below 1 reads the own unit";
	// Only the POW and SQRT rows warn, in table order. The missing units and the saturated results
	// add no line.
	EXPECT_EQ(log.Texts(),
	          (std::vector<std::string>{"Warning: [GetUnitVal] Incorrect inputs to POW(-65536, 32768), the output is sanitized to 0",
	                                    "Warning: [GetUnitVal] Incorrect inputs to SQRT(-1), the output is sanitized to 0"}))
	    << "KTAN logs only for NaN, so its saturation is silent";
}

TEST_F(UnitValuesTest, WeaponValuesReadOrWriteByTheSignOfTheNumber)
{
	ASSERT_FALSE(own->weapons.empty());
	CWeapon* w = own->weapons[0];
	w->range = 300.0f;
	w->reloadTime = 30;
	// A negative number writes weapon 1 and returns the value from before: 300 comes back while
	// the range becomes 500. A positive number only reads.
	EXPECT_EQ(Get(WEAPON_RANGE, -1, 65536 * 500), 300 * 65536);
	EXPECT_EQ(w->range, 500.0f);
	EXPECT_EQ(Get(WEAPON_RANGE, 1), 500 * 65536);
	EXPECT_EQ(Get(WEAPON_RANGE, 0), -1);
	EXPECT_EQ(Get(WEAPON_RELOADTIME, 2), -1) << "one weapon only";
	// The positive counterpart of INT_MIN does not fit in an int, so this number must be turned
	// down as no weapon.
	EXPECT_EQ(Get(WEAPON_RELOADTIME, INT_MIN, 7), -1) << "negated without overflow";
	// Reload time is a plain integer, unlike the range, which is scaled by 65536.
	EXPECT_EQ(Get(WEAPON_RELOADTIME, -1, 45), 30);
	EXPECT_EQ(w->reloadTime, 45);
	// Here the weapon is counted from 0, unlike in the weapon values above.
	Script().SetUnitVal(CHANGE_TARGET, 0);
	EXPECT_TRUE(w->avoidTarget);
}

TEST_F(UnitValuesTest, SetValuesChangeTheUnitOrReportUnknownIds)
{
	// The heading wraps to 16 bits: -70000 + 65536 = -4464.
	Script().SetUnitVal(HEADING, -70000);
	EXPECT_EQ(own->heading, -4464);
	EXPECT_EQ(Get(HEADING), -4464);
	EXPECT_NEAR(own->frontdir.x, std::sin(-4464 * math::PI / 32768), 0.02f) << "the direction follows";

	const int fireState = own->fireState;
	// 4 is not taken as a fire state, so the old one stays, and no error is reported.
	Script().SetUnitVal(STANDINGFIREORDERS, 4);
	EXPECT_EQ(own->fireState, fireState);
	Script().SetUnitVal(HEALTH, 1);
	Script().SetUnitVal(BUSY, 1);
	EXPECT_TRUE(Script().busy);
	EXPECT_EQ(Get(BUSY), 1);
	EXPECT_TRUE(Script().errors.empty());

	// The flanking direction can be changed through GetUnitVal but is unknown to SetUnitVal, hence
	// the error for 121.
	Script().SetUnitVal(FLANK_B_DIR, 0);
	Script().SetUnitVal(28, 1);
	EXPECT_EQ(Get(21, 1, 2, 3, 4), 0);
	const std::string prefix = "unitID=" + std::to_string(own->id) + " defName=tank error=\"";
	EXPECT_EQ(Script().errors,
	          (std::vector<std::string>{prefix + "[US::SetUnitVal] unknown set-constant 121\"",
	                                    prefix + "[US::SetUnitVal] unknown set-constant 28\"",
	                                    prefix + "[US::GetUnitVal] unknown get-constant 21 (params = 1 2 3 4)\""}));
}

TEST_F(UnitValuesTest, FlankingDirectionIsSetWholeOrByComponent)
{
	// The first parameter picks the operation, and 7 sets the whole vector. A zero vector has no
	// direction and must stay zero instead of turning into NaN.
	EXPECT_EQ(Get(FLANK_B_DIR, 7, 0, 0, 0), 0);
	EXPECT_EQ(own->flankingBonusDir, float3(0.0f, 0.0f, 0.0f));
	// The vector is normalised: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
	Get(FLANK_B_DIR, 7, 3 * 65536, 4 * 65536, 0);
	EXPECT_NEAR(own->flankingBonusDir.x, 0.6f, 1e-3f);
	EXPECT_NEAR(own->flankingBonusDir.y, 0.8f, 1e-3f);
	// 5 writes the component that 2 reads. It comes back as exactly 65536, so a single component
	// is stored without normalising the vector again.
	EXPECT_EQ(Get(FLANK_B_DIR, 5, 65536), 0);
	EXPECT_EQ(Get(FLANK_B_DIR, 2), 65536);
	EXPECT_EQ(Get(FLANK_B_DIR, 8), -1);

	Script().SetUnitVal(FLANK_B_MAX_DAMAGE, 3 * 65536);
	Script().SetUnitVal(FLANK_B_MIN_DAMAGE, 65536);
	EXPECT_EQ(Get(FLANK_B_MAX_DAMAGE), 3 * 65536);
	EXPECT_EQ(Get(FLANK_B_MIN_DAMAGE), 65536);
}

TEST_F(UnitValuesTest, ScriptsWithoutAUnitReportIt)
{
	CLogCapture log;
	EXPECT_EQ(CNullUnitScript::value.GetUnitVal(MY_ID, 0, 0, 0, 0), 0);
	CNullUnitScript::value.SetUnitVal(BUSY, 1);
	const std::vector<std::string> texts = log.Texts();
	// Each report is followed by a second log line, so the reports themselves are at 0 and 2.
	ASSERT_EQ(texts.size(), 4u);
	EXPECT_EQ(texts[0], "Error: unitID=null error=\"[US::GetUnitVal] invoked for null-scripted unit\"");
	EXPECT_EQ(texts[2], "Error: unitID=null error=\"[US::SetUnitVal] invoked for null-scripted unit\"");
}
