// A unit that works with build power: it builds new units (creating the
// nanoframe or assisting one), repairs, reclaims units and features, resurrects
// wrecks, captures enemy units and terraforms the height map (levelling the
// ground of a new building, restoring the loaded heights, helping another
// builder). Its command AI starts the jobs; Update performs one step of the
// active one each frame. Allocated in the unit pool. Synced; main thread only
// (the build sound and the spray particles are presentation only).
#pragma once

#include "Sim/Units/NanoPieceCache.h"
#include "Sim/Units/Unit.h"

class CFeature;
class Command;
struct BuildInfo;

class CBuilder : public CUnit {
	CR_DECLARE_DERIVED(CBuilder)
public:
	/// The hold-fire request of a build order.
	static constexpr int BuildHoldFireID = -1;

	CBuilder() = default;
	~CBuilder() override = default;

	/// A target of one of the jobs is deleted: that job ends and the script is told.
	void DependentDied(CObject* o) override;
	/// Reach and the six speeds from the definition (per second, stored per frame).
	void PreInit(const UnitLoadParams& params) override;
	/// One step of the active job (none while being built or stunned), then the unit update.
	void Update() override;
	/// Recalculates the terrain of an active terraform job, then the unit's slow update.
	void SlowUpdate() override;

	/// Starts or joins construction of `bi` (bi.pos becomes the snapped build position). True
	/// when a buildee is now `curBuild`; otherwise `feature` names a feature to reclaim first,
	/// `inWaitStance` that the script is not in build stance yet, `limitReached` that the
	/// team has `maxThisUnit` units of the definition. Refuses non-finite positions.
	bool StartBuild(BuildInfo& bi, CFeature*& feature, bool& inWaitStance, bool& limitReached);
	void SetRepairTarget(CUnit* target);
	/// Ignored for detached objects, unreclaimable definitions and the builder itself.
	void SetReclaimTarget(CSolidObject* target);
	/// Ignored for detached features and wrecks without a unit definition.
	void SetResurrectTarget(CFeature* target);
	void SetCaptureTarget(CUnit* target);
	/// Starts restoring the loaded heights within the radius of the centre (BuilderTerraform.cpp).
	/// Refused (no job) for a non-finite centre or radius.
	void StartRestore(float3 centre, float radius);
	/// Assists the other builder's terraform job.
	void HelpTerraform(CBuilder* helpTarget);
	/// Ends every job; with callScript the script hears StopBuilding.
	void StopBuild(bool callScript = true);

	bool CanAssistUnit(const CUnit* u, const UnitDef* def = nullptr) const;
	bool CanRepairUnit(const CUnit* u) const;

	/// Turns the script towards pos (StartBuilding with heading and pitch); with `silent`
	/// reports false at once when not in build stance. Returns `inBuildStance`.
	bool ScriptStartBuilding(float3 pos, bool silent);
	/// The levelling work of the current rectangle for the build height bi.pos.y.
	float CalculateBuildTerraformCost(const BuildInfo& buildInfo) const;
	/// One spray particle from the emitting piece towards goal (unsynced; the piece draw is synced).
	void CreateNanoParticle(const float3& goal, float radius, bool inverse, bool highPriority = false);

	// The per-frame job steps; each true when it used this frame.
	bool UpdateTerraform(const Command& fCommand);
	bool AssistTerraform(const Command& fCommand);
	bool UpdateBuild(const Command& fCommand);
	bool UpdateReclaim(const Command& fCommand);
	bool UpdateResurrect(const Command& fCommand);
	bool UpdateCapture(const Command& fCommand);

	bool range3D = true;
	float buildDistance = 16.0f;
	/// Amounts per frame.
	float buildSpeed = 100.0f;
	float repairSpeed = 100.0f;
	float reclaimSpeed = 100.0f;
	float resurrectSpeed = 100.0f;
	float captureSpeed = 100.0f;
	float terraformSpeed = 100.0f;

	CFeature* curResurrect = nullptr;
	/// Id of the unit last resurrected from the feature this builder's resurrect order names.
	int lastResurrected = 0;
	CUnit* curBuild = nullptr;
	CUnit* curCapture = nullptr;
	CSolidObject* curReclaim = nullptr;
	bool reclaimingUnit = false;
	CBuilder* helpTerraform = nullptr;

	bool terraforming = false;
	/// Work assisting builders added since this builder's last terraform step.
	float terraformHelp = 0.0f;
	float myTerraformLeft = 0.0f;
	/// 0 levels for `curBuild`, 1 restores the loaded heights.
	int terraformType = 0;
	/// Inclusive rectangle of height-map vertices.
	int tx1 = 0;
	int tx2 = 0;
	int tz1 = 0;
	int tz2 = 0;
	float3 terraformCenter;
	float terraformRadius = 0.0f;

	NanoPieceCache nanoPieceCache;

private:
	bool InReach(const CSolidObject* target) const;
	/// The StartBuild path that joins an existing nanoframe.
	bool AssistBuild(const BuildInfo& bi, CUnit* prevBuild);
	/// The StartBuild path that creates the nanoframe.
	bool CreateBuildee(const BuildInfo& bi, bool& inWaitStance, bool& limitReached);
	/// Common part of the target setters: stop, hold fire, keep, depend, turn to it.
	void BeginJob(CSolidObject* target, int cmdID, DependenceType dep);
	/// The levelling rectangle, centre and radius of `u` (BuilderTerraform.cpp).
	void SetLevellingArea(const CUnit* u);
	void RecalcTerraformArea() const;
	/// One terraform step's ramp around the rectangle (BuilderTerraform.cpp).
	void SmoothTerraformEdges(float scale) const;
	/// The resurrection's last step: the unit out of the wreck (BuilderSteps.cpp).
	void CompleteResurrect(CFeature* feature);
};
