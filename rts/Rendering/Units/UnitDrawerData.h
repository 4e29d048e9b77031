// The per-frame render bookkeeping of all units: every unit the render events
// announced, binned by model type and texture, with a draw record of its own
// (draw flags of this frame and the last, interpolated draw position) and its
// transform slots kept current. The viewer (ally team, full view) is handed to
// Update each frame; nothing of the simulation is written. One instance while a
// game is drawn, owned by the unit drawer family. Main thread; Update may run
// its per-unit loop on the thread pool, each task touching its own unit's
// record and slots only. The enemy-building ghosts of every ally team live here
// too (UnitDrawerGhosts.cpp); the ghost calls run on the main thread. Unsynced.
#pragma once

#include "Lua/EventClient.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerData.h"
#include "Rendering/Units/UnitDrawerSavedData.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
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

/// Where the drawer learns whether an ally team sees a place; the default asks the sight handler.
struct SGhostSightHooks {
	bool (*inLos)(const float3& pos, int allyTeam) = nullptr;
};

class CUnitDrawerData : public CModelDrawerDataBase<CUnit>, public CEventClient {
public:
	using LiveGhostBuilding = SLiveGhostBuilding;
	using TempDrawUnit = STempDrawUnit;
	using SavedData = SUnitDrawerSavedData;
	/// The most ghosts that exist at once.
	static constexpr std::size_t MaxGhosts = GhostMemPool::MaxSlots;

	/// Subscribes to the render events; the flag is the family's multithreading switch, read every Update.
	explicit CUnitDrawerData(const bool& mtModelDrawer);
	~CUnitDrawerData() override;

	bool WantsEvent(const std::string& eventName) override;
	void RenderUnitPreCreated(const CUnit* unit) override;
	void RenderUnitCreated(const CUnit* unit, int cloaked) override;
	void RenderUnitDestroyed(const CUnit* unit) override;
	void UnitEnteredLos(const CUnit* unit, int allyTeam) override;
	void UnitLeftLos(const CUnit* unit, int allyTeam) override;

	// Enemy-building ghosts.
	/// Makes the dead ghosts of a unit that dies (or stops leaving ghosts) out of sight, when
	/// ghosted buildings are on; true when the local ally team got one.
	bool UpdateUnitGhosts(const CUnit* unit, bool addNewGhost);
	/// After the unit's leaves-ghost flag took its new value.
	void UnitLeavesGhostChanged(const CUnit* unit, bool leaveDeadGhost);
	/// Ally teams that neither see nor track the unit forget having seen it.
	void ReviewPrevLos(const CUnit* unit);
	/// Once per simulation frame: dead ghosts whose place is back in sight go.
	void UpdateGhostedBuildings();
	/// One list lets go of the ghost at `index`; the last holder destroys it.
	void RemoveDeadGhost(GhostSolidObject* ghost, std::vector<GhostSolidObject*>& list, std::size_t index);
	/// The world transforms of the local ally team's live ghosts.
	void UpdateLiveGhostTransforms();
	/// Whether the ally team remembers having seen the unit: the unit's seen-before bit, unless
	/// the drawer made the ally team forget it since. The unit's own bit is synced state.
	bool HasPrevLos(const CUnit* unit, int allyTeam) const;
	/// The model other ally teams believe they see: the decoy definition's when there is one.
	static const S3DModel* GetUnitModel(const CUnit* unit);
	/// Writes or reads `savedData` in a saved game. Reading replaces every ghost and temporary
	/// unit, and mends what a damaged save could break: lists of another ally-team count, null
	/// ghosts, hold counts that differ from the lists that hold a ghost.
	void SerializeSavedData(creg::ISerializer* s);
	/// The transform slot of a live ghost of the local ally team; the dummy for any other unit.
	const ScopedTransformMemAlloc& GetLiveGhostTransformAlloc(const CUnit* unit) const;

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

	SavedData savedData;
	std::uint32_t liveGhostGeneration = 0;

private:
	struct SLiveGhostTransform {
		ScopedTransformMemAlloc alloc;
		std::uint32_t generation = 0;
	};

	void UpdateUnit(const CUnit* unit);
	void ReleaseGhosts();
	/// After a load, once the loader ran every object's post-load step.
	void MendLoadedData();
	GhostSolidObject* MakeGhost(const CUnit* unit, const S3DModel* model);
	void RemoveLiveGhost(const CUnit* unit, int allyTeam);
	std::bitset<MAX_TEAMS>& ForgottenOf(const CUnit* unit);
	void UpdateDrawPos(const CUnit* unit, SUnitDrawRecord& rec) const;
	void UpdateObjectDrawFlags(const CUnit* unit, SUnitDrawRecord& rec) const;
	SUnitDrawRecord& RecordOf(const CUnit* unit);

	const bool& mtModelDrawer;
	SUnitDrawFrame lastFrame;
	/// By unit id.
	std::vector<SUnitDrawRecord> records;
	/// By unit id: the ally teams the drawer made forget a sighting.
	std::vector<std::bitset<MAX_TEAMS>> prevLosForgotten;
	std::unordered_map<const CUnit*, SLiveGhostTransform> liveGhostTransforms;
	bool warnedGhostPoolFull = false;
	bool loadedUnmended = false;
};
