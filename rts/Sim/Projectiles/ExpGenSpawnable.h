// The base of every object an explosion generator can spawn (projectiles,
// effect particles, ground flashes): a world object with a rotation that
// advances with the time since creation, four sprite-sheet animation slots,
// a table of the members generators may set by name, and the one routine that
// adds an effect's quad to the shared effects buffer. Objects live in
// `projMemPool`. Created on the main thread or, holding `CProjectile::mut`,
// on pool workers during the unsynced update; drawn on the main thread.
#pragma once

#include "Sim/Objects/WorldObject.h"
#include "Sim/Projectiles/ProjectileBuffers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CUnit;
class CExpGenSpawnable;

/// A colour channel from a float: saturated to 0...255, NaN as 0, then truncated.
inline std::uint8_t EffectByte(float v)
{
	if (!(v > 0.0f))
		return 0;
	if (v >= 255.0f)
		return 255;
	return static_cast<std::uint8_t>(v);
}

/// Where a settable member lies and what it holds; the caller fills `nameHash`.
struct SExpGenSpawnableMemberInfo {
	enum : std::uint32_t { TYPE_FLOAT = 0, TYPE_INT = 1, TYPE_PTR = 2 };
	using ParseFunc = void* (*)(const std::string&);

	std::size_t offset = 0;
	std::size_t size = 0;
	std::size_t length = 0;
	std::uint64_t nameHash = 0;
	std::uint32_t type = TYPE_FLOAT;
	ParseFunc parseFunc = nullptr;

	/// The lookup key of a member name: the low 32 bits of the 64-bit XXH3 hash (seed 0)
	/// of the name in lower case.
	static std::uint64_t HashName(const std::string& name);
};

/// The settable members of one class, their keys hashed once: what each class's
/// `GetMemberInfo` searches after its base's table.
class CSpawnableMemberTable {
public:
	struct Entry {
		const char* name;
		std::size_t offset;
		std::size_t size;
		std::size_t length;
		std::uint32_t type;
		SExpGenSpawnableMemberInfo::ParseFunc parseFunc = nullptr;
	};
	CSpawnableMemberTable(std::initializer_list<Entry> entries);
	/// Fills info from the first entry with its key; false and info untouched for none.
	bool Find(SExpGenSpawnableMemberInfo& info) const;

	/// A float member (float3 and float4 give 3 and 4 elements) of class T.
	template <typename T, typename M, typename C> static Entry Float(const char* name, M C::*m)
	{
		return {name, creg::detail::MemberOffset<T>(m), 4, sizeof(M) / sizeof(float),
		        SExpGenSpawnableMemberInfo::TYPE_FLOAT};
	}
	/// An integer (or bool) member of class T.
	template <typename T, typename M, typename C> static Entry Int(const char* name, M C::*m)
	{
		return {name, creg::detail::MemberOffset<T>(m), sizeof(M), 1, SExpGenSpawnableMemberInfo::TYPE_INT};
	}
	/// A pointer member of class T that parse makes from a text.
	template <typename T, typename M, typename C>
	static Entry Ptr(const char* name, M C::*m, SExpGenSpawnableMemberInfo::ParseFunc parse)
	{
		return {name, creg::detail::MemberOffset<T>(m), sizeof(void*), 1, SExpGenSpawnableMemberInfo::TYPE_PTR, parse};
	}

private:
	std::vector<Entry> entries;
	std::vector<std::uint64_t> hashes;
};

/// A class explosion generators create by name: its member table and factory (a pool
/// slot with the default construction; null when the pool is full).
struct SExpGenSpawnableEntry {
	bool (*memberInfo)(SExpGenSpawnableMemberInfo&) = nullptr;
	CExpGenSpawnable* (*factory)() = nullptr;
};

class CExpGenSpawnable : public CWorldObject {
	CR_DECLARE_DERIVED(CExpGenSpawnable)

public:
	static constexpr int NumSpawnables = 13;

	CExpGenSpawnable() = default;
	/// Position and velocity; the speed's length stays 0 until the projectile sets it.
	CExpGenSpawnable(const float3& pos, const float3& spd);
	~CExpGenSpawnable() override = default;

	// The virtual operations of the spawnable classes are all defined in their headers:
	// without a key function their type information is emitted wherever it is needed,
	// so the world index (which only holds projectiles) links without their library.

	/// Completes the object once its members are written: the creation frame and the
	/// rotation parameters, converted from degrees per second to radians per frame.
	virtual void Init(const CUnit* owner, const float3& offset)
	{
		(void)owner, (void)offset;
		InitSpawnable();
	}
	/// Brings the sprite-sheet progress of the object's slots to the drawing time;
	/// false when the object has no valid texture to draw with.
	virtual bool UpdateAnimParams() const = 0;

	/// Rotation speed and angle at the drawing time.
	void UpdateRotation() const;
	/// One slot's position in its sprite sheet at the drawing time.
	void UpdateAnimParamsImpl(const float3& animParams, float& animProgress) const;

	static void AddEffectsQuadImpl(std::uint32_t pageNum, const VA_TYPE_TC& tl, const VA_TYPE_TC& tr,
	                               const VA_TYPE_TC& br, const VA_TYPE_TC& bl);
	static void AddEffectsQuadImpl(std::uint32_t pageNum, const VA_TYPE_TC& tl, const VA_TYPE_TC& tr,
	                               const VA_TYPE_TC& br, const VA_TYPE_TC& bl, const float3& animParams,
	                               const float& animProgress);
	/// Where this thread's effect quads go: the buffer SetThreadRenderBuffer lent it, else
	/// the shared one the drawer streams.
	static CpuRenderBuffer<VA_TYPE_PROJ>& GetPrimaryRenderBuffer();
	/// Lends the calling thread a buffer of its own for its quads (null: the shared one
	/// again), so that a pass may write its projectiles' quads on several threads.
	static void SetThreadRenderBuffer(CpuRenderBuffer<VA_TYPE_PROJ>* buffer);

	/// The base's settable members; false (and `info` untouched) for any other key.
	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	/// The class names in their fixed id order. Every program knows them, so a
	/// definition naming a class nobody has is refused alike whether or not the
	/// program makes effects.
	static constexpr std::array<std::string_view, NumSpawnables> SpawnableNames = {
	    "CExpGenSpawner",        "CStandardGroundFlash",  "CSimpleGroundFlash",   "CBitmapMuzzleFlame",
	    "CDirtProjectile",       "CExploSpikeProjectile", "CHeatCloudProjectile", "CNanoProjectile",
	    "CSimpleParticleSystem", "CSmokeProjectile",      "CSmokeProjectile2",    "CSpherePartSpawner",
	    "CTracerProjectile",
	};

	/// Fills the registry, ids in their fixed order. The effects library does so
	/// when the program starts; a program without it (the headless server) keeps
	/// an empty registry: it knows the names, but has no members and makes nothing.
	static void InitSpawnables();
	/// Whether this program has the classes themselves (their members and factories).
	static bool HasSpawnableClasses();
	/// The id of the class of exactly that name (case counts); -1 for none.
	static int GetSpawnableID(const std::string& className);
	/// The class's member table's answer; false for an unknown class.
	static bool GetSpawnableMemberInfo(const std::string& className, SExpGenSpawnableMemberInfo& info);
	/// A default-constructed object of class id in the pool; null for an id outside
	/// 0...12 or a full pool.
	static CExpGenSpawnable* CreateSpawnable(int id);
	template <typename T> static SExpGenSpawnableEntry GetSpawnableEntryImpl();

	static std::array<SExpGenSpawnableEntry, NumSpawnables> spawnables;

	/// The fraction of the current simulation frame that has passed at drawing time;
	/// the drawer sets it, the simulation leaves it at 0.
	static float drawTimeOffset;
	/// Seconds of game time, scaled by the game speed, at drawing time, which scrolling
	/// textures follow; the drawer sets it, the simulation leaves it at 0.
	static float drawGameTime;

	/// Slot allocation for the class registry's loader: every spawnable lives in
	/// the projectile pool. `_Free` expects an object already destroyed.
	static void* _Alloc(std::size_t size);
	static void _Free(void* obj);

	// The progress of each slot and the rotation are functions of the drawing time
	// alone: drawing a const object brings them up to date, nothing else reads them
	// between two draws.
	float3 animParams1 = float3(1.0f, 1.0f, 30.0f);
	mutable float animProgress1 = 0.0f;
	float3 animParams2 = float3(1.0f, 1.0f, 30.0f);
	mutable float animProgress2 = 0.0f;
	float3 animParams3 = float3(1.0f, 1.0f, 30.0f);
	mutable float animProgress3 = 0.0f;
	float3 animParams4 = float3(1.0f, 1.0f, 30.0f);
	mutable float animProgress4 = 0.0f;
	/// Rotation speed, acceleration and start angle; degrees until `Init` converts them.
	float3 rotParams;
	mutable float rotVal = 0.0f;
	mutable float rotVel = 0.0f;
	int createFrame = 0;

protected:
	void InitSpawnable();
	/// Frames since `createFrame` at the drawing time.
	float TimeSinceCreation() const;
};
