// The read-only description of one weapon kind, built from its Lua table
// through the weapon definition tags while the game loads and owned by the
// weapon definition handler. Read without locks afterwards; only the model
// cache and the members the projectile renderer completes change later. Synced.
#pragma once

#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "Sim/Teams/Resource.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <string>
#include <vector>

class DefType;
class LuaTable;
class CColorMap;
struct AtlasedTexture;
struct S3DModel;

/// The weapon kind's tags: declared during static initialisation, read by every WeaponDef.
extern DefType WeaponDefs;

struct WeaponDef {
public:
	struct Visuals {
		float3 color;
		float3 color2;

		/// Cache of LoadModel; the model loader owns the model.
		mutable S3DModel* model = nullptr;
		/// Owned by the colour-map store of drawing, which fills both from `colormap` and
		/// `scarGlowColorMap`; null without drawing.
		CColorMap* colorMapPtr = nullptr;
		CColorMap* scarGlowColorMapPtr = nullptr;
		/// Owned by the texture atlases.
		std::array<AtlasedTexture*, 4> texturePtrs = {};

		std::string modelName;
		std::array<std::string, 4> texNames;
		std::string colormap;
		std::string scarGlowColorMap;
		/// The RGBA numbers of `scarGlowColorMap`; empty when it names a bitmap or is empty.
		std::vector<float> scarGlowColors;
		std::string cegTag;
		std::string explosionGenerator;
		std::string bounceExplosionGenerator;

		int lodDistance = 0;
		int stages = 0;
		int smokePeriod = 0;
		int smokeTime = 0;

		float smokeSize = 0.0f;
		float smokeColor = 0.0f;
		float tileLength = 0.0f;
		float scrollSpeed = 0.0f;
		float pulseSpeed = 0.0f;
		float laserFlareSize = 0.0f;
		float thickness = 0.0f;
		float coreThickness = 0.0f;
		float beamDecay = 0.0f;
		float alphaDecay = 0.0f;
		float sizeDecay = 0.0f;
		float separation = 0.0f;
		float scarDiameter = 0.0f;
		float scarAlpha = 0.0f;
		float scarGlow = 0.0f;
		float scarTtl = 0.0f;
		float scarGlowTtl = 0.0f;
		float scarDotElimination = 0.0f;

		/// Unit direction in x, y, z; its length before normalising in w.
		float4 scarProjVector;
		float4 scarColorTint;
		std::vector<int> scarIndices;

		float3 animParams1;
		float3 animParams2;
		float3 animParams3;
		float3 animParams4;

		bool explosionScar = false;
		bool smokeTrail = false;
		bool smokeTrailCastShadow = false;
		bool castShadow = false;
		bool noGap = false;
		bool alwaysVisible = false;
	};

	/// Every tag-backed member at its declared default, nothing derived; no warnings.
	WeaponDef();
	/// Builds the definition from its table; problems are logged, never thrown.
	WeaponDef(const LuaTable& wdTable, const std::string& name, int id);
	/// A copy holds a damage array of its own (reference count 1, not the definition's).
	WeaponDef(const WeaponDef& other);
	~WeaponDef();

	void ParseWeaponSounds(const LuaTable& wdTable);
	void LoadSound(const LuaTable& wdTable, const std::string& soundKey, GuiSoundSet& soundData);

	/// Queues an asynchronous load of the named model, unless loaded or unnamed.
	void PreloadModel() const;
	/// The model, loaded on first use; null when the weapon names none.
	S3DModel* LoadModel() const;

	std::string name;
	std::string type;
	std::string description;

	int trailExpGenID = -1;
	int impactExpGenID = 0;
	int bounceExpGenID = -1;

	GuiSoundSet fireSound;
	/// Dry hit first, wet hit second.
	GuiSoundSet hitSound;

	float range = 0.0f;
	float heightmod = 0.0f;
	float accuracy = 0.0f;
	float sprayAngle = 0.0f;
	float movingAccuracy = 0.0f;
	float ownerExpAccWeight = 0.0f;
	float targetMoveError = 0.0f;
	float leadLimit = 0.0f;
	float leadBonus = 0.0f;
	float predictBoost = 0.0f;

	DynDamageArray damages;
	float fireStarter = 0.0f;
	bool noSelfDamage = false;

	float size = 0.0f;
	float sizeGrowth = 0.0f;
	float collisionSize = 0.0f;

	int salvosize = 0;
	float salvodelay = 0.0f;
	/// Frames.
	int salvoWindup = 0;
	float reload = 0.0f;
	float beamtime = 0.0f;
	bool beamburst = false;

	bool waterBounce = false;
	bool groundBounce = false;
	float bounceRebound = 0.0f;
	float bounceSlip = 0.0f;
	int numBounce = 0;

	float maxAngle = 0.0f;
	/// Cosine of the fire tolerance.
	float maxFireAngle = 0.0f;
	float uptime = 0.0f;
	int flighttime = 0;

	SResourcePack cost;
	int projectilespershot = 0;

	int id = 0;
	/// The placeholder "noweapon".
	bool isNulled = false;

	bool turret = false;
	bool onlyForward = false;
	bool allowNonBlockingAim = false;
	bool fixedLauncher = false;
	bool waterweapon = false;
	bool fireSubmersed = false;
	bool submissile = false;
	bool tracks = false;
	bool paralyzer = false;
	bool impactOnly = false;
	bool noAutoTarget = false;
	bool manualfire = false;
	bool sweepFire = false;
	bool canAttackGround = false;
	bool interceptSolo = false;
	int interceptor = 0;
	int targetable = 0;
	bool stockpile = false;
	float coverageRange = 0.0f;
	float stockpileTime = 0.0f;
	float intensity = 0.0f;
	float falloffRate = 0.0f;
	float duration = 0.0f;
	int beamLaserTTL = 0;

	bool soundTrigger = false;
	bool selfExplode = false;
	bool gravityAffected = false;
	int highTrajectory = 0;
	float myGravity = 0.0f;
	bool noExplode = false;
	float startvelocity = 0.0f;
	float weaponacceleration = 0.0f;
	float turnrate = 0.0f;
	float projectilespeed = 0.0f;
	float wobble = 0.0f;
	float dance = 0.0f;
	float trajectoryHeight = 0.0f;
	bool largeBeamLaser = false;
	bool laserHardStop = false;

	bool isShield = false;
	bool shieldRepulser = false;
	bool smartShield = false;
	bool exteriorShield = false;
	bool visibleShield = false;
	bool visibleShieldRepulse = false;
	int visibleShieldHitFrames = 0;
	SResourcePack shieldResourceUse;
	float shieldRadius = 0.0f;
	float shieldForce = 0.0f;
	float shieldMaxSpeed = 0.0f;
	float shieldPower = 0.0f;
	float shieldPowerRegen = 0.0f;
	SResourcePack shieldPowerRegenResource;
	float shieldStartingPower = 0.0f;
	int shieldRechargeDelay = 0;
	float4 shieldGoodColor;
	float4 shieldBadColor;
	float shieldAlpha = 0.0f;
	int shieldArmorType = 0;
	std::string shieldArmorTypeName;
	unsigned shieldInterceptType = 0;
	unsigned interceptedByShieldType = 0;
	/// The weapon type's own interception class, the default of interceptedByShieldType.
	int defInterceptType = 0;

	bool avoidFriendly = false;
	bool avoidFeature = false;
	bool avoidNeutral = false;
	bool avoidGround = false;
	bool avoidCloaked = false;

	float targetBorder = 0.0f;
	float cylinderTargeting = 0.0f;
	float minIntensity = 0.0f;
	float heightBoostFactor = 0.0f;
	float proximityPriority = 0.0f;

	/// The weapon type's behaviour class, one bit.
	int projectileType = 1;
	/// Kinds of object the projectiles pass through (bits of the collide keys).
	unsigned collisionFlags = 0;
	float cameraShake = 0.0f;

	emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>> customParams;

	Visuals visuals;

private:
	/// Member-wise, marks included: only the copy constructor uses it.
	WeaponDef& operator=(const WeaponDef& other);
};
