// The command entry points of the skirmish AI callback table: slot 0 takes a
// topic and the AI's record, slot 1 an engine order as it is; and the mapping
// between unit-order topics and engine commands that both directions share
// (orders out, finished and player commands back to the AIs). Orders leave
// through the AI's own view as network messages. Main or game-load thread,
// inside an AI event; no lock. Unsynced.
#pragma once

class Command;

/// Fills `command` from the unit-order record of the topic (35 to 82 less 48 and 56); false,
/// with `command` unchanged, for any other topic or a record that is unusable (null, or a
/// null position or list or a negative count where the order needs one).
bool newCommand(const void* commandData, int commandTopic, int maxUnits, Command* command);
/// The engine command id the topic produces; -1 for a topic that is no unit order.
int toInternalUnitCommandTopic(int commandTopic, const void* commandData);
/// The topic that describes the engine command; 78 (custom) for an id no topic has.
int extractAICommandTopic(const Command* command, int maxUnits);

extern "C" {
/// The topic's result: 0 or a topic's own code, -1 for a topic that is not offered.
int skirmishAiCallback_Engine_handleCommand(int skirmishAIId, int toId, int commandId, int commandTopic,
                                            void* commandData);
/// A raw engine order for the unit (or the group when the unit id is negative), as slot 0 would
/// take it; -1 when the raw order's parameters are too few for its topic.
int skirmishAiCallback_Engine_executeCommand(int skirmishAIId, int unitId, int groupId, void* commandData);
}
