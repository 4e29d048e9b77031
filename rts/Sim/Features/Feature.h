// One map feature or wreck: a rock, a tree, a geothermal vent or what a
// destroyed unit left behind. Features take damage and burn, are reclaimed
// and resurrected, fall and slide under gravity and drag, and may be moved by
// scripted move control. Created, updated and destroyed only by the feature
// handler, in slots of `featureMemPool`. Synced; simulation thread only
// (IsInLosForAllyTeam and GetTransformMatrix are also read by drawers while
// the simulation is not advancing).
#pragma once

#include "Sim/Objects/SolidObject.h"
#include "Sim/Teams/Resource.h"
#include "System/Matrix44f.h"
#include "System/MemPoolTypes.h"

#include <array>

class CUnit;
class DamageArray;
struct FeatureDef;
struct UnitDef;

/// The creation record of a feature.
struct FeatureLoadParams {
	/// When set, the feature takes this object's position and speed instead of `pos` and `speed`.
	const CSolidObject* sourceObject = nullptr;
	/// The unit a resurrection produces; null when the feature cannot be resurrected.
	const UnitDef* unitDef = nullptr;
	const FeatureDef* featureDef = nullptr;
	float3 pos;
	float3 speed;
	/// -1 takes the next free id.
	int featureID = -1;
	/// Negative: the gaia team.
	int teamID = -1;
	/// Replaced during initialisation by the ally team of `teamID`.
	int allyTeamID = -1;
	short heading = 0;
	short facing = 0;
	/// Steps down the definition's chain of death features before creating.
	int wreckLevels = 0;
	int smokeTime = 0;
};

class CFeature : public CSolidObject {
	CR_DECLARE_DERIVED(CFeature)

public:
	/// Scripted movement and the masks of the physics.
	struct MoveCtrl {
		CR_DECLARE_STRUCT(MoveCtrl)

		bool enabled = false;
		/// Which axes of the speed turn into displacement.
		float3 movementMask = {1.0f, 1.0f, 1.0f};
		/// Which axes may carry speed.
		float3 velocityMask = {1.0f, 1.0f, 1.0f};
		/// Which axes an impulse acts on.
		float3 impulseMask = {1.0f, 1.0f, 1.0f};
		float3 velVector;
		/// Added to `velVector` every frame.
		float3 accVector;
	};

	// Every virtual member is defined here in the class, forwarding to the out-of-line
	// forms below: the type information of features is then emitted wherever it is
	// needed (the sanitizers' type checks in the event bus and collision volumes)
	// without linking the features library there.

	CFeature()
	{
		crushable = true;
		immobile = true;
	}
	~CFeature() override { Destroy(); }

	void DependentDied(CObject* o) override { FeatureDependentDied(o); }
	void SetVelocity(const float3& v) override { SetFeatureVelocity(v); }
	const SolidObjectDef* GetDef() const override { return GetFeatureDef(); }
	bool AddBuildPower(CUnit* builder, float amount) override { return AddFeatureBuildPower(builder, amount); }
	void DoDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	              int projectileID) override
	{
		DoFeatureDamage(damages, impulse, attacker, weaponDefID, projectileID);
	}
	int GetBlockingMapID() const override { return GetFeatureBlockingMapID(); }
	void ForcedMove(const float3& newPos) override { ForcedFeatureMove(newPos); }
	void StoreRayPlace() override { StoreFeatureRayPlace(); }
	void ForcedSpin(const float3& newDir) override { ForcedFeatureSpin(newDir); }
	void ForcedSpin(const float3& newFrontDir, const float3& newRightDir) override
	{
		ForcedFeatureSpin(newFrontDir, newRightDir);
	}
	CMatrix44f GetTransformMatrix() const override { return transMatrix; }

	/// Sets the feature up from the record and registers it everywhere; called once by the handler.
	void Initialize(const FeatureLoadParams& params);
	/// One frame of physics, fire and smoke; false when the feature may leave the update list.
	bool Update();
	/// True while the feature still moves.
	bool UpdatePosition();
	/// True when there is horizontal motion.
	bool UpdateVelocity(const float3& dragAccel, const float3& gravityAccel, const float3& movMask,
	                    const float3& velMask);

	void StartFire();
	void EmitGeoSmoke();
	/// The feature this one turns into; null when there is none.
	CFeature* CreateWreck(int wreckLevel, int smokeTime);
	/// ceil(reclaimMethod * fraction).
	static int ChunkNumber(float fraction);
	void ChangeTeam(int newTeam);
	bool IsInLosForAllyTeam(int allyTeam) const;

	/// `transMatrix` from `pos` and the axes; in the creation frame the previous transform too.
	void UpdateTransform();
	void UpdateTransformAndPhysState();
	void UpdateQuadFieldPosition(const float3& moveVec);

	/// After loading a saved game: announces the feature to the drawers again.
	void PostLoad();

	static void* _Alloc(std::size_t size);
	static void _Free(void* memory);

	// The out-of-line forms of the virtual members.
	void Destroy();
	void FeatureDependentDied(CObject* o);
	void SetFeatureVelocity(const float3& v);
	const SolidObjectDef* GetFeatureDef() const;
	bool AddFeatureBuildPower(CUnit* builder, float amount);
	void DoFeatureDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	                     int projectileID);
	int GetFeatureBlockingMapID() const;
	void ForcedFeatureMove(const float3& newPos);
	void StoreFeatureRayPlace() const;
	void ForcedFeatureSpin(const float3& newDir);
	void ForcedFeatureSpin(const float3& newFrontDir, const float3& newRightDir);

private:
	bool Reclaim(CUnit* builder, float amount);
	bool RepairBeforeResurrect(CUnit* builder, float amount);
	void EmitSmoke();

public:
	/// Set by positive build power on a resurrectable wreck; cleared when it is whole again.
	bool isRepairingBeforeResurrect = false;
	/// In the handler's update list.
	bool inUpdateQue = false;
	/// Destroyed by the handler at its next update pass.
	bool deleteMe = false;
	bool alphaFade = true;

	float drawAlpha = 1.0f;
	float resurrectProgress = 0.0f;
	/// Build power needed to reclaim the whole feature.
	float reclaimTime = 0.0f;
	/// 1 whole, 0 gone.
	float reclaimLeft = 1.0f;

	int lastReclaimFrame = 0;
	/// Frames left to burn; 0 = not burning.
	int fireTime = 0;
	int smokeTime = 0;

	/// What the intact feature holds, and what it still holds.
	SResourcePack defResources = {0.0f, 1.0f};
	SResourcePack resources = {0.0f, 1.0f};

	MoveCtrl moveCtrl;

	/// Never null once initialised.
	const FeatureDef* def = nullptr;
	const UnitDef* udef = nullptr;
	/// Geothermal vents: the solid object nearest to the vent.
	CSolidObject* solidOnTop = nullptr;

	/// The world matrix at `pos` with the feature's axes.
	CMatrix44f transMatrix;
};

/// 32 pages of 1000 slots: at most 32000 features at a time, aligned for the matrices.
using FeatureMemPool = FixedDynMemPool<sizeof(CFeature), 32, 1000, alignof(CFeature)>;
extern FeatureMemPool featureMemPool;
