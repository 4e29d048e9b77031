// The functions through which a skirmish AI plug-in reads its team's unit groups
// and the map markers that players placed. The program keeps both (the null host
// has none); a group takes no commands of its own, and the order preview is the
// local player's when the AI plays the local player's team. Markers are fetched
// per AI slot and read by index until the slot's next fetch. Each checks the AI
// id and indices first and answers its failure value. Main thread or game-load
// thread only. Unsynced.
#pragma once

extern "C" {
/// The group of one of the AI's own units; -1 for none.
int skirmishAiCallback_Unit_getGroup(int skirmishAIId, int unitId);
/// Copy rule over the ids of the team's groups.
int skirmishAiCallback_getGroups(int skirmishAIId, int* groupIds, int groupIdsMaxSize);
/// A group's command list is empty: 0, and every index fails.
int skirmishAiCallback_Group_getSupportedCommands(int skirmishAIId, int groupId);
int skirmishAiCallback_Group_SupportedCommand_getId(int skirmishAIId, int groupId, int supportedCommandId);
const char* skirmishAiCallback_Group_SupportedCommand_getName(int skirmishAIId, int groupId, int supportedCommandId);
const char* skirmishAiCallback_Group_SupportedCommand_getToolTip(int skirmishAIId, int groupId, int supportedCommandId);
bool skirmishAiCallback_Group_SupportedCommand_isShowUnique(int skirmishAIId, int groupId, int supportedCommandId);
bool skirmishAiCallback_Group_SupportedCommand_isDisabled(int skirmishAIId, int groupId, int supportedCommandId);
int skirmishAiCallback_Group_SupportedCommand_getParams(int skirmishAIId, int groupId, int supportedCommandId,
                                                        const char** params, int paramsMaxSize);
/// The local order preview, for an AI of the local player's team; -1 (0) otherwise.
int skirmishAiCallback_Group_OrderPreview_getId(int skirmishAIId, int groupId);
short skirmishAiCallback_Group_OrderPreview_getOptions(int skirmishAIId, int groupId);
int skirmishAiCallback_Group_OrderPreview_getTag(int skirmishAIId, int groupId);
int skirmishAiCallback_Group_OrderPreview_getTimeOut(int skirmishAIId, int groupId);
/// Copy rule over the preview's parameters; 0 without one.
int skirmishAiCallback_Group_OrderPreview_getParams(int skirmishAIId, int groupId, float* params, int paramsMaxSize);
bool skirmishAiCallback_Group_isSelected(int skirmishAIId, int groupId);

/// Fetches the markers of the AI's team and its allies (at most 16384) into the slot; their count.
/// The flag has no effect: allied markers always come.
int skirmishAiCallback_Map_getPoints(int skirmishAIId, bool includeAllies);
void skirmishAiCallback_Map_Point_getPosition(int skirmishAIId, int pointId, float* return_posF3_out);
/// Red, green and blue, 0 to 255.
void skirmishAiCallback_Map_Point_getColor(int skirmishAIId, int pointId, short* return_colorS3_out);
/// Null for an index outside the fetched points.
const char* skirmishAiCallback_Map_Point_getLabel(int skirmishAIId, int pointId);
int skirmishAiCallback_Map_getLines(int skirmishAIId, bool includeAllies);
void skirmishAiCallback_Map_Line_getFirstPosition(int skirmishAIId, int lineId, float* return_posF3_out);
void skirmishAiCallback_Map_Line_getSecondPosition(int skirmishAIId, int lineId, float* return_posF3_out);
void skirmishAiCallback_Map_Line_getColor(int skirmishAIId, int lineId, short* return_colorS3_out);
}
