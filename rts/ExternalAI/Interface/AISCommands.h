/* The commands a skirmish AI gives through slot 0 of its callback table
 * (Engine_handleCommand): a topic number and a pointer to the topic's record.
 * Results come back as the function's value and in the fields marked out.
 * Positions point to three floats (x, y, z) in world units, colours to three
 * shorts (0 to 255). Part of the C boundary for AI authors: plain C, natural
 * alignment, 8-byte pointers on 64-bit platforms. */
#ifndef TARNEL_AISCOMMANDS_H
#define TARNEL_AISCOMMANDS_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

enum CommandTopic {
	COMMAND_DRAWER_POINT_ADD = 1,
	COMMAND_DRAWER_LINE_ADD = 2,
	COMMAND_DRAWER_POINT_REMOVE = 3,
	COMMAND_SEND_START_POS = 4,
	COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER = 5,
	COMMAND_SEND_TEXT_MESSAGE = 6,
	COMMAND_SET_LAST_POS_MESSAGE = 7,
	COMMAND_SEND_RESOURCES = 8,
	COMMAND_SEND_UNITS = 9,
	COMMAND_GROUP_CREATE = 12,
	COMMAND_GROUP_ERASE = 13,
	COMMAND_PATH_INIT = 16,
	COMMAND_PATH_GET_APPROXIMATE_LENGTH = 17,
	COMMAND_PATH_GET_NEXT_WAYPOINT = 18,
	COMMAND_PATH_FREE = 19,
	COMMAND_CHEATS_GIVE_ME_RESOURCE = 20,
	COMMAND_CALL_LUA_RULES = 21,
	COMMAND_DRAWER_ADD_NOTIFICATION = 22,
	COMMAND_DRAWER_DRAW_UNIT = 23,
	COMMAND_DRAWER_PATH_START = 24,
	COMMAND_DRAWER_PATH_FINISH = 25,
	COMMAND_DRAWER_PATH_DRAW_LINE = 26,
	COMMAND_DRAWER_PATH_DRAW_LINE_AND_ICON = 27,
	COMMAND_DRAWER_PATH_DRAW_ICON_AT_LAST_POS = 28,
	COMMAND_DRAWER_PATH_BREAK = 29,
	COMMAND_DRAWER_PATH_RESTART = 30,
	COMMAND_DRAWER_FIGURE_CREATE_SPLINE = 31,
	COMMAND_DRAWER_FIGURE_CREATE_LINE = 32,
	COMMAND_DRAWER_FIGURE_SET_COLOR = 33,
	COMMAND_DRAWER_FIGURE_DELETE = 34,
	COMMAND_UNIT_BUILD = 35,
	COMMAND_UNIT_STOP = 36,
	COMMAND_UNIT_WAIT = 37,
	COMMAND_UNIT_WAIT_TIME = 38,
	COMMAND_UNIT_WAIT_DEATH = 39,
	COMMAND_UNIT_WAIT_SQUAD = 40,
	COMMAND_UNIT_WAIT_GATHER = 41,
	COMMAND_UNIT_MOVE = 42,
	COMMAND_UNIT_PATROL = 43,
	COMMAND_UNIT_FIGHT = 44,
	COMMAND_UNIT_ATTACK = 45,
	COMMAND_UNIT_ATTACK_AREA = 46,
	COMMAND_UNIT_GUARD = 47,
	COMMAND_UNIT_GROUP_ADD = 49,
	COMMAND_UNIT_GROUP_CLEAR = 50,
	COMMAND_UNIT_REPAIR = 51,
	COMMAND_UNIT_SET_FIRE_STATE = 52,
	COMMAND_UNIT_SET_MOVE_STATE = 53,
	COMMAND_UNIT_SET_BASE = 54,
	COMMAND_UNIT_SELF_DESTROY = 55,
	COMMAND_UNIT_LOAD_UNITS = 57,
	COMMAND_UNIT_LOAD_UNITS_AREA = 58,
	COMMAND_UNIT_LOAD_ONTO = 59,
	COMMAND_UNIT_UNLOAD_UNITS_AREA = 60,
	COMMAND_UNIT_UNLOAD_UNIT = 61,
	COMMAND_UNIT_SET_ON_OFF = 62,
	COMMAND_UNIT_RECLAIM_UNIT = 63,
	COMMAND_UNIT_RECLAIM_AREA = 64,
	COMMAND_UNIT_CLOAK = 65,
	COMMAND_UNIT_STOCKPILE = 66,
	COMMAND_UNIT_D_GUN = 67,
	COMMAND_UNIT_D_GUN_POS = 68,
	COMMAND_UNIT_RESTORE_AREA = 69,
	COMMAND_UNIT_SET_REPEAT = 70,
	COMMAND_UNIT_SET_TRAJECTORY = 71,
	COMMAND_UNIT_RESURRECT = 72,
	COMMAND_UNIT_RESURRECT_AREA = 73,
	COMMAND_UNIT_CAPTURE = 74,
	COMMAND_UNIT_CAPTURE_AREA = 75,
	COMMAND_UNIT_SET_AUTO_REPAIR_LEVEL = 76,
	COMMAND_UNIT_SET_IDLE_MODE = 77,
	COMMAND_UNIT_CUSTOM = 78,
	COMMAND_CHEATS_GIVE_ME_NEW_UNIT = 79,
	COMMAND_TRACE_RAY = 80,
	COMMAND_PAUSE = 81,
	COMMAND_UNIT_RECLAIM_FEATURE = 82,
	COMMAND_DEBUG_DRAWER_GRAPH_SET_POS = 83,
	COMMAND_DEBUG_DRAWER_GRAPH_SET_SIZE = 84,
	COMMAND_DEBUG_DRAWER_GRAPH_LINE_ADD_POINT = 85,
	COMMAND_DEBUG_DRAWER_GRAPH_LINE_DELETE_POINTS = 86,
	COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_COLOR = 87,
	COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_LABEL = 88,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_ADD = 89,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_UPDATE = 90,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_DELETE = 91,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_POS = 92,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_SIZE = 93,
	COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_LABEL = 94,
	COMMAND_TRACE_RAY_FEATURE = 95,
	COMMAND_CALL_LUA_UI = 96
};

/* The most a Lua call's answer fills of an output buffer, without its closing NUL. */
#define SKIRMISH_AI_LUA_OUTPUT_MAX 10239

struct SSendResourcesCommand {
	int resourceId;
	float amount;
	int receivingTeamId;
	bool executed; /* out */
};

struct SSetMyIncomeMultiplierCheatCommand {
	float factor;
};

struct SGiveMeResourceCheatCommand {
	int resourceId;
	float amount;
};

struct SGiveMeNewUnitCheatCommand {
	int unitDefId;
	float* pos_posF3;
	int ret_newUnitId; /* out */
};

struct SCallLuaRulesCommand {
	const char* inData;
	int inSize;
	char* ret_outData; /* out: room for SKIRMISH_AI_LUA_OUTPUT_MAX + 1 characters, or null */
};

struct SCallLuaUICommand {
	const char* inData;
	int inSize;
	char* ret_outData; /* out: as for SCallLuaRulesCommand */
};

/* Every unit order starts with this header. A negative unitId addresses the group. */
struct SUnitCommandHeader {
	int unitId;
	int groupId;
	short options; /* the low 8 bits are the order's option bits */
	int timeOut;   /* the frame after which the order is dropped */
};

struct SBuildUnitCommand {
	struct SUnitCommandHeader header;
	int toBuildUnitDefId;
	float* buildPos_posF3; /* or null */
	int facing;            /* -1 for none */
};

struct SStopUnitCommand {
	struct SUnitCommandHeader header;
};

/* Orders with one int after the header: wait time, death wait, squad wait, attack, guard,
 * add to group, repair, fire and move state, load onto, reclaim, manual fire, trajectory,
 * resurrect, capture, auto-repair level and idle mode. */
struct SIntUnitCommand {
	struct SUnitCommandHeader header;
	int value;
};

/* Orders with one bool after the header: on/off, cloak, repeat. */
struct SBoolUnitCommand {
	struct SUnitCommandHeader header;
	bool value;
};

/* Orders with a position: move, patrol, fight, set base, manual fire at a position. */
struct SPositionUnitCommand {
	struct SUnitCommandHeader header;
	float* toPos_posF3;
};

/* Orders on an area: attack, load, unload, reclaim, restore, resurrect and capture. */
struct SAreaUnitCommand {
	struct SUnitCommandHeader header;
	float* pos_posF3;
	float radius;
};

struct SLoadUnitsUnitCommand {
	struct SUnitCommandHeader header;
	const int* toLoadUnitIds;
	int toLoadUnitIds_size;
};

struct SUnloadUnitCommand {
	struct SUnitCommandHeader header;
	float* toPos_posF3;
	int toUnloadUnitId;
};

struct SCustomUnitCommand {
	struct SUnitCommandHeader header;
	int cmdId;
	const float* params;
	int params_size;
};

/* An engine order as it is, for slot 1 (Engine_executeCommand). */
struct SSkirmishAIRawCommand {
	int id;
	int aiCommandId; /* not read */
	int timeOut;
	unsigned int pageIndex; /* not read */
	unsigned int numParams;
	unsigned int tag; /* not read */
	unsigned char options;
	const float* params;
};

/* Colours are three shorts (red, green, blue, 0 to 255), each record's alpha (0 to 255) beside
 * them. Positions are three floats x, y, z. */

struct SAddPointDrawCommand {
	float* pos_posF3;
	const char* label;
};

struct SAddLineDrawCommand {
	float* posFrom_posF3;
	float* posTo_posF3;
};

struct SRemovePointDrawCommand {
	float* pos_posF3;
};

struct SSendStartPosCommand {
	bool ready;
	float* pos_posF3;
};

struct SSendTextMessageCommand {
	const char* text;
	int zone; /* not read */
};

struct SSetLastPosMessageCommand {
	float* pos_posF3;
};

struct SSendUnitsCommand {
	const int* unitIds;
	int unitIds_size;
	int receivingTeamId;
	int ret_sentUnits; /* out */
};

struct SCreateGroupCommand {
	int ret_groupId; /* out */
};

struct SEraseGroupCommand {
	int groupId;
};

struct SInitPathCommand {
	float* start_posF3;
	float* end_posF3;
	int pathType;
	float goalRadius;
	int ret_pathId; /* out: 0 when no path was made */
};

struct SGetApproximateLengthPathCommand {
	float* start_posF3;
	float* end_posF3;
	int pathType;
	float goalRadius;
	float ret_approximatePathLength; /* out: -1 when no path was made */
};

struct SGetNextWaypointPathCommand {
	int pathId;
	float* ret_nextWaypoint_posF3_out; /* out: three floats */
};

struct SFreePathCommand {
	int pathId;
};

struct SAddNotificationDrawerCommand {
	float* pos_posF3;
	short* color_colorS3;
	short alpha;
};

struct SDrawUnitDrawerCommand {
	int toDrawUnitDefId;
	float* pos_posF3;
	float rotation;
	int lifeTime; /* frames */
	int teamId;
	bool transparent;
	bool drawBorder;
	int facing;
};

struct SStartPathDrawerCommand {
	float* pos_posF3;
	short* color_colorS3;
	short alpha;
};

/* Topic 25 (finish the path) takes no record. */

struct SDrawLinePathDrawerCommand {
	float* endPos_posF3;
	short* color_colorS3;
	short alpha;
};

struct SDrawLineAndIconPathDrawerCommand {
	int cmdId;
	float* endPos_posF3;
	short* color_colorS3;
	short alpha;
};

struct SDrawIconAtLastPosPathDrawerCommand {
	int cmdId;
};

struct SBreakPathDrawerCommand {
	float* endPos_posF3;
	short* color_colorS3;
	short alpha;
};

struct SRestartPathDrawerCommand {
	bool sameColor;
};

struct SCreateSplineFigureDrawerCommand {
	float* pos1_posF3;
	float* pos2_posF3;
	float* pos3_posF3;
	float* pos4_posF3;
	float width;
	bool arrow;
	int lifeTime;             /* frames; 0 keeps the figure */
	int figureGroupId;        /* 0 asks for a new group */
	int ret_newFigureGroupId; /* out */
};

struct SCreateLineFigureDrawerCommand {
	float* pos1_posF3;
	float* pos2_posF3;
	float width;
	bool arrow;
	int lifeTime;
	int figureGroupId;
	int ret_newFigureGroupId; /* out */
};

struct SSetColorFigureDrawerCommand {
	int figureGroupId;
	short* color_colorS3;
	short alpha;
};

struct SDeleteFigureDrawerCommand {
	int figureGroupId;
};

/* Topic 80: the ray length is the most to trace, and on a hit of a unit the AI may see the
 * distance to it; the hit id is written only on such a hit. */
struct STraceRayCommand {
	float* rayPos_posF3;
	float* rayDir_posF3;
	float rayLen;       /* in and out */
	int srcUnitId;
	int ret_hitUnitId; /* out */
	int flags;
};

struct SPauseCommand {
	bool enable;
	const char* reason; /* or null */
};

struct SSetPositionGraphDrawerDebugCommand {
	float x;
	float y;
};

struct SSetSizeGraphDrawerDebugCommand {
	float w;
	float h;
};

struct SAddPointLineGraphDrawerDebugCommand {
	int lineId;
	float x;
	float y;
};

struct SDeletePointsLineGraphDrawerDebugCommand {
	int lineId;
	int numPoints;
};

struct SSetColorLineGraphDrawerDebugCommand {
	int lineId;
	short* color_colorS3;
};

struct SSetLabelLineGraphDrawerDebugCommand {
	int lineId;
	const char* label; /* not null */
};

struct SAddOverlayTextureDrawerDebugCommand {
	int ret_overlayTextureId; /* out */
	const float* texData;
	int w;
	int h;
};

struct SUpdateOverlayTextureDrawerDebugCommand {
	int overlayTextureId;
	const float* texData;
	int x;
	int y;
	int w;
	int h;
};

struct SDeleteOverlayTextureDrawerDebugCommand {
	int overlayTextureId;
};

struct SSetPositionOverlayTextureDrawerDebugCommand {
	int overlayTextureId;
	float x;
	float y;
};

struct SSetSizeOverlayTextureDrawerDebugCommand {
	int overlayTextureId;
	float w;
	float h;
};

struct SSetLabelOverlayTextureDrawerDebugCommand {
	int overlayTextureId;
	const char* label; /* not null */
};

/* Topic 95: as topic 80, for features. */
struct STraceRayFeatureCommand {
	float* rayPos_posF3;
	float* rayDir_posF3;
	float rayLen;          /* in and out */
	int srcUnitId;
	int ret_hitFeatureId; /* out */
	int flags;
};

#ifdef __cplusplus
}
#endif

#endif
