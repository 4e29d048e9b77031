// The helper's weapon target lists against a plain reading of the rule on a
// varied field: every unit of every hostile ally team in the quads over the
// circle, tested and weighed one by one, then sorted. Both lists must agree in
// units, order and the bits of every weight, with and without a call-in that
// vetoes and rescales targets.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace {
using Targets = std::vector<std::pair<float, CUnit*>>;

/// The answer to the weapon-target call-in, which the reference asks the same way: vetoes
/// every fifth unit and scales the others' weights by their id; when `shrunk` is set, each
/// answer also shortens that weapon's range, so the candidates after it are judged by the
/// range as the call-in left it.
CWeapon* shrunk = nullptr;
bool CallInAnswer(unsigned targetID, float* weight)
{
	if (shrunk != nullptr)
		shrunk->UpdateRange(shrunk->range * 0.97f);
	if (targetID % 5 == 0)
		return false;
	*weight *= 1.0f + static_cast<float>(targetID % 3);
	return true;
}

class CTargetVetoer : public CEventClient {
public:
	CTargetVetoer() : CEventClient("TargetVetoer", 2, true)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "AllowWeaponTarget"));
	}
	~CTargetVetoer() override { eventHandler.RemoveClient(this); }
	CTargetVetoer(const CTargetVetoer&) = delete;
	CTargetVetoer& operator=(const CTargetVetoer&) = delete;

	bool AllowWeaponTarget(unsigned, unsigned targetID, unsigned, unsigned, float* weight) override
	{
		return CallInAnswer(targetID, weight);
	}
};

float DamageFor(const CWeapon& w, int armorType)
{
	const std::vector<float>& d = w.damages->damages;
	if (d.empty())
		return 0.0f;
	return (armorType >= 0 && static_cast<std::size_t>(armorType) < d.size()) ? d[static_cast<std::size_t>(armorType)]
	                                                                          : d[0];
}

float NaNLast(float w)
{
	return std::isnan(w) ? std::numeric_limits<float>::infinity() : w;
}

/// The weight of one candidate read straight from the rule, or NaN when it is not a target.
float ReferenceWeight(const CWeapon& wpn, const CUnit* u, const CUnit* avoid, const CUnit* lastAttacker, float dps)
{
	const CUnit* owner = wpn.owner;
	const WeaponDef* def = wpn.weaponDef;
	const float none = std::numeric_limits<float>::quiet_NaN();
	if (!wpn.TestTarget(float3(), SWeaponTarget(const_cast<CUnit*>(u), false, false)))
		return none;
	const uint8_t los = u->losStatus[owner->allyteam];
	float w = (u == avoid) ? 10.0f : 1.0f;
	float3 at;
	if ((los & CUnit::LOS_INLOS) != 0) {
		at = u->aimPos;
	} else if ((los & CUnit::LOS_INRADAR) != 0) {
		at = wpn.GetUnitPositionWithError(u);
		w = w * 10.0f;
	} else {
		return none;
	}
	const float r = wpn.GetRange2D(wpn.autoTargetRangeBoost, (at.y - wpn.aimFromPos.y) * def->heightmod);
	const float dx = owner->pos.x - at.x;
	const float dz = owner->pos.z - at.z;
	const float sq = dx * dx + dz * dz;
	if (sq > r * r)
		return none;
	const float d = std::sqrt(sq);
	const float3 dir = (at - owner->pos).SafeNormalized();
	const float m = (1.0f - wpn.weaponDir.dot(dir)) * wpn.weaponAimAdjustPriority + 1.0f;
	w = (def->proximityPriority * d + r * 0.4f + 100.0f) * (m * m) * w;
	if (d > wpn.range)
		w = w * 100000.0f;
	if ((los & CUnit::LOS_INLOS) == 0) {
		w = w * (dps + 10000.0f);
	} else {
		w = w * (u->health + dps);
		const float limit = modInfo.paralyzeOnMaxHealth ? u->maxHealth : u->health;
		if (wpn.damages->paralyzeDamageTime != 0 && u->paralyzeDamage > limit)
			w = w * 4.0f;
	}
	if ((los & CUnit::LOS_PREVLOS) != 0) {
		w = w / (std::max(0.0001f, u->curArmorMultiple * DamageFor(wpn, u->armorType)) * u->power);
		if ((static_cast<unsigned>(u->category) & wpn.badTargetCategory) != 0)
			w = w * 100.0f;
		if ((u->physicalState & CSolidObject::PHYS_CRASHING) != 0)
			w = w * 1000.0f;
		if (u == lastAttacker)
			w = w * 0.5f;
	}
	return NaNLast(w);
}

/// Every unit of every hostile ally team in the quads over the search circle, each once in
/// the visiting order, tested and weighed, then sorted stably by weight.
Targets ReferenceTargets(const CWeapon& wpn, const CUnit* avoid, bool withCallIn)
{
	const CUnit* owner = wpn.owner;
	const WeaponDef* def = wpn.weaponDef;
	const CUnit* lastAttacker = (owner->lastAttackFrame + 199 < gs->frameNum) ? owner->lastAttacker : nullptr;
	const float radius = (wpn.aimFromPos.y - std::max(0.0f, readMap->GetCurrMinHeight())) * def->heightmod +
	                     wpn.range + wpn.autoTargetRangeBoost;
	const float dps = static_cast<float>(wpn.salvoSize) * wpn.damages->damages[0] /
	                  static_cast<float>(wpn.reloadTime) * 30.0f;
	QuadFieldQuery qfq;
	quadField.GetQuads(qfq, owner->pos, radius);
	std::set<const CUnit*> visited;
	Targets out;
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		if (teamHandler.IsAlly(owner->allyteam, a))
			continue;
		for (const int qi : *qfq.quads) {
			for (CUnit* u : quadField.GetQuad(qi).teamUnits[a]) {
				if (!visited.insert(u).second)
					continue;
				float w = ReferenceWeight(wpn, u, avoid, lastAttacker, dps);
				if (std::isnan(w) || (withCallIn && !CallInAnswer(static_cast<unsigned>(u->id), &w)))
					continue;
				out.emplace_back(NaNLast(w), u);
			}
		}
	}
	std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
	return out;
}

/// A small generator of the test's own, so the field does not depend on the synced one.
class Draws {
public:
	float Next(float lo, float hi)
	{
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return lo + (hi - lo) * static_cast<float>(state >> 40) / static_cast<float>(1u << 24);
	}
	int Pick(int n) { return std::min(n - 1, static_cast<int>(Next(0.0f, static_cast<float>(n)))); }

private:
	uint64_t state = 12345;
};

class WeaponTargetSearchTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		// four ally teams; ally team 0 takes ally team 1 for a friend, not the other way round
		FillSetup({0, 1, 2, 3, 3}, 4, 10000);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Projectiles,
		                               ESimService::GameHelper}));
		teamHandler.SetAllied(0, 1, true);
		gs->frameNum = 600;
		PlaceField();
		ArmShooters();
	}

	/// 240 tanks of all five teams at every height from pits to the air, of three categories,
	/// seen, on radar only (with a position error), known from before or never seen by each
	/// ally team, some paralysed, neutral, crashing or weakened; half stand on the ground so
	/// that many share a height.
	void PlaceField()
	{
		Draws draw;
		constexpr uint8_t Sights[] = {0, CUnit::LOS_INRADAR, CUnit::LOS_INLOS | CUnit::LOS_INRADAR,
		                              CUnit::LOS_INLOS | CUnit::LOS_PREVLOS | CUnit::LOS_INRADAR,
		                              CUnit::LOS_INRADAR | CUnit::LOS_PREVLOS};
		for (int i = 0; i < 240; ++i) {
			CUnit* u = Spawn("tank", draw.Next(16.0f, 1008.0f), draw.Next(16.0f, 1008.0f), i % 5);
			ASSERT_NE(u, nullptr);
			if (i % 2 == 1)
				u->ForcedMove(float3(u->pos.x, draw.Next(-160.0f, 260.0f), u->pos.z));
			u->category = 1 << draw.Pick(3);
			for (int a = 0; a < 4; ++a)
				u->StoreLosStatus(a, Sights[draw.Pick(5)]);
			const float3 error(draw.Next(-1.0f, 1.0f), 0.0f, draw.Next(-1.0f, 1.0f));
			u->SetPosErrorParams(error, u->GetPosErrorDelta());
			u->health = draw.Next(1.0f, 3000.0f);
			u->paralyzeDamage = (i % 7 == 0) ? 4000.0f : 0.0f;
			u->neutral = (i % 11 == 0);
			u->curArmorMultiple = (i % 13 == 0) ? 0.0f : 1.0f;
			u->power = (i % 17 == 0) ? 0.0f : draw.Next(10.0f, 500.0f);
			if (i % 19 == 0)
				u->physicalState |= CSolidObject::PHYS_CRASHING;
			units.push_back(u);
		}
	}

	/// Shooters of teams 0, 2 and 3: cannons with and without a boosted reach, a laser that
	/// prefers its aim direction, a paralyser that may take only two categories and shuns one.
	void ArmShooters()
	{
		WeaponDef& cannon = NewDef();
		cannon.range = 320.0f;
		cannon.heightmod = 0.8f;
		WeaponDef& laser = NewDef("LaserCannon");
		laser.projectileType = 128;
		laser.range = 280.0f;
		laser.projectilespeed = 30.0f;
		laser.proximityPriority = 2.0f;
		WeaponDef& paralyser = NewDef("LaserCannon");
		paralyser.projectileType = 128;
		paralyser.range = 360.0f;
		paralyser.damages.paralyzeDamageTime = 10;
		paralyser.damages.SetDefaultDamage(40.0f);

		UnitDefWeapon picky;
		picky.onlyTargetCat = 1 | 2;
		picky.badTargetCat = 2;
		picky.weaponAimAdjustPriority = 3.0f;
		const struct {
			int unit;
			const WeaponDef* def;
			UnitDefWeapon slot;
			float boost;
		} arms[] = {{0, &cannon, {}, 0.0f},     {2, &cannon, {}, 150.0f},  {3, &laser, picky, 0.0f},
		            {5, &paralyser, picky, 0.0f}, {7, &cannon, picky, 60.0f}, {8, &laser, {}, 200.0f}};
		for (const auto& arm : arms) {
			CUnit* owner = units[static_cast<std::size_t>(arm.unit)];
			CWeapon* w = Arm(owner, *arm.def, arm.slot);
			w->autoTargetRangeBoost = arm.boost;
			w->UpdateWeaponVectors();
			owner->lastAttacker = units[static_cast<std::size_t>(arm.unit + 10)];
			owner->lastAttackFrame = 100;
			weapons.push_back(w);
		}
	}

	/// The search's list and the reference's, unit by unit and bit by bit; with `shrinking`,
	/// the call-in shortens the searching weapon's range each time (put back before each list).
	void ExpectSameAsReference(bool withCallIn, bool shrinking = false)
	{
		std::size_t total = 0;
		for (CWeapon* w : weapons) {
			const float range = w->range;
			shrunk = shrinking ? w : nullptr;
			for (const CUnit* avoid : {static_cast<const CUnit*>(nullptr), static_cast<const CUnit*>(units[1])}) {
				SCOPED_TRACE("owner " + std::to_string(w->owner->id) + (avoid != nullptr ? ", avoiding" : ""));
				w->UpdateRange(range);
				const Targets expected = ReferenceTargets(*w, avoid, withCallIn);
				w->UpdateRange(range);
				Targets got;
				const std::size_t found = CGameHelper::GenerateWeaponTargets(w, avoid, got);
				w->UpdateRange(range);
				ASSERT_EQ(found, expected.size());
				for (std::size_t i = 0; i < got.size(); ++i) {
					EXPECT_EQ(got[i].second, expected[i].second) << "at " << i;
					EXPECT_EQ(std::bit_cast<uint32_t>(got[i].first), std::bit_cast<uint32_t>(expected[i].first))
					    << "at " << i << ": " << got[i].first << " against " << expected[i].first;
				}
				total += got.size();
			}
			shrunk = nullptr;
		}
		// the field is rich enough to tell a search that finds nothing from one that is right
		EXPECT_GT(total, 5u * weapons.size());
	}

	std::vector<CUnit*> units;
	std::vector<CWeapon*> weapons;
};
} // namespace

TEST_F(WeaponTargetSearchTest, ListsEqualAPlainReadingOfTheRuleWithAndWithoutACallIn)
{
	ExpectSameAsReference(false);
	{
		const CTargetVetoer vetoer;
		ExpectSameAsReference(true);
		ExpectSameAsReference(true, true);
	}
	// a weapon changed between two searches is weighed by what it is now
	for (CWeapon* w : weapons) {
		w->UpdateRange(w->range * 0.5f);
		w->autoTargetRangeBoost += 40.0f;
	}
	ExpectSameAsReference(false);
}

namespace {
/// A search that finds nothing, then a change, then the same frame's search again: unless
/// nothing changed, the second search must find the enemy the change brought within its
/// reach. While the slow update counts writes, a later search of the frame may take an
/// earlier one's empty answer; every change here is one it must not miss.
struct EmptySearchCase {
	const char* name;
	/// Where the enemy stands from the shooter, along x, before the change.
	float enemyAt;
	void (*before)(CUnit* shooter, CWeapon* w, CUnit* enemy);
	void (*change)(CUnit* shooter, CWeapon* w, CUnit* enemy);
	bool findsAfter;
};

void Nothing(CUnit*, CWeapon*, CUnit*) {}

const EmptySearchCase EmptySearchCases[] = {
    {"nothing changes", 400.0f, Nothing, Nothing, false},
    {"the enemy steps into reach", 400.0f, Nothing,
     [](CUnit* s, CWeapon*, CUnit* e) { e->ForcedMove(float3(s->pos.x + 250.0f, e->pos.y, e->pos.z)); }, true},
    {"the shooter steps up to the enemy", 400.0f, Nothing,
     [](CUnit* s, CWeapon* w, CUnit*) {
	     s->ForcedMove(float3(s->pos.x + 150.0f, s->pos.y, s->pos.z));
	     w->UpdateWeaponVectors();
     },
     true},
    {"the enemy comes into sight", 250.0f, [](CUnit*, CWeapon*, CUnit* e) { e->StoreLosStatus(0, 0); },
     [](CUnit*, CWeapon*, CUnit* e) { e->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_INRADAR); }, true},
    {"the weapon reaches further", 400.0f, Nothing, [](CUnit*, CWeapon* w, CUnit*) { w->UpdateRange(450.0f); },
     true},
    {"its reach is boosted", 400.0f, Nothing, [](CUnit*, CWeapon* w, CUnit*) { w->autoTargetRangeBoost = 150.0f; },
     true},
    {"it may take the enemy's category", 250.0f, [](CUnit*, CWeapon* w, CUnit*) { w->onlyTargetCategory = 0; },
     [](CUnit*, CWeapon* w, CUnit*) { w->onlyTargetCategory = ~0u; }, true},
    {"the shooter fires at the neutral enemy", 250.0f, [](CUnit*, CWeapon*, CUnit* e) { e->SetNeutral(true); },
     [](CUnit* s, CWeapon*, CUnit*) { s->fireState = CUnit::FIRESTATE_FIREATNEUTRAL; }, true},
    {"the alliance ends", 250.0f, [](CUnit*, CWeapon*, CUnit*) { teamHandler.SetAllied(0, 1, true); },
     [](CUnit*, CWeapon*, CUnit*) { teamHandler.SetAllied(0, 1, false); }, true},
    // Out of reach only for the height it aimed from: far below its target, a shell falls short.
    {"the aim point comes up", 250.0f, [](CUnit*, CWeapon* w, CUnit*) { w->aimFromPos.y -= 1000.0f; },
     [](CUnit*, CWeapon* w, CUnit*) { w->aimFromPos.y += 1000.0f; }, true},
};

class EmptyTargetSearchTest : public CWeaponWorldTest, public testing::WithParamInterface<EmptySearchCase> {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		FillSetup({0, 1}, 2, 100);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Projectiles,
		                               ESimService::GameHelper}));
		gs->frameNum = 600;
	}
	void TearDown() override
	{
		gs->searchedWritesCounted = false;
		CWeaponWorldTest::TearDown();
	}
};
} // namespace

TEST_P(EmptyTargetSearchTest, ALaterSearchOfTheFrameSeesWhatChangedSinceAnEmptyOne)
{
	const EmptySearchCase& c = GetParam();
	WeaponDef& cannon = NewDef();
	cannon.range = 300.0f;
	CUnit* shooter = SpawnSeen("tank", 300.0f, 500.0f, 0);
	CUnit* enemy = SpawnSeen("tank", 300.0f + c.enemyAt, 500.0f, 1);
	CWeapon* w = Arm(shooter, cannon);
	w->UpdateWeaponVectors();
	c.before(shooter, w, enemy);

	gs->searchedWritesCounted = true;
	Targets found;
	const unsigned firstTag = gs->NextTempNum();
	ASSERT_EQ(CGameHelper::GenerateWeaponTargets(w, nullptr, found), 0u);
	c.change(shooter, w, enemy);
	const std::size_t after = CGameHelper::GenerateWeaponTargets(w, nullptr, found);
	// each search takes one visit tag, whether it walks the quads or not
	EXPECT_EQ(gs->NextTempNum() - firstTag, 3u);
	gs->searchedWritesCounted = false;

	if (c.findsAfter) {
		ASSERT_EQ(after, 1u);
		EXPECT_EQ(found[0].second, enemy);
	} else {
		EXPECT_EQ(after, 0u);
	}
	// the same change with writes not counted: the plain search agrees
	Targets plain;
	EXPECT_EQ(CGameHelper::GenerateWeaponTargets(w, nullptr, plain), after);
}

INSTANTIATE_TEST_SUITE_P(Changes, EmptyTargetSearchTest, testing::ValuesIn(EmptySearchCases),
                         [](const testing::TestParamInfo<EmptySearchCase>& info) {
	                         std::string name = info.param.name;
	                         for (char& ch : name)
		                         ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	                         return name;
                         });
