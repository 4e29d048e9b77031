// Every debug overlay but the path overlay, switched on and drawn as the
// windowed program draws them each frame: collision volumes over every
// quad-field cell, the quad-field outlines in the world and on the minimap,
// the smooth mesh and its pending chunks, the visibility grid's boxes and
// cells, and a skirmish AI's graph. Their GL calls go to the recorder the test
// installs (StubGL lists what they make). The matches run it between
// simulation frames beside the path overlay of their finder. Main test thread.
// The map a frame is drawn over must outlive the overlays: the view's copy of its
// heights, made at the first frame, stays with them.
#pragma once

#include "Rendering/DebugColVolDrawer.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/Map/ViewHeights.h"

#include <cstddef>
#include <optional>

class CGLRecorder;

class CEveryDebugOverlay {
public:
	/// Switches every overlay on for the view; the quad field, the smooth mesh and the
	/// map may be those of the world the match builds afterwards.
	explicit CEveryDebugOverlay(const SOverlayView& view);
	/// Switches them off again: no event client stays.
	~CEveryDebugOverlay();
	CEveryDebugOverlay(const CEveryDebugOverlay&) = delete;
	CEveryDebugOverlay& operator=(const CEveryDebugOverlay&) = delete;

	/// Stubs every GL entry the overlays here and the path overlays' minimap halves call.
	static void StubGL(CGLRecorder& gl);
	/// One drawn frame; what it drew (shapes, outline segments, mesh and cell vertices,
	/// graph vertices), so that a match that reads nothing shows.
	std::size_t DrawFrame(int frameNum);

private:
	SOverlayView view;
	DebugColVolDrawer::SContext colVolContext;
	CDebugColVolQuadDrawer colVol;
	/// The view's copy of the heights when nothing else made one, as the windowed
	/// program keeps one for its map's life.
	std::optional<CViewHeights> ownHeights;
};
