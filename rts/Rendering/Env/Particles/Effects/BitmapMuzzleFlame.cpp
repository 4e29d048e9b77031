/*
 * Runs a muzzle flame from its configured members to its quads. Init has to run after those
 * members are written: it scales length and speed by the axis, makes the axis a unit vector and
 * derives the inverse lifetime and texture flags. Update then moves the flame once per simulation
 * frame and refreshes the culling radius, while Draw works out the position and growth between two
 * updates without storing them. Update and Draw use the same growth curve, so a change to one must
 * be made in both.
 */
#include "Rendering/Env/Particles/Effects/BitmapMuzzleFlame.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FastMath.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

CR_BIND_DERIVED(CBitmapMuzzleFlame, CProjectile)
CR_REG_METADATA(CBitmapMuzzleFlame,
                (CR_MEMBER(invttl), CR_IGNORED(sideTexture), CR_IGNORED(frontTexture), CR_IGNORED(colorMap),
                 CR_MEMBER_CFG(size), CR_MEMBER_CFG(length), CR_MEMBER_CFG(sizeGrowth), CR_MEMBER_CFG(ttl),
                 CR_MEMBER_CFG(frontOffset), CR_MEMBER_CFG(particleSpeed), CR_MEMBER_CFG(particleSpeedSpread),
                 CR_MEMBER_CFG(airdrag), CR_MEMBER_CFG(gravity), CR_MEMBER_CFG(fixedSideDir), CR_SERIALIZER(Serialize)))

namespace {
/// Fast normalisation: two Newton steps from the bit-trick estimate; tiny vectors stay.
float3 QuickNormalize(const float3& v)
{
	const float q = v.SqLength();
	// Written as a negation so that a NaN length also returns here. The limit is on the squared
	// length, so it stands for a length of 1e-6.
	if (!(q > 1e-12f))
		return v;
	float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(q) >> 1));
	// Each step pulls y closer to 1 / sqrt(q); for q = 4 it settles at 0.5, since 0.5 * (1.5 - 0.5
	// * 4 * 0.25) is 0.5 again.
	y = y * (1.5f - 0.5f * q * y * y);
	y = y * (1.5f - 0.5f * q * y * y);
	return v * y;
}

float3 Turn(const float3& v, const float3& axis, float angle)
{
	// Rodrigues' rotation formula, with the cosine taken as a sine shifted by a quarter turn. The
	// axis must have unit length, otherwise the result is scaled as well as turned.
	const float s = fastmath::sin(angle);
	const float k = fastmath::sin(angle + math::HALFPI);
	return v * k + axis.cross(v) * s + axis * axis.dot(v) * (1.0f - k);
}
} // namespace

CBitmapMuzzleFlame::CBitmapMuzzleFlame()
{
	useAirLos = true;
	checkCol = false;
}

void CBitmapMuzzleFlame::Init(const CUnit* owner, const float3& offset)
{
	// The axis's length acts as a scale, so it is applied to length and speed before dir is
	// normalised below. An axis of length 2 turns a length of 10 into 20 and doubles the speed.
	const float d = dir.Length();
	length *= d;
	const float r = guRNG.NextFloat();
	const float3 v = dir * (particleSpeed + r * particleSpeedSpread);
	speed = float4(v.x, v.y, v.z, speed.w);
	if (d > 1e-12f)
		dir *= 1.0f / d;
	CProjectile::Init(owner, offset);
	// A lifetime of 0 would give an infinite life fraction and one below 0 would never end:
	// content gets one frame instead.
	if (ttl <= 0) {
		LOG_L(L_WARNING, "[CBitmapMuzzleFlame::%s] ttl %d below 1, set to 1", "Init", ttl);
		ttl = 1;
	}
	invttl = 1.0f / float(ttl);
	drawRadius = std::max(size, length);
	validTextures[1] = IsValidTexture(frontTexture);
	validTextures[2] = IsValidTexture(sideTexture);
	validTextures[0] = validTextures[1] || validTextures[2];
}

void CBitmapMuzzleFlame::Update()
{
	// Tested before the decrement: a ttl of 1 becomes 0 in the first update and the flame is
	// marked for deletion in the second.
	if (ttl == 0)
		deleteMe = true;
	ttl -= 1;
	pos += float3(speed.x, speed.y, speed.z);
	// Gravity joins after the move and before the drag, so it first shifts the flame in the next
	// update, already damped.
	speed += float4(gravity.x, gravity.y, gravity.z, 0.0f);
	speed *= airdrag;
	// the culling radius covers every drawing until the next update: growth is monotonic
	// in the life fraction, so its two ends bound it
	const float life = float(gs->frameNum - createFrame) * invttl;
	drawRadius = std::max(DrawRadiusAt(life), DrawRadiusAt(life + invttl));
}

float CBitmapMuzzleFlame::DrawRadiusAt(float life) const
{
	// With sizeGrowth 1 the factor is 1 at birth, 1.75 at half the life and 2 at its end.
	const float growth = 1.0f + sizeGrowth * (1.0f - (1.0f - life) * (1.0f - life));
	return std::max(size * growth, length * growth);
}

int CBitmapMuzzleFlame::GetProjectilesCount() const
{
	return 2 * static_cast<int>(IsValidTexture(sideTexture)) + static_cast<int>(IsValidTexture(frontTexture));
}

std::pair<float3, float3> CBitmapMuzzleFlame::Axes(const float3& dir, bool fixedSideDir, const float3& toFlame)
{
	float3 side;
	if (fixedSideDir) {
		// Both forms are perpendicular to dir. The horizontal one shrinks to zero as dir nears the
		// vertical, hence the switch to a side in the xy plane.
		side = (std::fabs(dir.y) >= 0.99f) ? float3(dir.y, -dir.x, 0.0f) : float3(-dir.z, 0.0f, dir.x);
	} else {
		// Turning the view direction by an eighth of a circle about the axis sets both side planes
		// oblique to the viewer, so neither is seen edge-on.
		side = dir.cross(Turn(toFlame, dir, math::PI * 0.25f));
	}
	side = QuickNormalize(side);
	return {side, QuickNormalize(dir.cross(side))};
}

void CBitmapMuzzleFlame::Draw(const float3& drawPos) const
{
	(void)drawPos;
	if (!UpdateAnimParams())
		return;
	UpdateRotation();
	const float t = effects::TimeOffset();
	const float3 p = pos + float3(speed.x, speed.y, speed.z) * t;
	const float life = (float(gs->frameNum - createFrame) + t) * invttl;
	const float growth = 1.0f + sizeGrowth * (1.0f - (1.0f - life) * (1.0f - life));
	const float s = size * growth;
	const float l = length * growth;

	unsigned char rgba[4] = {};
	effectResources.GetColor(colorMap, rgba, life);
	const SColor c = effects::Rgba(rgba[0], rgba[1], rgba[2], rgba[3]);

	const auto [side, up] = Axes(dir, fixedSideDir, p - effects::Camera().pos);
	const float3 a = side * s;
	const float3 b = up * s;
	const float3 len = dir * l;
	// Three groups of four corners: the quad along side, the quad along up, and the front quad
	// across the axis. The calls below pick a group by its first index, so the order matters.
	float3 o[12] = {a, a + len, len - a, -a, b, b + len, len - b, -b, b - a, a + b, a - b, -a - b};
	if (std::fabs(rotVal) > 0.01f) {
		for (float3& v : o)
			v = Turn(v, dir, rotVal);
	}
	const auto quad = [&](const AtlasedTexture& tx, const float3& at, const float3* k, const float3& ap,
	                      const float& progress) {
		CExpGenSpawnable::AddEffectsQuadImpl(tx.pageNum, {at + k[0], tx.x, tx.y, c}, {at + k[1], tx.z, tx.y, c},
		                                     {at + k[2], tx.z, tx.w, c}, {at + k[3], tx.x, tx.w, c}, ap, progress);
	};
	if (validTextures[2]) {
		quad(*sideTexture, p, &o[0], animParams2, animProgress2);
		quad(*sideTexture, p, &o[4], animParams2, animProgress2);
	}
	if (validTextures[1])
		quad(*frontTexture, p + dir * (frontOffset * l), &o[8], animParams1, animProgress1);
}

void CBitmapMuzzleFlame::Serialize(creg::ISerializer* s)
{
	// The registration ignores both texture pointers, as they point into the atlas; they go
	// through here instead, with the atlas's default texture as the fallback.
	AtlasedTexture* fallback = effectResources.textureAtlas->GetDefaultTexture();
	effects::SerializeTexture(s, effectResources.textureAtlas, sideTexture, fallback);
	effects::SerializeTexture(s, effectResources.textureAtlas, frontTexture, fallback);
}

bool CBitmapMuzzleFlame::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	// The base class is asked first, so its members win over a table entry of the same name.
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CBitmapMuzzleFlame;
	using Table = CSpawnableMemberTable;
	const auto texture = [](const std::string& name) -> void* {
		return effectResources.textureAtlas->GetTexture(name);
	};
	static const Table table = {
	    Table::Ptr<T>("sideTexture", &T::sideTexture, texture),
	    Table::Ptr<T>("frontTexture", &T::frontTexture, texture),
	    Table::Ptr<T>("colorMap", &T::colorMap,
	                  [](const std::string& def) -> void* {
		                  IEffectColorMaps* maps = effectResources.colorMaps;
		                  return (maps != nullptr) ? maps->LoadFromDefString(def) : nullptr;
	                  }),
	    Table::Float<T>("size", &T::size),
	    Table::Float<T>("length", &T::length),
	    Table::Float<T>("sizeGrowth", &T::sizeGrowth),
	    Table::Float<T>("frontOffset", &T::frontOffset),
	    Table::Float<T>("particleSpeed", &T::particleSpeed),
	    Table::Float<T>("particleSpeedSpread", &T::particleSpeedSpread),
	    Table::Float<T>("airdrag", &T::airdrag),
	    Table::Float<T>("gravity", &T::gravity),
	    Table::Int<T>("ttl", &T::ttl),
	    Table::Int<T>("fixedSideDir", &T::fixedSideDir),
	};
	return table.Find(info);
}
