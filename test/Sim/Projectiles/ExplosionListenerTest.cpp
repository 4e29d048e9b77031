// The explosion listeners: registered once however often they ask, told in list
// order, a removal moving the last one into the freed place, and a destroyed
// listener never told again.
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/World/GameHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Log shared by all listeners of a test: each told listener appends its name, so the order of the
// entries is the order of the calls.
std::vector<std::string> heard;

// Has no unregistering code of its own; ADestroyedListenerLeavesTheList relies on the base class
// for that.
class CNamedListener : public IExplosionListener {
public:
	explicit CNamedListener(std::string n) : name(std::move(n)) {}
	void ExplosionOccurred(const CExplosionParams&) override { heard.push_back(name); }
	std::string name;
};

class ExplosionListenerTest : public ::testing::Test {
protected:
	void SetUp() override { heard.clear(); }
	void TearDown() override { heard.clear(); }

	// Clears the log before firing and returns a copy of it, so a result holds the calls of this
	// one event.
	static std::vector<std::string> Fire()
	{
		heard.clear();
		static const DamageArray damages;
		const CExplosionParams params = {
		    .pos = float3(),
		    .dir = float3(),
		    .damages = damages,
		    .weaponDef = nullptr,
		    .owner = nullptr,
		    .hitObject = ExplosionHitObject(),
		    .craterAreaOfEffect = 0.0f,
		    .damageAreaOfEffect = 0.0f,
		    .edgeEffectiveness = 0.0f,
		    .explosionSpeed = 0.0f,
		    .effectScale = 0.0f,
		    .groundDeformation = 0.0f,
		    .impactOnly = false,
		    .spareOwner = false,
		    .makeCrater = false,
		    .projectileID = -1,
		};
		CExplosionCreator::FireExplosionEvent(params);
		return heard;
	}
};
} // namespace

TEST_F(ExplosionListenerTest, AListenerIsToldOnceInListOrderAndARemovalMovesTheLastIntoItsPlace)
{
	CNamedListener a("A");
	CNamedListener b("B");
	CNamedListener c("C");
	// A and B ask twice. The repeats must neither add an entry nor move the first one, so the
	// order stays A, B, C.
	for (CNamedListener* l : {&a, &b, &a, &c, &b})
		CExplosionCreator::AddExplosionListener(l);
	EXPECT_EQ(Fire(), (std::vector<std::string>{"A", "B", "C"}));

	CExplosionCreator::RemoveExplosionListener(&a);
	// With A gone from slot 0, the last entry C fills it: C, B and not B, C.
	EXPECT_EQ(Fire(), (std::vector<std::string>{"C", "B"}));
	CExplosionCreator::RemoveExplosionListener(&a);
	EXPECT_EQ(Fire(), (std::vector<std::string>{"C", "B"})) << "removing an unknown listener changes nothing";
	CExplosionCreator::RemoveExplosionListener(&b);
	CExplosionCreator::RemoveExplosionListener(&c);
	// The list is static and outlives the test, so it has to be empty again here.
	EXPECT_TRUE(CExplosionCreator::explosionListeners.empty());
}

TEST_F(ExplosionListenerTest, ADestroyedListenerLeavesTheList)
{
	CNamedListener kept("kept");
	CExplosionCreator::AddExplosionListener(&kept);
	{
		// The inner scope destroys this listener without a RemoveExplosionListener call; a pointer
		// left in the list would make the next Fire call a dead object.
		auto gone = std::make_unique<CNamedListener>("gone");
		CExplosionCreator::AddExplosionListener(gone.get());
		EXPECT_EQ(Fire(), (std::vector<std::string>{"kept", "gone"}));
	}
	EXPECT_EQ(Fire(), (std::vector<std::string>{"kept"}));
	CExplosionCreator::RemoveExplosionListener(&kept);
}
