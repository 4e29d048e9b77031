/*
 * Builds the registry's content by calling the group helpers in one fixed sequence, handing the
 * same registry to each. A helper that covers several groups is called once per group with a
 * different enumerator, so the runs of different helpers interleave: the selection actions, for
 * instance, go in at five separate places. The order between runs is decided here, the order
 * inside a run by its helper. One executor comes back as a return value instead of being
 * registered, and it is passed on to the caller at the end.
 */
#include "Game/Actions/UnsyncedActionExecutors.h"

#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/ChatActionExecutors.h"

using namespace UnsyncedActions;

IUnsyncedActionExecutor* AddUnsyncedActionExecutors(UnsyncedGameCommands& commands)
{
	AddSelectionActionExecutors(commands, ESelectionGroup::Select);
	AddRenderActionExecutors(commands, ERenderGroup::World);
	AddChatActionExecutors(commands, EChatGroup::Say);
	AddHudActionExecutors(commands, EHudGroup::Markers);
	AddSelectionActionExecutors(commands, ESelectionGroup::Mouse);
	AddAIActionExecutors(commands);
	AddPlayerActionExecutors(commands, EPlayerGroup::Participants);
	AddSelectionActionExecutors(commands, ESelectionGroup::Groups);
	AddChatActionExecutors(commands, EChatGroup::Chat);
	AddSelectionActionExecutors(commands, ESelectionGroup::Track);
	AddPlayerActionExecutors(commands, EPlayerGroup::Pause);
	AddDebugActionExecutors(commands, EDebugGroup::Overlays);
	AddRenderActionExecutors(commands, ERenderGroup::Sky);
	AddDebugActionExecutors(commands, EDebugGroup::Output);
	AddPlayerActionExecutors(commands, EPlayerGroup::Network);
	// Each enumerator belongs in this sequence once: a second call with GameInfo would build and
	// add its eight executors again.
	AddWindowActionExecutors(commands, EWindowGroup::GameInfo);
	AddRenderActionExecutors(commands, ERenderGroup::Detail);
	AddPlayerActionExecutors(commands, EPlayerGroup::Speed);
	AddInfoTexActionExecutors(commands);
	AddPlayerActionExecutors(commands, EPlayerGroup::Leaving);
	AddWindowActionExecutors(commands, EWindowGroup::Opacity);
	AddHudActionExecutors(commands, EHudGroup::Indicators);
	AddWindowActionExecutors(commands, EWindowGroup::Reloads);
	AddRenderActionExecutors(commands, ERenderGroup::SafeGL);
	AddHudActionExecutors(commands, EHudGroup::Panels);
	AddDebugActionExecutors(commands, EDebugGroup::AIDrawing);
	AddHudActionExecutors(commands, EHudGroup::MapMarks);
	AddRenderActionExecutors(commands, ERenderGroup::NoLuaDraw);
	AddPlayerActionExecutors(commands, EPlayerGroup::Lua);
	AddHudActionExecutors(commands, EHudGroup::MiniMap);
	AddRenderActionExecutors(commands, ERenderGroup::Particles);
	AddSelectionActionExecutors(commands, ESelectionGroup::Gather);
	AddChatActionExecutors(commands, EChatGroup::Text);
	AddHudActionExecutors(commands, EHudGroup::Icons);
	AddRenderActionExecutors(commands, ERenderGroup::Wireframes);
	AddDebugActionExecutors(commands, EDebugGroup::Failures);
	AddPlayerActionExecutors(commands, EPlayerGroup::Cheats);
	AddChatActionExecutors(commands, EChatGroup::Send);
	AddPlayerActionExecutors(commands, EPlayerGroup::Dumps);
	AddRenderActionExecutors(commands, ERenderGroup::Reloads);
	AddDebugActionExecutors(commands, EDebugGroup::Info);
	// Registers its own actions at this point of the order as well. The result waits in a local
	// because one more run has to follow before the function returns.
	IUnsyncedActionExecutor* take = AddRedirectActionExecutors(commands);
	AddChatActionExecutors(commands, EChatGroup::Listing);
	return take;
}
