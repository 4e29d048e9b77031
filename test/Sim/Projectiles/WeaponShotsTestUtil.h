// Fixture of the tests of the weapon projectile classes: every class is the
// real one the factory builds for its type code, shots are made from
// definitions of the test's own, and the quads the projectile drawer's kind
// functions add for them are read back from the effects render buffer. Main
// test thread only.
#pragma once

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "WeaponProjectileTestUtil.h"

class CWeaponShotsTest : public CWeaponProjectileTest {
protected:
	void SetUp() override
	{
		CWeaponProjectileTest::SetUp();
		// the shells of these files are the real ones
		WeaponProjectileFactory::SetCreator(8, nullptr);
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	}
	void TearDown() override
	{
		effectResources.camera = EffectCamera();
		effectResources.playerCamera = EffectCamera();
		CWeaponProjectileTest::TearDown();
	}

	/// A projectile of the definition's class from pos with that velocity, aimed at end.
	template <typename T>
	static T* Shoot(const WeaponDef& def, const float3& pos, const float3& speed, int ttl, const float3& end = float3(),
	                float gravity = 0.0f)
	{
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = pos;
		p.end = end;
		p.speed = speed;
		p.ttl = ttl;
		p.gravity = gravity;
		return Shoot<T>(p);
	}
	template <typename T> static T* Shoot(const ProjectileParams& p)
	{
		const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
		return (id == ~0u) ? nullptr : dynamic_cast<T*>(projectileHandler.GetProjectile(static_cast<int>(id), true));
	}

	/// The quads of p drawn at drawPos, as the drawer's passes draw it.
	static void DrawAt(const CProjectile& p, const float3& drawPos)
	{
		SProjectileDrawRecord record;
		record.drawPos = drawPos;
		record.effectDraw = ProjectileDraw::FindEffectDraw(p);
		ProjectileDraw::DrawProjectile(p, record);
	}

	static std::size_t Quads() { return CExpGenSpawnable::GetPrimaryRenderBuffer().NumVertices() / 4; }
	static const VA_TYPE_PROJ& Corner(std::size_t q, std::size_t k)
	{
		return CExpGenSpawnable::GetPrimaryRenderBuffer().vertices[q * 4 + k];
	}
	static void ClearQuads() { CExpGenSpawnable::GetPrimaryRenderBuffer().Clear(); }

	AtlasedTexture tex1 = {0.0f, 0.0f, 0.5f, 0.5f, 3};
	AtlasedTexture tex2 = {0.5f, 0.5f, 1.0f, 1.0f, 4};
	AtlasedTexture tex3 = {0.0f, 0.5f, 0.5f, 1.0f, 5};
	AtlasedTexture tex4 = {0.5f, 0.0f, 1.0f, 0.5f, 6};
};
