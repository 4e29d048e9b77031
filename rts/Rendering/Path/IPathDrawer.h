// The path overlay: a debugging view of the active path finder, drawn over the
// terrain and on the minimap for the movement class of the viewer's first
// selected unit. This base is the factory and a complete overlay that draws
// nothing, used when the path manager is of neither finder's kind. One
// instance, `pathDrawer`, owned by the world drawer's lifecycle. Main thread
// only, between simulation frames. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/Path/ArmedBuild.h"
#include "System/Color.h"

#include <cstdint>
#include <string>

struct MoveDef;

class IPathDrawer : public CEventClient {
public:
	IPathDrawer();
	~IPathDrawer() override;

	/// `pathDrawer`, first made for the kind of the global path manager.
	static IPathDrawer* GetInstance();
	/// Deletes the overlay (null allowed) and clears `pathDrawer`.
	static void FreeInstance(IPathDrawer* drawer);
	/// The move definition of the viewer's first (lowest id) selected unit; null without a
	/// selection, and null when that unit has none.
	static const MoveDef* GetSelectedMoveDef(const SOverlayView& view);
	/// Red (slow) through olive to green at 1 and above; purple for 0, negative and NaN.
	static SColor GetSpeedModColor(float speedMod);
	static SColor Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
	{
		SColor c;
		c.r = r, c.g = g, c.b = b, c.a = a;
		return c;
	}

	bool WantsEvent(const std::string& eventName) override { return eventName == "DrawInMiniMap"; }
	void DrawInMiniMap() override {}

	/// The world-space overlay.
	virtual void DrawAll() const {}
	/// Rows [firstRow, endRow) of a half-resolution information texture for mode infoMode,
	/// four bytes a texel at (tx + ty * pwr2mapx / 2) * 4 - byteOffset of texels.
	virtual void UpdateExtraTexture(int infoMode, int firstRow, int endRow, int byteOffset, std::uint8_t* texels) const
	{
		(void)infoMode, (void)firstRow, (void)endRow, (void)byteOffset, (void)texels;
	}

	/// The viewer of the next draws; the program shell hands it over before each frame.
	void SetView(const SOverlayView& v) { view = v; }
	const SOverlayView& GetView() const { return view; }
	/// The building the menu has armed, handed over with the view.
	void SetArmedBuild(const SArmedBuild& a) { armedBuild = a; }

	/// Written by the "DebugPath" switch; the ground move type's debug lines read it too.
	bool enabled = false;

protected:
	SOverlayView view;
	SArmedBuild armedBuild;
};

extern IPathDrawer* pathDrawer;
