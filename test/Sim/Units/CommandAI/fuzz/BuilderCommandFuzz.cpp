// Gives arbitrary orders to builders through GiveCommand: a mobile builder of
// every ability on each of two ally teams, a static builder and, now and then,
// any other unit about (a factory, a nanoframe, a tank). The ids are the
// builder command AI's own, the mobile ones it passes on, build orders of
// every definition and of none (any negative id), or any other; with any
// option bits and zero to eight parameters: positions on and off the map,
// unit and feature ids (past the feature table too), NaN, infinities, huge and
// negative values. Each order is followed by slow updates of the builders,
// and the input by two seconds of the units' frames. Features (metal, a resurrectable
// wreck, an unreclaimable statue) lie about, seen by everyone. Nothing may
// crash, hang or overflow, and positions stay numbers.
#include "FuzzStraightMoveType.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "streflop/streflop_math.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {weaponType = 'Cannon', range = 200, weaponVelocity = 300, reloadTime = 1,
		damage = {default = 10}}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {
		rock = {object = 'm.q3o', metal = 60, reclaimTime = 60, health = 100, footprintX = 2, footprintZ = 2},
		crystal = {object = 'm.q3o', energy = 40, reclaimTime = 40, health = 100, autoreclaimable = false},
		statue = {object = 'm.q3o', reclaimable = false, health = 100, footprintX = 2, footprintZ = 2},
		tank_dead = {object = 'm.q3o', metal = 50, reclaimTime = 100, health = 200, resurrectable = 1},
	},
	UnitDefs = {
		worker = {builder = true, workerTime = 120, buildDistance = 128, speed = 30, turnRate = 1200, canMove = true,
			movementClass = 'tank2', health = 500, buildCostMetal = 50, objectName = 'm.q3o', weapons = {'gun'},
			buildOptions = {'depot', 'plant', 'fence', 'capped'}, canResurrect = true, canCapture = true,
			canSelfRepair = true, moveState = 1, corpse = 'tank_dead'},
		nano = {builder = true, workerTime = 120, buildDistance = 160, footprintX = 2, footprintZ = 2, health = 800,
			buildCostMetal = 50, buildOptions = {'depot'}, objectName = 'm.q3o'},
		depot = {health = 1100, buildCostMetal = 145, buildTime = 280, footprintX = 2, footprintZ = 2,
			yardMap = 'oooo', objectName = 'm.q3o', corpse = 'rock'},
		fence = {health = 100, buildCostMetal = 5, buildTime = 30, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
			objectName = 'm.q3o', isFeature = true, corpse = 'rock'},
		capped = {health = 52.7, buildCostMetal = 10, buildTime = 10, objectName = 'm.q3o', maxThisUnit = 0},
		plant = {builder = true, workerTime = 300, buildDistance = 100, footprintX = 4, footprintZ = 4,
			yardMap = 'oooo cccc cccc cccc', buildOptions = {'tank'}, objectName = 'm.q3o', buildTime = 60,
			buildCostMetal = 60, health = 2000},
		tank = {health = 300, speed = 30, turnRate = 1200, canMove = true, movementClass = 'tank2',
			objectName = 'm.q3o', buildCostMetal = 10, buildTime = 20, corpse = 'tank_dead', weapons = {'gun'}},
	},
})";

/// The ids the builder command AI handles itself or passes on to the mobile one.
constexpr std::array<int, 20> Ids = {
    CMD_STOP,    CMD_WAIT,      CMD_MOVE,    CMD_PATROL,      CMD_FIGHT,       CMD_GUARD,       CMD_REPAIR,
    CMD_RECLAIM, CMD_RESTORE,   CMD_RESURRECT, CMD_CAPTURE,   CMD_ATTACK,      CMD_AREA_ATTACK, CMD_INSERT,
    CMD_REMOVE,  CMD_REPEAT,    CMD_MOVE_STATE, CMD_FIRE_STATE, CMD_SELFD,     CMD_GATHERWAIT,
};

struct SInput {
	/// The builders given orders first, then the other units; by id, as orders may kill.
	std::vector<int> builders;
	std::vector<int> others;
	std::vector<int> features;
};

CUnit* Load(const char* def, float x, float z, int team, bool beingBuilt = false)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(def);
	p.pos = float3(x, 5.0f, z);
	p.teamID = team;
	p.beingBuilt = beingBuilt;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	if (u == nullptr)
		std::abort();
	WalkStraight(u);
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
		u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	return u;
}

int PutFeature(const char* def, float x, float z)
{
	FeatureLoadParams p;
	p.featureDef = featureDefHandler->GetFeatureDef(def);
	p.unitDef = (p.featureDef->resurrectable != 0) ? unitDefHandler->GetUnitDefByName("tank") : nullptr;
	p.pos = float3(x, 5.0f, z);
	CFeature* f = featureHandler->LoadFeature(p);
	if (f == nullptr)
		std::abort();
	f->alwaysVisible = true;
	return f->id;
}

float ReadParam(CFuzzReader& in, const SInput& w)
{
	switch (in.Byte() % 10) {
	case 0:
		return in.Float();
	case 1:
		return float(w.builders[in.Byte() % w.builders.size()]);
	case 2:
		return float(w.others[in.Byte() % w.others.size()]);
	case 3:
		return float(unitHandler->MaxUnits() + w.features[in.Byte() % w.features.size()]);
	case 4:
		// a feature id past the table, or a tag a queue gave out
		return float(unitHandler->MaxUnits() + in.Byte());
	case 5:
		return std::numeric_limits<float>::quiet_NaN();
	case 6:
		return ((in.Byte() & 1) != 0) ? std::numeric_limits<float>::infinity()
		                               : -std::numeric_limits<float>::infinity();
	case 7:
		return ((in.Byte() & 1) != 0) ? 3.0e38f : -3.0e38f;
	case 8:
		return -float(in.Byte());
	default:
		// on the 512-wide map, and a radius or facing
		return float(in.Byte()) * 2.0f;
	}
}

int ReadID(CFuzzReader& in)
{
	const uint8_t kind = in.Byte();
	if (kind < 160)
		return Ids[kind % Ids.size()];
	if (kind < 224) {
		// a build of any definition, of the table's empty slot 0 and one past its end
		const int count = static_cast<int>(unitDefHandler->GetUnitDefsVec().size());
		return -(kind % (count + 1));
	}
	return static_cast<int>(in.Word());
}

void SlowUpdates(const SInput& w)
{
	for (const int id : w.builders) {
		if (CUnit* u = unitHandler->GetUnit(id); u != nullptr && u->commandAI != nullptr)
			u->commandAI->SlowUpdate();
	}
}

/// The units' frames; the features' own updates (falling, drag) read map information
/// this world lacks, and builders reclaim and raise features in their units' updates.
void Frames(int n)
{
	for (int i = 0; i < n; ++i) {
		++gs->frameNum;
		unitHandler->Update();
	}
}

void CheckWorld()
{
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		if (!(math::isfinite(u->pos.x) && math::isfinite(u->pos.y) && math::isfinite(u->pos.z)))
			std::abort();
	}
}

void GiveOne(CFuzzReader& in, const SInput& w)
{
	const uint8_t who = in.Byte();
	const std::vector<int>& pool = ((who & 0xc0) == 0xc0) ? w.others : w.builders;
	CUnit* u = unitHandler->GetUnit(pool[who % pool.size()]);
	Command c(ReadID(in), in.Byte());
	for (unsigned p = in.Byte() % 9; p > 0; --p)
		c.PushParam(ReadParam(in, w));
	c.SetTimeOut((in.Byte() & 1) != 0 ? gs->frameNum + in.Byte() : INT32_MAX);
	const bool fromSynced = (in.Byte() & 1) != 0;
	if (u == nullptr || u->isDead || u->commandAI == nullptr)
		return;
	u->commandAI->GiveCommand(c, fromSynced);
	gs->frameNum += 1 + in.Byte() % 16;
	SlowUpdates(w);
	Frames(in.Byte() % 4);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	spec.teams = 3;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	static S3DModel model;
	model.radius = 8.0f;
	model.height = 10.0f;
	for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
		if (!fd.modelName.empty())
			fd.model = &model;
	}
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	gs->frameNum = 0;
	gs->paused = false;
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->res = SResourcePack(500.0f, 500.0f);
		teamHandler.Team(t)->resStorage = SResourcePack(1000.0f, 1000.0f);
	}

	// teams 0 and 2 are allies, team 1 the enemy
	SInput w;
	w.builders = {Load("worker", 150.0f, 150.0f, 0)->id, Load("worker", 350.0f, 300.0f, 1)->id,
	              Load("nano", 220.0f, 220.0f, 0)->id};
	w.others = {Load("plant", 300.0f, 120.0f, 0)->id, Load("depot", 180.0f, 260.0f, 2, true)->id,
	            Load("tank", 250.0f, 200.0f, 1)->id, Load("tank", 120.0f, 300.0f, 0)->id};
	w.features = {PutFeature("rock", 200.0f, 160.0f), PutFeature("crystal", 260.0f, 260.0f),
	              PutFeature("statue", 140.0f, 200.0f), PutFeature("tank_dead", 320.0f, 220.0f)};
	unitHandler->GetUnit(w.others[3])->health = 50.0f;

	CFuzzReader in(data, size);
	for (int order = 0; order < 64 && in.More(); ++order) {
		GiveOne(in, w);
		CheckWorld();
	}
	Frames(60);
	CheckWorld();

	ClearFuzzInput();
	return 0;
}
