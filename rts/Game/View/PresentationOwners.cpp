/*
 * Keeps the actions' record and the subsystems that own the values in agreement, in both
 * directions. Each pass compares the record with `seen`, the copy left by the pass before: a
 * difference is a request and goes to the owner, while equality lets the owner's value flow back.
 * Where an owner does not exist yet, its fields are skipped in both records, so a request waits
 * there until the owner appears. The same two records must be passed every time, or old
 * differences would be taken for new requests.
 */
#include "Game/View/PresentationOwners.h"

#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Game/Players/PlayerRoster.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "System/TimeProfiler.h"

namespace {
/// One switched value between the actions' record and its owner: a change the actions
/// made since the last look goes to the owner, else the record takes the owner's value,
/// so that a toggle starts from what is drawn and a change by Lua or a setting stays.
template <typename T, typename Get, typename Set> void Follow(T& wanted, T& seen, Get get, Set set)
{
	// With seen 100 and wanted 150 the owner is set to 150 and seen becomes 150. On the next call
	// the two are equal, so wanted takes whatever the owner then holds; if the owner had limited
	// the value to 120, the record shows 120 from that call on. When an action and the owner both
	// changed since the last call, the action wins.
	if (wanted != seen)
		set(wanted);
	else
		wanted = get();
	seen = wanted;
}

void FollowRendering(SPresentationState& s, SPresentationState& seen)
{
	CGlobalRendering* gr = globalRendering;
	if (gr == nullptr)
		return;
	Follow(s.drawSky, seen.drawSky, [&] { return gr->drawSky; }, [&](bool v) { gr->drawSky = v; });
	Follow(s.minViewRange, seen.minViewRange, [&] { return gr->minViewRange; },
	       [&](float v) { gr->minViewRange = v; });
	Follow(s.maxViewRange, seen.maxViewRange, [&] { return gr->maxViewRange; },
	       [&](float v) { gr->maxViewRange = v; });
	Follow(s.drawDebug, seen.drawDebug, [&] { return gr->drawDebug; }, [&](bool v) { gr->drawDebug = v; });
	Follow(s.drawDebugTraceRay, seen.drawDebugTraceRay, [&] { return gr->drawDebugTraceRay; },
	       [&](bool v) { gr->drawDebugTraceRay = v; });
	Follow(s.glDebugErrors, seen.glDebugErrors, [&] { return gr->glDebugErrors; },
	       [&](bool v) { gr->glDebugErrors = v; });
	Follow(s.drawMapMarks, seen.drawMapMarks, [&] { return gr->drawMapMarks; },
	       [&](bool v) { gr->drawMapMarks = v; });
	// Grabbing is read and set through the window's functions rather than a plain field, so the
	// record follows what the getter reports.
	Follow(s.inputGrabbing, seen.inputGrabbing, [&] { return gr->GetWindowInputGrabbing(); },
	       [&](bool v) { gr->SetWindowInputGrabbing(v); });
}

void FollowDrawers(SPresentationState& s, SPresentationState& seen)
{
	Follow(s.wireModel, seen.wireModel, [] { return CModelDrawerConcept::wireFrameMode; },
	       [](bool v) { CModelDrawerConcept::wireFrameMode = v; });
	if (ISky::sky != nullptr)
		Follow(s.wireSky, seen.wireSky, [] { return ISky::sky->wireframe; }, [](bool v) { ISky::sky->wireframe = v; });
	Follow(s.shadowFrustumDebug, seen.shadowFrustumDebug, [] { return shadowHandler.frustumDebugOn; },
	       [](bool v) { shadowHandler.frustumDebugOn = v; });
	// A forced drawer type is handed over once; the drawer drops it after its next pick.
	if (s.unitDrawerReselect) {
		// The type and the threading choice are written before the request flag, so they are in
		// place when the request is seen.
		CUnitDrawer::preferedDrawerType = s.unitDrawerType;
		CUnitDrawer::mtModelDrawer = s.unitDrawerMT;
		CUnitDrawer::reselectionRequested = true;
		// Cleared here so that the next pass does not ask for the same pick again.
		s.unitDrawerReselect = false;
	}
	if (s.featureDrawerReselect) {
		CFeatureDrawer::preferedDrawerType = s.featureDrawerType;
		CFeatureDrawer::mtModelDrawer = s.featureDrawerMT;
		CFeatureDrawer::reselectionRequested = true;
		s.featureDrawerReselect = false;
	}
	if (CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData(); data != nullptr) {
		// SetDistances takes both distances at once, so a change to either hands over the pair.
		// Follow cannot be used here because it moves one value at a time.
		const bool changed =
		    s.featureDrawDistance != seen.featureDrawDistance || s.featureFadeDistance != seen.featureFadeDistance;
		if (changed)
			data->SetDistances(s.featureDrawDistance, s.featureFadeDistance);
		// Read back in the same pass, changed or not, so the record holds what the drawer made of
		// the request and the next comparison starts from there.
		s.featureDrawDistance = data->GetDrawDistance();
		s.featureFadeDistance = data->GetFadeDistance();
		seen.featureDrawDistance = s.featureDrawDistance;
		seen.featureFadeDistance = s.featureFadeDistance;
	}
}

void FollowIcons(SPresentationState& s, SPresentationState& seen)
{
	CUnitDrawerData* d = CUnitDrawer::GetDrawerData();
	if (d == nullptr)
		return;
	// The setter takes whole numbers: a request for 200.7 is passed on as 200, and the read-back
	// below replaces the fraction in the record.
	if (s.iconDist != seen.iconDist)
		d->SetUnitIconDist(static_cast<int>(s.iconDist));
	s.iconDist = d->unitIconDist;
	// Flows only from the owner to the record; a value written to iconDistSq by an action is
	// overwritten here. It is read after the setter has run, so it belongs to the distance now in
	// force.
	s.iconDistSq = d->iconLength;
	seen.iconDist = s.iconDist;
	seen.iconDistSq = s.iconDistSq;
	Follow(s.iconScale, seen.iconScale, [&] { return d->iconScale; }, [&](float v) { d->iconScale = v; });
	Follow(s.iconFadeStart, seen.iconFadeStart, [&] { return d->iconFadeStart; },
	       [&](float v) { d->iconFadeStart = v; });
	Follow(s.iconFadeVanish, seen.iconFadeVanish, [&] { return d->iconFadeVanish; },
	       [&](float v) { d->iconFadeVanish = v; });
	Follow(s.iconsAsUI, seen.iconsAsUI, [&] { return d->iconsAsUI; }, [&](bool v) { d->iconsAsUI = v; });
	Follow(s.iconsHideWithUI, seen.iconsHideWithUI, [&] { return d->iconHideWithUI; },
	       [&](bool v) { d->iconHideWithUI = v; });
}

void FollowInterface(SPresentationState& s, SPresentationState& seen)
{
	if (CMouseHandler* m = mouse; m != nullptr) {
		Follow(s.crossSize, seen.crossSize, [&] { return m->crossSize; }, [&](float v) { m->crossSize = v; });
		Follow(s.crossAlpha, seen.crossAlpha, [&] { return m->crossAlpha; }, [&](float v) { m->crossAlpha = v; });
		Follow(s.crossMoveScale, seen.crossMoveScale, [&] { return m->crossMoveScale; },
		       [&](float v) { m->crossMoveScale = v; });
	}
	if (CInMapDraw* draw = inMapDrawer; draw != nullptr) {
		Follow(s.luaMapDrawingAllowed, seen.luaMapDrawingAllowed, [&] { return draw->GetLuaMapDrawingAllowed(); },
		       [&](bool v) { draw->SetLuaMapDrawingAllowed(v); });
		Follow(s.drawingMode, seen.drawingMode, [&] { return draw->drawingActive; },
		       [&](bool v) { draw->drawingActive = v; });
	}
	if (CInMapDrawModel* model = inMapDrawerModel; model != nullptr)
		Follow(s.showAllMapMarks, seen.showAllMapMarks, [&] { return model->showAllMarks; },
		       [&](bool v) { model->showAllMarks = v; });
	// The record keeps the sort type as a plain int, so it is cast on the way out and set by code
	// on the way back.
	Follow(s.rosterSortCode, seen.rosterSortCode, [] { return static_cast<int>(playerRoster.GetSortType()); },
	       [](int v) { playerRoster.SetSortTypeByCode(v); });
	// The enabled flag is read and written with load and store, while the sort mode is a plain
	// unsigned field that needs a cast each way.
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	Follow(s.profilerEnabled, seen.profilerEnabled, [&] { return profiler.enabled.load(); },
	       [&](bool v) { profiler.enabled.store(v); });
	Follow(s.profilerSortType, seen.profilerSortType, [&] { return static_cast<int>(profiler.sortMode); },
	       [&](int v) { profiler.sortMode = static_cast<std::uint32_t>(v); });
}
} // namespace

namespace PresentationOwners {
// The four steps touch separate fields of the record, so none depends on what another has just
// written.
void Follow(SPresentationState& state, SPresentationState& seen)
{
	FollowRendering(state, seen);
	FollowDrawers(state, seen);
	FollowIcons(state, seen);
	FollowInterface(state, seen);
}
} // namespace PresentationOwners
