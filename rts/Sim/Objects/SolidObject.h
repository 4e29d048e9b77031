// A world object that has health and mass, a footprint on the map grid, an
// orientation (three direction vectors and a 16-bit heading), a model
// instance, collision and selection volumes and the physical and collidable
// state bits the rest of the simulation reads; the base of units and
// features, which own it through their handlers. Synced: the orientation,
// heading, facing, mid and aim positions are folded into the sync checksum on
// every write. Changed by one thread at a time; takes no lock.
#pragma once

#include "LuaHosting/LuaRulesParams.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/Objects/GroundSampleMemo.h"
#include "Sim/Objects/SolidPlaces.h"
#include "Sim/Objects/WorldObject.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Matrix44f.h"
#include "System/Quaternion.h"
#include "System/SyncedFloat3.h"
#include "System/type2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

class CUnit;
class DamageArray;
struct MoveDef;
struct SolidObjectDef;

/// The inputs and results of one direction update (UpdateDirVectors with a memo): the
/// vectors are a function of the heading, the wanted and current up directions and the
/// smoothing alone, compared bit for bit. Not saved: an empty memo computes once more.
struct SDirVectorsMemo {
	struct Key {
		float3 wantedUp;
		float3 currentUp;
		float smoothing;
		int32_t heading;
	};
	static_assert(sizeof(Key) == 8 * sizeof(float), "the key is compared as bytes: no padding");

	Key key = {};
	bool valid = false;
	float3 frontdir;
	float3 rightdir;
	float3 updir;

	bool Holds(const Key& k) const { return valid && std::memcmp(&key, &k, sizeof(Key)) == 0; }
};

/// The rotation of the synced transform as last computed, keyed on the bits of the three
/// direction vectors it is made of, so a kept rotation is the one computed afresh now.
/// Not saved: an empty memo computes once more.
struct SRotationMemo {
	struct Key {
		float3 rightdir;
		float3 updir;
		float3 frontdir;
	};
	static_assert(sizeof(Key) == 9 * sizeof(float), "the key is compared as bytes: no padding");

	CQuaternion rotation;
	Key key = {};
	bool valid = false;

	bool Holds(const Key& k) const { return valid && std::memcmp(&key, &k, sizeof(Key)) == 0; }
};

class CSolidObject : public CWorldObject {
	CR_DECLARE_DERIVED(CSolidObject)

public:
	enum PhysicalState : uint32_t {
		PHYS_ON_GROUND = 0x001,
		PHYS_IN_WATER = 0x002,
		PHYS_UNDER_WATER = 0x004,
		PHYS_UNDER_GROUND = 0x008,
		PHYS_IN_AIR = 0x010,
		PHYS_IN_VOID = 0x020,
		PHYS_MOVING = 0x040,
		PHYS_FLYING = 0x080,
		PHYS_FALLING = 0x100,
		PHYS_SKIDDING = 0x200,
		PHYS_CRASHING = 0x400,
		PHYS_BLOCKING = 0x800,
	};
	enum CollidableState : uint32_t {
		COLL_SOLID_OBJECTS = 0x1,
		COLL_PROJECTILES = 0x2,
		COLL_RAY_TRACES = 0x4,
		COLL_SAVED_RAY_TRACES = 0x20000000,
		COLL_SAVED_PROJECTILES = 0x40000000,
		COLL_SAVED_SOLID_OBJECTS = 0x80000000,
	};

	/// Physical-state bit: the object is entered in the ground-blocking map.
	static constexpr unsigned PSTATE_BIT_BLOCKING = PHYS_BLOCKING;

	/// Mass bounds of SetMass.
	static constexpr float MinMass = 1.0f;
	static constexpr float MaxMass = 1000000.0f;
	static constexpr float DefaultMass = 100000.0f;

	/// Environment damage types dealt by Kill.
	static constexpr int KilledWeaponDefID = -6;
	static constexpr int CrushedWeaponDefID = -7;

	/// The blocking-map id of the unit or feature whose destructor is running, -1 otherwise:
	/// the objects it notifies can no longer ask it what it was. Set by the unit and feature
	/// handlers around the destructor; main thread only.
	static inline int deletingRefID = -1;

	// Every virtual member is defined here in the class: the type information of solid
	// objects is then emitted wherever it is needed (the sanitizers' type checks in the
	// event bus and collision volumes), without linking the world library there.

	/// Stamps `creationFrame` with the current frame.
	CSolidObject() : creationFrame(gs->frameNum) {}
	~CSolidObject() override = default;

	/// The radius of the model instance's bounding volume.
	float GetDrawRadius() const override { return localModel.boundingVolume.GetBoundingRadius(); }

	/// The object's definition; null only for the base.
	virtual const SolidObjectDef* GetDef() const { return nullptr; }
	/// The object as a unit, or null when it is none: a type test cheap enough for the
	/// blocking queries of path searches, which ask it of every object they meet.
	virtual const CUnit* AsUnit() const { return nullptr; }
	/// Whether the build (positive) or reclaim (negative) step took effect; the base refuses.
	virtual bool AddBuildPower(CUnit* builder, float amount)
	{
		(void)builder;
		(void)amount;
		return false;
	}
	virtual void DoDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	                      int projectileID)
	{
		(void)damages;
		(void)impulse;
		(void)attacker;
		(void)weaponDefID;
		(void)projectileID;
	}
	/// Adds the impulse to the velocity.
	virtual void ApplyImpulse(const float3& impulse) { SetVelocityAndSpeed(float3(speed) + impulse); }
	/// Leaves the void, then deals health + 1 to every armour type through DoDamage.
	/// Needs the concrete definition (GetDef non-null).
	virtual void Kill(CUnit* killer, const float3& impulse, bool crushKill) { KillBase(killer, impulse, crushKill); }
	/// The object's key in the ground blocking map; -1 for the base.
	virtual int GetBlockingMapID() const { return -1; }
	/// The yardmap: `footprint.x` x `footprint.y` yardmap states, row after row, or null.
	virtual const uint8_t* GetBlockMap() const { return nullptr; }
	/// Moves the object and keeps its blocking up to date.
	virtual void ForcedMove(const float3& newPos) = 0;
	/// Turns the object to face `front`, with a level right direction where possible.
	virtual void ForcedSpin(const float3& front) { SpinBase(front); }
	virtual void ForcedSpin(const float3& front, const float3& right) { SpinBase(front, right); }
	/// Recomputes the ground, water, underground and air bits from the terrain (eps: ground tolerance).
	virtual void UpdatePhysicalState(float eps) { UpdatePhysicalStateBase(eps); }
	/// The world matrix of the simulation state.
	virtual CMatrix44f GetTransformMatrix() const = 0;
	/// The rotation of the synced transform, as UpdatePrevFrameTransform stores it.
	virtual CQuaternion PrevFrameRotation() { return CQuaternion::MakeFrom(GetTransformMatrix()); }
	/// `mass` = m clamped into [MinMass, MaxMass]; NaN passes unchanged.
	/// The position, and its entry in the packed record.
	void SetPosition(const float3& p) override
	{
		pos = p;
		WakeRest();
		globalSyncedInstance.NoteSearchedWrite();
		StorePos();
		StoreRayPlace();
	}
	/// The mid offset, and the ray places of the quad field.
	void SetRelMidPos(const float3& rel)
	{
		relMidPos = rel;
		WakeRest();
		globalSyncedInstance.NoteSearchedWrite();
		StoreRayPlace();
	}
	/// The collision volume, and the ray places of the quad field.
	void SetCollisionVolume(const CollisionVolume& v)
	{
		collisionVolume = v;
		WakeRest();
		StoreRayPlace();
	}

	// The orientation, stored as given (the checksum takes every component written), and
	// the rest flag woken when the bits change: a resting unit is turned onto the same
	// vectors every frame.
	void SetFrontDir(const float3& v)
	{
		if (!float3(frontdir).binarySame(v))
			WakeRest();
		frontdir = v;
	}
	void SetRightDir(const float3& v)
	{
		if (!float3(rightdir).binarySame(v))
			WakeRest();
		rightdir = v;
	}
	void SetUpDir(const float3& v)
	{
		if (!float3(updir).binarySame(v))
			WakeRest();
		updir = v;
	}
	void SetCollidableState(uint32_t cs)
	{
		if (cs != collidableState)
			WakeRest();
		collidableState = cs;
	}
	void SetBlockEnemyPushing(bool b)
	{
		if (b != blockEnemyPushing)
			WakeRest();
		blockEnemyPushing = b;
	}
	/// Stores what a ray's first look reads of the object (position, mid offset, collision
	/// volume) in the quad field's entries that list it: after any change of the volume made
	/// in place.
	virtual void StoreRayPlace() {}
	/// Clamped into [MinMass, MaxMass]; NaN keeps the mass as it is (it would poison every
	/// push and crush test that divides by it).
	virtual void SetMass(float m)
	{
		if (m == m)
			StoreMass(std::clamp(m, MinMass, MaxMass));
	}

	/// `midPos` and `aimPos` from `pos`, the direction vectors and the relative offsets.
	void UpdateMidAndAimPos();
	/// Moves by v (relative) or to v, with the mid and aim positions.
	void Move(const float3& v, bool relative);

	/// Enters the void; false when already there.
	bool SetVoidState();
	/// Leaves the void and blocks again; false when not in it.
	bool ClearVoidState();
	/// Enters (set) or leaves the void and sets `noSelect` to match; leaving needs GetDef.
	void UpdateVoidState(bool set);

	/// Enters the object in the ground blocking map when it may and its footprint is on the ground.
	void Block();
	void UnBlock();
	/// Low enough over the ground or water to block the squares under it.
	bool FootPrintOnGround() const;

	/// The yardmap state under worldPos, with the yardmap turned by `buildFacing`; 0 without a
	/// yardmap or outside the footprint.
	uint8_t GetGroundBlockingMaskAtPos(const float3& worldPos) const;
	/// Top-left square of a footprint centred on pos, clamped into the map.
	static int2 GetMapPosStatic(const float3& pos, int xsize, int zsize);

	/// What drag and friction add to the velocity this frame.
	float3 GetDragAccelerationVec(float airDensity, float waterDensity, float dragCoefficient,
	                              float frictionCoefficient) const;
	/// The up direction the object turns to: the ground normal or upright, smoothed
	/// towards the current one (dirSmoothing 0 jumps, 1 keeps).
	float3 GetWantedUpDir(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing) const;
	/// The ground normal or upright (or the current up direction), before smoothing.
	float3 UnsmoothedUpDir(bool useGroundNormal, bool useObjectUpDir) const;
	/// wanted, smoothed towards current.
	static float3 SmoothedUpDir(const float3& wanted, const float3& current, float dirSmoothing);

	/// `heading` from `frontdir`, ignoring the tilt.
	void SetHeadingFromDirection();
	/// `buildFacing` from `heading`.
	void SetFacingFromHeading();
	/// The direction vectors from Euler angles, then heading, facing and mid position.
	void SetDirVectorsEuler(const float3& angles);
	/// The direction vectors from `heading`, tilted onto upDir.
	void UpdateDirVectors(const float3& upDir);
	void UpdateDirVectors(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing);
	/// The same, taking the vectors from `memo` when its inputs are this call's: an object at
	/// rest turns onto the same vectors every frame. They are still stored, so the sync
	/// checksum sees the same writes.
	void UpdateDirVectors(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing, SDirVectorsMemo& memo);

	/// The quarter-turn facing (0..3) of a heading.
	static int GetFacingFromHeading(short heading);
	/// The heading of a facing: 16384 for 1, 32767 for 2, -16384 for 3, 0 for anything else.
	static short GetHeadingFromFacing(int facing);
	/// The facing 0..3 of any integer: the low two bits of its magnitude, defined for INT_MIN too.
	static int NormalizeFacing(int facing);

	/// Stores the current transforms as the previous frame's; nothing while the last store
	/// is kept (PrevFrameKept and the model's piecesKept), which test builds check.
	void UpdatePrevFrameTransform();
	/// Whether UpdatePrevFrameTransform would store nothing (the last store is kept): reads
	/// the rest flag's line and the model's.
	bool PrevFrameStoreKept() const { return PrevFrameKept() && localModel.piecesKept; }
	/// Asks for the lines PrevFrameStoreKept reads; a hint only.
	void PrefetchPrevFrameKept() const
	{
		PrefetchRestFlag();
		__builtin_prefetch(&localModel.piecesKept);
	}
	/// Asks for the object's lines that UpdatePrevFrameTransform reads, then (a step later,
	/// once `localModel` is in) its root piece's. Hints only: no value changes.
	void PrefetchPrevFrameTransform() const
	{
		__builtin_prefetch(this);
		__builtin_prefetch(&preFrameTra, 1);
		__builtin_prefetch(&pos);
		__builtin_prefetch(&localModel);
		__builtin_prefetch(&frontdir);
		__builtin_prefetch(&updir);
	}
	void PrefetchRootPiece() const
	{
		if (!localModel.pieces.empty()) {
			const char* root = reinterpret_cast<const char*>(localModel.pieces.data());
			for (std::size_t b = 0; b < sizeof(LocalModelPiece); b += 64)
				__builtin_prefetch(root + b, 1);
		}
	}
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	/// Stops when the kept store differs from what a store would write now.
	void CheckKeptPrevFrame();
#endif
	/// UpdatePrevFrameTransform in the object's creation frame only.
	void CondUpdatePrevTransform();

	/// The piece's volume when the object's volume defers to the piece tree, else `collisionVolume`.
	const CollisionVolume* GetCollisionVolume(const LocalModelPiece* piece) const;
	const LuaObjectMaterialData* GetLuaMaterialData() const;
	LuaObjectMaterialData* GetLuaMaterialData();

	float CalcFootPrintMinExteriorRadius(float scale = 1.0f) const;
	float CalcFootPrintMaxInteriorRadius(float scale = 1.0f) const;
	float CalcFootPrintAxisStretchFactor() const;

	/// Traced writes of the sync-checked scalars.
	void SetHeading(short h);
	void SetBuildFacing(int facing);

	// The place: the only writers of what the quad field, the blocking map and the
	// parallel passes read of the object besides the position (SetPosition, Move). The
	// layer check refuses direct writes of these fields anywhere else.
	// Each also stores the change in the object's slot of the packed record, if it has one.
	/// `heading` = h, not folded into the checksum: for the writes that never were.
	void SetHeadingUntraced(short h)
	{
		if (h != heading)
			WakeRest();
		heading = h;
		if (placeRecord != nullptr)
			placeRecord->heading[Slot()] = h;
	}
	/// The footprint as placed, in squares.
	void SetFootprintSize(int xs, int zs)
	{
		WakeRest();
		xsize = xs;
		zsize = zs;
		if (placeRecord != nullptr) {
			placeRecord->xsize[Slot()] = xs;
			placeRecord->zsize[Slot()] = zs;
		}
	}
	/// The definition's unturned footprint.
	void SetDefFootprint(int2 fp) { footprint = fp; }
	void SetMoveDef(const MoveDef* md)
	{
		WakeRest();
		moveDef = md;
		if (placeRecord != nullptr)
			placeRecord->moveDef[Slot()] = md;
	}
	void SetAllyTeam(int a)
	{
		WakeRest();
		globalSyncedInstance.NoteSearchedWrite();
		allyteam = a;
		if (placeRecord != nullptr)
			placeRecord->allyteam[Slot()] = a;
	}
	void SetPhysicalState(uint32_t ps)
	{
		// Stored every frame by the unit update, mostly unchanged. The blocking bit, which a unit
		// changes in the slow update as it steps onto another square, is no search's concern.
		if (ps != physicalState) {
			WakeRest();
			if (((ps ^ physicalState) & ~PHYS_BLOCKING) != 0)
				globalSyncedInstance.NoteSearchedWrite();
		}
		physicalState = ps;
		if (placeRecord != nullptr)
			placeRecord->physicalState[Slot()] = ps;
	}
	void SetPhysicalStateBits(uint32_t bits) { SetPhysicalState(physicalState | bits); }
	/// The bits the physical-state update recomputes; it keeps the others.
	static constexpr uint32_t PhysicalStateUpdateBits =
	    PHYS_ON_GROUND | PHYS_IN_WATER | PHYS_UNDER_WATER | PHYS_UNDER_GROUND | PHYS_IN_AIR;
	/// Those of them the update would set now with tolerance eps. Reads the position, the mid
	/// point's height, the radius and the ground there; writes only the ground memo, so that
	/// a pass may ask for one object on any one thread while nothing moves.
	uint32_t PhysicalStateUpdateBitsNow(float eps) const;
	void ClearPhysicalStateBits(uint32_t bits) { SetPhysicalState(physicalState & ~bits); }
	/// `radius` and `sqRadius` = r * r; the quad field's places hold the radius too.
	void SetRadius(float r)
	{
		CWorldObject::SetRadius(r);
		globalSyncedInstance.NoteSearchedWrite();
		if (placeRecord != nullptr)
			placeRecord->radius[Slot()] = r;
		StoreRayPlace();
	}
	/// The same from the model, as CWorldObject's.
	void SetRadiusAndHeight(const S3DModel* mdl)
	{
		CWorldObject::SetRadiusAndHeight(mdl);
		globalSyncedInstance.NoteSearchedWrite();
		if (placeRecord != nullptr)
			placeRecord->radius[Slot()] = radius;
		StoreRayPlace();
	}

	/// After loading a saved game: the model again, and the model instance re-linked to it.
	void PostLoad();

protected:
	/// `mass` = m as it is: for values that are in bounds already, and for the writes
	/// a derived SetMass must not see (a transport's load).
	void StoreMass(float m)
	{
		WakeRest();
		mass = m;
		if (placeRecord != nullptr)
			placeRecord->mass[Slot()] = m;
	}
	void StorePos()
	{
		if (placeRecord != nullptr) {
			placeRecord->posX[Slot()] = pos.x;
			placeRecord->posY[Slot()] = pos.y;
			placeRecord->posZ[Slot()] = pos.z;
		}
	}
	std::size_t Slot() const { return static_cast<std::size_t>(placeSlot); }
	/// The base forms of the virtual operations above.
	void KillBase(CUnit* killer, const float3& impulse, bool crushKill);
	void SpinBase(const float3& front);
	void SpinBase(const float3& front, const float3& right);
	void UpdatePhysicalStateBase(float eps);

public:
	// First, right after the base's `pos`: what ray and area queries read of most objects
	// they pass, on one cache line (the volume's own such fields come first in it). Only
	// members whose construction writes no synced value may move here: the checksum takes
	// the synced members' initial values in the order they are declared.
	uint32_t collidableState = COLL_SOLID_OBJECTS | COLL_PROJECTILES | COLL_RAY_TRACES;
	/// For a feature below 0 when it belongs to nobody.
	int allyteam = 0;
	/// The shape used for hit tests.
	CollisionVolume collisionVolume;

	float health = 0.0f;
	float maxHealth = 1.0f;

	/// The object's entity in the simulation entity registry.
	ecs::Entity entityReference = ecs::entity::Null;

	/// Within [MinMass, MaxMass] once set through SetMass.
	float mass = DefaultMass;
	/// Compared with a mover's crush strength.
	float crushResistance = 0.0f;

	bool crushable = false;
	/// The object never moves.
	bool immobile = false;
	/// The yard (block map) is in its open state.
	bool yardOpen = false;
	/// Enemy movers may not push the object aside.
	bool blockEnemyPushing = true;
	/// Terrain changes must not alter the ground under the object.
	bool blockHeightChanges = false;

	/// Selection flag: kept in place in saves, never restored.
	bool noSelect = false;

	/// Footprint in squares as placed (turned by `buildFacing`).
	int xsize = 1;
	int zsize = 1;
	/// Footprint of the definition, unturned: the yardmap's row length and row count.
	int2 footprint = {1, 1};

	/// 0 faces +z, 16384 +x, -16384 -x, -32768 -z. Write through SetHeading (sync-traced).
	short heading = 0;

	uint32_t physicalState = PHYS_ON_GROUND;
	/// Movement class of a mobile unit; not owned. On the line of `heading` and
	/// `physicalState`, which the rest proof reads of every resting unit with it.
	const MoveDef* moveDef = nullptr;
	/// The ground under the object as last looked up, for the lookups of every frame.
	mutable SGroundSampleMemo groundSample;

	int team = 0;
	/// Colour of the model: the team's unless unsynced Lua chose another; not saved.
	uint16_t paletteIndex = 0;

	int creationFrame = 0;
	/// Frame of the last piece hit: [0] unsynced, [1] synced projectile.
	std::array<int, 2> pieceHitFrames = {-1, -1};

	/// The object's own instance of its model; owned.
	LocalModel localModel;
	/// The shape used for mouse selection.
	CollisionVolume selectionVolume;
	/// Piece hit last ([0] unsynced, [1] synced); counts only in the frame of `pieceHitFrames`.
	std::array<LocalModelPiece*, 2> hitModelPieces = {nullptr, nullptr};

	SyncedFloat3 frontdir = {0.0f, 0.0f, 1.0f};
	/// frontdir x updir: world -x while the object faces +z.
	SyncedFloat3 rightdir = {-1.0f, -0.0f, -0.0f};
	SyncedFloat3 updir = {0.0f, 1.0f, 0.0f};
	/// Mid and aim positions relative to `pos`, in object space (x right, y up, z front).
	SyncedFloat3 relMidPos;
	SyncedFloat3 relAimPos;
	/// World mid position and the point weapons aim at.
	SyncedFloat3 midPos;
	SyncedFloat3 aimPos;

	/// Top-left footprint square and position when last added to the ground blocking map.
	int2 mapPos;
	float3 groundBlockPos;

	/// Multipliers of air drag (x), water drag (y) and ground friction (z), each in [0, 1].
	float3 dragScales = {1.0f, 1.0f, 1.0f};

	/// 0..3: +z, +x, -z, -x. Write through SetBuildFacing (sync-traced).
	short buildFacing = 0;

	/// Rules parameters Lua attaches to the object.
	LuaRulesParams::Params modParams;

	/// The packed record holding the object's place and its slot there; null and -1 while
	/// it is in none (the record sets both). Not saved.
	CSolidPlaces* placeRecord = nullptr;
	int placeSlot = -1;
};
