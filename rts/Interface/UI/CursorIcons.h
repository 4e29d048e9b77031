// The markers drawn at world positions for one frame: command cursor icons (at
// the waypoints of queued orders), text labels and build previews. The queue
// drawers, the waits, skirmish AIs and Lua add to it while `enabled`; the
// world's drawing draws everything once and empties the lists. One instance,
// `cursorIcons`, for the whole process. Unsynced; main thread only.
#pragma once

#include "System/float3.h"

#include <string>
#include <unordered_map>
#include <vector>

class CCursorIcons {
public:
	struct Icon {
		int cmdID;
		float3 pos;
		/// Groups one command's icons together: command descending, then position.
		bool operator<(const Icon& o) const;
		bool operator==(const Icon& o) const = default;
	};
	struct IconText {
		std::string text;
		float3 pos;
		bool operator<(const IconText& o) const;
		bool operator==(const IconText& o) const = default;
	};
	/// A ghost of a building to be placed: the command is minus its definition id.
	struct BuildIcon {
		float3 pos;
		int cmdID;
		int team;
		int facing;
		bool operator<(const BuildIcon& o) const;
		bool operator==(const BuildIcon& o) const = default;
	};

	/// One cursor quad in normalised screen units, at the cursor's hot spot.
	struct SQuad {
		float x, y, width, height;
	};
	/// The quads that share one cursor, drawn with one submission.
	struct SBatch {
		std::string cursor;
		std::vector<SQuad> quads;
	};
	/// Window position (pixels) and depth of a world position.
	struct SScreenPos {
		float x, y, depth;
	};
	/// What drawing the frame's markers needs of the camera, the mouse's cursors and the
	/// drawers; the world's drawing gives one to Draw.
	class IPainter {
	public:
		virtual ~IPainter() = default;
		virtual SScreenPos Project(const float3& pos) const = 0;
		/// The frame of the loaded cursor of that name placed by its hot spot at the window
		/// position, in normalised units; false when no such cursor is loaded.
		virtual bool CursorFrame(const std::string& name, const SScreenPos& at, float scale, SQuad& outQuad) const = 0;
		virtual void DrawCursorBatch(const SBatch& batch, float alpha) = 0;
		virtual void DrawTexts(const std::vector<IconText>& texts) = 0;
		virtual void DrawBuilds(const std::vector<BuildIcon>& builds) = 0;
	};

	void Enable(bool enable) { enabled = enable; }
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
	/// A non-empty name is the cursor of a Lua command; an empty one removes it.
	void SetCustomType(int cmdID, const std::string& name);
	/// The cursor name of a command; empty when it has none.
	std::string GetCursorName(int cmdID) const;

	/// Each list in its order, without repeats.
	void Sort();
	/// The cursor quads of the sorted icons, one batch per change of cursor; icons without a
	/// loaded cursor are skipped.
	std::vector<SBatch> BuildCursorBatches(const IPainter& painter, float scale) const;
	/// The frame's drawing: cursors (unless queue icons are switched off), texts, builds;
	/// then the lists are emptied.
	void Draw(IPainter& painter, bool useQueueIcons, float queueIconAlpha, float queueIconScale);
	/// The lists emptied without drawing.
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
	std::unordered_map<int, std::string> customTypes;
};

inline CCursorIcons cursorIcons;
