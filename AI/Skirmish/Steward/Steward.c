/* Steward, the engine's own skirmish AI: a small player written against the C
 * callback table only. Its first builder claims the metal spots nearest to its
 * start (found in the raw metal map), puts up energy to match and factories
 * facing the enemy; the factories turn out each kind of fighter in turn, and
 * once a wave has gathered it fights its way to the last enemy its side saw,
 * or to the far side of the map: the first at 3:00 of game time at the
 * soonest, the others a minute apart. It keeps no clock, threads or randomness of
 * its own: the same events give the same orders. Its state survives saved
 * games through the save and load events. One state per AI id; the engine
 * calls it from one thread at a time. */
#include "AISCommands.h"
#include "AISEvents.h"
#include "SSkirmishAICallback.h"

#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum {
	MAX_AIS = 255,
	MAX_UNITS = 4096,
	MAX_SPOTS = 32,
	MAX_OPTIONS = 16,
	THINK_FRAMES = 30,
	FIRST_WAVE = 4,
	MAX_WAVE = 30,
	/* A newcomer's first minutes go to building: the first wave sets out at 3:00 of game
	 * time at the soonest, each later one a minute after the one before. */
	FIRST_WAVE_FRAME = 3 * 60 * 30,
	WAVE_PERIOD = 60 * 30,
	RESOURCE_METAL = 0,
	RESOURCE_ENERGY = 1
};

enum Role { ROLE_NONE, ROLE_BUILDER, ROLE_FACTORY, ROLE_FIGHTER, ROLE_STRUCTURE };

struct Unit {
	int id;
	int def;
	int role;
	int finished;
	int idle;
};

struct Spot {
	float x, z;
	int claimed;
};

struct State {
	const struct SSkirmishAICallback* cb;
	int active;
	int team;
	int frame;
	int haveStart;
	float startX, startZ, enemyX, enemyZ;
	int extractorDef, energyDef, factoryDef;
	int fighterDefs[MAX_OPTIONS];
	int numFighterDefs;
	int nextFighter;
	int planStep;
	int numExtractors, numEnergy, numFactories;
	int wave;
	int attacks;
	struct Spot spots[MAX_SPOTS];
	int numSpots;
	struct Unit units[MAX_UNITS];
	int numUnits;
};

static struct State states[MAX_AIS];

static struct Unit* FindUnit(struct State* s, int id)
{
	for (int i = 0; i < s->numUnits; ++i) {
		if (s->units[i].id == id)
			return &s->units[i];
	}
	return NULL;
}

static void RemoveUnit(struct State* s, int id)
{
	for (int i = 0; i < s->numUnits; ++i) {
		if (s->units[i].id != id)
			continue;
		const struct Unit gone = s->units[i];
		/* kept in creation order: the orders go out in the same order everywhere */
		memmove(&s->units[i], &s->units[i + 1], sizeof(struct Unit) * (size_t)(s->numUnits - i - 1));
		--s->numUnits;
		if (gone.finished && gone.def == s->extractorDef)
			--s->numExtractors;
		if (gone.finished && gone.def == s->energyDef)
			--s->numEnergy;
		if (gone.finished && gone.def == s->factoryDef)
			--s->numFactories;
		return;
	}
}

static int IsFighterDef(const struct State* s, int def)
{
	for (int i = 0; i < s->numFighterDefs; ++i) {
		if (s->fighterDefs[i] == def)
			return 1;
	}
	return 0;
}

static int RoleOf(const struct State* s, int aiId, int def)
{
	const struct SSkirmishAICallback* cb = s->cb;
	if (IsFighterDef(s, def))
		return ROLE_FIGHTER;
	if (def == s->factoryDef)
		return ROLE_FACTORY;
	if (cb->UnitDef_isBuilder(aiId, def))
		return cb->UnitDef_isAbleToMove(aiId, def) ? ROLE_BUILDER : ROLE_FACTORY;
	if (cb->UnitDef_isAbleToMove(aiId, def) && cb->UnitDef_isAbleToAttack(aiId, def))
		return ROLE_FIGHTER;
	return ROLE_STRUCTURE;
}

/* What the first builder builds decides the base's kinds: the option that extracts metal, the one
 * that makes the most energy, the one that builds fighters. */
static void LearnBuildOptions(struct State* s, int aiId, int builderDef)
{
	const struct SSkirmishAICallback* cb = s->cb;
	int options[MAX_OPTIONS];
	const int n = cb->UnitDef_getBuildOptions(aiId, builderDef, options, MAX_OPTIONS);
	float bestEnergy = 0.0f;
	for (int i = 0; i < n; ++i) {
		const int def = options[i];
		if (def < 0)
			continue;
		if (cb->UnitDef_getExtractsResource(aiId, def, RESOURCE_METAL) > 0.0f && s->extractorDef < 0) {
			s->extractorDef = def;
		} else if (cb->UnitDef_getResourceMake(aiId, def, RESOURCE_ENERGY) > bestEnergy &&
		           !cb->UnitDef_isAbleToMove(aiId, def) && !cb->UnitDef_isBuilder(aiId, def)) {
			bestEnergy = cb->UnitDef_getResourceMake(aiId, def, RESOURCE_ENERGY);
			s->energyDef = def;
		} else if (cb->UnitDef_isBuilder(aiId, def) && !cb->UnitDef_isAbleToMove(aiId, def) && s->factoryDef < 0) {
			s->factoryDef = def;
		}
	}
	if (s->factoryDef < 0)
		return;
	int fighters[MAX_OPTIONS];
	const int m = cb->UnitDef_getBuildOptions(aiId, s->factoryDef, fighters, MAX_OPTIONS);
	s->numFighterDefs = 0;
	for (int i = 0; i < m; ++i) {
		if (fighters[i] >= 0 && cb->UnitDef_isAbleToAttack(aiId, fighters[i]))
			s->fighterDefs[s->numFighterDefs++] = fighters[i];
	}
}

/* Metal spots: the richest cells of the metal map, each one clearing the cells around it. */
static void FindSpots(struct State* s, int aiId)
{
	static short metal[1024 * 1024];
	const struct SSkirmishAICallback* cb = s->cb;
	const int size = cb->Map_getResourceMapRaw(aiId, RESOURCE_METAL, NULL, 0);
	const int width = cb->Map_getWidth(aiId) / 2;
	if (size <= 0 || width <= 0 || size > (int)(sizeof(metal) / sizeof(metal[0])))
		return;
	const int depth = size / width;
	cb->Map_getResourceMapRaw(aiId, RESOURCE_METAL, metal, size);
	const int clear = 4;
	s->numSpots = 0;
	while (s->numSpots < MAX_SPOTS) {
		int best = -1;
		for (int i = 0; i < size; ++i) {
			if (metal[i] > 0 && (best < 0 || metal[i] > metal[best]))
				best = i;
		}
		if (best < 0)
			break;
		const int bx = best % width;
		const int bz = best / width;
		/* the middle of the cluster the richest cell belongs to */
		long sumX = 0, sumZ = 0, cells = 0;
		for (int z = bz - clear; z <= bz + clear; ++z) {
			for (int x = bx - clear; x <= bx + clear; ++x) {
				if (x < 0 || z < 0 || x >= width || z >= depth)
					continue;
				if (metal[z * width + x] > 0) {
					sumX += x;
					sumZ += z;
					++cells;
				}
				metal[z * width + x] = 0;
			}
		}
		struct Spot* spot = &s->spots[s->numSpots++];
		spot->x = ((float)sumX / (float)cells) * 16.0f + 8.0f;
		spot->z = ((float)sumZ / (float)cells) * 16.0f + 8.0f;
		spot->claimed = 0;
	}
}

static float Distance2(float ax, float az, float bx, float bz)
{
	return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}

static int Build(struct State* s, int aiId, int builder, int def, float x, float z, float radius)
{
	const struct SSkirmishAICallback* cb = s->cb;
	float want[3] = {x, 0.0f, z};
	float site[3];
	/* facing the enemy: south (0) or north (2) of the map */
	const int facing = (s->enemyZ < s->startZ) ? 2 : 0;
	cb->Map_findClosestBuildSite(aiId, def, want, radius, 2, facing, site);
	if (site[0] < 0.0f)
		return 0;
	struct SBuildUnitCommand cmd = {{builder, 0, 0, 0x7FFFFFFF}, def, site, facing};
	return cb->Engine_handleCommand(aiId, -1, -1, COMMAND_UNIT_BUILD, &cmd) == 0;
}

/* The base in order; past its end the builder adds energy and extractors in turn. */
enum Step { STEP_EXTRACTOR, STEP_ENERGY, STEP_FACTORY };
static const int Plan[] = {STEP_EXTRACTOR, STEP_ENERGY, STEP_FACTORY, STEP_EXTRACTOR, STEP_ENERGY, STEP_EXTRACTOR,
                           STEP_FACTORY,   STEP_ENERGY, STEP_EXTRACTOR, STEP_ENERGY, STEP_EXTRACTOR};
enum { PLAN_LENGTH = sizeof(Plan) / sizeof(Plan[0]) };

static int BuildExtractor(struct State* s, int aiId, struct Unit* builder)
{
	int nearest = -1;
	for (int i = 0; i < s->numSpots; ++i) {
		if (s->spots[i].claimed)
			continue;
		if (nearest < 0 || Distance2(s->startX, s->startZ, s->spots[i].x, s->spots[i].z) <
		                       Distance2(s->startX, s->startZ, s->spots[nearest].x, s->spots[nearest].z))
			nearest = i;
	}
	if (nearest < 0)
		return 0;
	s->spots[nearest].claimed = 1;
	return Build(s, aiId, builder->id, s->extractorDef, s->spots[nearest].x, s->spots[nearest].z, 64.0f);
}

static void NextBuilding(struct State* s, int aiId, struct Unit* builder)
{
	/* a step that cannot be taken (no spot left, no site) is passed over */
	for (int tries = 0; tries < 3; ++tries) {
		const int step = (s->planStep < PLAN_LENGTH) ? Plan[s->planStep] : ((s->planStep % 2) ? STEP_ENERGY : STEP_EXTRACTOR);
		++s->planStep;
		int ordered = 0;
		if (step == STEP_EXTRACTOR && s->extractorDef >= 0) {
			ordered = BuildExtractor(s, aiId, builder);
		} else if (step == STEP_FACTORY && s->factoryDef >= 0) {
			const float towardsX = s->startX + (s->enemyX - s->startX) * 0.08f;
			const float towardsZ = s->startZ + (s->enemyZ - s->startZ) * 0.08f;
			ordered = Build(s, aiId, builder->id, s->factoryDef, towardsX, towardsZ, 600.0f);
		} else if (step == STEP_ENERGY && s->energyDef >= 0) {
			ordered = Build(s, aiId, builder->id, s->energyDef, s->startX, s->startZ, 500.0f);
		}
		if (ordered) {
			builder->idle = 0;
			return;
		}
	}
}

static void NextFighter(struct State* s, int aiId, struct Unit* factory)
{
	if (s->numFighterDefs == 0)
		return;
	const int def = s->fighterDefs[s->nextFighter % s->numFighterDefs];
	s->nextFighter = (s->nextFighter + 1) % s->numFighterDefs;
	struct SBuildUnitCommand cmd = {{factory->id, 0, 0, 0x7FFFFFFF}, def, NULL, -1};
	if (s->cb->Engine_handleCommand(aiId, -1, -1, COMMAND_UNIT_BUILD, &cmd) == 0)
		factory->idle = 0;
}

/* The target: the first enemy its side sees, else the far side of the map. */
static void Target(struct State* s, int aiId, float* x, float* z)
{
	int enemies[1];
	*x = s->enemyX;
	*z = s->enemyZ;
	if (s->cb->getEnemyUnits(aiId, enemies, 1) > 0) {
		float pos[3] = {0.0f, 0.0f, 0.0f};
		s->cb->Unit_getPos(aiId, enemies[0], pos);
		if (pos[0] != 0.0f || pos[2] != 0.0f) {
			*x = pos[0];
			*z = pos[2];
		}
	}
}

static void Attack(struct State* s, int aiId)
{
	if (s->frame < FIRST_WAVE_FRAME + s->attacks * WAVE_PERIOD)
		return;
	int ready = 0;
	for (int i = 0; i < s->numUnits; ++i)
		ready += (s->units[i].role == ROLE_FIGHTER && s->units[i].finished && s->units[i].idle) ? 1 : 0;
	if (ready < s->wave)
		return;
	float x, z;
	Target(s, aiId, &x, &z);
	float pos[3] = {x, 0.0f, z};
	/* a wave of its size: the fighters beyond it wait for the next */
	int sent = 0;
	for (int i = 0; i < s->numUnits && sent < s->wave; ++i) {
		struct Unit* u = &s->units[i];
		if (u->role != ROLE_FIGHTER || !u->finished || !u->idle)
			continue;
		++sent;
		struct SPositionUnitCommand cmd = {{u->id, 0, 0, 0x7FFFFFFF}, pos};
		if (s->cb->Engine_handleCommand(aiId, -1, -1, COMMAND_UNIT_FIGHT, &cmd) == 0)
			u->idle = 0;
	}
	++s->attacks;
	s->wave = (s->wave + 4 < MAX_WAVE) ? s->wave + 4 : MAX_WAVE;
	s->cb->Log_log(aiId, "a wave sets out");
}

/* Where the base goes: the start position once the game has given it, else the first builder's
 * place; the enemy most likely starts across the map. */
static void FindStart(struct State* s, int aiId)
{
	const struct SSkirmishAICallback* cb = s->cb;
	float start[3] = {0.0f, 0.0f, 0.0f};
	cb->Map_getStartPos(aiId, start);
	for (int i = 0; (start[0] == 0.0f && start[2] == 0.0f) && i < s->numUnits; ++i) {
		if (s->units[i].role == ROLE_BUILDER)
			cb->Unit_getPos(aiId, s->units[i].id, start);
	}
	if (start[0] == 0.0f && start[2] == 0.0f)
		return;
	s->haveStart = 1;
	s->startX = start[0];
	s->startZ = start[2];
	const float width = (float)cb->Map_getWidth(aiId) * 8.0f;
	const float height = (float)cb->Map_getHeight(aiId) * 8.0f;
	s->enemyX = width - s->startX;
	s->enemyZ = height - s->startZ;
}

static void Think(struct State* s, int aiId)
{
	if (!s->haveStart)
		FindStart(s, aiId);
	if (!s->haveStart)
		return;
	for (int i = 0; i < s->numUnits; ++i) {
		struct Unit* u = &s->units[i];
		if (!u->finished || !u->idle)
			continue;
		if (u->role == ROLE_BUILDER)
			NextBuilding(s, aiId, u);
		else if (u->role == ROLE_FACTORY)
			NextFighter(s, aiId, u);
	}
	Attack(s, aiId);
}

static void UnitCreated(struct State* s, int aiId, int unit)
{
	if (s->numUnits >= MAX_UNITS || FindUnit(s, unit) != NULL)
		return;
	const int def = s->cb->Unit_getDef(aiId, unit);
	if (def < 0)
		return;
	if (s->extractorDef < 0 && s->factoryDef < 0 && s->cb->UnitDef_isBuilder(aiId, def) &&
	    s->cb->UnitDef_isAbleToMove(aiId, def))
		LearnBuildOptions(s, aiId, def);
	struct Unit* u = &s->units[s->numUnits++];
	u->id = unit;
	u->def = def;
	u->role = RoleOf(s, aiId, def);
	u->finished = 0;
	u->idle = 0;
}

static void UnitFinished(struct State* s, int aiId, int unit)
{
	struct Unit* u = FindUnit(s, unit);
	if (u == NULL) {
		UnitCreated(s, aiId, unit);
		u = FindUnit(s, unit);
		if (u == NULL)
			return;
	}
	if (u->finished)
		return;
	u->finished = 1;
	u->idle = 1;
	if (u->def == s->extractorDef)
		++s->numExtractors;
	else if (u->def == s->energyDef)
		++s->numEnergy;
	else if (u->def == s->factoryDef)
		++s->numFactories;
}

static void Init(struct State* s, int aiId, const struct SSkirmishAICallback* cb)
{
	memset(s, 0, sizeof(*s));
	s->cb = cb;
	s->active = 1;
	s->team = cb->Game_getMyTeam(aiId);
	s->extractorDef = s->energyDef = s->factoryDef = -1;
	s->wave = FIRST_WAVE;
	FindSpots(s, aiId);
}

/* The saved state: the plan's counters and claims; the units come back with the game's own
 * events or are read from the team again. */
static int Save(const struct State* s, const char* file)
{
	FILE* out = fopen(file, "w");
	if (out == NULL)
		return 1;
	fprintf(out, "steward 1\n%d %d %d %d\n%d\n", s->nextFighter, s->planStep, s->wave, s->attacks, s->numSpots);
	for (int i = 0; i < s->numSpots; ++i)
		fprintf(out, "%d\n", s->spots[i].claimed);
	fprintf(out, "%d\n", s->numUnits);
	for (int i = 0; i < s->numUnits; ++i)
		fprintf(out, "%d %d %d\n", s->units[i].id, s->units[i].finished, s->units[i].idle);
	return fclose(out) == 0 ? 0 : 1;
}

static int Load(struct State* s, int aiId, const char* file)
{
	FILE* in = fopen(file, "r");
	if (in == NULL)
		return 1;
	int version = 0, numSpots = 0, numUnits = 0;
	int ok = fscanf(in, "steward %d %d %d %d %d %d", &version, &s->nextFighter, &s->planStep, &s->wave, &s->attacks,
	                &numSpots) == 6;
	for (int i = 0; ok && i < numSpots; ++i) {
		int claimed = 0;
		ok = fscanf(in, "%d", &claimed) == 1;
		if (ok && i < s->numSpots)
			s->spots[i].claimed = claimed;
	}
	ok = ok && fscanf(in, "%d", &numUnits) == 1;
	for (int i = 0; ok && i < numUnits; ++i) {
		int id = 0, finished = 0, idle = 0;
		ok = fscanf(in, "%d %d %d", &id, &finished, &idle) == 3;
		if (!ok)
			break;
		UnitCreated(s, aiId, id);
		if (finished)
			UnitFinished(s, aiId, id);
		struct Unit* u = FindUnit(s, id);
		if (u != NULL)
			u->idle = idle;
	}
	fclose(in);
	if (s->nextFighter < 0 || s->numFighterDefs == 0 || s->nextFighter >= s->numFighterDefs)
		s->nextFighter = 0;
	if (s->wave < FIRST_WAVE || s->wave > MAX_WAVE)
		s->wave = FIRST_WAVE;
	return ok ? 0 : 1;
}

EXPORT int init(int skirmishAIId, const struct SSkirmishAICallback* callback)
{
	if (skirmishAIId < 0 || skirmishAIId >= MAX_AIS || callback == NULL)
		return 1;
	states[skirmishAIId].cb = callback;
	return 0;
}

EXPORT int release(int skirmishAIId)
{
	if (skirmishAIId < 0 || skirmishAIId >= MAX_AIS)
		return 1;
	memset(&states[skirmishAIId], 0, sizeof(states[skirmishAIId]));
	return 0;
}

EXPORT int handleEvent(int skirmishAIId, int topic, const void* data)
{
	if (skirmishAIId < 0 || skirmishAIId >= MAX_AIS)
		return 1;
	struct State* s = &states[skirmishAIId];
	if (topic == EVENT_INIT) {
		const struct SInitEvent* e = data;
		Init(s, skirmishAIId, e->callback);
		return 0;
	}
	if (!s->active)
		return 0;
	switch (topic) {
	case EVENT_RELEASE:
		s->active = 0;
		break;
	case EVENT_UPDATE: {
		const struct SUpdateEvent* e = data;
		s->frame = e->frame;
		if (e->frame % THINK_FRAMES == skirmishAIId % THINK_FRAMES)
			Think(s, skirmishAIId);
		break;
	}
	case EVENT_UNIT_CREATED:
		UnitCreated(s, skirmishAIId, ((const struct SUnitCreatedEvent*)data)->unit);
		break;
	case EVENT_UNIT_FINISHED:
		UnitFinished(s, skirmishAIId, ((const struct SUnitFinishedEvent*)data)->unit);
		break;
	case EVENT_UNIT_IDLE: {
		struct Unit* u = FindUnit(s, ((const struct SUnitIdleEvent*)data)->unit);
		if (u != NULL)
			u->idle = 1;
		break;
	}
	case EVENT_UNIT_DESTROYED:
		RemoveUnit(s, ((const struct SUnitDestroyedEvent*)data)->unit);
		break;
	case EVENT_UNIT_CAPTURED:
		RemoveUnit(s, ((const struct SUnitCapturedEvent*)data)->unitId);
		break;
	case EVENT_UNIT_GIVEN: {
		const struct SUnitGivenEvent* e = data;
		if (e->newTeamId == s->team) {
			UnitCreated(s, skirmishAIId, e->unitId);
			UnitFinished(s, skirmishAIId, e->unitId);
		}
		break;
	}
	case EVENT_SAVE:
		return Save(s, ((const struct SSaveEvent*)data)->file);
	case EVENT_LOAD:
		return Load(s, skirmishAIId, ((const struct SLoadEvent*)data)->file);
	default:
		break;
	}
	return 0;
}
