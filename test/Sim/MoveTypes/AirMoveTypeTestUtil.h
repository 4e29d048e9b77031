// Fixture of the aircraft tests: the mobile command AI's world (sight,
// projectiles, the game helper, straight-line paths and a frame step) with
// aircraft of every kind (a fighter that loops back, a bomber, an unarmed
// glider, a strafing gunship, a flying builder and a transport), anti-air and
// ground targets. Main test thread only.
#pragma once

#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Units/CommandAI/MobileCAITestUtil.h"

// The tests depend on details in this table. Weapon names in a unit must match a key under
// WeaponDefs, and the movement class 'tank2' of the rover and the target is not defined here, so
// the base fixture has to supply it. The fighter sets collide = true, which the look-out tests
// need, while the glider leaves it out and serves as the unit to be found. The lifter has no
// hoverAttack, yet the tests treat it as a hovering aircraft just like the gunship, which has it.
// The flak and the bunker have a yard map and no speed, so they stay put.
inline constexpr const char* AirTestDefs = R"(UnitDefs = {
	fighter = {name = 'Fighter', health = 400, mass = 100, speed = 300, canFly = true, canMove = true,
		cruiseAltitude = 100, maxAcc = 0.25, maxDec = 0.1, maxRudder = 0.004, maxElevator = 0.01, maxAileron = 0.015,
		turnRadius = 400, wingAngle = 0.08, crashDrag = 0.005, frontToSpeed = 0.1, speedToFront = 0.07,
		myGravity = 0.4, maxBank = 0.8, maxPitch = 0.45, canLoopbackAttack = true, collide = true,
		weapons = {'aagun'}, fireState = 2, moveState = 2, sightDistance = 800, airSightDistance = 1200,
		radarDistance = 4000, objectName = 'm.q3o', buildCostMetal = 50, footprintX = 2, footprintZ = 2,
		category = 'air'},
	interceptor = {name = 'Interceptor', health = 400, mass = 100, speed = 300, canFly = true, canMove = true,
		cruiseAltitude = 100, maxAcc = 0.25, maxDec = 0.1, maxRudder = 0.004, maxElevator = 0.01, maxAileron = 0.015,
		turnRadius = 400, canLoopbackAttack = true, weapons = {'longaa'}, fireState = 2, moveState = 2,
		sightDistance = 800, radarDistance = 4000, objectName = 'm.q3o', buildCostMetal = 50, footprintX = 2,
		footprintZ = 2, category = 'air'},
	bomber = {name = 'Bomber', health = 600, mass = 200, speed = 240, canFly = true, canMove = true,
		cruiseAltitude = 120, maxAcc = 0.2, maxDec = 0.1, maxRudder = 0.004, maxElevator = 0.01, maxAileron = 0.012,
		turnRadius = 500, wingAngle = 0.08, crashDrag = 0.005, frontToSpeed = 0.1, speedToFront = 0.07,
		myGravity = 0.4, maxBank = 0.8, maxPitch = 0.45, canLoopbackAttack = true, collide = true,
		weapons = {'bomb'}, fireState = 2, moveState = 1, sightDistance = 800, radarDistance = 4000,
		objectName = 'm.q3o', buildCostMetal = 50, footprintX = 2, footprintZ = 2, category = 'air'},
	glider = {name = 'Glider', health = 300, mass = 100, speed = 200, canFly = true, canMove = true,
		cruiseAltitude = 80, maxAcc = 0.2, maxDec = 0.1, maxRudder = 0.004, maxElevator = 0.01, maxAileron = 0.015,
		turnRadius = 300, wingAngle = 0.08, crashDrag = 0.005, frontToSpeed = 0.1, speedToFront = 0.07,
		myGravity = 0.4, maxBank = 0.8, maxPitch = 0.45, canLoopbackAttack = true,
		objectName = 'm.q3o', buildCostMetal = 50, footprintX = 2, footprintZ = 2, category = 'air'},
	gunship = {name = 'Gunship', health = 800, mass = 150, speed = 150, canFly = true, canMove = true, hoverAttack = true,
		cruiseAltitude = 80, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 3, turnRate = 600, airStrafe = true,
		bankingAllowed = true, collide = true, weapons = {'shell'}, fireState = 2, moveState = 2,
		sightDistance = 600, radarDistance = 4000, objectName = 'm.q3o', buildCostMetal = 50,
		footprintX = 2, footprintZ = 2, category = 'air'},
	airbuilder = {name = 'AirBuilder', health = 300, mass = 100, speed = 120, canFly = true, canMove = true,
		builder = true, workerTime = 10, buildDistance = 100, cruiseAltitude = 60, maxAcc = 0.2, maxDec = 0.2,
		verticalSpeed = 2, turnRate = 800, bankingAllowed = true, objectName = 'm.q3o', buildCostMetal = 50,
		footprintX = 2, footprintZ = 2, category = 'air'},
	lifter = {name = 'Lifter', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportMass = 10000,
		sightDistance = 400, category = 'air'},
	flak = {name = 'Flak', health = 2000, footprintX = 2, footprintZ = 2, yardMap = 'oooo', objectName = 'm.q3o',
		buildCostMetal = 20, weapons = {'aagun'}, fireState = 2, sightDistance = 600, airSightDistance = 900,
		radarDistance = 4000, category = 'ground'},
	rover = {name = 'Rover', health = 3000, mass = 200, speed = 90, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		weapons = {'shell'}, sightDistance = 400, radarDistance = 4000, fireState = 2, moveState = 1,
		category = 'ground'},
	target = {name = 'Target', health = 500, mass = 200, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		sightDistance = 400, fireState = 0, category = 'ground'},
	bunker = {name = 'Bunker', health = 1000, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
		objectName = 'm.q3o', buildCostMetal = 20, category = 'ground'},
},
WeaponDefs = {noweapon = {},
	shell = {weaponType = 'Cannon', turret = true, range = 400, weaponVelocity = 450, reloadTime = 1, areaOfEffect = 16,
		edgeEffectiveness = 1, impulseFactor = 0, damage = {default = 100}},
	aagun = {weaponType = 'Cannon', turret = true, range = 500, weaponVelocity = 800, reloadTime = 0.5,
		areaOfEffect = 24, edgeEffectiveness = 1, impulseFactor = 0, canAttackGround = true, damage = {default = 40}},
	longaa = {weaponType = 'Cannon', turret = true, range = 2500, weaponVelocity = 2000, reloadTime = 0.5,
		areaOfEffect = 24, edgeEffectiveness = 1, impulseFactor = 0, damage = {default = 40}},
	bomb = {weaponType = 'AircraftBomb', range = 200, reloadTime = 2, areaOfEffect = 64, edgeEffectiveness = 1,
		impulseFactor = 0, damage = {default = 150}},
})";

// Keeps no state of its own: GoogleTest makes a new fixture object and runs SetUp for every test,
// so units spawned in one test are not meant to be used in another.
class CAirWorldTest : public CMobileWorldTest {
protected:
	// The last low column of the height map. The test x <= 32 includes both ends, so columns 0 to
	// 32 lie at -20 (raw height 0) and the ground climbs to GroundHeight (raw 65535) between
	// columns 32 and 33. At 8 world units a square, flat land starts at x = 264, so a test that
	// needs level ground should spawn beyond that.
	static constexpr int SeaSquares = 32;

	// Replaces the base fixture's SetUp without calling it, so whatever an aircraft test needs
	// from the world has to be prepared here.
	void SetUp() override
	{
		TarnelMath::Init();
		// A strip of sea (squares x <= SeaSquares lie at -20), the rest flat land at GroundHeight.
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int x, int) { return uint16_t(x <= SeaSquares ? 0 : 65535); },
		               -20.0f, GroundHeight),
		           AirTestDefs);
		// Comes after the world and its definitions are loaded and before Restart, so that the
		// setup is in place by the time Restart runs.
		FillSetup({0, 1}, 2, 16000);
		Restart(1);
	}

	/// A finished aircraft of the named definition, landed at (x, z).
	CUnit* SpawnAir(const std::string& name, float x, float z, int team = 0) { return SpawnSeen(name, x, z, team); }
	/// The same, already flying at its wanted height, facing +z.
	CUnit* SpawnFlying(const std::string& name, float x, float z, int team = 0)
	{
		CUnit* u = SpawnAir(name, x, z, team);
		auto* air = static_cast<AAirMoveType*>(u->moveType);
		// The state changes come before the lift, so that wantedHeight is read below as it stands
		// in flight and not as it stood while the aircraft was landed.
		air->SetState(AAirMoveType::AircraftState::Flying);
		air->SetState(AAirMoveType::AircraftState::Flying);
		// The wanted height is added to the surface, not to the sea bed: over the strip at -20 the
		// base is the water level 0, while on land it is GroundHeight. Only the height changes; x,
		// z and the heading stay as spawned. A test that later moves the aircraft sideways has to
		// call quadField.MovedUnit itself.
		u->Move(float3(x, CGround::GetHeightAboveWater(x, z) + air->wantedHeight, z), false);
		return u;
	}
	// These three casts are unchecked, so the caller must pick the one that fits the definition:
	// Strafe on a gunship or Hover on a fighter is undefined behaviour. They also fail to hold
	// while a unit is under script control, because EnableScriptMoveType puts a CScriptMoveType in
	// moveType. The const on the unit does not extend to its move type, which the tests change
	// freely through the result.
	static CStrafeAirMoveType* Strafe(const CUnit* u) { return static_cast<CStrafeAirMoveType*>(u->moveType); }
	static CHoverAirMoveType* Hover(const CUnit* u) { return static_cast<CHoverAirMoveType*>(u->moveType); }
	static AAirMoveType* Air(const CUnit* u) { return static_cast<AAirMoveType*>(u->moveType); }
};
