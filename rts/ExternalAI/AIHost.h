// What an AI asks of the parts of the program above the simulation: running
// command text, calls into the Lua handles and their game rules parameters, the
// players' teams, the local selection and order preview, the minimap's
// notifications and markers, the team's unit groups, the command line drawer, temporary drawn units, the AI debug
// drawer and what this machine's view shows (the renderer's debug drawing, the ground under the
// pointer, the active camera). The program installs its own host as those parts come up;
// until then the null host answers "none" and draws nothing, so an AI works
// the same in a headless program and in tests. Main thread only. Unsynced.
#pragma once

#include "ExternalAI/AIHostView.h"
#include "LuaHosting/LuaRulesParams.h"
#include "Records/Command.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using AIColor = std::array<float, 4>;

/// A map marker a player placed: a point (with its label) or a line from `pos` to `pos2`.
struct SAIMapMarker {
	float3 pos;
	float3 pos2;
	std::array<std::uint8_t, 3> color = {};
	std::string label;
};

class IAIHost {
public:
	virtual ~IAIHost() = default;

	/// Runs the text as an action when it is one; false when it was no command.
	virtual bool ProcessCommandText(const std::string& text) { return (void)text, false; }
	virtual void AddNotification(const float3& pos, const float3& color, float alpha)
	{
		(void)pos, (void)color, (void)alpha;
	}

	/// A new group of the team's group handler; -1 when the program keeps no groups.
	virtual int CreateGroup(int team) { return (void)team, -1; }
	/// The number of group ids of the team's group handler.
	virtual int NumGroups(int team) const { return (void)team, 0; }
	virtual void RemoveGroup(int team, int groupId) { (void)team, (void)groupId; }
	/// The group of one of the team's units; -1 when it is in none.
	virtual int UnitGroup(int team, int unitId) const { return (void)team, (void)unitId, -1; }
	/// Whether the group is the local player's selected group of the team.
	virtual bool IsGroupSelected(int team, int groupId) const { return (void)team, (void)groupId, false; }
	/// The order the local player's interface would give now; none without one.
	virtual std::optional<Command> OrderPreview() const { return std::nullopt; }
	/// At most `maxCount` point (line) markers placed by players of the listed teams.
	virtual std::vector<SAIMapMarker> MapMarkers(bool lines, const std::vector<int>& teams, size_t maxCount) const
	{
		(void)lines, (void)teams, (void)maxCount;
		return {};
	}

	/// The answer of the Lua rules (or, with `ui`, the user interface) to the team's AI message;
	/// none without that handle.
	virtual std::optional<std::string> CallLua(bool ui, int team, const char* data, int size)
	{
		(void)ui, (void)team, (void)data, (void)size;
		return std::nullopt;
	}

	virtual void AddTempDrawUnit(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos,
	                             float rotation, bool transparent, bool drawBorder)
	{
		(void)unitDefId, (void)team, (void)facing, (void)timeoutFrame, (void)pos, (void)rotation, (void)transparent,
		    (void)drawBorder;
	}

	/// The command line drawer: the last position and colour; `restart` begins a new path there.
	virtual void LineDrawerSetLast(const float3& pos, const AIColor& color, bool restart)
	{
		(void)pos, (void)color, (void)restart;
	}
	virtual void LineDrawerDrawLine(const float3& pos, const AIColor& color) { (void)pos, (void)color; }
	/// The icon goes at the line drawer's last position when `pos` is null.
	virtual void LineDrawerAddIcon(int commandId, const float3* pos) { (void)commandId, (void)pos; }
	virtual void LineDrawerRestart() {}

	/// The game-wide rules parameter of that name that the Lua rules set; null when none.
	virtual const LuaRulesParams::Param* GameRulesParam(const std::string& name) const
	{
		(void)name;
		return nullptr;
	}

	/// The team of the player; -1 for a player id outside the game or a spectator.
	virtual int PlayerTeam(int player) const
	{
		(void)player;
		return -1;
	}

	/// Whether this process hosts the game's server.
	virtual bool HostsGameServer() const { return false; }

	/// The local player's selected units, in the selection's order.
	virtual std::vector<int> SelectedUnitIds() const { return {}; }

	/// One debug drawer request for the team; answers the texture handle of a new overlay
	/// texture (mode 6), else the record's own handle. Dropped while no drawer takes them.
	virtual int DebugDraw(int team, const SAIDebugDrawRecord& record)
	{
		(void)team;
		return record.texHandle;
	}
	/// Whether the debug drawer takes requests and shows them.
	virtual bool DebugDrawEnabled() const { return false; }

	/// The renderer's debug drawing is on.
	virtual bool DebugDrawing() const { return false; }
	/// The ground under this machine's pointer ((-1, -1, -1) over none); none without a pointer.
	virtual std::optional<float3> MouseMapPos() const { return std::nullopt; }
	/// Whether the sphere is in the active camera's view; false without a camera.
	virtual bool SphereInView(const float3& pos, float radius) const { return (void)pos, (void)radius, false; }
};

inline IAIHost nullAIHost;
/// Never null; the program points it at its own host and back at `nullAIHost` when it goes.
inline IAIHost* aiHost = &nullAIHost;
