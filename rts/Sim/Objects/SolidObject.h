// A world object that blocks, collides and takes damage; the base of units and
// features. This form holds the ally team that the event bus filters
// per-object events by, the footprint that terrain damage and the ground
// blocking map use, and the orientation, states and hit shape that the quad
// field, collision volumes and collision tests read, with the model instance
// that piece-tree hit tests walk. Synced; main thread only.
#pragma once

#include "Rendering/Models/LocalModel.h"
#include "Sim/Misc/CollisionVolume.h"
#include "Sim/Objects/WorldObject.h"
#include "System/Matrix44f.h"
#include "System/type2.h"

#include <algorithm>
#include <cstdint>

struct MoveDef;
struct SolidObjectDef;
class CUnit;

class CSolidObject : public CWorldObject {
	CR_DECLARE(CSolidObject)
public:
	enum PhysicalState : uint32_t {
		PHYS_ON_GROUND = 0x001,
		PHYS_IN_WATER = 0x002,
		PHYS_UNDER_WATER = 0x004,
		PHYS_UNDER_GROUND = 0x008,
		PHYS_IN_AIR = 0x010,
		PHYS_IN_VOID = 0x020,
		PHYS_MOVING = 0x040,
		PHYS_BLOCKING = 0x800,
	};
	enum CollidableState : uint32_t {
		COLL_SOLID_OBJECTS = 0x1,
		COLL_PROJECTILES = 0x2,
		COLL_RAY_TRACES = 0x4,
	};

	/// Physical-state bit: the object is entered in the ground-blocking map.
	static constexpr unsigned PSTATE_BIT_BLOCKING = PHYS_BLOCKING;

	virtual ~CSolidObject() = default;

	virtual const SolidObjectDef* GetDef() const { return nullptr; }
	virtual int GetBlockingMapID() const { return -1; }
	virtual void UpdatePhysicalState(float eps);
	virtual CMatrix44f GetTransformMatrix(bool synced, bool fullRead) const
	{
		(void)synced;
		(void)fullRead;
		return CMatrix44f(pos, -rightdir, updir, frontdir);
	}
	virtual void SetMass(float m) { mass = std::clamp(m, 1.0f, 1000000.0f); }

	void UpdateMidAndAimPos()
	{
		midPos = pos + frontdir * relMidPos.z + rightdir * relMidPos.x + updir * relMidPos.y;
		aimPos = pos + frontdir * relAimPos.z + rightdir * relAimPos.x + updir * relAimPos.y;
	}
	void UpdateDirVectors(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing);
	void Block();
	void UnBlock();
	void UpdatePrevFrameTransform() {}

	static inline int deletingRefID = -1;

	/// The yardmap: `footprint.x` x `footprint.y` yardmap states, row after
	/// row, or null; the base has none.
	virtual const uint8_t* GetBlockMap() const { return nullptr; }

	/// The yardmap state of the footprint square under worldPos, with the
	/// yardmap turned by `buildFacing`; 0 without a yardmap or outside the footprint.
	uint8_t GetGroundBlockingMaskAtPos(const float3& worldPos) const;
	/// Top-left square of a footprint centred on pos, clamped into the map.
	static int2 GetMapPosStatic(const float3& pos, int xsize, int zsize);

	/// Moves the object by v (relative) or to v.
	void Move(const float3& v, bool relative)
	{
		const float3 delta = relative ? v : v - pos;
		pos += delta;
		midPos += delta;
		aimPos += delta;
	}

	float health = 0.0f;
	float maxHealth = 1.0f;
	uint32_t entityReference = 0xFFFFFFFFu;
	float mass = 100000.0f;
	float crushResistance = 0.0f;
	bool immobile = false;
	short heading = 0;
	uint16_t paletteIndex = 0;
	int creationFrame = 0;
	float3 relAimPos;
	float3 aimPos;
	CollisionVolume selectionVolume;

	int team = 0;
	/// The ally team the object belongs to; for a feature below 0 when it
	/// belongs to nobody. Changes when a unit changes team.
	int allyteam = 0;

	/// Terrain damage must not change the ground under the object.
	bool blockHeightChanges = false;
	/// The yard is in its open state.
	bool yardOpen = false;
	uint32_t physicalState = PHYS_ON_GROUND;
	uint32_t collidableState = COLL_SOLID_OBJECTS | COLL_PROJECTILES | COLL_RAY_TRACES;
	/// Footprint in squares as placed (turned by `buildFacing`).
	int xsize = 1;
	int zsize = 1;
	/// Footprint of the definition, unturned: the yardmap's row length and row count.
	int2 footprint = {1, 1};
	/// 0..3: +z, +x, -z, -x.
	short buildFacing = 0;
	/// Null for immobile objects.
	const MoveDef* moveDef = nullptr;

	float3 frontdir = {0.0f, 0.0f, 1.0f};
	float3 rightdir = {-1.0f, 0.0f, 0.0f};
	float3 updir = {0.0f, 1.0f, 0.0f};
	float3 relMidPos;
	float3 midPos;
	/// Top-left footprint square and position when last added to the ground blocking map.
	int2 mapPos;
	float3 groundBlockPos;

	/// The shape used for hit tests.
	CollisionVolume collisionVolume;
	/// The object's own instance of its model; owned.
	LocalModel localModel;
};
