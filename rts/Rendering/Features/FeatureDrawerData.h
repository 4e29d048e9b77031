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

#include "Lua/Core/EventClient.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Common/ModelDrawerData.h"
#include "Rendering/Common/ModelPassLists.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/World/Viewer.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <algorithm>
#include <cstdint>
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
	/// The switches of the feature with that id (at least 0), its record made on first use.
	SObjectDrawSwitches& SwitchesOf(int featureID);
	/// Every record's previous flag to 0, so that every drawn feature reads as changed until the next update.
	void ClearPreviousDrawFlags()
	{
		for (SFeatureDrawRecord& rec : records)
			rec.previousDrawFlag = DRAW_FLAG_NONE;
	}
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
	void UpdateFeature(const CFeature* feature);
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
};
