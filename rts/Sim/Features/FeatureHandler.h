// Owner of every feature of a game: allocates features from the feature
// memory pool, gives them ids, keeps the table from id to feature, the set of
// active ids and the list of features updated every frame, destroys features
// one update after they were marked for deletion, holds back the ids of
// destroyed features while builders still reclaim them, places the map's own
// features and wakes the features over changed terrain. One instance,
// `featureHandler`. Synced; simulation thread only.
#pragma once

#include "Sim/Features/Feature.h"
#include "Records/GlobalConstants.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/SimObjectIDPool.h"
#include "System/HashSet.h"
#include "System/SyncedHash.h"

#include <cstdint>
#include <vector>

class CUnit;

class CFeatureHandler {
	CR_DECLARE_STRUCT(CFeatureHandler)

public:
	static constexpr int MaxFeatures = 32000;
	/// Ids waiting for release are looked at on frames divisible by this.
	static constexpr int IDReleaseInterval = 32;

	CFeatureHandler() { activeFeatureIDs.reserve(MaxFeatures); }
	/// Refuses a saved table whose ids name no feature in it.
	void CheckLoaded() const;

	void Init();
	/// Destroys every feature without destruction events and empties every list.
	void Kill();

	/// Creates the map's own features; throws content_error for a record whose type has no name.
	void LoadFeaturesFromMap();

	/// Null, creating nothing, for a taken, out-of-range or unknown requested id, or when no
	/// id or slot is left.
	CFeature* LoadFeature(const FeatureLoadParams& params);
	/// A wreck or a feature's death feature, `wreckLevels` steps down the chain; null when the
	/// chain breaks, the definition has no model or Lua refuses.
	CFeature* CreateWreckage(const FeatureLoadParams& params);

	/// Gives the feature its id and lists it (also in the update list); false when no id is left.
	bool AddFeature(CFeature* feature);
	bool InsertActiveFeature(CFeature* feature);
	/// Marks the feature; it is destroyed at the next update pass.
	bool DeleteFeature(CFeature* feature);
	void SetFeatureUpdateable(CFeature* feature)
	{
		if (feature->inUpdateQue)
			return;
		updateFeatures.push_back(feature);
		feature->inUpdateQue = true;
	}

	/// Counts the changes of a listed feature made while it is out of the update list (its
	/// transform by a forced spin, or anything by a Lua control call): with the update list,
	/// all that may change what a resting feature looks like. Read by drawers to keep what they found of
	/// resting features; no synced code reads it, and it is not saved.
	void NoteOutsideChange() { ++outsideChanges; }
	std::uint64_t GetOutsideChanges() const { return outsideChanges; }

	/// Saves the previous-frame transforms of the features in the update list.
	void UpdatePreFrame();
	void Update();
	/// True when the feature leaves the update list.
	bool UpdateFeature(CFeature* feature);
	/// False while a builder still reclaims a feature of that id; otherwise the id goes back
	/// to the pool (delayed).
	bool TryFreeFeatureID(int id);

	/// Wakes the features over the changed height-map square rectangle.
	void TerrainChanged(int x1, int z1, int x2, int z2)
	{
		QuadFieldQuery qfq;
		quadField.GetQuadsRectangle(qfq, float3(x1 * SQUARE_SIZE, 0.0f, z1 * SQUARE_SIZE),
		                            float3(x2 * SQUARE_SIZE, 0.0f, z2 * SQUARE_SIZE));
		for (const int qi : *qfq.quads) {
			for (CFeature* f : quadField.GetQuad(qi).features)
				SetFeatureUpdateable(f);
		}
	}

	/// The feature of that id, or null.
	CFeature* GetFeature(int id) const
	{
		return (id >= 0 && static_cast<size_t>(id) < features.size()) ? features[id] : nullptr;
	}
	const std::vector<CFeature*>& GetFeatures() const { return features; }
	const emilib::HashSet<int, tarnel::synced_hash<int>>& GetActiveFeatureIDs() const { return activeFeatureIDs; }
	const std::vector<int>& GetDeletedFeatureIDs() const { return deletedFeatureIDs; }
	const std::vector<CFeature*>& GetUpdateFeatures() const { return updateFeatures; }
	const SimObjectIDPool& GetIDPool() const { return idPool; }
	SimObjectIDPool& GetIDPool() { return idPool; }

	/// Whether a builder other than `exclude` is reclaiming the feature of that id; installed
	/// by the builders' caches. Without it no builder reclaims anything.
	using ReclaimQuery = bool (*)(int featureID, const CUnit* exclude);
	static inline ReclaimQuery isFeatureBeingReclaimed = nullptr;

private:
	void DestroyFeature(CFeature* feature);

	SimObjectIDPool idPool;
	emilib::HashSet<int, tarnel::synced_hash<int>> activeFeatureIDs;
	std::vector<int> deletedFeatureIDs;
	std::vector<CFeature*> features;
	std::vector<CFeature*> updateFeatures;
	std::uint64_t outsideChanges = 0;
};

inline CFeatureHandler featureHandlerInstance;
inline CFeatureHandler* featureHandler = &featureHandlerInstance;
