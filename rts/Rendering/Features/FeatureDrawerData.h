// The per-frame render bookkeeping of every feature drawn as a model: binned
// by model type and texture, with the drawer's own record of each (draw
// flags, Lua's drawing switches, fade alpha, interpolated position and drawing
// matrix) and its
// transform slots. Features fade out between the fade and the draw distance
// from the camera; both follow their settings. One instance while a game is
// drawn, owned by the feature drawer family. Main thread; Update may run its
// per-feature loop on the thread pool, each task touching its own feature's
// record and slots only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerData.h"
#include "Rendering/Common/ModelPassLists.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

/// What one drawn frame is drawn for.
struct SFeatureDrawFrame {
	SViewer viewer;
	float3 cameraPos;
	int frameNum = 0;
	/// 0 at the previous simulation frame's transforms, 1 at the current ones.
	float timeOffset = 1.0f;
	bool drawReflection = false;
	bool drawShadows = false;
};

using CFeaturePassLists = CModelPassLists<CFeature>;

/// The drawer's own record of a feature.
struct SFeatureDrawRecord {
	std::uint8_t drawFlag = DRAW_FLAG_NONE;
	std::uint8_t previousDrawFlag = DRAW_FLAG_NONE;
	float drawAlpha = 1.0f;
	float3 drawPos;
	float3 drawMidPos;
	CMatrix44f drawMatrix;
	/// The feature's first transform slot and uniform record slot, kept from its listing:
	/// each pass that draws the feature reads them beside the flags instead of looking them up.
	std::uint64_t transformSlot = ScopedTransformMemAlloc::InvalidPosition;
	std::size_t uniformSlot = 0;
	/// The number of those slots, and the simulation frame they were last written for, so
	/// that the per-frame update writes them without a look-up.
	std::uint64_t transformCount = 0;
	int transformFrame = CModelDrawerDataBase<CFeature>::NeverWritten;
	/// Lua's switches: kept when the feature is listed, cleared when it goes.
	SObjectDrawSwitches switches;
	/// The feature, between its render events: an update looks at listed features only.
	const CFeature* object = nullptr;
	/// The update that last put the feature on its list of those to look at.
	std::uint32_t changeStamp = 0;
};

/// What an update's flags of a resting feature follow beside the feature itself: while
/// these stay, a feature that neither moved nor was changed keeps its record.
struct SFeatureWalkInputs {
	SViewer viewer;
	float3 cameraPos;
	bool drawReflection = false;
	bool drawShadows = false;
	float drawDistance = 0.0f;
	float fadeDistance = 0.0f;
	std::array<SCameraCullKey, 3> cameras;

	bool SameAs(const SFeatureWalkInputs& o) const
	{
		// the camera's place bit for bit: float3's own comparison has a tolerance
		return viewer == o.viewer && std::memcmp(&cameraPos, &o.cameraPos, sizeof(float3)) == 0 &&
		       drawReflection == o.drawReflection && drawShadows == o.drawShadows && drawDistance == o.drawDistance &&
		       fadeDistance == o.fadeDistance && cameras[0].SameAs(o.cameras[0]) && cameras[1].SameAs(o.cameras[1]) &&
		       cameras[2].SameAs(o.cameras[2]);
	}
};

class CFeatureDrawerData : public CModelDrawerDataBase<CFeature>, public CEventClient {
public:
	/// Subscribes to the render events and to both distance settings.
	explicit CFeatureDrawerData(const bool& mtModelDrawer);
	~CFeatureDrawerData() override;

	bool WantsEvent(const std::string& eventName) override;
	void RenderFeaturePreCreated(const CFeature* feature) override;
	void RenderFeatureDestroyed(const CFeature* feature) override;

	using CEventClient::Update;
	void Update(const SFeatureDrawFrame& frame);
	/// A distance setting changed: both distances again, never negative, the fade one at most the draw one.
	void ConfigNotify(const std::string& key, const std::string& value);

	/// The frame's lists of the features each kind of pass may draw, while they hold for
	/// the bins as they are and the simulation frame frameNum; else null.
	const CFeaturePassLists* GetPassLists(int frameNum) const
	{
		return passLists.HoldFor(GetGeneration(), frameNum) ? &passLists : nullptr;
	}

	const SFeatureDrawRecord& GetRecord(const CFeature* feature) const;
	const SFeatureDrawRecord& GetRecordByID(int featureID) const;
	std::uint8_t GetDrawFlag(const CFeature* feature) const { return GetRecord(feature).drawFlag; }
	const SObjectDrawSwitches& GetSwitches(const CFeature* feature) const { return GetRecord(feature).switches; }
	/// GetObjectSlots from the feature's record: the slots it got when listed.
	std::pair<std::uint64_t, std::size_t> GetListedSlots(const CFeature* feature) const
	{
		const SFeatureDrawRecord& rec = GetRecord(feature);
		return {rec.transformSlot, rec.uniformSlot};
	}
	/// A hint that the record of the feature with that id is read soon; nothing is read.
	void PrefetchRecord(int featureID) const
	{
		if (featureID >= 0 && static_cast<std::size_t>(featureID) < records.size())
			__builtin_prefetch(&records[static_cast<std::size_t>(featureID)]);
	}
	/// The switches of the feature with that id (at least 0), its record made on first use;
	/// the next update looks at the feature again, as its switches may change.
	SObjectDrawSwitches& SwitchesOf(int featureID);
	/// Every record's previous flag to 0, so that every drawn feature reads as changed until the next update.
	void ClearPreviousDrawFlags()
	{
		for (SFeatureDrawRecord& rec : records)
			rec.previousDrawFlag = DRAW_FLAG_NONE;
		walkAll = true;
	}
	/// How many features the last update looked at (all listed ones, or those that may have changed).
	std::size_t GetLastWalked() const { return lastWalked; }
	bool IsAlpha(const CFeature* feature) const { return GetRecord(feature).drawAlpha < 1.0f; }
	const SViewer& GetViewer() const { return lastFrame.viewer; }
	float GetDrawDistance() const { return drawDistance; }
	float GetFadeDistance() const { return fadeDistance; }
	/// The draw distance at least 0, the fade distance within 0 .. the draw distance.
	void SetDistances(float draw, float fade)
	{
		drawDistance = std::max(draw, 0.0f);
		fadeDistance = std::min(std::max(fade, 0.0f), drawDistance);
	}

	static bool IsSeenBy(const CFeature* feature, const SViewer& viewer);

private:
	/// UpdateFeature's result bits. Look again: the next update is to look at the feature
	/// again (it is in the simulation's update list, or drawn between two transforms, or its
	/// flags just changed).
	static constexpr std::uint8_t UpdateLookAgain = 1;
	static constexpr std::uint8_t UpdateFlagChanged = 2;
	std::uint8_t UpdateFeature(const CFeature* feature);
	/// Updates the features of the list, on the pool for a long one; those to look at again
	/// go to `watched`. False when no flag changed.
	bool UpdateFeatures(const std::vector<const CFeature*>& list);
	SFeatureWalkInputs InputsOf(const SFeatureDrawFrame& frame, bool& known) const;
	void Change(int featureID);
	/// After every feature's flags: each kind of pass's features, bin by bin.
	void MakePassLists();
	void UpdateObjectDrawFlags(const CFeature* feature, SFeatureDrawRecord& rec) const;
	SFeatureDrawRecord& RecordOf(const CFeature* feature);

	const bool& mtModelDrawer;
	SFeatureDrawFrame lastFrame;
	CFeaturePassLists passLists;
	/// The settings' defaults until they are read.
	float drawDistance = 6000.0f;
	float fadeDistance = 4500.0f;
	/// By feature id.
	std::vector<SFeatureDrawRecord> records;

	/// What the last update followed; walkAll makes the next look at every listed feature.
	SFeatureWalkInputs lastInputs;
	bool walkAll = true;
	std::uint64_t lastOutsideChanges = 0;
	int lastWalkFrame = 0;
	std::uint32_t walkStamp = 0;
	/// The features the next update looks at besides the simulation's update list: those
	/// the last one kept watching and those listed or switched since.
	std::vector<int> watched;
	std::vector<int> changed;
	std::vector<const CFeature*> walkList;
	/// Per step of a parallel update, the features it keeps watching and whether a flag changed.
	std::vector<std::vector<int>> stepWatched;
	std::vector<std::uint8_t> stepFlags;
	std::size_t lastWalked = 0;
};
