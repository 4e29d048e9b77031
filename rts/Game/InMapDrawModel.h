// The map marks of every player (labelled points and line strokes), kept per
// 32 x 32-square quad of the map so that drawing visits only quads in view and
// an erase only a few. Every mark is stored; who may see one is decided when it
// is read, for a viewer the caller names. One instance, `inMapDrawerModel`,
// from the end of the simulation's post-load step to the interface's teardown.
// Main thread only. Unsynced: nothing here writes simulation state.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

class CPlayer;

/// Who looks at the marks: the local player, or any player a test or a fuzz
/// program stands in for.
struct SMapDrawViewer {
	int playerNum = 0;
	int allyTeam = 0;
	bool spectating = false;

	/// The local player as the unsynced globals hold it.
	static SMapDrawViewer Local();
};

class CInMapDrawModel {
public:
	static constexpr int DRAW_QUAD_SIZE = 32;
	static constexpr float QUAD_SCALE = 1.0f / 256.0f;
	/// Squared horizontal distance below which an erase takes a mark.
	static constexpr float EraseRadiusSq = 100.0f * 100.0f;

	enum { MAPDRAW_POINT = 0, MAPDRAW_ERASE = 1, MAPDRAW_LINE = 2 };

	struct MapDrawPrimitive {
		bool fromSpectator = false;
		int teamID = -1;

		/// Whether the viewer may see this mark; `showAll` makes every mark visible.
		bool IsVisibleToPlayer(bool showAll, const SMapDrawViewer& viewer) const;
	};
	struct MapPoint : MapDrawPrimitive {
		float3 pos;
		std::string label;
	};
	struct MapLine : MapDrawPrimitive {
		float3 pos1;
		float3 pos2;
	};
	struct DrawQuad {
		std::vector<MapPoint> points;
		std::vector<MapLine> lines;
	};

	/// Sizes the grid from the loaded map's dimensions.
	CInMapDrawModel();

	/// No argument checks: x in [0, quadsX), z in [0, quadsZ).
	const DrawQuad* GetDrawQuad(int x, int z) const { return &quads[x + quadsX * z]; }

	/// True when stored; false for an unknown player or when a call-in took the point over.
	bool AddPoint(const float3& pos, const std::string& label, int playerNum, const SMapDrawViewer& viewer);
	bool AddLine(const float3& pos1, const float3& pos2, int playerNum, const SMapDrawViewer& viewer);
	void EraseNear(const float3& pos, int playerNum, bool fromLua, const SMapDrawViewer& viewer);
	/// Every mark goes; `showAllMarks` stays.
	void EraseAll();

	/// Whether the viewer may see marks from this sender.
	bool AllowedMsg(const CPlayer* sender, const SMapDrawViewer& viewer) const;

	int quadsX = 0;
	int quadsZ = 0;
	std::vector<DrawQuad> quads;
	bool showAllMarks = false;
	uint64_t numPoints = 0;
	uint64_t numLines = 0;

private:
	/// The quad of a clamped position, kept inside the grid where the map's size is
	/// not a multiple of the quad size.
	int QuadIndex(const float3& pos) const;
	bool OfferToCallIns(int playerNum, int kind, const float3& pos1, const float3* pos2, const std::string* label,
	                    bool offer) const;
};

/// Clamps x and z into the map and lifts y to the terrain (the water surface where
/// the terrain is lower) + 2.
float3 MapDrawPosition(const float3& pos);

extern CInMapDrawModel* inMapDrawerModel;
