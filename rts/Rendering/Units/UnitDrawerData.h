// The per-frame render bookkeeping of all units: every unit the render events
// announced, binned by model type and texture, with a draw record of its own
// (draw flags of this frame and the last, interpolated draw position) and its
// transform slots kept current. The viewer (ally team, full view) is handed to
// Update each frame; nothing of the simulation is written. One instance while a
// game is drawn, owned by the unit drawer family. Main thread; Update may run
// its per-unit loop on the thread pool, each task touching its own unit's
// record and slots only. Unsynced.
#pragma once

#include "Lua/EventClient.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerData.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

/// What one drawn frame is drawn for.
struct SUnitDrawFrame {
	SViewer viewer;
	int frameNum = 0;
	/// 0 at the previous simulation frame's transforms, 1 at the current ones.
	float timeOffset = 1.0f;
	bool drawReflection = false;
	bool drawShadows = false;
};

/// The drawer's own record of a unit.
struct SUnitDrawRecord {
	std::uint8_t drawFlag = DRAW_FLAG_NONE;
	std::uint8_t previousDrawFlag = DRAW_FLAG_NONE;
	float3 drawPos;
	float3 drawMidPos;
};

class CUnitDrawerData : public CModelDrawerDataBase<CUnit>, public CEventClient {
public:
	/// Subscribes to the render events; the flag is the family's multithreading switch, read every Update.
	explicit CUnitDrawerData(const bool& mtModelDrawer);
	~CUnitDrawerData() override;

	bool WantsEvent(const std::string& eventName) override;
	void RenderUnitPreCreated(const CUnit* unit) override;
	void RenderUnitCreated(const CUnit* unit, int cloaked) override;
	void RenderUnitDestroyed(const CUnit* unit) override;

	using CEventClient::Update;
	/// Draw positions, draw flags and transform slots of every listed unit for the frame.
	void Update(const SUnitDrawFrame& frame);

	/// The record of a listed unit; an empty one for any other.
	const SUnitDrawRecord& GetRecord(const CUnit* unit) const;
	std::uint8_t GetDrawFlag(const CUnit* unit) const { return GetRecord(unit).drawFlag; }
	/// The world matrix where the viewer sees the unit this frame.
	CMatrix44f GetDrawMatrix(const CUnit* unit) const;
	const SViewer& GetViewer() const { return lastFrame.viewer; }

	static bool IsAlpha(const CUnit* unit) { return unit->isCloaked; }
	/// Whether the viewer may see the unit at all: in the world and in its sight, or a full view.
	static bool IsSeenBy(const CUnit* unit, const SViewer& viewer);

private:
	void UpdateUnit(const CUnit* unit);
	void UpdateDrawPos(const CUnit* unit, SUnitDrawRecord& rec) const;
	void UpdateObjectDrawFlags(const CUnit* unit, SUnitDrawRecord& rec) const;
	SUnitDrawRecord& RecordOf(const CUnit* unit);

	const bool& mtModelDrawer;
	SUnitDrawFrame lastFrame;
	/// By unit id.
	std::vector<SUnitDrawRecord> records;
};
