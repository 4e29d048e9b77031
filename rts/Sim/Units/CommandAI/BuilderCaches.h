// Which builders reclaim a unit, reclaim a feature or resurrect a feature: three
// process-wide sets of builder unit ids that the builders' command AI fills
// while it carries out such an order, so that a test visits only those
// builders; every test drops the builders it finds doing something else.
// Synced; main thread only (the tests share their scratch list).
#pragma once

#include "System/HashSet.h"
#include "System/SyncedHash.h"

#include <vector>

class CUnit;

class CBuilderCaches {
public:
	using IdSet = emilib::HashSet<int, tarnel::synced_hash<int>>;

	/// Empties the sets for a new game and installs the feature handler's reclaim question.
	static void InitStatic();

	static void AddUnitToReclaimers(const CUnit* builder);
	static void AddUnitToFeatureReclaimers(const CUnit* builder);
	static void AddUnitToResurrecters(const CUnit* builder);
	static void RemoveUnitFromReclaimers(const CUnit* builder);
	static void RemoveUnitFromFeatureReclaimers(const CUnit* builder);
	static void RemoveUnitFromResurrecters(const CUnit* builder);

	/// Whether a registered builder reclaims the unit; with an asker, only builders of ally
	/// teams the asker's ally team counts as allied count.
	static bool IsUnitBeingReclaimed(const CUnit* unit, const CUnit* asker);
	/// The same for a feature by its id (orders name it by its id plus the unit limit).
	static bool IsFeatureBeingReclaimed(int featureID, const CUnit* asker);
	static bool IsFeatureBeingResurrected(int featureID, const CUnit* asker);

	static const IdSet& Reclaimers() { return reclaimers; }
	static const IdSet& FeatureReclaimers() { return featureReclaimers; }
	static const IdSet& Resurrecters() { return resurrecters; }

	/// The builders visit these too (a resurrection tells its helpers what came of it).
	static inline IdSet reclaimers;
	static inline IdSet featureReclaimers;
	static inline IdSet resurrecters;

private:
	/// The shared test: true at the first builder whose front order of `cmdID` targets what
	/// `matches` accepts; builders doing anything else before that leave the set.
	template <typename Matches>
	static bool IsBeingWorkedOn(IdSet& set, int cmdID, const CUnit* asker, const Matches& matches);

	static inline std::vector<int> removees;
};
