#include "Sim/Projectiles/ExpGenSpawnable.h"

#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/streflop/streflop_math.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>

CR_BIND_DERIVED_ABSTRACT(CExpGenSpawnable, CWorldObject)
CR_REG_METADATA(CExpGenSpawnable,
                (CR_MEMBER(rotVal), CR_MEMBER(rotVel), CR_MEMBER(createFrame), CR_MEMBER(animProgress1),
                 CR_MEMBER(animProgress2), CR_MEMBER(animProgress3), CR_MEMBER(animProgress4),
                 CR_MEMBER_CFG(rotParams), CR_FAKE(animParams), CR_MEMBER_CFG(animParams1),
                 CR_MEMBER_CFG(animParams2), CR_MEMBER_CFG(animParams3), CR_MEMBER_CFG(animParams4)))

float CExpGenSpawnable::drawTimeOffset = 0.0f;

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
	return static_cast<float>(gs->frameNum - createFrame) + drawTimeOffset;
}

void CExpGenSpawnable::InitSpawnable()
{
	createFrame = std::max(gs->frameNum, 0);
	constexpr float degToRad = 0.017453292f;
	rotParams.x *= degToRad / 30.0f;
	rotParams.y *= degToRad / 900.0f;
	rotParams.z *= degToRad;
	UpdateRotation();
}

void CExpGenSpawnable::UpdateRotation()
{
	const float t = TimeSinceCreation();
	rotVel = rotParams.y * t + rotParams.x;
	rotVal = rotParams.z + rotVel * t;
}

void CExpGenSpawnable::UpdateAnimParamsImpl(const float3& animParams, float& animProgress) const
{
	if (static_cast<int>(animParams.x) <= 1 && static_cast<int>(animParams.y) <= 1) {
		animProgress = 0.0f;
		return;
	}
	const float t = TimeSinceCreation();
	const float period = math::fabs(animParams.z);
	if (animParams.z < 0.0f)
		animProgress = 1.0f - math::fabs(math::fmod(t, 2.0f * period) / period - 1.0f);
	else
		animProgress = math::fmod(t, period) / period;
}

TypedRenderBuffer<VA_TYPE_PROJ>& CExpGenSpawnable::GetPrimaryRenderBuffer()
{
	static TypedRenderBuffer<VA_TYPE_PROJ> buffer;
	return buffer;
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
	const float minU = std::min({tl.u, tr.u, br.u, bl.u});
	const float maxU = std::max({tl.u, tr.u, br.u, bl.u});
	const float minV = std::min({tl.v, tr.v, br.v, bl.v});
	const float maxV = std::max({tl.v, tr.v, br.v, bl.v});

	TypedRenderBuffer<VA_TYPE_PROJ>& rb = GetPrimaryRenderBuffer();
	if (rb.IsLocked())
		return;

	const auto base = static_cast<std::uint32_t>(rb.NumVertices());
	const float page = static_cast<float>(pageNum);
	const float4 uvInfo(minU, minV, maxU - minU, maxV - minV);
	const float3 aparams(animParams.x, animParams.y, animProgress);
	for (const VA_TYPE_TC* v : {&tl, &tr, &br, &bl})
		rb.AddVertex({v->pos, float3(v->u, v->v, page), uvInfo, aparams, v->c});
	for (const std::uint32_t i : {3u, 0u, 1u, 3u, 1u, 2u})
		rb.AddIndex(base + i);
}

bool CExpGenSpawnable::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	struct Entry {
		const char* name;
		std::size_t offset;
		std::size_t size;
		std::size_t length;
		std::uint32_t type;
	};
	using Info = SExpGenSpawnableMemberInfo;
	// Offsets from a plain object: the members are the base's and this class's own.
	static const std::array<Entry, 9> table = [] {
		const auto at = [](auto member) -> std::size_t { return creg::detail::MemberOffset<CExpGenSpawnable>(member); };
		return std::array<Entry, 9>{{
		    {"pos", at(&CWorldObject::pos), 4, 3, Info::TYPE_FLOAT},
		    {"speed", at(&CWorldObject::speed), 4, 4, Info::TYPE_FLOAT},
		    {"useAirLos", at(&CWorldObject::useAirLos), 1, 1, Info::TYPE_INT},
		    {"alwaysVisible", at(&CWorldObject::alwaysVisible), 1, 1, Info::TYPE_INT},
		    {"rotParams", at(&CExpGenSpawnable::rotParams), 4, 3, Info::TYPE_FLOAT},
		    {"animParams1", at(&CExpGenSpawnable::animParams1), 4, 3, Info::TYPE_FLOAT},
		    {"animParams2", at(&CExpGenSpawnable::animParams2), 4, 3, Info::TYPE_FLOAT},
		    {"animParams3", at(&CExpGenSpawnable::animParams3), 4, 3, Info::TYPE_FLOAT},
		    {"animParams4", at(&CExpGenSpawnable::animParams4), 4, 3, Info::TYPE_FLOAT},
		}};
	}();
	static const std::array<std::uint64_t, 9> hashes = [] {
		std::array<std::uint64_t, 9> h{};
		for (std::size_t i = 0; i < table.size(); ++i)
			h[i] = Info::HashName(table[i].name);
		return h;
	}();
	for (std::size_t i = 0; i < table.size(); ++i) {
		if (hashes[i] != info.nameHash)
			continue;
		info.offset = table[i].offset;
		info.size = table[i].size;
		info.length = table[i].length;
		info.type = table[i].type;
		info.parseFunc = nullptr;
		return true;
	}
	return false;
}

void* CExpGenSpawnable::_Alloc(std::size_t size)
{
	return projMemPool.Alloc(size);
}

void CExpGenSpawnable::_Free(void* obj)
{
	projMemPool.Free(obj);
}
