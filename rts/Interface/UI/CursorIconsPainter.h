// Draws the frame's cursor icons for the world pass: each cursor's quads in one
// submission of the textured render buffer in normalised screen units, the
// texts with the game's font, the build previews through the unit drawer. The
// game view owns one; cursors come from the mouse handler and positions from
// the active camera unless the hooks say otherwise. Main thread, current GL
// context. Unsynced.
#pragma once

#include "Interface/UI/CursorIcons.h"

#include <functional>
#include <string>
#include <vector>

class CMouseCursor;

struct SCursorIconsPainterHooks {
	/// The loaded cursor of a command cursor name, null none; the mouse handler's when unset.
	std::function<const CMouseCursor*(const std::string& name)> findCursor;
	/// Window pixels and depth of a world position; behind the view when unset.
	std::function<CCursorIcons::SScreenPos(const float3& pos)> project;
	/// The translucent models of the builds; nothing when unset.
	std::function<void(const std::vector<CCursorIcons::BuildIcon>& builds)> drawBuilds;
	/// Whether texts are outlined (the command menu's setting).
	std::function<bool()> outlineFonts;
};

class CCursorIconsPainter final : public CCursorIcons::IPainter {
public:
	explicit CCursorIconsPainter(SCursorIconsPainterHooks hooks = {});

	/// The frame's icons, texts and builds in the state the world pass expects back; the
	/// lists are emptied.
	void Draw(CCursorIcons& icons, bool useQueueIcons, float queueIconAlpha, float queueIconScale);

	CCursorIcons::SScreenPos Project(const float3& pos) const override;
	bool CursorFrame(const std::string& name, const CCursorIcons::SScreenPos& at, float scale,
	                 CCursorIcons::SQuad& outQuad) const override;
	void DrawCursorBatch(const CCursorIcons::SBatch& batch, float alpha) override;
	void DrawTexts(const std::vector<CCursorIcons::IconText>& texts) override;
	void DrawBuilds(const std::vector<CCursorIcons::BuildIcon>& builds) override;

private:
	const CMouseCursor* FindCursor(const std::string& name) const;

	SCursorIconsPainterHooks hooks;
};
