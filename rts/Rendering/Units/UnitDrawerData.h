// The per-frame render bookkeeping of all units: every unit the render events
// announced, binned by model type and texture, with a draw record of its own
// (draw flags of this frame and the last, Lua's drawing switches, interpolated
// draw position) and its transform slots kept current. The viewer (ally team,
// full view) is handed to Update each frame; nothing of the simulation is
// written. One instance while a game is drawn, owned by the unit drawer family.
// Main thread; Update may run its per-unit loop on the thread pool, each task
// touching its own unit's record and slots only. The enemy-building ghosts of
// every ally team live here too (UnitDrawerGhosts.cpp); the ghost calls run on
// the main thread. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerData.h"
#include "Rendering/Common/ModelPassLists.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Rendering/Units/UnitDrawerSavedData.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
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
	/// The active camera: where icon distances are measured from.
	float3 cameraPos;
	float3 cameraDir = {0.0f, -1.0f, 0.0f};
	float3 cameraRight = {1.0f, 0.0f, 0.0f};
	float3 cameraUp = {0.0f, 0.0f, 1.0f};
	/// The view in pixels.
	int viewSizeX = 1;
	int viewSizeY = 1;
	/// The camera controller measures icon distance by its height above the map's middle.
	bool useDistToGroundForIcons = false;
	/// The active camera's view-projection matrix and viewport width and height, which icons
	/// are projected with; false without a camera.
	bool projects = false;
	CMatrix44f viewProjection;
	int viewportWidth = 0;
	int viewportHeight = 0;
	bool interfaceHidden = false;
};

/// A draw frame's place between simulation frames, 0 … 1; an unknown one (NaN) is the current frame.
inline float DrawTimeOffset(float offset)
{
	return std::isnan(offset) ? 1.0f : std::clamp(offset, 0.0f, 1.0f);
}

/// Where a unit is drawn `t` (a DrawTimeOffset) of the way from the previous simulation frame to the
/// current one: a carried unit moves with its transporter between simulation frames.
inline float3 InterpolatedDrawPos(const CUnit& unit, float t)
{
	const float3 p0 = unit.preFrameTra.t;
	if (const CUnit* carrier = unit.transporter; carrier != nullptr)
		return p0 + (float3(carrier->pos) - float3(carrier->preFrameTra.t)) * t;
	return p0 + (float3(unit.pos) - p0) * t;
}

/// The drawer's own record of a unit.
struct SUnitDrawRecord {
	std::uint8_t drawFlag = DRAW_FLAG_NONE;
	std::uint8_t previousDrawFlag = DRAW_FLAG_NONE;
	float3 drawPos;
	float3 drawMidPos;
	/// The unit's uniform record slot, kept from its listing so that the per-frame
	/// update needs no look-up; 0 (the null object's) falls back to one.
	std::size_t uniformSlot = 0;
	/// The unit's first transform slot, also kept from its listing: each pass that
	/// draws the unit reads it beside the flags instead of looking it up.
	std::uint64_t transformSlot = ScopedTransformMemAlloc::InvalidPosition;
	/// The number of those slots, and the simulation frame they were last written for, so
	/// that the per-frame update writes them without a look-up.
	std::uint64_t transformCount = 0;
	int transformFrame = CModelDrawerDataBase<CUnit>::NeverWritten;
	/// Lua's switches: kept when the unit is listed, cleared when it goes.
	SObjectDrawSwitches switches;
};

using CUnitPassLists = CModelPassLists<CUnit>;
/// A listed unit shows its build stages (the shared marks take the bits below).
inline constexpr std::uint8_t UNIT_PASS_BUILD_STAGES = 2;

/// Where the drawer learns whether an ally team sees a place; unset, it asks the sight handler.
struct SGhostSightHooks {
	bool (*inLos)(const float3& pos, int allyTeam) = nullptr;
};

/// Where the frame's camera shows a world position: view pixels x and y, depth z (0..1 in
/// view); without a camera nothing projects (every position lies behind it, (0, 0, -1)).
float3 IconViewPortCoordinates(const SUnitDrawFrame& frame, const float3& pos);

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
	void PlayerChanged(int playerID) override;
	void UnitEnteredRadar(const CUnit* unit, int allyTeam) override;
	void UnitLeftRadar(const CUnit* unit, int allyTeam) override;
	void RenderUnitPreCreated(const CUnit* unit) override;
	void RenderUnitCreated(const CUnit* unit, int cloaked) override;
	void RenderUnitDestroyed(const CUnit* unit) override;
	void UnitEnteredLos(const CUnit* unit, int allyTeam) override;
	void UnitLeftLos(const CUnit* unit, int allyTeam) override;

	/// Queues an AI's temporary model in the list of its model's type; the definition must exist.
	void AddTempDrawUnit(const TempDrawUnit& unit);
	/// An AI's request, as the AI host raises it: queued as AddTempDrawUnit does.
	void AITempDrawUnitAdded(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos, float rotation,
	                         bool transparent, bool drawBorder) override;
	/// Drops the entries whose timeout frame has come (the order is not kept).
	void UpdateTempDrawUnits(std::vector<TempDrawUnit>& list) const;

	// Build pictures (UnitDrawerBuildPics.cpp); GL thread.
	/// A definition's picture record: sizes -1 until a picture was set or loaded.
	struct SUnitDefImage {
		int imageSizeX = -1;
		int imageSizeY = -1;
		unsigned int textureID = 0;
	};
	/// Adopts `texture` as the definition's picture; the old one is deleted.
	void SetUnitDefImage(const UnitDef* def, unsigned int texture, int sizeX, int sizeY);
	/// Loads "unitpics/" + fileName, or with an empty name the first of the definition's
	/// ".dds", ".png", ".pcx", ".bmp" files; none gives a 1x1 red picture.
	void SetUnitDefImage(const UnitDef* def, const std::string& fileName);
	/// The picture's texture, loaded from the definition's `buildPic` on first use.
	unsigned int GetUnitDefImage(const UnitDef* def);
	const SUnitDefImage* GetUnitDefImageRecord(const UnitDef* def) const;

	// Icons (UnitDrawerIcons.cpp).
	/// `unitIconDist` and `iconLength` together.
	void SetUnitIconDist(int dist);
	/// The unit's current icon for the viewer: its own, the radar dot, or none.
	void UpdateCurrentUnitIcon(const CUnit* unit);
	/// The current icon of every unit of the definition (its icon changed).
	void UpdateUnitIconsByUnitDef(const UnitDef* def);
	/// Whether a unit at that squared camera distance is far enough to be an icon.
	bool DrawAsIconByDistance(const CUnit* unit, float sqDist) const;
	/// Re-reads `UnitGhostIconsDimming`.
	void ConfigNotify(const std::string& key, const std::string& value);

	// Enemy-building ghosts.
	/// Makes the dead ghosts of a unit that dies (or stops leaving ghosts) out of sight, when
	/// ghosted buildings are on; true when the local ally team got one.
	bool UpdateUnitGhosts(const CUnit* unit, bool addNewGhost);
	/// After the unit's leaves-ghost flag took its new value.
	void UnitLeavesGhostChanged(const CUnit* unit, bool leaveDeadGhost) override;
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
	/// meanwhile(), when given, runs on the calling thread while the pool's workers start
	/// on the units; it must neither touch the units' records nor start a pool loop, whose
	/// helpers would queue behind the units. The calling thread then helps with the rest.
	void Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile = {});

	/// The frame's lists of the units each kind of pass may draw, while they hold for
	/// the bins as they are and the simulation frame frameNum; else null.
	const CUnitPassLists* GetPassLists(int frameNum) const
	{
		return passLists.HoldFor(GetGeneration(), frameNum) ? &passLists : nullptr;
	}

	/// The record of a listed unit; an empty one for any other.
	const SUnitDrawRecord& GetRecord(const CUnit* unit) const;
	const SUnitDrawRecord& GetRecordByID(int unitID) const;
	std::uint8_t GetDrawFlag(const CUnit* unit) const { return GetRecord(unit).drawFlag; }
	/// GetObjectSlots from the unit's record: the slots it got when listed.
	std::pair<std::uint64_t, std::size_t> GetListedSlots(const CUnit* unit) const
	{
		const SUnitDrawRecord& rec = GetRecord(unit);
		return {rec.transformSlot, rec.uniformSlot};
	}
	const SObjectDrawSwitches& GetSwitches(const CUnit* unit) const { return GetRecord(unit).switches; }
	/// A hint that the record of the unit with that id is read soon; nothing is read.
	void PrefetchRecord(int unitID) const
	{
		if (unitID >= 0 && static_cast<std::size_t>(unitID) < records.size())
			__builtin_prefetch(&records[static_cast<std::size_t>(unitID)]);
	}
	/// The switches of the unit with that id (at least 0), its record made on first use.
	SObjectDrawSwitches& SwitchesOf(int unitID);
	/// Every record's previous flag to 0, so that every drawn unit reads as changed until the next update.
	void ClearPreviousDrawFlags()
	{
		for (SUnitDrawRecord& rec : records)
			rec.previousDrawFlag = DRAW_FLAG_NONE;
	}
	/// The world matrix where the viewer sees the unit this frame.
	CMatrix44f GetDrawMatrix(const CUnit* unit) const;
	const SViewer& GetViewer() const { return lastFrame.viewer; }
	const SUnitDrawFrame& GetFrame() const { return lastFrame; }

	static bool IsAlpha(const CUnit* unit) { return unit->isCloaked; }
	/// Whether the viewer may see the unit at all: in the world and in its sight, or a full view.
	static bool IsSeenBy(const CUnit* unit, const SViewer& viewer);

	SavedData savedData;
	std::uint32_t liveGhostGeneration = 0;

	// The icon settings (the console actions write them) and the frame's icon measures.
	float unitIconDist = 200.0f;
	float iconLength = 750.0f * 200.0f * 200.0f;
	bool iconHideWithUI = true;
	float ghostIconDimming = 0.5f;
	bool iconsAsUI = false;
	float iconZoomDist = 0.0f;
	float iconSizeBase = 32.0f;
	float iconScale = 1.0f;
	float iconFadeStart = 3000.0f;
	float iconFadeVanish = 1000.0f;
	bool useDistToGroundForIcons = false;
	float sqCamDistToGroundForIcons = 0.0f;

	/// Whether a dead building's place is in sight again; a test puts in its own.
	SGhostSightHooks ghostSight;

private:
	struct SLiveGhostTransform {
		ScopedTransformMemAlloc alloc;
		std::uint32_t generation = 0;
	};

	void UpdateUnit(const CUnit* unit);
	/// After every unit's flags: each kind of pass's units, bin by bin.
	void MakePassLists();
	void UpdateIconMeasures();
	/// The unit's record for the model programs: its flags, and what the viewer sees of it.
	void UpdateUnitUniforms(const CUnit* unit, const SUnitDrawRecord& rec) const;
	void UpdateUnitIconState(const CUnit* unit, SUnitDrawRecord& rec) const;
	void UpdateUnitIconStateScreen(const CUnit* unit, SUnitDrawRecord& rec) const;
	void ReadIconSettings();
	void ReleaseGhosts();
	/// After a load, once the loader ran every object's post-load step.
	void MendLoadedData();
	SUnitDefImage* ImageRecordOf(const UnitDef* def);
	void DeleteUnitDefImages();
	GhostSolidObject* MakeGhost(const CUnit* unit, const S3DModel* model);
	void RemoveLiveGhost(const CUnit* unit, int allyTeam);
	std::bitset<MAX_TEAMS>& ForgottenOf(const CUnit* unit);
	void UpdateDrawPos(const CUnit* unit, SUnitDrawRecord& rec) const;
	void UpdateObjectDrawFlags(const CUnit* unit, SUnitDrawRecord& rec) const;
	SUnitDrawRecord& RecordOf(const CUnit* unit);
	/// A fresh record for a unit being listed: only Lua's switches stay.
	void ResetRecord(const CUnit* unit);

	const bool& mtModelDrawer;
	SUnitDrawFrame lastFrame;
	CUnitPassLists passLists;
	/// By unit id.
	std::vector<SUnitDrawRecord> records;
	/// By unit id: the ally teams the drawer made forget a sighting.
	std::vector<std::bitset<MAX_TEAMS>> prevLosForgotten;
	std::unordered_map<const CUnit*, SLiveGhostTransform> liveGhostTransforms;
	bool warnedGhostPoolFull = false;
	bool loadedUnmended = false;
	/// By definition id, index 0 included.
	std::vector<SUnitDefImage> unitDefImages;
};
