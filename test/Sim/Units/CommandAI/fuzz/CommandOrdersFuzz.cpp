// Gives arbitrary orders to a mobile unit, a loaded transport (landing,
// dropping or land-flooding its passengers), a factory and a passenger: the
// command ids of the mobile, transport, factory and wait orders or any other,
// any option bits, and zero to eight parameters that are raw bytes, the ids of
// the units about, NaN, infinities or huge values. Each order is followed by a
// slow update of its unit, and the input by two seconds of the unit handler's
// frames. A fighter and a hovering gunship take orders too, and their tuning
// keys any value, NaN and infinities included. The fuzz world has no map
// information, which the ground move type's terrain tests read: ground units
// walk straight to their goals instead. Nothing may crash, hang or overflow.
#include "FuzzStraightMoveType.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {weaponType = 'Cannon', range = 200, weaponVelocity = 300, reloadTime = 1,
		damage = {default = 10}}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		rover = {speed = 30, turnRate = 1024, canMove = true, movementClass = 'tank2', buildCostMetal = 10,
			health = 100, objectName = 'm.q3o', weapons = {'gun'}, fireState = 2, category = 'ground',
			canManualFire = true, strafeToAttack = true, canSelfDestruct = true},
		carrier = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', transportCapacity = 4, transportMass = 10000},
		dropper = {speed = 60, canMove = true, canFly = true, buildCostMetal = 10, health = 100, objectName = 'm.q3o',
			transportCapacity = 4, transportMass = 10000, transportUnloadMethod = 1},
		flooder = {speed = 60, canMove = true, canFly = true, buildCostMetal = 10, health = 100, objectName = 'm.q3o',
			transportCapacity = 4, transportMass = 10000, transportUnloadMethod = 2, unloadSpread = 0},
		walker = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', mass = 50},
		yard = {builder = true, workerTime = 10, buildDistance = 100, canMove = true, footprintX = 2, footprintZ = 2,
			yardMap = 'oooo', buildOptions = {'walker', 'rover', 'capped'}, objectName = 'm.q3o', buildCostMetal = 10,
			canRepeat = true},
		fighter = {speed = 300, canMove = true, canFly = true, buildCostMetal = 10, health = 100, objectName = 'm.q3o',
			weapons = {'gun'}, fireState = 2, moveState = 2, cruiseAltitude = 80, maxAcc = 0.2, maxDec = 0.1,
			maxRudder = 0.004, maxElevator = 0.01, maxAileron = 0.015, turnRadius = 300, canLoopbackAttack = true},
		gunship = {speed = 120, canMove = true, canFly = true, hoverAttack = true, airStrafe = true, buildCostMetal = 10,
			health = 100, objectName = 'm.q3o', weapons = {'gun'}, fireState = 2, cruiseAltitude = 60, turnRate = 600},
		capped = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, objectName = 'm.q3o',
			maxThisUnit = 0},
	},
})";

/// The order ids these command AIs take, and a few they leave to the base.
constexpr std::array<int, 30> Ids = {
    CMD_STOP,         CMD_INSERT,       CMD_REMOVE,         CMD_WAIT,         CMD_TIMEWAIT,       CMD_DEATHWAIT,
    CMD_SQUADWAIT,    CMD_GATHERWAIT,   CMD_MOVE,           CMD_PATROL,       CMD_FIGHT,          CMD_ATTACK,
    CMD_AREA_ATTACK,  CMD_GUARD,        CMD_LOAD_UNITS,     CMD_LOAD_ONTO,    CMD_UNLOAD_UNITS,   CMD_UNLOAD_UNIT,
    CMD_MANUALFIRE,   CMD_AUTOREPAIRLEVEL, CMD_IDLEMODE,    CMD_REPEAT,       CMD_FIRE_STATE,     CMD_MOVE_STATE,
    CMD_SELFD,        CMD_RECLAIM,      CMD_REPAIR,         CMD_RESURRECT,    CMD_CAPTURE,        CMD_STOCKPILE,
};
constexpr const char* Transports[] = {"carrier", "dropper", "flooder"};
/// The aircraft tuning keys of both kinds, and one neither knows.
constexpr const char* AirKeys[] = {"wantedHeight", "collide", "useSmoothMesh", "loopbackAttack", "maneuverBlockTime",
                                   "turnRadius", "accRate", "maxAcc", "decRate", "maxDec", "maxBank", "maxPitch",
                                   "maxAileron", "maxElevator", "maxRudder", "attackSafetyDistance", "myGravity",
                                   "dontLand", "airStrafe", "bankingAllowed", "turnRate", "altitudeRate",
                                   "currentBank", "currentPitch", "maxDrift", "maxSpeed", "maxWantedSpeed", "none"};

CUnit* Load(const char* def, float x, float z, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(def);
	p.pos = float3(x, 5.0f, z);
	p.teamID = team;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	if (u == nullptr)
		std::abort();
	WalkStraight(u);
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
		u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	return u;
}

float ReadParam(CFuzzReader& in, const std::vector<int>& unitIDs);

/// Sets one tuning key of the aircraft to a value of the kind the key takes.
void SetAirMember(CFuzzReader& in, CUnit* aircraft, const std::vector<int>& unitIDs)
{
	AMoveType* mt = aircraft->moveType;
	const uint32_t key = AMoveType::MemberKey(AirKeys[in.Byte() % std::size(AirKeys)]);
	if (mt->GetMemberKind(key) == AMoveType::MemberKind::Flag) {
		bool flag = (in.Byte() & 1) != 0;
		mt->SetMemberValue(key, &flag);
	} else {
		float number = ReadParam(in, unitIDs);
		mt->SetMemberValue(key, &number);
	}
}

float ReadParam(CFuzzReader& in, const std::vector<int>& unitIDs)
{
	switch (in.Byte() % 8) {
	case 0:
		return in.Float();
	case 1:
		return float(unitIDs[in.Byte() % unitIDs.size()]);
	case 2:
		return std::numeric_limits<float>::quiet_NaN();
	case 3:
		return ((in.Byte() & 1) != 0) ? std::numeric_limits<float>::infinity()
		                               : -std::numeric_limits<float>::infinity();
	case 4:
		return ((in.Byte() & 1) != 0) ? 3.0e38f : -3.0e38f;
	case 5:
		// a feature id past the unit limit, or a tag a queue gave out
		return float(unitHandler->MaxUnits() + in.Byte());
	default:
		return float(in.Byte()) * 2.0f;
	}
}

int ReadID(CFuzzReader& in)
{
	const uint8_t kind = in.Byte();
	if (kind < 200)
		return Ids[kind % Ids.size()];
	if (kind < 240)
		return -int(1 + kind % 8);
	return static_cast<int>(in.Word());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	gs->frameNum = 0;
	gs->paused = false;

	CFuzzReader in(data, size);
	CUnit* transport = Load(Transports[in.Byte() % 3], 250.0f, 250.0f, 0);
	CUnit* yard = Load("yard", 350.0f, 350.0f, 0);
	// by id: an order may kill a unit (self-destruction, an attack)
	std::vector<int> unitIDs = {Load("rover", 150.0f, 150.0f, 0)->id, transport->id, yard->id,
	                            Load("rover", 400.0f, 150.0f, 1)->id, Load("walker", 300.0f, 150.0f, 0)->id};
	for (int i = 0; i < 3; ++i) {
		CUnit* walker = Load("walker", 200.0f + 20.0f * float(i), 300.0f, 0);
		transport->AttachUnit(walker, -1, true);
		unitIDs.push_back(walker->id);
	}
	const int yardID = yard->id;
	CUnit* fighter = Load("fighter", 500.0f, 300.0f, 0);
	CUnit* gunship = Load("gunship", 300.0f, 450.0f, 1);
	unitIDs.push_back(fighter->id);
	unitIDs.push_back(gunship->id);
	const int aircraftIDs[] = {fighter->id, gunship->id};

	for (int order = 0; order < 64 && in.More(); ++order) {
		CUnit* u = unitHandler->GetUnit(unitIDs[in.Byte() % unitIDs.size()]);
		Command c(ReadID(in), in.Byte());
		const unsigned numParams = in.Byte() % 9;
		for (unsigned p = 0; p < numParams; ++p)
			c.PushParam(ReadParam(in, unitIDs));
		c.SetTimeOut((in.Byte() & 1) != 0 ? gs->frameNum + in.Byte() : INT32_MAX);
		const bool fromSynced = (in.Byte() & 1) != 0;
		if (u == nullptr || u->isDead)
			continue;
		u->commandAI->GiveCommand(c, fromSynced);
		gs->frameNum += 1 + in.Byte() % 16;
		if (u->commandAI != nullptr)
			u->commandAI->SlowUpdate();
		if ((in.Byte() & 3) == 0) {
			CUnit* aircraft = unitHandler->GetUnit(aircraftIDs[in.Byte() & 1]);
			if (aircraft != nullptr && !aircraft->isDead)
				SetAirMember(in, aircraft, unitIDs);
		}
		CUnit* factory = unitHandler->GetUnit(yardID);
		if ((in.Byte() & 3) == 0 && factory != nullptr) {
			if (CFactoryCAI* fai = dynamic_cast<CFactoryCAI*>(factory->commandAI); fai != nullptr)
				fai->FactoryFinishBuild(Command(-int(1 + in.Byte() % 4), in.Byte()));
		}
	}
	for (int frame = 0; frame < 60; ++frame) {
		gs->frameNum += 1;
		unitHandler->Update();
	}

	ClearFuzzInput();
	return 0;
}
