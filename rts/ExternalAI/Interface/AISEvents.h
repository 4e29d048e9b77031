/* The events the engine sends a skirmish AI through its library's handleEvent:
 * a topic number and a pointer to the topic's record, valid only during the
 * call. Ids are the engine's unit ids, team numbers and player numbers.
 * Part of the C boundary for AI authors: plain C, natural alignment, 8-byte
 * pointers on 64-bit platforms. */
#ifndef TARNEL_AISEVENTS_H
#define TARNEL_AISEVENTS_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SSkirmishAICallback;

enum EventTopic {
	EVENT_NULL = 0,
	EVENT_INIT = 1,
	EVENT_RELEASE = 2,
	EVENT_UPDATE = 3,
	EVENT_CHAT_MESSAGE = 4,
	EVENT_UNIT_CREATED = 5,
	EVENT_UNIT_FINISHED = 6,
	EVENT_UNIT_IDLE = 7,
	EVENT_UNIT_MOVE_FAILED = 8,
	EVENT_UNIT_DAMAGED = 9,
	EVENT_UNIT_DESTROYED = 10,
	EVENT_UNIT_GIVEN = 11,
	EVENT_UNIT_CAPTURED = 12,
	EVENT_ENEMY_ENTER_LOS = 13,
	EVENT_ENEMY_LEAVE_LOS = 14,
	EVENT_ENEMY_ENTER_RADAR = 15,
	EVENT_ENEMY_LEAVE_RADAR = 16,
	EVENT_ENEMY_DAMAGED = 17,
	EVENT_ENEMY_DESTROYED = 18,
	EVENT_WEAPON_FIRED = 19,
	EVENT_PLAYER_COMMAND = 20,
	EVENT_SEISMIC_PING = 21,
	EVENT_COMMAND_FINISHED = 22,
	EVENT_LOAD = 23,
	EVENT_SAVE = 24,
	EVENT_ENEMY_CREATED = 25,
	EVENT_ENEMY_FINISHED = 26,
	EVENT_LUA_MESSAGE = 27
};

struct SInitEvent {
	int skirmishAIId;
	const struct SSkirmishAICallback* callback;
	bool savedGame; /* created while a saved game loads: a load event follows */
};

/* reason: -1 none, 2 the team died, 3 a player killed the AI, 4 the AI reported a fatal
 * error, 5 the AI failed to load or initialise. */
struct SReleaseEvent {
	int reason;
};

struct SUpdateEvent {
	int frame;
};

struct SChatMessageEvent {
	int player;
	const char* message;
};

struct SUnitCreatedEvent {
	int unit;
	int builder; /* -1 for none */
};

struct SUnitFinishedEvent {
	int unit;
};

struct SUnitIdleEvent {
	int unit;
};

struct SUnitMoveFailedEvent {
	int unit;
};

/* attacker -1 when there is none or the AI's side does not see it. */
struct SUnitDamagedEvent {
	int unit;
	int attacker;
	float damage;
	float* dir_posF3; /* towards the attacker, normalised, or (0, 0, 0) */
	int weaponDefId;
	bool paralyzer;
};

struct SUnitDestroyedEvent {
	int unit;
	int attacker;
	int weaponDefId;
};

struct SUnitGivenEvent {
	int unitId;
	int oldTeamId;
	int newTeamId;
};

struct SUnitCapturedEvent {
	int unitId;
	int oldTeamId;
	int newTeamId;
};

struct SEnemyEnterLOSEvent {
	int enemy;
};

struct SEnemyLeaveLOSEvent {
	int enemy;
};

struct SEnemyEnterRadarEvent {
	int enemy;
};

struct SEnemyLeaveRadarEvent {
	int enemy;
};

struct SEnemyDamagedEvent {
	int enemy;
	int attacker;
	float damage;
	float* dir_posF3; /* from the enemy towards the attacker */
	int weaponDefId;
	bool paralyzer;
};

struct SEnemyDestroyedEvent {
	int enemy;
	int attacker; /* -1 unless the attacker is on the AI's side */
};

struct SWeaponFiredEvent {
	int unitId;
	int weaponDefId;
};

struct SPlayerCommandEvent {
	int* unitIds;
	int unitIds_size;
	int commandTopicId; /* an AISCommands.h topic */
	int playerId;
};

struct SSeismicPingEvent {
	float* pos_posF3;
	float strength;
};

struct SCommandFinishedEvent {
	int unitId;
	int commandId; /* the AI command id the AI gave with the order, or -1 */
	int commandTopicId;
};

struct SLoadEvent {
	const char* file; /* the AI's saved state */
};

struct SSaveEvent {
	const char* file; /* where the AI writes its state; nothing written, nothing saved */
};

struct SEnemyCreatedEvent {
	int enemy;
};

struct SEnemyFinishedEvent {
	int enemy;
};

struct SLuaMessageEvent {
	const char* inData;
};

#ifdef __cplusplus
}
#endif

#endif
