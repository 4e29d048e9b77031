// Base of every projectile and effect object in the world: weapon shots,
// thrown model pieces and generator-spawned effects. It holds the flags by
// which the projectile handler treats the object (synced, weapon, piece,
// hit-scan), the owner's ids, the collision and deletion flags, the drawing
// hints, and the default behaviour: ballistic motion, deletion on any
// collision, a model transform and a minimap mark. Objects live in the
// handler's pool and are destroyed only by the handler, after `deleteMe` is
// set. Synced ones stay on the main thread; unsynced ones update on pool
// workers, which hold `mut` to create objects or read the particle budget.
#pragma once

#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/Matrix44f.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class CFeature;
class CUnit;
struct AtlasedTexture;
class CWeapon;

class CProjectile : public CExpGenSpawnable {
	CR_DECLARE_DERIVED(CProjectile)

public:
	/// For loading saved games: the defaults, no position, no registration.
	CProjectile();
	/// Sets the defaults and flags, then runs `Init(owner, 0)`: ordinary projectiles are
	/// registered by it, weapon and piece projectiles register themselves afterwards.
	CProjectile(const float3& pos, const float3& speed, const CUnit* owner, bool isSynced, bool isWeapon,
	            bool isPiece, bool isHitScan = false);
	// Every virtual operation is defined here (see CExpGenSpawnable).
	~CProjectile() override
	{
		if (synced)
			LeaveQuadField();
	}

	/// Sets the velocity and its length; `dir` follows a non-zero velocity.
	void SetVelocityAndSpeed(const float3& v) override
	{
		SetVelocity(v);
		speed.w = v.Length();
		if (speed.w > 0.0f)
			dir = v / speed.w;
	}
	void Init(const CUnit* owner, const float3& offset) override { InitProjectile(owner, offset); }
	/// Advances the valid slots; whether any texture is valid. Inline, as every virtual
	/// here: the class has no key function, so libraries that only see it link alone.
	bool UpdateAnimParams() const override
	{
		if (!validTextures[0])
			return false;
		const float3* params[4] = {&animParams1, &animParams2, &animParams3, &animParams4};
		float* progress[4] = {&animProgress1, &animProgress2, &animProgress3, &animProgress4};
		for (int i = 0; i < 4; ++i) {
			if (validTextures[i + 1])
				UpdateAnimParamsImpl(*params[i], *progress[i]);
		}
		return true;
	}

	virtual void Collision() { Delete(); }
	virtual void Collision(CUnit*) { Collision(); }
	virtual void Collision(CFeature*) { Collision(); }
	virtual void Collision(CWeapon*) { Collision(); }
	virtual void PreUpdate() { UpdatePreFrameTransform(); }
	/// Ballistic motion under `mygravity`, unless Lua moves the projectile.
	virtual void Update()
	{
		if (luaMoveCtrl)
			return;
		SetVelocityAndSpeed(float3(speed.x, speed.y + mygravity, speed.z));
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
	}
	/// The colour of the projectile's mark on the minimap (a line along its speed, a point
	/// at rest), which the drawer adds; none for an object the minimap does not show.
	/// Faint white unless the class says otherwise. Defined here, as every virtual of the
	/// class is: the world index links the type without the projectiles' library.
	virtual std::optional<SColor> MinimapColor() const
	{
		SColor c;
		c.r = 255;
		c.g = 255;
		c.b = 255;
		c.a = 25;
		return c;
	}
	/// How many particles the object counts for in the particle budget.
	virtual int GetProjectilesCount() const = 0;

	void Delete()
	{
		checkCol = false;
		deleteMe = true;
	}
	/// The owning unit, or null once it is gone (`ownerID` keeps its value).
	CUnit* owner() const;
	int GetOwnerID() const { return ownerID; }
	int GetTeamID() const { return teamID; }
	int GetAllyteamID() const { return allyteamID; }

	/// Model matrix at drawPos, looking along `dir`; pushed forward by 0.9 radius with offsetPos.
	CMatrix44f GetTransformMatrix(const float3& drawPos, bool offsetPos) const;

	/// The base's settable members, then castShadow, dir and drawOrder.
	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	/// False for null and for a texture at the effect atlas's default entry (by pointer or
	/// by page and coordinates).
	static bool IsValidTexture(const AtlasedTexture* tex);

	/// (0, 0, 1) for vectors shorter than 0.01, else the fast-normalised vector.
	static float3 NormalizedOrDefault(const float3& v);

	/// Held while creating projectiles or reading the particle budget during the
	/// parallel update of unsynced projectiles.
	static std::mutex mut;

	bool synced = false;
	bool weapon = false;
	bool piece = false;
	bool hitscan = false;
	bool luaMoveCtrl = false;
	bool checkCol = true;
	bool ignoreWater = false;
	bool createMe = true;
	bool deleteMe = false;
	bool castShadow = false;
	bool drawSorted = true;
	bool blockPreciseCol = false;

	float3 dir = float3(0.0f, 0.0f, 1.0f);

	float myrange = 0.0f;
	float mygravity = 0.0f;
	float sortDistOffset = 0.0f;

	std::int32_t drawOrder = 0;
	std::array<bool, 5> validTextures = {};

	int ownerID = -1;
	int teamID = -1;
	int allyteamID = -1;
	int cegID = -1;
	int projectileType = -1;
	int collisionFlags = 0;

	/// Quad-field cells the projectile is listed in (kept by the quad field).
	std::vector<int> quads;

protected:
	void InitProjectile(const CUnit* owner, const float3& offset);
	void UpdatePreFrameTransform();
	void LeaveQuadField();

private:
	void SetDefaultsAfterConstruction();
};
