// The overlay of the smoothed height mesh that aircraft fly over: a green
// wireframe just above the mesh in the world and, on the minimap, the chunks
// that wait for smoothing after terrain changes, in translucent yellow. The
// geometry is built on the CPU first. One instance, created by the first
// GetInstance and deleted by FreeInstance (the world drawer's teardown). Main
// thread only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/DebugOverlayView.h"
#include "System/GL/VertexArrayTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class SmoothHeightMesh;

class SmoothHeightMeshDrawer : public CEventClient {
public:
	struct SMesh {
		std::vector<VA_TYPE_0> verts;
		std::vector<std::uint32_t> indices;
	};
	/// A rectangle in height-map squares.
	struct SRect {
		float x0, z0, x1, z1;
	};

	static SmoothHeightMeshDrawer* GetInstance();
	static void FreeInstance();

	bool WantsEvent(const std::string& eventName) override { return eventName == "DrawInMiniMap"; }
	void DrawInMiniMap() override;
	/// The wireframe, yOffset above the mesh; nothing, not even a GL call, while disabled.
	void Draw(float yOffset);

	/// One quad (four vertices, triangles D A B and D B C) per 4 x 4 mesh cells; partial
	/// quads along the far edges are left out.
	static SMesh BuildMesh(const SmoothHeightMesh& mesh, float yOffset);
	/// The chunks waiting for smoothing.
	static std::vector<SRect> PendingRects(const SmoothHeightMesh& mesh);

	void SetView(const SOverlayView& v) { view = v; }

	bool drawEnabled = false;

private:
	SmoothHeightMeshDrawer();
	~SmoothHeightMeshDrawer() override;

	SOverlayView view;
};
