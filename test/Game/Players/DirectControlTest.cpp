/*
 * Runs the direct control of a unit by a player through its three stages: reading the seven-byte
 * state message, deciding when to send one, and turning the view into an aim point and an attack
 * order. The tests share the global player table, the network selections and the fpsMode flag,
 * which the fixture resets around every test. Player 0 plays the remote side and player 1 the
 * local one, so the same calls show what reaches the camera and what does not. An event client on
 * the bus records the camera's part, and real units from the unit world show the targets that were
 * set.
 */
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {
/// Stands in for the camera on the bus: the local player's direct control as it heard it.
class CDirectControlCalls : public CEventClient {
public:
	CDirectControlCalls() : CEventClient("[DirectControlCalls]", 0, false)
	{
		// The client links by its overridden methods and names no event; this is set up before
		// AddClient puts it on the bus.
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	void LocalDirectControlChanged(const CUnit* unit, bool controlling) override
	{
		// Calls are kept in the order they came, so a test can compare the whole history and not
		// just the last state.
		heard.emplace_back(unit, controlling);
	}
	std::vector<std::pair<const CUnit*, bool>> heard;
};

class DirectControlTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		playerHandler.ResetState();
		// AddPlayer grows this list again to one entry per player number, which is why the tests
		// may index netSelected[0] and netSelected[1] directly.
		netSelections.netSelected.clear();
		for (int j = 0; j < 2; ++j) {
			CPlayer p;
			p.playerNum = j;
			p.team = j;
			p.active = true;
			playerHandler.AddPlayer(p);
		}
		// Player 1 is the local one, so control taken by player 0 counts as someone else's.
		gu->myPlayerNum = 1;
		gu->fpsMode = false;
	}
	void TearDown() override
	{
		playerHandler.ResetState();
		netSelections.netSelected.clear();
		gu->fpsMode = false;
		CUnitWorldTest::TearDown();
	}

	// Heading and pitch go out low byte first. A heading of 16384 (0x4000) becomes the bytes 0x00,
	// 0x40.
	static std::vector<unsigned char> Update(uint8_t state, int16_t heading, int16_t pitch)
	{
		return {23,
		        0,
		        state,
		        uint8_t(heading & 0xff),
		        uint8_t((heading >> 8) & 0xff),
		        uint8_t(pitch & 0xff),
		        uint8_t((pitch >> 8) & 0xff)};
	}

	CPlayer& Player(int n) { return *playerHandler.Player(n); }
};
} // namespace

TEST_F(DirectControlTest, ReceivedUpdatesSetKeysViewAndReleaseTheTargetOnce)
{
	CUnit* unit = Spawn("worker", 100, 100);
	CUnit* enemy = Spawn("tank", 140, 140, 2);
	FPSUnitController& fps = Player(0).fpsController;
	fps.SetControlledUnit(unit);

	// The unit needs a target before the message arrives, otherwise the later NoTarget check would
	// pass without anything having been dropped.
	unit->AttackUnit(enemy, true, true, true);
	ASSERT_EQ(unit->curTarget.type, UnitTarget);
	// 0x21 sets bits 0 and 5, which the checks below read back as forward and the secondary
	// button. The other keys must come out false.
	std::vector<unsigned char> msg = Update(0x21, 0, 0);
	ASSERT_TRUE(fps.RecvStateUpdate(msg.data(), msg.size()));
	EXPECT_TRUE(fps.moveForward && fps.secondaryButton);
	EXPECT_FALSE(fps.moveBack || fps.moveLeft || fps.moveRight || fps.primaryButton);
	EXPECT_EQ(unit->curTarget.type, NoTarget) << "pressing the right button drops the target";

	unit->AttackUnit(enemy, true, true, true);
	// The same bytes again: the button's bit was already set by the previous message, so there is
	// no new press and the new target survives.
	ASSERT_TRUE(fps.RecvStateUpdate(msg.data(), msg.size()));
	EXPECT_EQ(unit->curTarget.type, UnitTarget) << "held, not pressed again";
	// 0x01 clears bit 5, the release that makes the following 0x21 count as a fresh press.
	msg = Update(0x01, 0, 0);
	ASSERT_TRUE(fps.RecvStateUpdate(msg.data(), msg.size()));
	msg = Update(0x21, 0, 0);
	ASSERT_TRUE(fps.RecvStateUpdate(msg.data(), msg.size()));
	EXPECT_EQ(unit->curTarget.type, NoTarget) << "released and pressed again";

	EXPECT_EQ(fps.viewDirection, float3(0.0f, 0.0f, 1.0f));
	// A full turn is 65536 steps, so 16384 is a quarter turn: from +z, where heading 0 looks, to
	// +x. The components are compared with a tolerance because the sine and cosine are not exact.
	msg = Update(0, 16384, 0);
	ASSERT_TRUE(fps.RecvStateUpdate(msg.data(), msg.size()));
	EXPECT_NEAR(fps.viewDirection.x, 1.0f, 1e-6f);
	EXPECT_NEAR(fps.viewDirection.y, 0.0f, 1e-6f);
	EXPECT_NEAR(fps.viewDirection.z, 0.0f, 1e-4f);

	// 0x0f would change the movement keys, but only six of the seven bytes are announced. The
	// refusal must come before any key is written, so moveBack keeps its old value.
	msg = Update(0x0f, 0, 0);
	EXPECT_FALSE(fps.RecvStateUpdate(msg.data(), 6)) << "shorter than the message";
	EXPECT_FALSE(fps.moveBack);
}

TEST_F(DirectControlTest, TheViewIsSentOnlyWhenItChanged)
{
	struct Case {
		float3 forward;
		int16_t heading;
	};
	// Looking along -z is a half turn. That would be 32768 steps, one more than an int16_t holds,
	// and the expected value is -32767.
	const Case cases[] = {
	    {{1.0f, 0.0f, 0.0f}, 16384},
	    {{0.0f, 0.0f, -1.0f}, -32767},
	    {{0.0f, 0.0f, 1.0f}, 0},
	};
	for (const Case& c : cases) {
		int16_t heading = 0;
		int16_t pitch = 0;
		ASSERT_TRUE(FPSUnitController::ViewAngles(c.forward, heading, pitch));
		EXPECT_EQ(heading, c.heading);
		EXPECT_EQ(pitch, 0);
	}
	int16_t heading = 0;
	int16_t pitch = 0;
	// 1.0000001f is stored just above 1, where asin gives NaN. Clamped to 1 it gives a quarter
	// turn, 16384.
	ASSERT_TRUE(FPSUnitController::ViewAngles({0.0f, 1.0000001f, 0.0f}, heading, pitch)) << "y is clamped for asin";
	EXPECT_EQ(pitch, 16384);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	EXPECT_FALSE(FPSUnitController::ViewAngles({nan, 0.0f, 1.0f}, heading, pitch));

	FPSUnitController fps;
	EXPECT_TRUE(fps.SendStateUpdate(0, {0.0f, 0.0f, 1.0f})) << "the first update always goes";
	EXPECT_FALSE(fps.SendStateUpdate(0, {0.0f, 0.0f, 1.0f})) << "nothing changed";
	// The view is the one already sent, so the changed key state alone has to cause this update.
	// The second argument of StateByte is bit 1, hence the 2 in lastSentState.
	EXPECT_TRUE(
	    fps.SendStateUpdate(FPSUnitController::StateByte(false, true, false, false, false, false), {0.0f, 0.0f, 1.0f}));
	EXPECT_EQ(fps.lastSentState, 2);
	// State 2 is what was sent last, so only the view differs here, and a NaN in it must not count
	// as a change worth sending.
	EXPECT_FALSE(fps.SendStateUpdate(2, {nan, 0.0f, 1.0f})) << "a broken view sends nothing";
	gu->fpsMode = true;
	EXPECT_FALSE(fps.SendStateUpdate()) << "without a camera there is nothing to send";
}

TEST_F(DirectControlTest, AimPointsInTheAirOrderNothing)
{
	CUnit* unit = Spawn("worker", 100, 100);
	ASSERT_GT(unit->maxRange, 0.0f);
	FPSUnitController& fps = Player(0).fpsController;
	fps.SetControlledUnit(unit);

	// Straight up, the ray meets nothing and ends at 95 percent of the weapon range; a range of
	// 200 would put the aim point 190 above the view's origin.
	fps.viewDirection = float3(0.0f, 1.0f, 0.0f);
	fps.Update();
	EXPECT_EQ(fps.aimTargetUnit, nullptr);
	EXPECT_FLOAT_EQ(fps.aimTargetDistance, 0.95f * unit->maxRange);
	EXPECT_EQ(unit->curTarget.type, NoTarget) << "the aim point is in the air";

	// A level view keeps the aim point at the origin's height, 7 above the unit. That is near
	// enough to the ground to become a ground attack on exactly the aim point.
	fps.viewDirection = float3(0.0f, 0.0f, 1.0f);
	fps.Update();
	EXPECT_FLOAT_EQ(fps.viewOrigin.y, unit->pos.y + 7.0f);
	EXPECT_EQ(unit->curTarget.type, GroundTarget) << "7 above the ground is on it";
	EXPECT_EQ(unit->curTarget.groundPos, fps.aimTargetPos);
}

TEST_F(DirectControlTest, ControlIsLinkedAndAlwaysUnlinkedWithoutMouseOrCamera)
{
	CUnit* unit = Spawn("worker", 100, 100);
	CDirectControlCalls camera;
	CPlayer& remote = Player(0);
	netSelections.netSelected[0] = {-3};
	remote.StartControllingUnit();
	EXPECT_FALSE(remote.IsControllingUnit()) << "a negative unit id is refused";

	// Control takes the first id of the player's selection, and taking it empties that selection.
	netSelections.netSelected[0] = {unit->id, 7};
	remote.StartControllingUnit();
	ASSERT_TRUE(remote.IsControllingUnit());
	EXPECT_EQ(unit->fpsControlPlayer, &remote);
	EXPECT_TRUE(netSelections.netSelected[0].empty());

	CPlayer& local = Player(1);
	// The refusal leaves this selection in place, and the later call for the local player depends
	// on it: it takes the unit without selecting it again.
	netSelections.netSelected[1] = {unit->id};
	local.StartControllingUnit();
	EXPECT_FALSE(local.IsControllingUnit()) << "someone else controls it";
	EXPECT_EQ(unit->fpsControlPlayer, &remote);

	// Player 0's selection is empty by now. The call still has an effect because a player who
	// controls a unit gives it up before any selection matters.
	remote.StartControllingUnit();
	EXPECT_FALSE(remote.IsControllingUnit()) << "a second request toggles control off";
	EXPECT_EQ(unit->fpsControlPlayer, nullptr);
	EXPECT_TRUE(camera.heard.empty()) << "another player's control moves no camera here";

	local.StartControllingUnit();
	ASSERT_TRUE(local.IsControllingUnit());
	EXPECT_TRUE(gu->fpsMode);
	// Spectating has to go through the same unlinking as a toggle: the unit's pointer to its
	// player is cleared, fpsMode ends and the camera hears the release.
	local.StartSpectating();
	EXPECT_FALSE(local.IsControllingUnit()) << "spectating unlinks, also headless";
	EXPECT_EQ(unit->fpsControlPlayer, nullptr);
	EXPECT_FALSE(gu->fpsMode);
	EXPECT_TRUE(gu->spectating);
	using Heard = std::vector<std::pair<const CUnit*, bool>>;
	EXPECT_EQ(camera.heard, (Heard{{unit, true}, {unit, false}}));
}

TEST_F(DirectControlTest, TheViewRayTakesTheFirstUnitInSightAndLooksThroughTheRest)
{
	CUnit* unit = Spawn("worker", 100, 100);
	// The other unit stands at half the weapon range, so this keeps the two more than 30 apart and
	// the target well inside the ray's reach.
	ASSERT_GT(unit->maxRange, 60.0f);
	CUnit* other = Spawn("tank", 100, 100 + 0.5f * unit->maxRange, 1);
	FPSUnitController& fps = Player(0).fpsController;
	fps.SetControlledUnit(unit);
	// without an aim-from piece (the null script) the view starts 7 above the unit
	const float3 origin = unit->pos + float3(0.0f, 7.0f, 0.0f);
	// Aimed at the middle of the other unit from the view's own origin, so the ray is sure to pass
	// through it.
	const float3 atOther = (other->midPos - origin).SafeNormalize();
	struct Case {
		float3 view;
		int otherLos; ///< bit 0: the other unit is in the controlled unit's sight
		bool picked;
		const char* why;
	};
	for (const Case& c : {
	         Case{atOther, 1, true, "a unit in sight on the ray"},
	         Case{atOther, 0, false, "a unit out of sight is not picked, but the ray ends there"},
	         Case{float3(0.0f, 0.0f, -1.0f), 1, false, "looking away"},
	     }) {
		SCOPED_TRACE(c.why);
		other->StoreLosStatus(unit->allyteam, uint8_t(c.otherLos));
		// Clears the order left by the previous case, which would otherwise carry its target into
		// this one.
		unit->DropCurrentAttackTarget();
		fps.viewDirection = c.view;
		fps.Update();
		EXPECT_EQ(fps.viewOrigin, origin);
		EXPECT_EQ(fps.aimTargetUnit, c.picked ? other : nullptr);
		if (c.picked) {
			// The aim point of a picked unit is the unit's position, not the place where the ray
			// touched it.
			EXPECT_EQ(fps.aimTargetPos, other->pos);
			EXPECT_EQ(unit->curTarget.type, UnitTarget);
			EXPECT_EQ(unit->curTarget.unit, other);
		}
		// The exact comparison holds because c.view is a copy of atOther. It is true for the
		// unseen unit as well, since that one still stops the ray before its middle point.
		const bool hitsOther = c.view == atOther;
		if (hitsOther) {
			EXPECT_LT(fps.aimTargetDistance, float3(other->midPos).distance(origin)) << "the ray ends at its surface";
		} else {
			EXPECT_FLOAT_EQ(fps.aimTargetDistance, 0.95f * unit->maxRange)
			    << "nothing hit: the ground is looked through";
		}
	}
}

namespace {
/// A script whose weapons all aim from script piece 0.
class CAimFromScript : public CNullUnitScript {
public:
	explicit CAimFromScript(CUnit* u) : CNullUnitScript(u) {}
	int AimFromWeapon(int weaponNum) override
	{
		asked = weaponNum;
		return 0;
	}
	// Starts at -1 so that a question about weapon 0 can be told from no question at all.
	int asked = -1;
};
} // namespace

TEST_F(DirectControlTest, TheViewStartsAtTheFirstWeaponsAimFromPiece)
{
	CUnit* unit = Spawn("worker", 100, 100);
	CAimFromScript script(unit);
	// a piece of its own, 3 to the side, 10 up and 5 ahead in model space
	S3DModelPiece modelPiece;
	LocalModelPiece piece(&modelPiece);
	piece.SetPosition(float3(3.0f, 10.0f, 5.0f));
	const float3 t = piece.GetModelSpaceTransform().t;
	// The replacement script lives on this test's stack while the unit lives on until the
	// fixture's teardown, so the unit's own script has to be put back at the end.
	CUnitScript* own = unit->script;
	unit->script = &script;
	FPSUnitController& fps = Player(0).fpsController;
	fps.SetControlledUnit(unit);
	fps.viewDirection = float3(0.0f, 1.0f, 0.0f);

	fps.Update();
	EXPECT_EQ(script.asked, 0);
	EXPECT_EQ(fps.viewOrigin, unit->pos + float3(0.0f, 7.0f, 0.0f)) << "piece 0 is not among the script's pieces";

	script.pieces.push_back(&piece);
	fps.Update();
	// Model space x runs against rightdir, hence the minus. With an offset of (3, 10, 5) the view
	// starts 5 ahead, -3 along rightdir and 10 up, plus the usual 7.
	const float3 want =
	    unit->pos + unit->frontdir * t.z + unit->rightdir * -t.x + unit->updir * t.y + float3(0.0f, 7.0f, 0.0f);
	EXPECT_EQ(fps.viewOrigin, want);
	// Makes sure the piece moved the view; a zero offset would satisfy the comparison above just
	// as well.
	EXPECT_NE(fps.viewOrigin, unit->pos + float3(0.0f, 7.0f, 0.0f));
	unit->script = own;
}
