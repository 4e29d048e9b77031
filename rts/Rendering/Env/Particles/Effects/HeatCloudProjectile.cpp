/*
 * Spends a starting heat as both lifetime and brightness: each update takes heatFalloff off it,
 * and reaching 0 marks the cloud for deletion. Meanwhile size grows by sizeGrowth, and sizemod
 * holds back the drawn size only. Draw carries heat and size on by the time offset without storing
 * them.
 */
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "streflop/streflop_math.h"

CR_BIND_DERIVED(CHeatCloudProjectile, CProjectile)
CR_REG_METADATA(CHeatCloudProjectile, (CR_MEMBER_CFG(heat), CR_MEMBER_CFG(maxheat), CR_MEMBER_CFG(heatFalloff),
                                       CR_MEMBER_CFG(size), CR_MEMBER_CFG(sizeGrowth), CR_MEMBER_CFG(sizemod),
                                       CR_MEMBER_CFG(sizemodmod), CR_IGNORED(texture), CR_SERIALIZER(Serialize)))

CHeatCloudProjectile::CHeatCloudProjectile() : texture(effectResources.textures.heatcloudtex)
{
	// Heat and sizes stay 0 on this path. They have to be filled in, for instance through the
	// names in GetMemberInfo, before the first update, which deletes a cloud without heat.
	useAirLos = true;
	checkCol = false;
}

// The parameter size hides the member, which keeps its default of 0; the given size is what the
// cloud grows to.
CHeatCloudProjectile::CHeatCloudProjectile(const CUnit* owner, const float3& p, const float3& s, float temperature,
                                           float size)
    : CProjectile(p, s, owner, false, false, false), heat(temperature), maxheat(temperature), heatFalloff(1.0f),
      texture(effectResources.textures.heatcloudtex)
{
	// Without heat there is nothing to grow over: the cloud stays at size 0 (and
	// ends in its first update) instead of getting an infinite growth.
	sizeGrowth = (temperature != 0.0f) ? (size / temperature) : 0.0f;
	useAirLos = true;
	checkCol = false;
	height = 0.0f;
	// Temperature 10 and size 35 grow by 3.5 for ten updates up to 35, and the radius becomes 70.
	radius = drawRadius = sizeGrowth * temperature + size;
	sqRadius = radius * radius;
}

void CHeatCloudProjectile::Update()
{
	pos += float3(speed.x, speed.y, speed.z);
	size += sizeGrowth;
	// With sizemod 0.5 and sizemodmod 0.8 the drawn share of the size goes from 0.5 to 0.6 after
	// one update, nearing the full size.
	sizemod *= sizemodmod;
	heat = std::max(heat - heatFalloff, 0.0f);
	if (heat <= 0.0f)
		deleteMe = true;
}

void CHeatCloudProjectile::Draw(const float3& drawPos) const
{
	UpdateRotation();
	const float t = effects::TimeOffset();
	// No heat to compare with gives no brightness rather than a NaN.
	const float b = (maxheat != 0.0f) ? (std::max(heat - t, 0.0f) / maxheat) : 0.0f;
	const std::uint8_t c = EffectByte(b * 255.0f);
	const float s = (size + sizeGrowth * t) * (1.0f - sizemod);
	const EffectCamera& cam = effects::Camera();
	const float3 r = cam.right * s;
	const float3 u = cam.up * s;
	float3 corners[4] = {-r - u, r - u, r + u, -r + u};
	// Tiny angles skip the four rotations, as the turn would hardly show.
	if (math::fabs(rotVal) > 0.01f) {
		for (float3& corner : corners)
			corner = effects::RotateAbout(corner, cam.forward, rotVal);
	}
	effects::AddQuad(*texture, drawPos + corners[0], drawPos + corners[1], drawPos + corners[2],
	                 drawPos + corners[3], effects::Rgba(c, c, c, 1));
}

void CHeatCloudProjectile::Serialize(creg::ISerializer* s)
{
	// The metadata ignores the texture pointer, so it is handled here through the atlas.
	effects::SerializeTexture(s, effectResources.textureAtlas, texture, effectResources.textures.heatcloudtex);
}

bool CHeatCloudProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	// Names of the base class are matched before those in the table.
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CHeatCloudProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("heat", &T::heat),
	    Table::Float<T>("maxheat", &T::maxheat),
	    Table::Float<T>("heatFalloff", &T::heatFalloff),
	    Table::Float<T>("size", &T::size),
	    Table::Float<T>("sizeGrowth", &T::sizeGrowth),
	    Table::Float<T>("sizemod", &T::sizemod),
	    Table::Float<T>("sizemodmod", &T::sizemodmod),
	    Table::Ptr<T>("texture", &T::texture,
	                  [](const std::string& name) -> void* { return effectResources.textureAtlas->GetTexture(name); }),
	};
	return table.Find(info);
}
