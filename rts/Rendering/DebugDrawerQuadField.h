// The quad-field overlay: outlines on the ground of the quad-field cells that
// hold the viewer's selected units (green) and that the mouse's picking ray
// crosses (white), with square markers under the camera, where its far
// corners come down to the highest terrain and where the mouse ray crosses
// the near plane. Every outline goes to the command line drawer, which draws
// them in the world and on the minimap. Exists only while switched on
// (`instance`). Main thread only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/DebugOverlayView.h"

#include <vector>

class CLineDrawer;

class DebugDrawerQuadField : public CEventClient {
public:
	/// One outline: a flat square at the ground height of its centre.
	struct SRect {
		float3 centre;
		float width = 0.0f;
		float depth = 0.0f;
		float4 colour;
	};

	/// True makes the overlay, false deletes it; the caller toggles.
	static void SetEnabled(bool enable);
	static DebugDrawerQuadField* instance;

	DebugDrawerQuadField();
	~DebugDrawerQuadField() override;

	void DrawWorldPreUnit() override;
	void DrawInMiniMapBackground() override;

	/// The frame's outlines: selection cells, ray cells, camera markers.
	std::vector<SRect> SelectionRects() const;
	std::vector<SRect> MouseRayRects() const;
	std::vector<SRect> CameraRects() const;
	/// The length of the picking ray: to the ground (else the plane y = 0, else its
	/// full reach) plus the distance selection reaches through the ground.
	float MouseRayLength() const;
	/// Where the ray from start towards end comes down to the highest terrain within
	/// maxLength; start when it never does.
	static float3 TraceToMaxHeight(const float3& start, const float3& end, float maxLength);
	/// Four segments of one restarted strip per outline.
	static void Emit(const std::vector<SRect>& rects, CLineDrawer& lines);

	void SetView(const SOverlayView& v) { view = v; }

private:
	void DrawAll() const;
	SRect QuadRect(int quadIdx, const float4& colour) const;

	SOverlayView view;
};
