// The command AI of every builder that is not a factory, mobile or static: it
// adds the build options and the repair, reclaim, restore, resurrect and
// capture orders to the menu, filters the orders it is given, walks its
// builder into range and starts the work, finds work on its own along fight
// and patrol lines, and helps the units it guards. Lives in its unit's
// command-AI storage and stays registered with the unit handler while it
// exists. Synced; main thread only, except GetDefaultCmd (the interface's
// question for its player, which changes nothing).
#pragma once

#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/MobileCAI.h"

#include "System/HashSet.h"
#include "System/SyncedHash.h"

#include <cstdint>
#include <string>
#include <vector>

class CBuilder;
class CFeature;
class CSolidObject;
class CWorldObject;
struct UnitDef;

/// The tooltip of a build-option button: "Build: " (or the red "DISABLED: " prefix), the
/// def's human name and description, then its health, costs and build time, one a line.
std::string GetUnitDefBuildOptionToolTip(const UnitDef* def, bool disabled);
/// The menu entries of the build options of `ud`, in the order of its list, shown with
/// `iconType`; a build of a type whose limit is 0 is disabled. Throws content_error for an
/// option that names no unit def.
std::vector<SCommandDescription> GetBuildOptionDescriptions(const UnitDef* ud, int iconType);

class CBuilderCAI : public CMobileCAI {
	CR_DECLARE_DERIVED(CBuilderCAI)
public:
	/// What a reclaim search takes; the reclaim orders and the fight set these from the
	/// order's option bits.
	enum ReclaimOptions : uint8_t {
		RECLAIM_NONE = 0,
		/// Features need not yield something the team has room to store.
		RECLAIM_NO_STORAGE_CHECK = 1,
		/// Units of any side are candidates.
		RECLAIM_UNITS = 2,
		RECLAIM_SKIP_RESURRECTABLE = 4,
		/// Units are candidates, allied ones skipped.
		RECLAIM_ENEMY_UNITS = 8,
		/// As RECLAIM_ENEMY_UNITS, and features are never searched.
		RECLAIM_ENEMY_UNITS_ONLY = 16,
		/// Features need not be auto-reclaimable; those with metal are preferred.
		RECLAIM_PREFER_METAL = 32,
	};

	/// For loading: nothing registered, no menu.
	CBuilderCAI();
	/// Adds the work and build-option entries and registers with the unit handler; throws
	/// content_error for a build option that names no unit def.
	explicit CBuilderCAI(CUnit* owner);
	/// Leaves the builder caches and the unit handler's registry.
	~CBuilderCAI() override;

	/// Rebuilds the build-option set and the front build order after a saved game is loaded.
	void PostLoad();

	// Setup and giving (BuilderCAI.cpp).
	int GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam) override;
	void GiveCommandReal(const Command& c, bool fromSynced = true) override;
	void FinishCommand() override;
	/// A static builder never moves aside.
	void BuggerOff(const float3& pos, float radius) override;
	/// Ends a build refused by the unit-type limit.
	void CancelRestrictedUnit();

	// Dispatch, building and restoring (BuilderCAIBuild.cpp).
	void SlowUpdate() override;
	void ExecuteStop(Command& c) override;
	void ExecuteBuildCmd(Command& c);
	virtual void ExecuteRestore(Command& c);

	// The reach of the work, shared by every order and by the builder unit itself.
	/// The target radius plus the builder's build distance.
	float GetBuildRange(float targetRadius) const;
	/// Within GetBuildRange(radius) of the owner, in 3D or on the ground plane (range3D).
	bool IsInBuildRange(const float3& objPos, float objRadius) const;
	/// The object's position and buildee radius.
	bool IsInBuildRange(const CWorldObject* obj) const;
	/// True when in range (the unit then stops and keeps facing); otherwise walks there and
	/// returns false; with checkMoveFailed a failed move to the same place is not retried.
	bool MoveInBuildRange(const float3& objPos, float objRadius, bool checkMoveFailed = false);
	bool MoveInBuildRange(const CWorldObject* obj, bool checkMoveFailed = false);
	/// Whether the site can never take this build; a nanoframe of the build's type that the
	/// owner may assist and whose side is allied is reported through outNanoFrame.
	bool IsBuildPosBlocked(const BuildInfo& bi, const CUnit** outNanoFrame = nullptr) const;
	/// The model radius of the def, cached for the last command id asked.
	float GetBuildOptionRadius(const UnitDef* def, int cmdID);

	// Work orders (BuilderCAIWork.cpp).
	virtual void ExecuteRepair(Command& c);
	virtual void ExecuteCapture(Command& c);
	virtual void ExecuteReclaim(Command& c);
	virtual void ExecuteResurrect(Command& c);
	/// Walks into range and starts reclaiming; false when the object cannot be reached.
	bool ReclaimObject(CSolidObject* object);
	bool ResurrectObject(CFeature* feature);
	/// Pushes a reclaim of a feature that blocks a build site, or gives the build up.
	void ReclaimFeature(CFeature* feature);
	/// Whether the owner can catch up with the unit moving at targetSpeed.
	bool TargetInterceptable(const CUnit* unit, float targetSpeed) const;

	// Searches (BuilderCAISearch.cpp). The ones that act push an internal single-target
	// order in front of the current one and return true.
	/// The object id in order form (a unit id, or a feature id plus the unit limit), or -1.
	int FindReclaimTarget(const float3& pos, float radius, uint8_t cmdOpts, ReclaimOptions recOptions,
	                      float bestStartDist = 1.0e30f) const;
	bool FindReclaimTargetAndReclaim(const float3& pos, float radius, uint8_t cmdOpts, ReclaimOptions recOptions);
	bool FindResurrectableFeatureAndResurrect(const float3& pos, float radius, uint8_t cmdOpts, bool freshOnly);
	bool FindCaptureTargetAndCapture(const float3& pos, float radius, uint8_t cmdOpts, bool healthyOnly);
	/// During a fight (attackEnemy) an enemy in sight of an armed builder is attacked instead.
	bool FindRepairTargetAndRepair(const float3& pos, float radius, uint8_t cmdOpts, bool attackEnemy,
	                               bool builtOnly);

	// Guard, fight and patrol (BuilderCAIGuard.cpp).
	void ExecuteGuard(Command& c) override;
	void ExecuteFight(Command& c) override;
	void ExecutePatrol(Command& c) override;

	/// The (negative) command ids of the build options; only searched, never iterated.
	emilib::HashSet<int32_t, tarnel::synced_hash<int32_t>> buildOptions;
	CBuilder* ownerBuilder = nullptr;
	/// The front build order has started building.
	bool building = false;
	/// The front build order in progress; not saved, decoded again after loading.
	BuildInfo build;
	int32_t cachedRadiusId = 0;
	float cachedRadius = 0.0f;
	/// Failed moves and starts of the front order.
	int32_t buildRetries = 0;
	/// Counts some executions; the checks made every fifth time test it.
	int32_t randomCounter = 0;
	/// Frames of the last immediate re-update after a fight found repair, resurrect and
	/// reclaim work: at most one of each per frame.
	int32_t lastPC1 = -1;
	int32_t lastPC2 = -1;
	int32_t lastPC3 = -1;
	bool range3D = true;
	/// Tag of the front order last warned about, so that an order a remote player made bad
	/// warns once, not on every update. Presentation only; not saved.
	uint32_t warnedTag = 0;

private:
	void AddMenuEntries();
	/// The object an order names by id: a unit below the unit limit, else the feature of the
	/// id minus the limit; null for an id that names nothing (NaN and huge values included).
	static CSolidObject* ObjectFromParam(float param);
	/// The static builder's out-of-reach test of automatic single-target work.
	bool DropsUnreachableWork(const Command& c) const;
	/// ExecuteBuildCmd's steps once the site is known and the build has not started.
	void StartBuilding(float buildRadius);
	/// Asks the units on the build site to leave its rectangle.
	void ClearBuildSite();
	/// A repair target that the fight line and the order's area still hold.
	bool RepairTargetInReach(const Command& c, const CUnit* unit) const;
	/// A repair target that needs work the owner may do.
	bool IsRepairAcceptable(const Command& c, const CUnit* unit) const;
	/// An area order's step: work the search found is pushed in front and started; without
	/// alt a search that finds nothing ends the order. Defined where the work orders are.
	template <typename Search> void ExecuteAreaOrder(const Command& c, Search&& search);
	void ExecuteReclaimTarget(Command& c);
	void ExecuteReclaimUnit(Command& c, CUnit* unit);
	void ExecuteReclaimFeature(Command& c, CFeature* feature);
	/// Reclaims a target in build range or moves on towards it; false when the order
	/// is given up (`giveUp` already, or the way there failed), the reclaim lists left.
	bool ApproachReclaimTarget(CSolidObject* target, bool giveUp);
	/// The fifth-update search of a target found in an area: false when another one won.
	bool StillBestReclaim(const Command& c, int32_t id) const;
	/// A resurrection that completed goes on as a repair of the unit it raised.
	void ContinueWithResurrected(Command& c);
	/// Whether the order is the front one and not yet warned about; marks it.
	bool WarnOnce(const Command& c);
	/// The fight's searches; true when one found work.
	bool FightSearches(const Command& c, const float3& centre, float radius);
	/// The guard's help for a guarded builder or factory; true when it acted.
	bool HelpGuardedBuilder(const Command& c, CBuilder* guarded);
	bool HelpGuardedFactory(const Command& c, const CUnit* guarded);
	/// Whether the owner may work on the unit for a guard: its solo builder and the owner's
	/// assist or repair ability as it is being built or finished.
	bool MayHelpBuild(const CUnit* unit) const;
	/// Pushes a repair of the unit in front of the guard.
	void PushGuardRepair(const Command& c, const CUnit* unit);
	/// The owner's squared distance, in 3D or on the ground plane as range3D says.
	float OwnerSqDist(const float3& pos) const;
	/// The owner stops and the front order finishes.
	void GiveUp() { StopMoveAndFinishCommand(); }
};

constexpr CBuilderCAI::ReclaimOptions operator|(CBuilderCAI::ReclaimOptions a, CBuilderCAI::ReclaimOptions b)
{
	return static_cast<CBuilderCAI::ReclaimOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr CBuilderCAI::ReclaimOptions& operator|=(CBuilderCAI::ReclaimOptions& a, CBuilderCAI::ReclaimOptions b)
{
	return a = a | b;
}
