/* A skirmish AI that uses its active cheats once and logs when they show in
 * the game: at frame 60 it turns cheats on and, where the game allows active
 * cheats, asks for metal and for another unit of its first unit's kind beside it. A log line
 * names the frame in which the metal arrived and the one in which the new unit
 * was created; another what each cheat answered. Runs of one game on any number of
 * worker threads must log the same lines. One state per AI id; the engine
 * calls it from one thread at a time. */
#include "AISCommands.h"
#include "AISEvents.h"
#include "SSkirmishAICallback.h"

#include <stdio.h>

#define EXPORT __attribute__((visibility("default")))

enum { MAX_AIS = 255, ENGINE_ID = -1, CHEAT_FRAME = 60, GIVEN_METAL = 500, RESOURCE_METAL = 0 };

struct State {
	const struct SSkirmishAICallback* cb;
	int asked;
	int unitDef;
	float lastMetal;
	int metalSeen;
	int unitSeen;
};

static struct State states[MAX_AIS];

static void Say(int aiId, const char* text)
{
	states[aiId].cb->Log_log(aiId, text);
}

static void Ask(struct State* s, int aiId)
{
	const struct SSkirmishAICallback* cb = s->cb;
	char line[256];
	cb->Cheats_setEnabled(aiId, 1);
	const int passive = cb->Cheats_isOnlyPassive(aiId);

	struct SGiveMeResourceCheatCommand metal = {RESOURCE_METAL, (float)GIVEN_METAL};
	const int metalResult = cb->Engine_handleCommand(aiId, ENGINE_ID, -1,
	                                                 COMMAND_CHEATS_GIVE_ME_RESOURCE, &metal);

	int units[1] = {-1};
	float pos[3] = {0.0f, 0.0f, 0.0f};
	if (cb->getTeamUnits(aiId, units, 1) > 0) {
		cb->Unit_getPos(aiId, units[0], pos);
		s->unitDef = cb->Unit_getDef(aiId, units[0]);
	}
	pos[0] += 96.0f;
	struct SGiveMeNewUnitCheatCommand unit = {s->unitDef, pos, -5};
	const int unitResult = cb->Engine_handleCommand(aiId, ENGINE_ID, -1,
	                                                COMMAND_CHEATS_GIVE_ME_NEW_UNIT, &unit);
	snprintf(line, sizeof(line), "cheat probe: only passive %d, give metal %d, new unit %d (id %d)", passive,
	         metalResult, unitResult, unit.ret_newUnitId);
	Say(aiId, line);
	s->asked = 1;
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
	states[skirmishAIId].cb = NULL;
	return 0;
}

EXPORT int handleEvent(int skirmishAIId, int topic, const void* data)
{
	if (skirmishAIId < 0 || skirmishAIId >= MAX_AIS)
		return 1;
	struct State* s = &states[skirmishAIId];
	if (topic == EVENT_INIT) {
		const struct SInitEvent* e = data;
		*s = (struct State){e->callback, 0, -1, 0.0f, 0, 0};
		s->lastMetal = s->cb->Economy_getCurrent(skirmishAIId, RESOURCE_METAL);
		return 0;
	}
	if (s->cb == NULL)
		return 0;
	char line[128];
	switch (topic) {
	case EVENT_UPDATE: {
		const int frame = ((const struct SUpdateEvent*)data)->frame;
		const float metal = s->cb->Economy_getCurrent(skirmishAIId, RESOURCE_METAL);
		// what income and spending change in one frame is far below the gift
		if (s->asked && !s->metalSeen && metal - s->lastMetal > GIVEN_METAL * 0.9f) {
			s->metalSeen = 1;
			snprintf(line, sizeof(line), "cheat probe: metal arrived by frame %d", frame);
			Say(skirmishAIId, line);
		}
		s->lastMetal = metal;
		if (frame == CHEAT_FRAME)
			Ask(s, skirmishAIId);
		break;
	}
	case EVENT_UNIT_CREATED: {
		const struct SUnitCreatedEvent* e = data;
		if (s->asked && !s->unitSeen && e->builder == -1 && s->cb->Unit_getDef(skirmishAIId, e->unit) == s->unitDef) {
			s->unitSeen = 1;
			snprintf(line, sizeof(line), "cheat probe: unit %d created in frame %d", e->unit,
			         s->cb->Game_getCurrentFrame(skirmishAIId));
			Say(skirmishAIId, line);
		}
		break;
	}
	default:
		break;
	}
	return 0;
}
