/*
 * Draws an expanding, fading sphere as separate patches. The spawner's Init passes its parameters
 * to CreateSphere and marks itself for deletion, so it serves just to create the patches. A patch
 * takes its unit vectors once, in its constructor, from a shared table of sines and cosines;
 * Update then advances a radius and an age, and Draw multiplies the stored vectors by that radius.
 */
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"

#include "streflop/streflop_math.h"

#include <array>
#include <cstdlib>

CR_BIND_DERIVED(CSpherePartProjectile, CProjectile)
CR_REG_METADATA(CSpherePartProjectile,
                (CR_MEMBER(centerPos), CR_MEMBER(vectors), CR_MEMBER(color), CR_MEMBER(sphereSize),
                 CR_MEMBER(expansionSpeed), CR_MEMBER(xbase), CR_MEMBER(ybase), CR_MEMBER(baseAlpha), CR_MEMBER(age),
                 CR_MEMBER(ttl), CR_MEMBER(texx), CR_MEMBER(texy)))
CR_BIND_DERIVED(CSpherePartSpawner, CProjectile)
CR_REG_METADATA(CSpherePartSpawner, (CR_MEMBER_CFG(alpha), CR_MEMBER_CFG(ttl), CR_MEMBER_CFG(expansionSpeed),
                                     CR_MEMBER_CFG(color)))

namespace {
/// The sines and cosines of the shell's grid angles, computed once: every sphere has
/// 32 patches of 25 corners, and the float library's functions are slow.
struct SphereAngles {
	/// Latitude steps (ybase + i reaches 16) and longitude steps (xbase + j reaches 32).
	static constexpr int Rows = 17;
	static constexpr int Columns = 33;
	std::array<float, Rows> sinTheta;
	std::array<float, Rows> cosTheta;
	std::array<float, Columns> sinPhi;
	std::array<float, Columns> cosPhi;
};

const SphereAngles& Angles()
{
	// A local static is initialised once even when several threads arrive together, and afterwards
	// it is only read, so callers need no lock.
	static const SphereAngles angles = [] {
		SphereAngles a;
		for (int y = 0; y < SphereAngles::Rows; ++y) {
			// Step 0 is the lower pole at minus half pi, step 8 the equator at 0 and step 16 the
			// upper pole.
			const float theta = static_cast<float>(y) * math::PI / 16.0f - math::HALFPI;
			a.sinTheta[static_cast<std::size_t>(y)] = math::sin(theta);
			a.cosTheta[static_cast<std::size_t>(y)] = math::cos(theta);
		}
		for (int x = 0; x < SphereAngles::Columns; ++x) {
			const float phi = static_cast<float>(x) * math::TWOPI / 32.0f;
			a.sinPhi[static_cast<std::size_t>(x)] = math::sin(phi);
			a.cosPhi[static_cast<std::size_t>(x)] = math::cos(phi);
		}
		return a;
	}();
	return angles;
}

/// The unit vector at latitude step y and longitude step x; the grid's own steps come
/// from the table, with the same bits as computing them.
float3 ShellVector(int y, int x)
{
	const bool onGrid = y >= 0 && y < SphereAngles::Rows && x >= 0 && x < SphereAngles::Columns;
	if (!onGrid) {
		// Keep these formulas the same as those in Angles, or corners off the grid would no longer
		// fit those from the table.
		const float theta = static_cast<float>(y) * math::PI / 16.0f - math::HALFPI;
		const float phi = static_cast<float>(x) * math::TWOPI / 32.0f;
		return float3(math::sin(phi) * math::cos(theta), math::sin(theta), math::cos(phi) * math::cos(theta));
	}
	const SphereAngles& a = Angles();
	const auto t = static_cast<std::size_t>(y);
	const auto p = static_cast<std::size_t>(x);
	return float3(a.sinPhi[p] * a.cosTheta[t], a.sinTheta[t], a.cosPhi[p] * a.cosTheta[t]);
}
} // namespace

CSpherePartProjectile::CSpherePartProjectile(const CUnit* owner, const float3& center, int xbase, int ybase,
                                             float expansionSpeed, float alpha, int ttl, const float3& color)
    : CProjectile(center, float3(), owner, false, false, false), centerPos(center), color(color),
      sphereSize(expansionSpeed), expansionSpeed(expansionSpeed), xbase(xbase), ybase(ybase), baseAlpha(alpha),
      ttl(ttl)
{
	checkCol = false;
	deleteMe = false;
	// Drawing only, yet the float library keeps the shell the same everywhere.
	for (int i = 0; i < 5; ++i) {
		// Row i is a latitude and column j a longitude, so corner (i, j) lies at index 5 * i + j;
		// Draw reads it back the same way.
		for (int j = 0; j < 5; ++j)
			vectors[static_cast<std::size_t>(5 * i + j)] = ShellVector(ybase + i, xbase + j);
	}
	drawRadius = 60.0f;
	// Index 12 is corner (2, 2), the patch's middle, so pos follows the patch while centerPos
	// keeps the sphere's centre.
	pos = centerPos + vectors[12] * sphereSize;
	const AtlasedTexture& t = *effectResources.textures.sphereparttex;
	// The corners share one texture coordinate, the middle of the atlas entry, so the shading of a
	// patch comes from its vertex colours.
	texx = t.x + (t.z - t.x) * 0.5f;
	texy = t.y + (t.w - t.y) * 0.5f;
}

void CSpherePartProjectile::CreateSphere(const CUnit* owner, int ttl, float alpha, float expansionSpeed, float3 pos,
                                         float3 color)
{
	for (int y = 0; y < 16; y += 4) {
		for (int x = 0; x < 32; x += 4)
			NewProjectile<CSpherePartProjectile>(owner, pos, x, y, expansionSpeed, alpha, ttl, color);
	}
}

void CSpherePartProjectile::Update()
{
	++age;
	if (age >= ttl)
		deleteMe = true;
	sphereSize += expansionSpeed;
	pos = centerPos + vectors[12] * sphereSize;
}

void CSpherePartProjectile::Draw(const float3&) const
{
	const float t = effects::TimeOffset();
	const float r = sphereSize + expansionSpeed * t;
	// With age 5, t 0.5, ttl 10 and baseAlpha 0.8 this gives (1 - 0.55) * 0.8 = 0.36. The min
	// keeps the fade from turning negative once age + t passes ttl.
	const float fade = (1.0f - std::min(1.0f, (static_cast<float>(age) + t) / static_cast<float>(ttl))) * baseAlpha;
	SColor rows[5];
	for (int i = 0; i < 5; ++i) {
		// Row 8, the equator, keeps the full fade, row 10 has 0.75 of it, and the poles at 0 and
		// 16 have none.
		const float a = (1.0f - static_cast<float>(std::abs(ybase + i - 8)) * 0.125f) * fade;
		// The colour is already multiplied by the fade, while alpha stays small, about 41 for a
		// fade of 1. Under the alpha pass's GL_ONE, GL_ONE_MINUS_SRC_ALPHA blending the shell
		// therefore adds more light than it covers.
		rows[i] = effects::Rgba(EffectByte(color.x * 255.0f * a), EffectByte(color.y * 255.0f * a),
		                        EffectByte(color.z * 255.0f * a),
		                        static_cast<std::uint8_t>(EffectByte(a * 40.0f) + 1));
	}
	const std::uint32_t page = effectResources.textures.sphereparttex->pageNum;
	const auto corner = [&](int i, int j) -> VA_TYPE_TC {
		return {centerPos + vectors[static_cast<std::size_t>(5 * i + j)] * r, texx, texy, rows[i]};
	};
	for (int i = 0; i < 4; ++i) {
		for (int j = 0; j < 4; ++j)
			CExpGenSpawnable::AddEffectsQuadImpl(page, corner(i, j), corner(i, j + 1), corner(i + 1, j + 1),
			                                     corner(i + 1, j));
	}
}

void CSpherePartSpawner::Init(const CUnit* owner, const float3& offset)
{
	// The base Init comes first, because the patches are placed at the pos it leaves behind.
	CProjectile::Init(owner, offset);
	deleteMe = true;
	CSpherePartProjectile::CreateSphere(owner, ttl, alpha, expansionSpeed, pos, color);
}

bool CSpherePartSpawner::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CSpherePartSpawner;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("alpha", &T::alpha),
	    Table::Float<T>("expansionSpeed", &T::expansionSpeed),
	    Table::Int<T>("ttl", &T::ttl),
	    Table::Float<T>("color", &T::color),
	};
	return table.Find(info);
}
