/*
 * Simulates a clod of dirt and draws it as one camera-facing quad, trimmed where it dips under
 * water. Update lowers alpha from 255 by alphaFalloff each time, and that decides how long the
 * clod lives; there is no separate lifetime counter. Draw reads this state and stretches the size
 * to the moment drawn.
 */
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"

CR_BIND_DERIVED(CDirtProjectile, CProjectile)
CR_REG_METADATA(CDirtProjectile, (CR_MEMBER_CFG(alpha), CR_MEMBER_CFG(alphaFalloff), CR_MEMBER_CFG(size),
                                  CR_MEMBER_CFG(sizeExpansion), CR_MEMBER_CFG(slowdown), CR_MEMBER_CFG(color),
                                  CR_IGNORED(texture), CR_SERIALIZER(Serialize)))

CDirtProjectile::CDirtProjectile() : texture(effectResources.textures.randdotstex)
{
	checkCol = false;
}

CDirtProjectile::CDirtProjectile(const CUnit* owner, const float3& p, const float3& s, float ttl, float size,
                                 float sizeExpansion, float slowdown, const float3& color)
    : CProjectile(p, s, owner, false, false, false), alphaFalloff(255.0f / ttl), size(size),
      sizeExpansion(sizeExpansion), slowdown(slowdown), color(color), texture(effectResources.textures.randdotstex)
{
	checkCol = false;
}

int CDirtProjectile::GetProjectilesCount() const
{
	return IsValidTexture(texture) ? 1 : 0;
}

void CDirtProjectile::Update()
{
	// The slow-down applies to the old velocity and gravity is added undamped. The move below
	// already uses the new velocity.
	SetVelocityAndSpeed(float3(slowdown * speed.x, slowdown * speed.y + mygravity, slowdown * speed.z));
	SetPosition(pos + float3(speed.x, speed.y, speed.z));
	alpha = std::max(alpha - alphaFalloff, 0.0f);
	size += sizeExpansion;
	const float ground = CGround::GetApproximateHeight(pos.x, pos.z, false);
	if (alpha <= 0.0f || ground - 40.0f > pos.y)
		deleteMe = true;
}

void CDirtProjectile::Draw(const float3& drawPos) const
{
	if (GetProjectilesCount() == 0)
		return;
	const EffectCamera& cam = effects::Camera();
	// With a horizontal up vector the share is ±infinity: the clod is whole above
	// the water line and gone below it (and at it).
	float h = 1.0f;
	if (cam.up.y != 0.0f)
		h = pos.y / (size * cam.up.y);
	else if (!(pos.y > 0.0f))
		return;
	// The negated test also drops a NaN share.
	if (!(h >= -1.0f))
		return;
	h = std::min(h, 1.0f);

	const SColor c = effects::Rgba(EffectByte(alpha * color.x), EffectByte(alpha * color.y),
	                               EffectByte(alpha * color.z), EffectByte(alpha));
	const float s = size + sizeExpansion * effects::TimeOffset();
	const float3& p = drawPos;
	const AtlasedTexture& t = *texture;
	// Moves the texture's start along with the cut edge, so the picture is trimmed rather than
	// squeezed; h = 0.5 skips its first quarter.
	const float u = t.x + (t.z - t.x) * ((1.0f - h) * 0.5f);
	const float3 r = cam.right * s;
	const float3 up = cam.up * s;
	CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, {p - r - up * h, u, t.y, c}, {p - r + up, t.z, t.y, c},
	                                     {p + r + up, t.z, t.w, c}, {p + r - up * h, u, t.w, c});
}

void CDirtProjectile::Serialize(creg::ISerializer* s)
{
	effects::SerializeTexture(s, effectResources.textureAtlas, texture, effectResources.textures.randdotstex);
}

bool CDirtProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CDirtProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("alpha", &T::alpha),
	    Table::Float<T>("alphaFalloff", &T::alphaFalloff),
	    Table::Float<T>("size", &T::size),
	    Table::Float<T>("sizeExpansion", &T::sizeExpansion),
	    Table::Float<T>("slowdown", &T::slowdown),
	    Table::Float<T>("color", &T::color),
	    Table::Ptr<T>("texture", &T::texture,
	                  [](const std::string& name) -> void* { return effectResources.textureAtlas->GetTexture(name); }),
	};
	return table.Find(info);
}
