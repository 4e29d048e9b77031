/*
 * Gives spawnable effect objects their age-driven rotation and sprite-sheet progress, appends
 * their quads, and turns class and member names into ids, offsets and factories. Rotation and
 * animation are computed afresh from the age in frames, so InitSpawnable must set createFrame and
 * convert rotParams before the results mean anything. Quads go to a buffer chosen per thread,
 * while the registry in `spawnables` is one array for the whole program. A member is matched by
 * the hash its caller put into the info, and a table then fills in the rest.
 */
#include "Sim/Projectiles/ExpGenSpawnable.h"

#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/World/GlobalSynced.h"
#include "streflop/streflop_math.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <iterator>

CR_BIND_DERIVED_ABSTRACT(CExpGenSpawnable, CWorldObject)
CR_REG_METADATA(CExpGenSpawnable,
                (CR_MEMBER(rotVal), CR_MEMBER(rotVel), CR_MEMBER(createFrame), CR_MEMBER(animProgress1),
                 CR_MEMBER(animProgress2), CR_MEMBER(animProgress3), CR_MEMBER(animProgress4), CR_MEMBER_CFG(rotParams),
                 CR_FAKE(animParams), CR_MEMBER_CFG(animParams1), CR_MEMBER_CFG(animParams2),
                 CR_MEMBER_CFG(animParams3), CR_MEMBER_CFG(animParams4)))

float CExpGenSpawnable::drawTimeOffset = 0.0f;
float CExpGenSpawnable::drawGameTime = 0.0f;

// The result is 64 bits wide but holds only 32, so a caller has to fill nameHash with this
// function: a full XXH3 value would miss the table keys. Lower-casing makes "RotParams" and
// "rotparams" the same key.
std::uint64_t SExpGenSpawnableMemberInfo::HashName(const std::string& name)
{
	std::string lower = name;
	std::transform(lower.begin(), lower.end(), lower.begin(),
	               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
	return static_cast<std::uint32_t>(XXH3_64bits_withSeed(lower.data(), lower.size(), 0));
}

CExpGenSpawnable::CExpGenSpawnable(const float3& p, const float3& spd)
{
	pos = p;
	speed.x = spd.x;
	speed.y = spd.y;
	speed.z = spd.z;
}

float CExpGenSpawnable::TimeSinceCreation() const
{
	// With createFrame 100, frameNum 130 and an offset of 0.5 the age is 30.5 frames.
	return static_cast<float>(gs->frameNum - createFrame) + drawTimeOffset;
}

void CExpGenSpawnable::InitSpawnable()
{
	createFrame = std::max(gs->frameNum, 0);
	constexpr float degToRad = 0.017453292f;
	// Must run once per object, since a second pass would scale the parameters again. The divisors
	// are 30 frames per second and, for the acceleration, its square: 90 degrees per second become
	// about 0.0524 radians per frame.
	rotParams.x *= degToRad / 30.0f;
	rotParams.y *= degToRad / 900.0f;
	rotParams.z *= degToRad;
	UpdateRotation();
}

void CExpGenSpawnable::UpdateRotation() const
{
	const float t = TimeSinceCreation();
	// The angle applies the current speed to the whole age, so rotVel has to be set first: speed
	// 0.1, acceleration 0.01, start 0 and age 10 give rotVel 0.2 and rotVal 2.
	rotVel = rotParams.y * t + rotParams.x;
	rotVal = rotParams.z + rotVel * t;
}

void CExpGenSpawnable::UpdateAnimParamsImpl(const float3& animParams, float& animProgress) const
{
	// Truncated to integers, neither count above 1: compared as floats, so that a
	// huge or NaN count written by a definition cannot overflow the conversion.
	if (!(animParams.x >= 2.0f) && !(animParams.y >= 2.0f)) {
		animProgress = 0.0f;
		return;
	}
	const float t = TimeSinceCreation();
	const float period = math::fabs(animParams.z);
	// A sheet without a period stands on its first frame instead of computing 0/0.
	if (period == 0.0f) {
		animProgress = 0.0f;
		return;
	}
	// A negative period plays forwards and then backwards over twice its length: with -30, ages 0,
	// 15, 30, 45 and 60 give 0, 0.5, 1, 0.5 and 0. A positive 30 starts over instead, so age 30
	// gives 0 and age 45 gives 0.5.
	if (animParams.z < 0.0f)
		animProgress = 1.0f - math::fabs(math::fmod(t, 2.0f * period) / period - 1.0f);
	else
		animProgress = math::fmod(t, period) / period;
}

namespace {
thread_local CpuRenderBuffer<VA_TYPE_PROJ>* threadRenderBuffer = nullptr;
}

CpuRenderBuffer<VA_TYPE_PROJ>& CExpGenSpawnable::GetPrimaryRenderBuffer()
{
	static CpuRenderBuffer<VA_TYPE_PROJ> buffer;
	return (threadRenderBuffer != nullptr) ? *threadRenderBuffer : buffer;
}

void CExpGenSpawnable::SetThreadRenderBuffer(CpuRenderBuffer<VA_TYPE_PROJ>* buffer)
{
	// Only the pointer is kept, so the buffer has to stay alive until null or another buffer
	// replaces it on this thread.
	threadRenderBuffer = buffer;
}

void CExpGenSpawnable::AddEffectsQuadImpl(std::uint32_t pageNum, const VA_TYPE_TC& tl, const VA_TYPE_TC& tr,
                                          const VA_TYPE_TC& br, const VA_TYPE_TC& bl)
{
	AddEffectsQuadImpl(pageNum, tl, tr, br, bl, float3(1.0f, 1.0f, 0.0f), 0.0f);
}

void CExpGenSpawnable::AddEffectsQuadImpl(std::uint32_t pageNum, const VA_TYPE_TC& tl, const VA_TYPE_TC& tr,
                                          const VA_TYPE_TC& br, const VA_TYPE_TC& bl, const float3& animParams,
                                          const float& animProgress)
{
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = GetPrimaryRenderBuffer();
	if (rb.IsLocked())
		return;

	// The corners may be mirrored or rotated in the texture, so the rectangle's origin and extent
	// come from the extremes of all four.
	const float minU = std::min({tl.u, tr.u, br.u, bl.u});
	const float maxU = std::max({tl.u, tr.u, br.u, bl.u});
	const float minV = std::min({tl.v, tr.v, br.v, bl.v});
	const float maxV = std::max({tl.v, tr.v, br.v, bl.v});
	// Read before Grow, which raises the vertex count that the indices are based on.
	const auto base = static_cast<std::uint32_t>(rb.NumVertices());
	const float page = static_cast<float>(pageNum);
	const float4 uvInfo(minU, minV, maxU - minU, maxV - minV);
	const float3 aparams(animParams.x, animParams.y, animProgress);
	// Written in place: every effect quad of a frame comes through here.
	VA_TYPE_PROJ* v = rb.vertices.Grow(4);
	v[0] = {tl.pos, float3(tl.u, tl.v, page), uvInfo, aparams, tl.color};
	v[1] = {tr.pos, float3(tr.u, tr.v, page), uvInfo, aparams, tr.color};
	v[2] = {br.pos, float3(br.u, br.v, page), uvInfo, aparams, br.color};
	v[3] = {bl.pos, float3(bl.u, bl.v, page), uvInfo, aparams, bl.color};
	std::uint32_t* i = rb.indices.Grow(6);
	// Two triangles share the diagonal from bl to tr: with base 8 they are 11, 8, 9 and 11, 9, 10.
	i[0] = base + 3;
	i[1] = base;
	i[2] = base + 1;
	i[3] = base + 3;
	i[4] = base + 1;
	i[5] = base + 2;
}

CSpawnableMemberTable::CSpawnableMemberTable(std::initializer_list<Entry> list) : entries(list)
{
	// hashes[i] belongs to entries[i]; Find relies on the two vectors having the same order.
	hashes.reserve(entries.size());
	for (const Entry& e : entries)
		hashes.push_back(SExpGenSpawnableMemberInfo::HashName(e.name));
}

bool CSpawnableMemberTable::Find(SExpGenSpawnableMemberInfo& info) const
{
	for (std::size_t i = 0; i < entries.size(); ++i) {
		if (hashes[i] != info.nameHash)
			continue;
		info.offset = entries[i].offset;
		info.size = entries[i].size;
		info.length = entries[i].length;
		info.type = entries[i].type;
		info.parseFunc = entries[i].parseFunc;
		return true;
	}
	return false;
}

bool CExpGenSpawnable::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	using T = CExpGenSpawnable;
	using Table = CSpawnableMemberTable;
	// Offsets from a plain object: the members are the base's and this class's own.
	static const Table table = {
	    Table::Float<T>("pos", &CWorldObject::pos),
	    Table::Float<T>("speed", &CWorldObject::speed),
	    Table::Int<T>("useAirLos", &CWorldObject::useAirLos),
	    Table::Int<T>("alwaysVisible", &CWorldObject::alwaysVisible),
	    Table::Float<T>("rotParams", &T::rotParams),
	    Table::Float<T>("animParams1", &T::animParams1),
	    Table::Float<T>("animParams2", &T::animParams2),
	    Table::Float<T>("animParams3", &T::animParams3),
	    Table::Float<T>("animParams4", &T::animParams4),
	};
	return table.Find(info);
}

void* CExpGenSpawnable::_Alloc(std::size_t)
{
	// The whole slot, cleared: the loader builds whichever class the save names in it.
	return projMemPool.Alloc(ProjMemPool::SlotBytes);
}

void CExpGenSpawnable::_Free(void* obj)
{
	projMemPool.Free(obj);
}

std::array<SExpGenSpawnableEntry, CExpGenSpawnable::NumSpawnables> CExpGenSpawnable::spawnables;

bool CExpGenSpawnable::HasSpawnableClasses()
{
	return spawnables[0].factory != nullptr;
}

int CExpGenSpawnable::GetSpawnableID(const std::string& className)
{
	for (int id = 0; id < NumSpawnables; ++id) {
		if (SpawnableNames[static_cast<std::size_t>(id)] == className)
			return id;
	}
	return -1;
}

bool CExpGenSpawnable::GetSpawnableMemberInfo(const std::string& className, SExpGenSpawnableMemberInfo& info)
{
	const int id = GetSpawnableID(className);
	// A known name still fails here while the registry is empty, because memberInfo is null until
	// InitSpawnables has run.
	if (id < 0 || spawnables[static_cast<std::size_t>(id)].memberInfo == nullptr)
		return false;
	return spawnables[static_cast<std::size_t>(id)].memberInfo(info);
}

CExpGenSpawnable* CExpGenSpawnable::CreateSpawnable(int id)
{
	// The unsigned comparison rejects negative ids too: -1 turns into the largest value.
	if (static_cast<unsigned int>(id) >= static_cast<unsigned int>(NumSpawnables))
		return nullptr;
	const SExpGenSpawnableEntry& entry = spawnables[static_cast<std::size_t>(id)];
	return (entry.factory == nullptr) ? nullptr : entry.factory();
}
