#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "System/Color.h"

#include <algorithm>

CR_BIND_DERIVED(CLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CLaserProjectile, (CR_MEMBER(intensity), CR_MEMBER(color), CR_MEMBER(color2), CR_MEMBER(speedf),
                                   CR_MEMBER(maxLength), CR_MEMBER(curLength), CR_MEMBER(stayTime),
                                   CR_MEMBER(intensityFalloff), CR_MEMBER(midtexx)))

namespace {
SColor ToColor(const float3& c, float intensity)
{
	SColor out;
	out.r = static_cast<std::uint8_t>(intensity * c.x * 255.0f);
	out.g = static_cast<std::uint8_t>(intensity * c.y * 255.0f);
	out.b = static_cast<std::uint8_t>(intensity * c.z * 255.0f);
	out.a = 1;
	return out;
}

bool Moving(const float4& speed)
{
	return !float3(speed.x, speed.y, speed.z).equals(float3(), float3(1e-4f, 1e-4f, 1e-4f));
}
} // namespace

CLaserProjectile::CLaserProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	speedf = speed.w;
	projectileType = 128;
	if (weaponDef == nullptr) {
		drawRadius = 0.0f;
		return;
	}
	radius = weaponDef->collisionSize;
	height = 0.0f;
	sqRadius = radius * radius;
	maxLength = (speedf * 30.0f) * weaponDef->duration;
	intensity = weaponDef->intensity;
	intensityFalloff = weaponDef->falloffRate * intensity;
	if (const AtlasedTexture* t = weaponDef->visuals.texturePtrs[1]; t != nullptr)
		midtexx = (t->z - t->x) * 0.5f + t->x;
	color = weaponDef->visuals.color;
	color2 = weaponDef->visuals.color2;
	drawRadius = maxLength;
}

CWeaponProjectile* CLaserProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CLaserProjectile>(params);
}

int CLaserProjectile::StayFrames() const
{
	// A stopped bolt of a slower weapon stays longer; a speed of 0 must not divide.
	return WeaponFrames::Saturate((maxLength - curLength) / std::max(speedf, 0.001f)) + 1;
}

void CLaserProjectile::Update()
{
	const float4 oldSpeed = speed;
	UpdateIntensity();
	UpdateLength();
	UpdateInterception();
	if (!luaMoveCtrl)
		UpdatePos(oldSpeed);
	--ttl;
	checkCol = checkCol && ttl >= 0;
	if (weaponDef->laserHardStop) {
		if (curLength <= 0.01f)
			deleteMe = true;
	} else if (intensity <= 0.01f) {
		deleteMe = true;
	}
}

void CLaserProjectile::UpdateIntensity()
{
	if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), intensity);
		return;
	}
	if (weaponDef->laserHardStop) {
		if (curLength < maxLength && Moving(speed))
			stayTime = StayFrames();
		SetVelocityAndSpeed(float3());
		return;
	}
	intensity = std::max(0.0f, intensity - std::max(0.2f, intensityFalloff * 0.2f));
}

void CLaserProjectile::UpdateLength()
{
	if (Moving(speed)) {
		curLength = std::min(curLength + speedf, maxLength);
	} else if (stayTime == 0) {
		curLength = std::max(0.0f, curLength - speedf);
	}
	stayTime = std::max(0, stayTime - 1);
}

void CLaserProjectile::UpdatePos(const float4& oldSpeed)
{
	SetPosition(pos + float3(speed.x, speed.y, speed.z));
	UpdateGroundBounce();
	if (!(speed == oldSpeed))
		SetVelocityAndSpeed(float3(speed.x, speed.y, speed.z));
}

void CLaserProjectile::CollisionCommon(const float3& oldPos)
{
	deleteMe = false;
	if (weaponDef->noExplode)
		return;
	checkCol = false;
	SetPosition(oldPos);
	SetVelocityAndSpeed(float3());
	if (curLength < maxLength)
		stayTime = StayFrames();
}

void CLaserProjectile::Collision()
{
	const float3 oldPos = pos;
	CWeaponProjectile::Collision();
	CollisionCommon(oldPos);
}

void CLaserProjectile::Collision(CUnit* unit)
{
	const float3 oldPos = pos;
	CWeaponProjectile::Collision(unit);
	CollisionCommon(oldPos);
}

void CLaserProjectile::Collision(CFeature* feature)
{
	const float3 oldPos = pos;
	CWeaponProjectile::Collision(feature);
	CollisionCommon(oldPos);
}

int CLaserProjectile::ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
{
	(void)shieldForce, (void)shieldMaxSpeed;
	if (luaMoveCtrl)
		return 0;
	const float3 sdir = (pos - shieldPos).SafeNormalize();
	const float3 v(speed.x, speed.y, speed.z);
	const float d = v.dot(sdir);
	if (d >= 0.0f)
		return 0;
	SetVelocityAndSpeed(v - sdir * (2.0f * d));
	return 1;
}

int CLaserProjectile::GetProjectilesCount() const
{
	return 2 * static_cast<int>(validTextures[1]) + 4 * static_cast<int>(validTextures[2]);
}

namespace {
struct Quad {
	const AtlasedTexture* tex;
	const float3& animParams;
	const float& animProgress;

	void Add(const float3& p0, float u0, float v0, const float3& p1, float u1, float v1, const float3& p2, float u2,
	         float v2, const float3& p3, float u3, float v3, SColor c) const
	{
		CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, {p0, u0, v0, c}, {p1, u1, v1, c}, {p2, u2, v2, c},
		                                     {p3, u3, v3, c}, animParams, animProgress);
	}
};
} // namespace

void CLaserProjectile::Draw(const float3& drawPos) const
{
	// A laser of no length has no visible part (and would divide by it below).
	if (model != nullptr || !validTextures[0] || !(maxLength > 0.0f))
		return;
	UpdateAnimParams();

	float3 camDir = pos - effectResources.camera.pos;
	const float camDist = camDir.Length();
	if (camDist > 1e-12f)
		camDir /= camDist;
	const float3 side = camDir.cross(dir).SafeNormalize();
	const float3 back = camDir.cross(side);

	// The part of the ribbon behind the muzzle is cut off.
	const float3 fullTail = drawPos - dir * curLength;
	const float t = std::max(0.0f, (fullTail - startPos).dot(dir));
	const float visLen = (drawPos - (startPos + dir * t)).dot(dir);
	if (visLen <= 0.0f)
		return;
	const float3 tail = drawPos - dir * visLen;

	if (camDist < static_cast<float>(weaponDef->visuals.lodDistance)) {
		const AtlasedTexture* tex2 = weaponDef->visuals.texturePtrs[1];
		const float outer = weaponDef->visuals.thickness;
		const float core = outer * weaponDef->visuals.coreThickness;
		const SColor outerColor = ToColor(color, intensity);
		const SColor coreColor = ToColor(color2, intensity);
		if (validTextures[2]) {
			const Quad q{tex2, animParams2, animProgress2};
			for (const auto& [s, c] : {std::pair{outer, outerColor}, std::pair{core, coreColor}}) {
				q.Add(drawPos - side * s - back * s, tex2->x, tex2->y, drawPos - side * s, midtexx, tex2->y,
				      drawPos + side * s, midtexx, tex2->w, drawPos + side * s - back * s, tex2->x, tex2->w, c);
			}
		}
		DrawBody(drawPos, tail, side, visLen);
		if (validTextures[2]) {
			const Quad q{tex2, animParams2, animProgress2};
			for (const auto& [s, c] : {std::pair{outer, outerColor}, std::pair{core, coreColor}}) {
				q.Add(tail - side * s, midtexx, tex2->y, tail - side * s + back * s, tex2->z, tex2->y,
				      tail + side * s + back * s, tex2->z, tex2->w, tail + side * s, midtexx, tex2->w, c);
			}
		}
		return;
	}
	const float thickness = weaponDef->visuals.thickness;
	const float3 head = drawPos + dir * (thickness * 0.5f);
	DrawBody(head, head - dir * (visLen + thickness), side, visLen);
}

void CLaserProjectile::DrawBody(const float3& head, const float3& tail, const float3& side, float visLen) const
{
	if (!validTextures[1])
		return;
	const AtlasedTexture* tex1 = weaponDef->visuals.texturePtrs[0];
	const float w = tex1->x - tex1->z;
	const float f = visLen / maxLength;
	float shiftHead = 0.0f;
	float shiftTail = (1.0f - f) * w;
	if (!checkCol) {
		const float g = static_cast<float>(stayTime) * (speedf / maxLength);
		shiftHead = (f - 1.0f + g) * w;
		shiftTail = g * w;
	}
	const float outer = weaponDef->visuals.thickness;
	const float core = outer * weaponDef->visuals.coreThickness;
	const Quad q{tex1, animParams1, animProgress1};
	for (const auto& [s, c] : {std::pair{outer, ToColor(color, intensity)}, std::pair{core, ToColor(color2, intensity)}}) {
		q.Add(head - side * s, tex1->x + shiftHead, tex1->y, tail - side * s, tex1->z + shiftTail, tex1->y,
		      tail + side * s, tex1->z + shiftTail, tex1->w, head + side * s, tex1->x + shiftHead, tex1->w, c);
	}
}
