// The icons and texts drawn over the map at the ends of command lines this
// frame: the command drawing and the waits add them, the interface draws them
// and empties the lists. Only while `enabled` are they collected. One instance,
// `cursorIcons`. Unsynced; main thread only.
#pragma once

#include "System/float3.h"

#include <string>
#include <vector>

class CCursorIcons {
public:
	struct Icon {
		int cmdID;
		float3 pos;
	};
	struct IconText {
		std::string text;
		float3 pos;
	};
	/// A ghost of a building to be placed: the command is minus its definition id.
	struct BuildIcon {
		float3 pos;
		int cmdID;
		int team;
		int facing;
	};

	void AddIcon(int cmdID, const float3& pos)
	{
		if (enabled)
			icons.push_back({cmdID, pos});
	}
	void AddIconText(const std::string& text, const float3& pos)
	{
		if (enabled)
			texts.push_back({text, pos});
	}
	void AddBuildIcon(int cmdID, const float3& pos, int team, int facing)
	{
		if (enabled)
			buildIcons.push_back({pos, cmdID, team, facing});
	}
	/// After the frame's icons were drawn.
	void Clear()
	{
		icons.clear();
		texts.clear();
		buildIcons.clear();
	}

	bool enabled = true;
	std::vector<Icon> icons;
	std::vector<IconText> texts;
	std::vector<BuildIcon> buildIcons;
};

inline CCursorIcons cursorIcons;
