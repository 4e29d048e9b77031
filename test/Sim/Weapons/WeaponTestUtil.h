// Fixture of the weapon tests: the unit world on flat ground at height 10 with
// projectiles and the game helper, unit definitions without weapons of their
// own (weapons are made in the test from definitions of the test's own), a
// factory creator that records every cannon shell request instead of flying
// it, and an ear on the bus that counts fire sounds. Main test thread only.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDefWeapon.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponLoader.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"
#include "Sim/Units/UnitTestUtil.h"

#include <memory>
#include <vector>

/// Plain units (a tank, a flyer) and one armed with three weapon slots, the third a hole.
inline constexpr const char* WeaponTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 3000, mass = 200, speed = 30, movementClass = 'tank2', footprintX = 1,
		footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, fireState = 2, category = 'ground'},
	flyer = {name = 'Flyer', health = 300, mass = 100, speed = 60, canFly = true, footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 50, category = 'air'},
	armed = {name = 'Armed', health = 3000, mass = 200, speed = 30, movementClass = 'tank2', footprintX = 1,
		footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'shell', 'shell', 'shell', 'shell'},
		category = 'ground'},
}, WeaponDefs = {noweapon = {}, shell = {weaponType = 'Cannon', range = 500, weaponVelocity = 300},
	boom = {areaOfEffect = 64, damage = {default = 50}}})";

class CWeaponWorldTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		// flat at height 10, with a ridge 50 high across x = 288..304, or a lake 40 deep from
		// x = 800 on, when asked for
		const bool ridge = withRidge;
		if (withLake) {
			SetUpWorld(MakeMapSpec(
			               MapSquares, MapSquares, [](int x, int) { return uint16_t((x >= 100) ? 0 : 32768); },
			               -40.0f, 60.0f),
			           WeaponTestDefs);
		} else {
			SetUpWorld(MakeMapSpec(
			               MapSquares, MapSquares,
			               [ridge](int x, int) { return uint16_t((ridge && x >= 36 && x <= 38) ? 32768 : 0); },
			               GroundHeight, GroundHeight + 100.0f),
			           WeaponTestDefs);
		}
		WeaponProjectileFactory::SetCreator(8, &RecordShell);
		shells.clear();
		fireSounds = 0;
		eventHandler.AddClient(&fireSoundEar);
	}
	void TearDown() override
	{
		eventHandler.RemoveClient(&fireSoundEar);
		WeaponProjectileFactory::SetCreator(8, nullptr);
		CUnitWorldTest::TearDown();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Projectiles, ESimService::GameHelper});
	}

	/// A cannon definition of the test's own: range 500, speed 10 per frame, reload 1 s, one
	/// shot per salvo, exact leading, no tolerance limits, no cost.
	WeaponDef& NewDef(const std::string& type = "Cannon")
	{
		defs.push_back(std::make_unique<WeaponDef>());
		WeaponDef& d = *defs.back();
		d.name = "testgun";
		d.type = type;
		d.projectileType = 8;
		d.range = 500.0f;
		d.projectilespeed = 10.0f;
		d.reload = 1.0f;
		d.salvosize = 1;
		d.projectilespershot = 1;
		d.predictBoost = 1.0f;
		d.leadLimit = -1.0f;
		d.maxFireAngle = -1.0f;
		d.heightmod = 1.0f;
		d.heightBoostFactor = -1.0f;
		d.canAttackGround = true;
		d.avoidFriendly = d.avoidFeature = d.avoidNeutral = d.avoidGround = d.avoidCloaked = true;
		d.allowNonBlockingAim = true;
		return d;
	}

	/// Gives the unit a weapon of def in its next slot, set up as the loader does; a slot that
	/// names no target categories may target every one, as a definition's slot without the key.
	static CWeapon* Arm(CUnit* u, const WeaponDef& def, UnitDefWeapon slot = UnitDefWeapon())
	{
		slot.def = &def;
		if (slot.onlyTargetCat == 0)
			slot.onlyTargetCat = ~0u;
		CWeapon* w = CWeaponLoader::GetInstance()->LoadWeapon(u, &def);
		w->weaponNum = static_cast<int>(u->weapons.size());
		u->weapons.push_back(w);
		CWeaponLoader::GetInstance()->InitWeapon(u, w, &slot);
		return w;
	}

	/// A unit of the named definition the other ally team (team 2) sees at every position.
	CUnit* SpawnSeen(const std::string& name, float x, float z, int team)
	{
		CUnit* u = Spawn(name, x, z, team);
		for (int a = 0; a < 2; ++a)
			u->StoreLosStatus(a, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
		return u;
	}

	static CRecordingUnitScript* ScriptOf(const CUnit* u) { return static_cast<CRecordingUnitScript*>(u->script); }

	/// The named call-ins the unit's script received, in order.
	static std::vector<std::string> CallsNamed(const CUnit* u, std::initializer_list<const char*> names)
	{
		std::vector<std::string> out;
		for (const CRecordingUnitScript::Call& c : CRecordingUnitScript::CallsOf(u)) {
			for (const char* n : names) {
				if (c.name == n)
					out.push_back(c.name);
			}
		}
		return out;
	}

	/// Runs the weapon's per-frame update for frames first..last, recording the frames of shots.
	static std::vector<int> FramesOfShots(CWeapon* w, int first, int last)
	{
		std::vector<int> frames;
		for (int f = first; f <= last; ++f) {
			gs->frameNum = f;
			const size_t before = shells.size();
			w->Update();
			if (shells.size() != before)
				frames.push_back(f);
		}
		return frames;
	}

	/// Set before SetUp: the map gets its ridge.
	bool withRidge = false;
	bool withLake = false;
	static inline std::vector<ProjectileParams> shells;
	static inline int fireSounds = 0;
	std::vector<std::unique_ptr<WeaponDef>> defs;

private:
	static CWeaponProjectile* RecordShell(const ProjectileParams& params)
	{
		shells.push_back(params);
		return nullptr;
	}
	struct CFireSoundEar : CEventClient {
		CFireSoundEar() : CEventClient("[FireSoundEar]", 0, false)
		{
			autoLinkEvents = true;
			RegisterLinkedEvents(this);
		}
		void WeaponSoundRaised(const GuiSoundSet&, const CUnit*) override { ++fireSounds; }
	} fireSoundEar;
};
