/*
 * Turns render events, the two distance settings and each frame's cameras into the flags, fade
 * alpha, position and matrix that are read back through the records. The events list or drop a
 * feature and queue its id; Update then looks either at every listed feature or just at those that
 * may have changed, and sorts the resulting flags into pass lists. Records are indexed by feature
 * id and grow only when a feature is listed or its switches are asked for. Growth moves them in
 * memory, so it must not happen while the parallel loop runs or while a reference to a record is
 * held.
 */
#include "Rendering/Features/FeatureDrawerData.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

CONFIG(float, FeatureDrawDistance)
    .contentWritable(true)
    .defaultValue(6000.0f)
    .minimumValue(0.0f)
    .description("Maximum distance at which features will be drawn.");
CONFIG(float, FeatureFadeDistance)
    .contentWritable(true)
    .defaultValue(4500.0f)
    .minimumValue(0.0f)
    .description("Distance at which features will begin to fade from view.");

namespace {
// Below this many features the work stays on the calling thread. The update compares it with the
// features it looks at, the pass lists with all listed ones.
constexpr int SmallestChunk = 256;
/// The features of one step of the parallel update.
constexpr int UpdateRun = 64;

// One shared default record, so the getters can return a reference for a null feature or an
// unknown id without growing the vector.
const SFeatureDrawRecord& EmptyRecord()
{
	static const SFeatureDrawRecord empty;
	return empty;
}

bool DrawnAsModel(const CFeature* f)
{
	return f->def != nullptr && f->def->drawType == 0;
}

/// A distance that does not parse to a finite number leaves the old one.
float FiniteOr(float value, float fallback)
{
	return std::isfinite(value) ? value : fallback;
}
} // namespace

// The threading switch is held by reference: a later change of it counts from the next update, and
// the variable must outlive this object. Without a config handler the object still receives events
// and keeps its default distances.
CFeatureDrawerData::CFeatureDrawerData(const bool& mtModelDrawer)
    : CEventClient("[CFeatureDrawerData]", 313373, false), mtModelDrawer(mtModelDrawer)
{
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);
	if (configHandler == nullptr)
		return;
	configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this, {"FeatureDrawDistance", "FeatureFadeDistance"});
	// The draw distance comes first because it caps the fade distance: settings of 3000 and 4500
	// give a fade distance of 3000.
	drawDistance = std::max(FiniteOr(configHandler->Get<float>("FeatureDrawDistance"), 6000.0f), 0.0f);
	fadeDistance =
	    std::min(std::max(FiniteOr(configHandler->Get<float>("FeatureFadeDistance"), 4500.0f), 0.0f), drawDistance);
}

CFeatureDrawerData::~CFeatureDrawerData()
{
	// The observer's callback captures this object, so it has to be gone before the object is.
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	eventHandler.RemoveClient(this);
}

bool CFeatureDrawerData::WantsEvent(const std::string& eventName)
{
	return eventName == "RenderFeaturePreCreated" || eventName == "RenderFeatureDestroyed";
}

// A negative id shares record 0. The returned reference holds only until the records next grow.
SFeatureDrawRecord& CFeatureDrawerData::RecordOf(const CFeature* feature)
{
	const std::size_t id = static_cast<std::size_t>(std::max(feature->id, 0));
	if (id >= records.size())
		records.resize(id + 1);
	return records[id];
}

const SFeatureDrawRecord& CFeatureDrawerData::GetRecord(const CFeature* feature) const
{
	return (feature != nullptr) ? GetRecordByID(feature->id) : EmptyRecord();
}

const SFeatureDrawRecord& CFeatureDrawerData::GetRecordByID(int featureID) const
{
	if (featureID < 0 || static_cast<std::size_t>(featureID) >= records.size())
		return EmptyRecord();
	return records[static_cast<std::size_t>(featureID)];
}

// The record may be made before its feature is listed. The id is queued either way, and an update
// passes over it while no feature is attached to the record.
SObjectDrawSwitches& CFeatureDrawerData::SwitchesOf(int featureID)
{
	const std::size_t id = static_cast<std::size_t>(std::max(featureID, 0));
	if (id >= records.size())
		records.resize(id + 1);
	Change(static_cast<int>(id));
	return records[id].switches;
}

void CFeatureDrawerData::Change(int featureID)
{
	changed.push_back(featureID);
}

void CFeatureDrawerData::RenderFeaturePreCreated(const CFeature* feature)
{
	if (!DrawnAsModel(feature))
		return;
	// Taken out before it is put in, so that a repeated event does not leave the feature listed
	// twice.
	DelObject(feature, false);
	AddObject(feature, true);
	SFeatureDrawRecord& rec = RecordOf(feature);
	// Lua may have set the switches before the listing, so they outlive the reset. Everything else
	// starts afresh, since the id may have belonged to another feature.
	const SObjectDrawSwitches switches = rec.switches;
	rec = SFeatureDrawRecord{};
	rec.switches = switches;
	rec.object = feature;
	// Asked for only after AddObject, as the slots belong to the listed object.
	const auto [transformSlot, uniformSlot] = GetObjectSlots(feature);
	rec.transformSlot = transformSlot;
	rec.uniformSlot = uniformSlot;
	rec.transformCount = GetObjectTransformAlloc(feature).GetCount();
	Change(feature->id);
}

// Clearing the record also nulls its feature pointer. Ids still waiting in the watched or changed
// lists are then skipped by the next update instead of leading to a feature that is gone.
void CFeatureDrawerData::RenderFeatureDestroyed(const CFeature* feature)
{
	DelObject(feature, DrawnAsModel(feature));
	if (feature->id >= 0 && static_cast<std::size_t>(feature->id) < records.size())
		records[static_cast<std::size_t>(feature->id)] = SFeatureDrawRecord{};
}

void CFeatureDrawerData::ConfigNotify(const std::string& key, const std::string& value)
{
	float draw = drawDistance;
	float fade = fadeDistance;
	const std::string lower = StringToLower(key);
	if (lower == "featuredrawdistance")
		draw = FiniteOr(std::strtof(value.c_str(), nullptr), draw);
	else if (lower == "featurefadedistance")
		fade = FiniteOr(std::strtof(value.c_str(), nullptr), fade);
	// Both limits are applied again whichever key changed, because a lower draw distance can pull
	// the fade distance down with it.
	drawDistance = std::max(draw, 0.0f);
	fadeDistance = std::min(std::max(fade, 0.0f), drawDistance);
	LOG_L(L_INFO, "[FeatureDrawer::%s] {draw,fade}distance set to {%f,%f}", "ConfigNotify", drawDistance, fadeDistance);
}

// A viewer with neither full view nor an ally team sees no features.
bool CFeatureDrawerData::IsSeenBy(const CFeature* feature, const SViewer& viewer)
{
	return viewer.fullView || (viewer.allyTeam >= 0 && feature->IsInLosForAllyTeam(viewer.allyTeam));
}

// The time offset is left out on purpose: features it can move are kept on the watched list. An
// unknown key for one of the three cameras clears known, which forces a full walk.
SFeatureWalkInputs CFeatureDrawerData::InputsOf(const SFeatureDrawFrame& frame, bool& known) const
{
	SFeatureWalkInputs in;
	in.viewer = frame.viewer;
	in.cameraPos = frame.cameraPos;
	in.drawReflection = frame.drawReflection;
	in.drawShadows = frame.drawShadows;
	in.drawDistance = drawDistance;
	in.fadeDistance = fadeDistance;
	known = true;
	for (int slot = 0; slot < 3; ++slot)
		known &= CameraCullKey(cameraSlots, slot, in.cameras[static_cast<std::size_t>(slot)]);
	return in;
}

void CFeatureDrawerData::Update(const SFeatureDrawFrame& frame)
{
	lastFrame = frame;
	// NaN is caught first because clamp would let it through, and it would then spread into every
	// draw position.
	lastFrame.timeOffset = std::isnan(frame.timeOffset) ? 1.0f : std::clamp(frame.timeOffset, 0.0f, 1.0f);
	bool known = false;
	const SFeatureWalkInputs inputs = InputsOf(lastFrame, known);
	// a viewer without full view sees features by sight, which any simulation frame may change
	const bool sightFixed = lastFrame.viewer.fullView || lastFrame.viewer.allyTeam < 0;
	const std::uint64_t outside = (featureHandler != nullptr) ? featureHandler->GetOutsideChanges() : 0;
	// A full walk is needed when something shared by all features changed, since a resting feature
	// would otherwise keep outdated flags. For a viewer who goes by sight that includes each new
	// simulation frame.
	const bool all = walkAll || !known || !inputs.SameAs(lastInputs) || outside != lastOutsideChanges ||
	                 (!sightFixed && lastFrame.frameNum != lastWalkFrame);
	walkAll = false;
	lastInputs = inputs;
	lastOutsideChanges = outside;
	lastWalkFrame = lastFrame.frameNum;
	// Stamp 0 marks a record that was never queued. When the counter wraps, old stamps could equal
	// new ones and hide a feature, so all are cleared and counting restarts at 1.
	if (++walkStamp == 0) {
		for (SFeatureDrawRecord& rec : records)
			rec.changeStamp = 0;
		walkStamp = 1;
	}
	if (all) {
		// every listed feature got its record when it was listed: a serial pass over the
		// features here would cost the parallel update a share of its gain
		watched.clear();
		changed.clear();
		UpdateFeatures(GetAllObjects());
		MakePassLists();
		return;
	}

	// A feature out of the simulation's update list neither moves nor changes by itself, and
	// nothing else changed it (the outside changes stayed): with the same cameras, viewer and
	// settings its record stays as the last update left it. Only the rest is looked at.
	walkList.clear();
	// Takes a feature at most once per update: if id 7 is both watched and changed, the first call
	// stamps it and the second returns. A duplicate could put two pool tasks on one record, and a
	// second look would overwrite the previous flag. Features without a listed record, or whose
	// record belongs to another feature, are skipped.
	const auto add = [this](const CFeature* f, int id) {
		if (id < 0 || static_cast<std::size_t>(id) >= records.size())
			return;
		SFeatureDrawRecord& rec = records[static_cast<std::size_t>(id)];
		if (rec.object == nullptr || (f != nullptr && rec.object != f) || rec.changeStamp == walkStamp)
			return;
		rec.changeStamp = walkStamp;
		walkList.push_back(rec.object);
	};
	for (const int id : watched)
		add(nullptr, id);
	for (const int id : changed)
		add(nullptr, id);
	if (featureHandler != nullptr)
		for (const CFeature* f : featureHandler->GetUpdateFeatures())
			add(f, f->id);
	// Emptied only now that walkList is built from them, and before UpdateFeatures, which refills
	// watched for the next update.
	watched.clear();
	changed.clear();
	const bool flagsChanged = UpdateFeatures(walkList);
	// With no flag changed the old lists may be carried over to this frame; they are rebuilt when
	// Renew declines.
	if (flagsChanged || !passLists.Renew(GetGeneration(), lastFrame.frameNum))
		MakePassLists();
}

bool CFeatureDrawerData::UpdateFeatures(const std::vector<const CFeature*>& list)
{
	lastWalked = list.size();
	const int n = static_cast<int>(list.size());
	bool flagsChanged = false;
	if (mtModelDrawer && n >= SmallestChunk) {
		// short runs: with a chunk a thread, a few hundred features made two and left the
		// calling thread half of them
		const int steps = (n + UpdateRun - 1) / UpdateRun;
		// Grows but never shrinks, so the inner vectors keep their memory. Leftovers past the
		// current step count are not read.
		if (stepWatched.size() < static_cast<std::size_t>(steps))
			stepWatched.resize(static_cast<std::size_t>(steps));
		stepFlags.assign(static_cast<std::size_t>(steps), 0);
		// Each task writes only to its own step's entries and its own features' records, so no
		// lock is needed. The results are joined afterwards in step order, which gives watched the
		// same order as the serial loop.
		for_mt(0, steps, [this, &list, n](int k) {
			std::vector<int>& keep = stepWatched[static_cast<std::size_t>(k)];
			keep.clear();
			std::uint8_t any = 0;
			const int last = std::min(n, (k + 1) * UpdateRun);
			for (int i = k * UpdateRun; i < last; ++i) {
				const CFeature* f = list[static_cast<std::size_t>(i)];
				const std::uint8_t result = UpdateFeature(f);
				if ((result & UpdateLookAgain) != 0)
					keep.push_back(f->id);
				any |= result;
			}
			stepFlags[static_cast<std::size_t>(k)] = any;
		});
		for (int k = 0; k < steps; ++k) {
			const std::vector<int>& keep = stepWatched[static_cast<std::size_t>(k)];
			watched.insert(watched.end(), keep.begin(), keep.end());
			flagsChanged |= (stepFlags[static_cast<std::size_t>(k)] & UpdateFlagChanged) != 0;
		}
		return flagsChanged;
	}
	for (const CFeature* f : list) {
		const std::uint8_t result = UpdateFeature(f);
		if ((result & UpdateLookAgain) != 0)
			watched.push_back(f->id);
		flagsChanged |= (result & UpdateFlagChanged) != 0;
	}
	return flagsChanged;
}

void CFeatureDrawerData::MakePassLists()
{
	// the flag tests of CFeatureDrawer's ShouldDraw tests, made once for every pass of the frame
	const auto classify = [this](const CFeature* f,
	                             CFeaturePassLists::SLists& lists) {
		if (f->id < 0 || static_cast<std::size_t>(f->id) >= records.size())
			return;
		const SFeatureDrawRecord& rec = records[static_cast<std::size_t>(f->id)];
		const std::uint8_t flag = rec.drawFlag;
		// The alpha bit keeps a feature out of the main and reflection lists: alpha with
		// reflection goes to the alpha list alone, opaque with reflection to both others. Shadow
		// is judged separately, so a feature may be in the shadow list only.
		const bool opaque = (flag & DRAW_FLAG_ALPHA) == 0;
		const bool inMain = opaque && (flag & DRAW_FLAG_OPAQUE) != 0;
		const bool inReflection = opaque && (flag & DRAW_FLAG_REFLECTION) != 0;
		const bool inAlpha = (flag & DRAW_FLAG_OPAQUE) == 0 && (flag & DRAW_FLAG_ALPHA) != 0;
		const bool inShadow = (flag & (DRAW_FLAG_SHADOW_OPAQUE | DRAW_FLAG_SHADOW_ALPHA)) != 0;
		if (!inMain && !inReflection && !inAlpha && !inShadow)
			return;
		CFeaturePassLists::Append(lists, CFeaturePassLists::EntryOf(f, rec.transformSlot, rec.uniformSlot), inMain,
		                          inReflection, inAlpha, inShadow);
	};
	const bool parallel = mtModelDrawer && static_cast<int>(GetAllObjects().size()) >= SmallestChunk;
	passLists.Make(
	    [this](int t) -> const auto& { return GetTypeContainer(t); }, GetGeneration(), lastFrame.frameNum, parallel,
	    classify);
}

std::uint8_t CFeatureDrawerData::UpdateFeature(const CFeature* f)
{
	if (f->id < 0 || static_cast<std::size_t>(f->id) >= records.size())
		return 0;
	SFeatureDrawRecord& rec = records[static_cast<std::size_t>(f->id)];
	const float3 p0 = f->preFrameTra.t;
	// Interpolates from the previous frame's place: from x 100 to 108 at offset 0.25 gives 102.
	// The middle position keeps its simulated distance from it.
	rec.drawPos = p0 + (float3(f->pos) - p0) * lastFrame.timeOffset;
	rec.drawMidPos = rec.drawPos + (float3(f->midPos) - float3(f->pos));
	// Saved before the flags are recomputed, or no change could be detected below.
	rec.previousDrawFlag = rec.drawFlag;
	UpdateObjectDrawFlags(f, rec);
	// A feature that is not drawn keeps its old matrix until it is drawn again, unless its
	// switches ask for constant updates.
	if (rec.switches.alwaysUpdateMat || rec.drawFlag > 0) {
		// the drawing matrix stands where the feature is drawn, not where the simulation has it
		rec.drawMatrix = f->GetTransformMatrix();
		rec.drawMatrix.SetPos(rec.drawPos);
		UpdateObjectTrasform(f, lastFrame.frameNum, rec.transformSlot, rec.transformCount, rec.transformFrame);
	}
	// drawn between its previous and current transforms, its place follows the frame's time
	const float3 p1 = f->pos;
	const bool between = std::memcmp(&p0, &p1, sizeof(float3)) != 0;
	const bool flagChanged = rec.drawFlag != rec.previousDrawFlag;
	// A changed flag earns one more look so that the previous flag catches up. After going from 0
	// to opaque, the next update sets both to opaque, reports no change and lets a resting feature
	// go.
	return static_cast<std::uint8_t>(((f->inUpdateQue || between || flagChanged) ? UpdateLookAgain : 0) |
	                                 (flagChanged ? UpdateFlagChanged : 0));
}

// The main camera is tested first because the reflection and shadow tests build on its alpha and
// flags. Outside that camera the alpha is not recomputed, and the shadow test uses the value the
// record already holds, 1 for a new one.
void CFeatureDrawerData::UpdateObjectDrawFlags(const CFeature* f, SFeatureDrawRecord& rec) const
{
	rec.drawFlag = DRAW_FLAG_NONE;
	if (rec.switches.noDraw || (f->physicalState & CSolidObject::PHYS_IN_VOID) != 0 || !IsSeenBy(f, lastFrame.viewer))
		return;
	const float radius = f->GetDrawRadius();
	const bool inWater = (f->physicalState & CSolidObject::PHYS_IN_WATER) != 0;
	if (SphereInCameraView(cameraSlots, 0, rec.drawMidPos, radius)) {
		// Features that do not fade are opaque at any distance.
		if (!f->alphaFade) {
			rec.drawFlag = DRAW_FLAG_OPAQUE;
			rec.drawAlpha = 1.0f;
		} else {
			const float d = rec.drawPos.distance(lastFrame.cameraPos);
			if (d > drawDistance) {
				rec.drawAlpha = 0.0f;
			} else if (d < fadeDistance) {
				rec.drawAlpha = 1.0f;
				rec.drawFlag = DRAW_FLAG_OPAQUE | (inWater ? DRAW_FLAG_REFRACTION : 0);
			} else if (drawDistance == fadeDistance) {
				rec.drawAlpha = 0.0f;
			} else {
				rec.drawFlag = DRAW_FLAG_ALPHA | (inWater ? DRAW_FLAG_REFRACTION : 0);
				// Falls linearly from 1 at the fade distance to 0 at the draw distance: with 4500
				// and 6000, a feature 5250 away gets 1 - 750 / 1500 = 0.5.
				rec.drawAlpha = std::max(0.0f, 1.0f - (d - fadeDistance) / (drawDistance - fadeDistance));
			}
		}
	}
	// Only what the main camera already draws can be reflected.
	if (lastFrame.drawReflection && rec.drawAlpha > 0.0f &&
	    (rec.drawFlag & (DRAW_FLAG_OPAQUE | DRAW_FLAG_ALPHA)) != 0 && SphereInCameraView(cameraSlots, 1, rec.drawMidPos, radius))
		rec.drawFlag |= DRAW_FLAG_REFLECTION;
	// Needs no main camera flag, so a feature outside the view can still cast a shadow into it.
	if (lastFrame.drawShadows && rec.drawAlpha > 0.0f && SphereInCameraView(cameraSlots, 2, rec.drawMidPos, radius))
		rec.drawFlag |= (rec.drawAlpha < 1.0f) ? DRAW_FLAG_SHADOW_ALPHA : DRAW_FLAG_SHADOW_OPAQUE;
}
