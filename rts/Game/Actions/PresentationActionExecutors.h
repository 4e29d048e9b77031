// The interface, camera, drawing, debugging and skirmish-AI groups of the
// unsynced registry's defaults, each run registered where the registry's order
// puts it. What they act on is reached through IPresentationTargets and
// IActionTargets. Main thread only. Unsynced.
#pragma once

class UnsyncedGameCommands;

namespace UnsyncedActions {
enum class ESelectionGroup { Select, Mouse, Groups, Track, Gather };
void AddSelectionActionExecutors(UnsyncedGameCommands& commands, ESelectionGroup group);

enum class EHudGroup { Markers, Indicators, Panels, MapMarks, MiniMap, Icons };
void AddHudActionExecutors(UnsyncedGameCommands& commands, EHudGroup group);

enum class ERenderGroup { World, Sky, Detail, SafeGL, NoLuaDraw, Particles, Wireframes, Reloads };
void AddRenderActionExecutors(UnsyncedGameCommands& commands, ERenderGroup group);

enum class EDebugGroup { Overlays, Output, AIDrawing, Failures, Info };
void AddDebugActionExecutors(UnsyncedGameCommands& commands, EDebugGroup group);

void AddInfoTexActionExecutors(UnsyncedGameCommands& commands);
void AddAIActionExecutors(UnsyncedGameCommands& commands);

enum class EWindowGroup { GameInfo, Opacity, Reloads };
void AddWindowActionExecutors(UnsyncedGameCommands& commands, EWindowGroup group);
} // namespace UnsyncedActions
