// Draws the map marks of the marker store into the world: a camera-facing pin
// per point in its owner's colour with its label above it, and a 3-pixel line
// per stroke, for the marks the viewer may see in the quads in view. Batched
// into the shared render buffers; one draw for the lines, one for the pins and
// one buffered font flush. One instance, `inMapDrawerView`, owned by the world
// drawer's peers from its post-load initialisation to its teardown. Main
// thread, inside the world pass. Unsynced.
#pragma once

#include "Game/InMapDrawModel.h"
#include "Map/ReadMap.h"
#include "Rendering/Map/ViewGround.h"

#include <vector>

template <typename T> class TypedRenderBuffer;
struct VA_TYPE_TC;
struct VA_TYPE_C;
struct SColor;

class CInMapDrawView {
public:
	static constexpr int TextureWidth = 128;
	static constexpr int TextureHeight = 64;

	/// Builds the marker texture; the buffers are shared and stay the caller's.
	CInMapDrawView(TypedRenderBuffer<VA_TYPE_TC>* pointBuffer, TypedRenderBuffer<VA_TYPE_C>* lineBuffer);
	~CInMapDrawView();
	CInMapDrawView(const CInMapDrawView&) = delete;
	CInMapDrawView& operator=(const CInMapDrawView&) = delete;

	/// The visible marks of the quads in the culling camera's view, seen from cameraPos.
	void Draw(const SMapDrawViewer& viewer, const float3& cameraPos);

	/// The marker texture's texels, rows of 128 RGBA texels: a dot on the left, a band on the right.
	static std::vector<unsigned char> MarkerTexels();

	unsigned int GetMarkerTexture() const { return markerTexture; }

	TypedRenderBuffer<VA_TYPE_TC>* pointBuffer;
	TypedRenderBuffer<VA_TYPE_C>* lineBuffer;
	unsigned int markerTexture = 0;
	std::vector<const CInMapDrawModel::MapPoint*> visibleLabels;
};

/// Hands the map's grid walk the marks of each visible quad.
class InMapDraw_QuadDrawer : public ViewGround::IQuadDrawer {
public:
	InMapDraw_QuadDrawer(TypedRenderBuffer<VA_TYPE_TC>* pointBuffer, TypedRenderBuffer<VA_TYPE_C>* lineBuffer,
	                     std::vector<const CInMapDrawModel::MapPoint*>* labels, const SMapDrawViewer& viewer,
	                     const float3& cameraPos)
	    : pointBuffer(pointBuffer), lineBuffer(lineBuffer), labels(labels), viewer(viewer), cameraPos(cameraPos)
	{
	}
	void ResetState() override {}
	void DrawQuad(int x, int y) override;

	void DrawPoint(const CInMapDrawModel::MapPoint& point) const;
	void DrawLine(const CInMapDrawModel::MapLine& line) const;

	TypedRenderBuffer<VA_TYPE_TC>* pointBuffer;
	TypedRenderBuffer<VA_TYPE_C>* lineBuffer;
	std::vector<const CInMapDrawModel::MapPoint*>* labels;

private:
	SMapDrawViewer viewer;
	float3 cameraPos;
};

extern CInMapDrawView* inMapDrawerView;
