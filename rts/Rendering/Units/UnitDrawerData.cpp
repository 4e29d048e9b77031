/*
 * Turns unit render events and one Update per drawn frame into draw records, transforms, uniforms
 * and pass lists. Listing a unit creates its record, indexed by unit id, and stores its slots
 * there so that the frame loop needs no look-up. Update then takes each unit through position,
 * icon state, draw flags, transform and uniforms, in that order because later steps read what
 * earlier ones wrote, and finally sorts the flags into pass lists. That loop may run on pool
 * threads, so the record vector must not grow while it runs. Temporary models are kept apart, in
 * lists by model type that expire by frame number.
 */
#include "Rendering/Units/UnitDrawerData.h"

#include "Records/Setup/GameSetup.h"
#include "Rendering/Units/UnitDrawer.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Models/ModelsLock.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cmath>

namespace {
/// Below this many units a parallel loop costs more than it saves.
constexpr int SmallestChunk = 256;
/// The units of one step of the parallel update.
constexpr int UpdateRun = 64;

// The const look-ups return references, so an unlisted unit needs an object that outlives the
// call: one shared record with no flags and no valid transform slot.
const SUnitDrawRecord& EmptyRecord()
{
	static const SUnitDrawRecord empty;
	return empty;
}
} // namespace

CUnitDrawerData::CUnitDrawerData(const bool& mtModelDrawer)
    : CEventClient("[CUnitDrawerData]", 271828, false), mtModelDrawer(mtModelDrawer)
{
	// drawing decides per viewer what it shows: every unit gets a record
	SetReadAllyTeam(AllAccessTeam);
	// the engine-only events it takes (WantsEvent names them), which the bus gives only to a
	// client that says it implements them; its overloads keep RegisterLinkedEvents from telling
	autoLinkedEvents = {{"AITempDrawUnitAdded", true}, {"UnitLeavesGhostChanged", true}};
	eventHandler.AddClient(this);
	const std::size_t numAllyTeams = static_cast<std::size_t>(std::max(teamHandler.AllyTeamCount(), 0));
	savedData.deadGhostBuildings.resize(numAllyTeams);
	savedData.liveGhostBuildings.resize(numAllyTeams);
	ReadIconSettings();
	if (unitDefHandler != nullptr)
		unitDefImages.resize(unitDefHandler->GetUnitDefsVec().size() + 1);
}

// The event bus and the config handler hold this object by pointer, so both must let go of it
// before it is gone. Deleting the pictures needs the GL thread.
CUnitDrawerData::~CUnitDrawerData()
{
	DeleteUnitDefImages();
	ReleaseGhosts();
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	eventHandler.RemoveClient(this);
}

// An event handler added to the class also needs its name here, or the client reports that event
// as unwanted.
bool CUnitDrawerData::WantsEvent(const std::string& eventName)
{
	return eventName == "PlayerChanged" || eventName == "UnitEnteredRadar" || eventName == "UnitEnteredLos" ||
	       eventName == "UnitLeftRadar" || eventName == "UnitLeftLos" || eventName == "RenderUnitPreCreated" ||
	       eventName == "RenderUnitCreated" || eventName == "RenderUnitDestroyed" ||
	       eventName == "UnitLeavesGhostChanged" || eventName == "AITempDrawUnitAdded";
}

// Grows the vector on demand: id 10 with 4 records resizes it to 11. Growing may move every
// record, so references from earlier calls do not survive it, and the per-unit loop must not call
// this.
SUnitDrawRecord& CUnitDrawerData::RecordOf(const CUnit* unit)
{
	const std::size_t id = static_cast<std::size_t>(std::max(unit->id, 0));
	if (id >= records.size())
		records.resize(id + 1);
	return records[id];
}

// Works before the unit is listed, which is why ResetRecord carries the switches over.
SObjectDrawSwitches& CUnitDrawerData::SwitchesOf(int unitID)
{
	const std::size_t id = static_cast<std::size_t>(std::max(unitID, 0));
	if (id >= records.size())
		records.resize(id + 1);
	return records[id].switches;
}

// Call it after AddObject, since it copies the slots the unit holds at that moment. The fresh
// record's transform frame is NeverWritten again, so nothing left from an earlier unit with this
// id passes for current.
void CUnitDrawerData::ResetRecord(const CUnit* unit)
{
	SUnitDrawRecord& rec = RecordOf(unit);
	const SObjectDrawSwitches switches = rec.switches;
	rec = SUnitDrawRecord{};
	rec.switches = switches;
	const auto [transformSlot, uniformSlot] = GetObjectSlots(unit);
	rec.transformSlot = transformSlot;
	rec.uniformSlot = uniformSlot;
	rec.transformCount = GetObjectTransformAlloc(unit).GetCount();
}

const SUnitDrawRecord& CUnitDrawerData::GetRecord(const CUnit* unit) const
{
	return (unit != nullptr) ? GetRecordByID(unit->id) : EmptyRecord();
}

const SUnitDrawRecord& CUnitDrawerData::GetRecordByID(int unitID) const
{
	if (unitID < 0 || static_cast<std::size_t>(unitID) >= records.size())
		return EmptyRecord();
	return records[static_cast<std::size_t>(unitID)];
}

void CUnitDrawerData::RenderUnitPreCreated(const CUnit* unit)
{
	// Removing first keeps a unit that is already listed from being listed twice.
	DelObject(unit, false);
	AddObject(unit, true);
	ResetRecord(unit);
	// The forgotten sightings are stored by unit id, so a reused id would otherwise inherit those
	// of the unit before it.
	ForgottenOf(unit).reset();
}

void CUnitDrawerData::RenderUnitCreated(const CUnit* unit, int cloaked)
{
	(void)cloaked;
	// a unit announced only now (none was pre-created) is listed here
	const auto& all = GetAllObjects();
	// A linear search over all listed units; one that was pre-created keeps its record untouched.
	if (std::find(all.begin(), all.end(), unit) == all.end()) {
		AddObject(unit, true);
		ResetRecord(unit);
	}
	UpdateCurrentUnitIcon(unit);
}

void CUnitDrawerData::RenderUnitDestroyed(const CUnit* unit)
{
	if (gameSetup != nullptr && gameSetup->ghostedBuildings) {
		UpdateUnitGhosts(unit, unit->leavesGhost);
	} else {
		// no dead ghosts, but no live record may outlive its unit
		for (auto& perType : savedData.liveGhostBuildings)
			for (auto& list : perType)
				std::erase_if(list, [unit](const LiveGhostBuilding& g) { return g.unit == unit; });
	}
	// The map is keyed by address, and a later unit may be allocated at the same one.
	liveGhostTransforms.erase(unit);
	const_cast<CUnit*>(unit)->currentIconIndex = ~std::uint64_t(0);
	DelObject(unit, true);
	// The whole record is cleared, Lua's switches included, so that the next unit with this id
	// starts from the defaults.
	if (unit->id >= 0 && static_cast<std::size_t>(unit->id) < records.size())
		records[static_cast<std::size_t>(unit->id)] = SUnitDrawRecord{};
}

bool CUnitDrawerData::IsSeenBy(const CUnit* unit, const SViewer& viewer)
{
	// Tested before the full view, so that not even a full view shows a unit in the void.
	if ((unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return false;
	if (viewer.fullView)
		return true;
	if (viewer.allyTeam < 0 || static_cast<std::size_t>(viewer.allyTeam) >= unit->losStatus.size())
		return false;
	return (unit->losStatus[static_cast<std::size_t>(viewer.allyTeam)] & CUnit::LOS_INLOS) != 0;
}

void CUnitDrawerData::Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile)
{
	// The comparison must precede the copy below, which overwrites the old viewer; PlayerChanged
	// then runs with the new one already in place.
	const bool viewerChanged = !(frame.viewer == lastFrame.viewer);
	lastFrame = frame;
	if (viewerChanged)
		PlayerChanged(-1);
	UpdateIconMeasures();
	for (std::size_t t = 0; t < 3; ++t) {
		UpdateTempDrawUnits(savedData.tempOpaqueUnits[t]);
		UpdateTempDrawUnits(savedData.tempAlphaUnits[t]);
	}
	// The copied offset is replaced by its clamped form, since the positions are interpolated with
	// it: 1.3 becomes 1, and NaN becomes 1 as well.
	lastFrame.timeOffset = DrawTimeOffset(frame.timeOffset);
	// every listed unit got its record when it was listed: a serial pass over the
	// units here would cost the parallel update a share of its gain
	const auto& all = GetAllObjects();
	const int n = static_cast<int>(all.size());
	if (mtModelDrawer && n >= SmallestChunk && ThreadPool::HasThreads()) {
		// short runs: the calling thread, back from its own work, takes only what the
		// workers have not begun, and at a few hundred units no thread gets half of them
		const auto run = [this, &all, n](int k) {
			// The last run may be short: 300 units make (300 + 63) / 64 = 5 runs, and run 4 covers
			// 256 to 299.
			const int last = std::min(n, (k + 1) * UpdateRun);
			for (int i = k * UpdateRun; i < last; ++i)
				UpdateUnit(all[static_cast<std::size_t>(i)]);
		};
		for_mt_meanwhile(0, (n + UpdateRun - 1) / UpdateRun, run, [&meanwhile] {
			if (meanwhile)
				meanwhile();
		});
	} else {
		for (const CUnit* unit : all)
			UpdateUnit(unit);
		// Without the pool this runs after the units instead of beside them, so the callback must
		// not depend on either timing.
		if (meanwhile)
			meanwhile();
	}
	UpdateLiveGhostTransforms();
	// Must follow the loop, because the flags are final only once every unit has been updated.
	MakePassLists();
}

void CUnitDrawerData::MakePassLists()
{
	// the flag tests of CUnitDrawer's ShouldDraw tests, made once for every pass of the frame
	const auto classify = [this](const CUnit* unit,
	                             CUnitPassLists::SLists& lists) {
		if (unit->id < 0 || static_cast<std::size_t>(unit->id) >= records.size())
			return;
		const SUnitDrawRecord& rec = records[static_cast<std::size_t>(unit->id)];
		const std::uint8_t flag = rec.drawFlag;
		// Read as a signed byte, a flag with its top bit set is negative and counts as not drawn,
		// like 0: 0x81 reads as -127.
		const bool drawn = static_cast<std::int8_t>(flag) > 0;
		const bool opaque = drawn && (flag & DRAW_FLAG_ALPHA) == 0;
		const bool inMain = opaque && (flag & DRAW_FLAG_OPAQUE) != 0;
		const bool inReflection = opaque && (flag & DRAW_FLAG_REFLECTION) != 0;
		const bool inAlpha = drawn && (flag & DRAW_FLAG_OPAQUE) == 0 && (flag & DRAW_FLAG_ALPHA) != 0;
		// Tested apart from the others, so a unit outside the main view can still cast a shadow.
		// Cloaked units carry DRAW_FLAG_SHADOW_ALPHA instead and enter no shadow list.
		const bool inShadow = (flag & DRAW_FLAG_SHADOW_OPAQUE) != 0;
		if (!inMain && !inReflection && !inAlpha && !inShadow)
			return;
		CUnitPassLists::SEntry e = CUnitPassLists::EntryOf(unit, rec.transformSlot, rec.uniformSlot);
		if (CUnitDrawer::ShowsBuildStages(unit))
			e.marks |= UNIT_PASS_BUILD_STAGES;
		CUnitPassLists::Append(lists, e, inMain, inReflection, inAlpha, inShadow);
	};
	const bool parallel = mtModelDrawer && static_cast<int>(GetAllObjects().size()) >= SmallestChunk;
	// The generation and frame number are stored with the lists, and GetPassLists returns null
	// once either no longer matches.
	passLists.Make([this](int t) -> const auto& { return GetTypeContainer(t); }, GetGeneration(), lastFrame.frameNum,
	               parallel, classify);
}

void CUnitDrawerData::UpdateUnit(const CUnit* unit)
{
	// Checks the range instead of calling RecordOf, which could resize the vector under other
	// threads.
	if (unit->id < 0 || static_cast<std::size_t>(unit->id) >= records.size())
		return;
	SUnitDrawRecord& rec = records[static_cast<std::size_t>(unit->id)];
	UpdateDrawPos(unit, rec);
	if (iconsAsUI)
		UpdateUnitIconStateScreen(unit, rec);
	else
		UpdateUnitIconState(unit, rec);
	rec.previousDrawFlag = rec.drawFlag;
	UpdateObjectDrawFlags(unit, rec);
	// Units that are not drawn skip the matrix write and keep their older transforms, unless Lua
	// asked for constant updates.
	if (rec.switches.alwaysUpdateMat || static_cast<std::int8_t>(rec.drawFlag) > 0)
		UpdateObjectTrasform(unit, lastFrame.frameNum, rec.transformSlot, rec.transformCount, rec.transformFrame);
	UpdateUnitUniforms(unit, rec);
}

void CUnitDrawerData::UpdateUnitUniforms(const CUnit* unit, const SUnitDrawRecord& rec) const
{
	// the record's slot exists since the unit was listed; the lock guards the upload marks
	const auto lock = CModelsLock::GetScopedLock();
	ModelUniformData& u = (rec.uniformSlot != ModelUniformsStorage::NoSlot)
	                          ? modelUniformsStorage.GetUniformsAt(rec.uniformSlot)
	                          : modelUniformsStorage.GetObjUniformsArray(unit);
	// Only the low byte is replaced, and for every unit, seen or not: 0x00070103 with flag 0x05
	// becomes 0x00070105.
	u.composite1 = (u.composite1 & ~0xFFu) | rec.drawFlag;
	const SViewer& viewer = lastFrame.viewer;
	const bool inLos = viewer.allyTeam >= 0 && static_cast<std::size_t>(viewer.allyTeam) < unit->losStatus.size() &&
	                   (unit->losStatus[static_cast<std::size_t>(viewer.allyTeam)] & CUnit::LOS_INLOS) != 0;
	if (!viewer.fullView && !inLos)
		return;
	// what the viewer may not know of the unit stays out of the programs' reach
	u.composite1 = (u.composite1 & 0x0000FFFFu) | (static_cast<std::uint32_t>(unit->id) << 16);
	u.composite2 = (u.composite2 & ~0xFFu) | static_cast<std::uint8_t>(unit->team);
	// The fourth component is the heading in radians, with 32768 units to a half turn: 16384 gives
	// about 1.57.
	u.drawPos = float4(rec.drawPos, static_cast<float>(unit->heading) * 3.14159265f / 32768.0f);
	u.speed = unit->speed;
	u.maxHealth = unit->maxHealth;
	u.health = unit->health;
}

void CUnitDrawerData::UpdateDrawPos(const CUnit* unit, SUnitDrawRecord& rec) const
{
	// With an offset of 0.25, a unit going from x = 100 to 108 is drawn at 102. The middle keeps
	// its simulated distance from the position, so both move together.
	rec.drawPos = InterpolatedDrawPos(*unit, lastFrame.timeOffset);
	rec.drawMidPos = rec.drawPos + (float3(unit->midPos) - float3(unit->pos));
}

void CUnitDrawerData::UpdateObjectDrawFlags(const CUnit* unit, SUnitDrawRecord& rec) const
{
	// Only the icon bit, set by the icon step just before, survives from the old flags. A unit
	// shown as an icon returns here and gets no model flag for any pass.
	rec.drawFlag &= DRAW_FLAG_ICON;
	if (rec.switches.noDraw || (rec.drawFlag & DRAW_FLAG_ICON) != 0 || !IsSeenBy(unit, lastFrame.viewer))
		return;
	const float radius = unit->GetDrawRadius();
	const bool alpha = IsAlpha(unit);
	// Camera slots 0, 1 and 2 serve the main, reflection and shadow views. Each is tested
	// separately, so one unit may collect flags for several passes; refraction depends on the main
	// view.
	if (SphereInCameraView(cameraSlots, 0, rec.drawMidPos, radius)) {
		rec.drawFlag |= alpha ? DRAW_FLAG_ALPHA : DRAW_FLAG_OPAQUE;
		if ((unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0)
			rec.drawFlag |= DRAW_FLAG_REFRACTION;
	}
	if (lastFrame.drawReflection && SphereInCameraView(cameraSlots, 1, rec.drawMidPos, radius))
		rec.drawFlag |= DRAW_FLAG_REFLECTION;
	if (lastFrame.drawShadows && SphereInCameraView(cameraSlots, 2, rec.drawMidPos, radius))
		rec.drawFlag |= alpha ? DRAW_FLAG_SHADOW_ALPHA : DRAW_FLAG_SHADOW_OPAQUE;
}

// Uses the drawn position from the last Update, so the unit must be listed and updated first.
CMatrix44f CUnitDrawerData::GetDrawMatrix(const CUnit* unit) const
{
	CMatrix44f m = unit->GetViewedTransformMatrix(lastFrame.viewer);
	const SUnitDrawRecord& rec = GetRecord(unit);
	// the viewed matrix stands at the simulation's position: move it to the drawn one
	m.SetPos(m.GetPos() + (rec.drawPos - float3(unit->pos)));
	return m;
}

void CUnitDrawerData::AddTempDrawUnit(const TempDrawUnit& unit)
{
	TempDrawUnit t = unit;
	const UnitDef* def = t.GetUnitDef();
	// A request with an unknown definition or without a model is dropped silently, as there would
	// be no list to put it in.
	const S3DModel* model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model == nullptr)
		return;
	const std::size_t type = static_cast<std::size_t>(std::clamp(model->modelType, 0, 2));
	(t.drawAlpha ? savedData.tempAlphaUnits : savedData.tempOpaqueUnits)[type].push_back(t);
}

void CUnitDrawerData::AITempDrawUnitAdded(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos,
                                          float rotation, bool transparent, bool drawBorder)
{
	TempDrawUnit t;
	t.unitDefId = unitDefId;
	t.team = team;
	t.facing = facing;
	t.timeout = timeoutFrame;
	t.pos = pos;
	t.rotation = rotation;
	t.drawAlpha = transparent;
	t.drawBorder = drawBorder;
	AddTempDrawUnit(t);
}

// The last entry fills the gap and the index stays, so that the moved entry is tested too. At
// frame 5, timeouts 5, 9, 3 become 3, 9 and then 9: a timeout equal to the frame has expired.
void CUnitDrawerData::UpdateTempDrawUnits(std::vector<TempDrawUnit>& list) const
{
	for (std::size_t i = 0; i < list.size();) {
		if (list[i].timeout > lastFrame.frameNum) {
			++i;
			continue;
		}
		list[i] = list.back();
		list.pop_back();
	}
}
