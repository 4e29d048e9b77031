/*
 * Collects a frame's markers in three lists, orders them and hands them to a painter. Draw sorts
 * first, because the batching relies on icons of one command standing together; it then resolves
 * each command to a cursor name, gathers neighbouring quads of one cursor into a batch, and
 * empties the lists. The painter does the projection and the drawing, so nothing here touches the
 * graphics state.
 */
#include "Interface/UI/CursorIcons.h"

#include "Records/Command.h"

#include <algorithm>
#include <tuple>

namespace {
template <typename T> void SortUnique(std::vector<T>& list)
{
	// std::unique drops only neighbouring repeats, so the sort must come first.
	std::sort(list.begin(), list.end());
	list.erase(std::unique(list.begin(), list.end()), list.end());
}
} // namespace

bool CCursorIcons::Icon::operator<(const Icon& o) const
{
	// The cmdID operands are swapped, so commands descend while positions ascend: command 20 comes
	// before command 10.
	return std::tie(o.cmdID, pos.x, pos.y, pos.z) < std::tie(cmdID, o.pos.x, o.pos.y, o.pos.z);
}

bool CCursorIcons::IconText::operator<(const IconText& o) const
{
	return std::tie(pos.x, pos.y, pos.z, text) < std::tie(o.pos.x, o.pos.y, o.pos.z, o.text);
}

bool CCursorIcons::BuildIcon::operator<(const BuildIcon& o) const
{
	// Command, team and facing are swapped and so descend; the position ascends.
	return std::tie(o.cmdID, pos.x, pos.y, pos.z, o.team, o.facing) <
	       std::tie(cmdID, o.pos.x, o.pos.y, o.pos.z, team, facing);
}

void CCursorIcons::SetCustomType(int cmdID, const std::string& name)
{
	if (name.empty())
		customTypes.erase(cmdID);
	else
		customTypes[cmdID] = name;
}

std::string CCursorIcons::GetCursorName(int cmdID) const
{
	switch (cmdID) {
	case CMD_WAIT:
	case CMD_DEATHWAIT:
		return "Wait";
	case CMD_TIMEWAIT:
		return "TimeWait";
	case CMD_SQUADWAIT:
		return "SquadWait";
	case CMD_GATHERWAIT:
		return "GatherWait";
	case CMD_MOVE:
		return "Move";
	case CMD_PATROL:
		return "Patrol";
	case CMD_FIGHT:
		return "Fight";
	case CMD_ATTACK:
		return "Attack";
	case CMD_AREA_ATTACK:
		return "Area attack";
	case CMD_GUARD:
		return "Guard";
	case CMD_REPAIR:
		return "Repair";
	case CMD_SELFD:
		return "SelfD";
	case CMD_LOAD_UNITS:
	case CMD_LOAD_ONTO:
		return "Load units";
	case CMD_UNLOAD_UNITS:
	case CMD_UNLOAD_UNIT:
		return "Unload units";
	case CMD_RECLAIM:
		return "Reclaim";
	case CMD_MANUALFIRE:
		return "ManualFire";
	case CMD_RESTORE:
		return "Restore";
	case CMD_RESURRECT:
		return "Resurrect";
	case CMD_CAPTURE:
		return "Capture";
	default:
		break;
	}
	// Custom names are looked up only for ids without a case above, so they cannot replace a
	// built-in name.
	const auto it = customTypes.find(cmdID);
	return (it == customTypes.end()) ? std::string() : it->second;
}

void CCursorIcons::Sort()
{
	SortUnique(icons);
	SortUnique(texts);
	SortUnique(buildIcons);
}

std::vector<CCursorIcons::SBatch> CCursorIcons::BuildCursorBatches(const IPainter& painter, float scale) const
{
	std::vector<SBatch> batches;
	int lastCmd = 0;
	std::string name;
	// Needed because lastCmd starts at 0, which could also be the first icon's command.
	bool haveName = false;
	for (const Icon& icon : icons) {
		// Sorted icons come grouped by command: the name is looked up once per group.
		if (!haveName || icon.cmdID != lastCmd) {
			name = GetCursorName(icon.cmdID);
			lastCmd = icon.cmdID;
			haveName = true;
		}
		if (name.empty())
			continue;
		const SScreenPos at = painter.Project(icon.pos);
		SQuad quad = {0.0f, 0.0f, 0.0f, 0.0f};
		if (!painter.CursorFrame(name, at, scale, quad))
			continue;
		// Behind the camera: an empty quad, so that nothing visible is drawn.
		if (at.depth > 1.0f)
			quad = {0.0f, 0.0f, 0.0f, 0.0f};
		// Compares cursor names, not commands: CMD_LOAD_UNITS and CMD_LOAD_ONTO share a batch when
		// no other cursor's quads come between them.
		if (batches.empty() || batches.back().cursor != name)
			batches.push_back({name, {}});
		batches.back().quads.push_back(quad);
	}
	return batches;
}

void CCursorIcons::Draw(IPainter& painter, bool useQueueIcons, float queueIconAlpha, float queueIconScale)
{
	Sort();
	if (!icons.empty() && useQueueIcons) {
		for (const SBatch& batch : BuildCursorBatches(painter, queueIconScale))
			painter.DrawCursorBatch(batch, queueIconAlpha);
	}
	if (!texts.empty())
		painter.DrawTexts(texts);
	if (!buildIcons.empty())
		painter.DrawBuilds(buildIcons);
	// Also drops icons that useQueueIcons left undrawn; otherwise they would pile up from frame to
	// frame.
	Clear();
}
