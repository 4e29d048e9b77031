// Explosion scars of the ground-decal handler.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Rendering/Map/ViewGround.h"
#include "Rendering/Textures/ColorMap.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/GlobalRNG.h"

#include <algorithm>
#include <cmath>

namespace {
// Clamping comes first because converting an out-of-range float to a byte is undefined. The cast
// truncates, so 0.5 gives 127.
std::uint8_t TintByte(float channel)
{
	return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f);
}
} // namespace

// Translates the explosion into an AddExplosionInfo. An explosion without a weapon definition
// still scars, using the fallbacks in AddExplosion.
void CGroundDecalHandler::ExplosionOccurred(const CExplosionParams& params)
{
	const WeaponDef* def = params.weaponDef;
	if (def != nullptr && !def->visuals.explosionScar)
		return;
	AddExplosionInfo info;
	info.pos = params.pos;
	// A w of 0 marks the vector as not set, and projDir then keeps its default.
	if (def != nullptr && def->visuals.scarProjVector.w != 0.0f)
		info.projDir = def->visuals.scarProjVector.xyz();
	info.damage = params.damages.damages.empty() ? 0.0f : params.damages.damages[0];
	info.radius = params.craterAreaOfEffect;
	info.maxHeightDiff = params.groundDeformation;
	info.weaponDef = def;
	AddExplosion(std::move(info));
}

// Works out size, strength and lifetime from the explosion's height above ground, picks a texture
// and appends one decal. For example radius 100, damage 300 and altitude 20 leave radius 80 and
// damage 300 * 80 / 100 = 240; without a fixed diameter the radius then shrinks to 240 * 0.25 =
// 60.
void CGroundDecalHandler::AddExplosion(AddExplosionInfo&& info)
{
	if (!IGroundDecalDrawer::hasDecals || maxUniqueScars <= 0)
		return;
	const WeaponDef* def = info.weaponDef;
	const float scarDiameter = (def != nullptr) ? def->visuals.scarDiameter : -1.0f;

	const float groundHeight = ViewGround::GetHeightReal(info.pos.x, info.pos.z);
	const float altitude = info.pos.y - groundHeight;
	float radius = info.radius;
	// A negative scarDiameter means the weapon sets none, and the crater radius is used.
	if (scarDiameter >= 0.0f)
		radius = scarDiameter * 0.5f;
	// Written as a negation so that a NaN radius is rejected as well. Passing it also guarantees
	// that the original radius is above zero, which the division below relies on.
	if (!(radius > std::fabs(altitude)))
		return;
	info.pos.y = groundHeight;
	radius -= altitude;
	if (radius < 5.0f || info.damage < 5.0f)
		return;

	// At this point radius + altitude is the original radius again, so damage scales with the
	// share of it that is left.
	float damage = std::min(info.damage, radius * 30.0f) * radius / (radius + altitude);
	if (scarDiameter < 0.0f)
		radius = std::min(radius, damage * 0.25f);
	// Damage above 400 counts only by its square root: 800 becomes 400 + 20 = 420.
	if (damage > 400.0f)
		damage = 400.0f + std::sqrt(damage - 400.0f);

	const float scarAlpha = (def != nullptr) ? def->visuals.scarAlpha : 0.0f;
	const float scarGlow = (def != nullptr) ? def->visuals.scarGlow : 0.0f;
	const float scarTtl = (def != nullptr) ? def->visuals.scarTtl : 0.0f;
	const float scarGlowTtl = (def != nullptr) ? def->visuals.scarGlowTtl : 0.0f;
	// Weapon values above zero win; otherwise damage decides. Damage 100 gives alpha 0.8 (raised
	// from 0.78), a lifetime of 900 frames and glow 0.78. Times from the weapon are multiplied by
	// 30 to get frames.
	const float alpha = (scarAlpha > 0.0f) ? scarAlpha : std::clamp(2.0f * damage / 255.0f, 0.8f, 1.0f);
	const float lifetime = (scarTtl > 0.0f) ? scarTtl * 30.0f : std::clamp(9.0f * damage, 15.0f, 5400.0f);
	const float glow = (scarGlow > 0.0f) ? scarGlow : std::clamp(2.0f * damage / 255.0f, 0.0f, 1.0f);
	const float glowLifetime = (scarGlowTtl > 0.0f) ? scarGlowTtl * 30.0f : 60.0f;

	// Scar k is the k-th texture that made it into the atlas.
	validScarIndices.clear();
	// Numbers outside 1 to maxUniqueScars are dropped; if none remain, the choice falls on the
	// whole range.
	if (def != nullptr)
		for (const int n : def->visuals.scarIndices)
			if (n > 0 && n <= maxUniqueScars)
				validScarIndices.push_back(n);
	int scar = 0;
	if (!validScarIndices.empty())
		scar = validScarIndices[guRNG.NextInt(static_cast<std::uint32_t>(validScarIndices.size()))];
	else
		scar = static_cast<int>(guRNG.NextInt(static_cast<std::uint32_t>(maxUniqueScars))) + 1;
	// Scar numbers start at 1 and the table at 0, so scar 3 reads scarSlots[2]. Beyond the table
	// the number itself serves as the slot.
	const std::size_t slotIndex = static_cast<std::size_t>(scar - 1);
	const int slot = (slotIndex < scarSlots.size()) ? scarSlots[slotIndex] : scar;

	// A 24-bit integer fits a float exactly, so the angle stays below a full turn.
	const float rotation = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / (1u << 24)) * 6.2831855f;
	const std::uint32_t id = GetNextId() & GroundDecal::IdMask;
	if (id == 0)
		return;

	// An empty colour map is treated as none, which keeps a size of 0 out of cmAlphaMult and
	// avoids looking up colours that do not exist.
	const CColorMap* colorMap = (def != nullptr) ? def->visuals.scarGlowColorMapPtr : nullptr;
	if (colorMap != nullptr && colorMap->GetColors().empty())
		colorMap = nullptr;

	GroundDecal d;
	d.refHeight = groundHeight;
	// The limits lie evenly around refHeight, by the ground deformation in both directions.
	d.minHeight = -info.maxHeightDiff;
	d.maxHeight = info.maxHeightDiff;
	d.forceHeightMode = 1.0f;
	const float x = info.pos.x;
	const float z = info.pos.z;
	d.posTL = {x - radius, z - radius};
	d.posTR = {x + radius, z - radius};
	d.posBR = {x + radius, z + radius};
	d.posBL = {x - radius, z + radius};
	d.texMainOffsets = PackedTexture("mainscar_" + std::to_string(slot), "%FB_MAIN%");
	d.texNormOffsets = PackedTexture("normscar_" + std::to_string(slot), "%FB_NORM%");
	d.alpha = alpha;
	d.alphaFalloff = 1.0f / lifetime;
	d.glow = glow;
	d.glowFalloff = 1.0f / glowLifetime;
	d.rot = rotation;
	d.height = std::max(radius, info.maxHeightDiff);
	d.dotElimExp = (def != nullptr) ? def->visuals.scarDotElimination : 0.0f;
	d.cmAlphaMult = (colorMap != nullptr) ? static_cast<float>(colorMap->GetColors().size()) : 1.0f;
	d.createFrameMin = d.createFrameMax = CurrentFrame();
	d.forcedNormal = info.projDir;
	d.visMult = 1.0f;
	d.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Explosion, id);
	const float4 tint = (def != nullptr) ? def->visuals.scarColorTint : float4(0.5f, 0.5f, 0.5f, 0.5f);
	d.tintColor.r = TintByte(tint.x);
	d.tintColor.g = TintByte(tint.y);
	d.tintColor.b = TintByte(tint.z);
	d.tintColor.a = TintByte(tint.w);
	d.glowColorMap = {SColor(), SColor()};
	std::pair<std::size_t, std::size_t> indices;
	if (colorMap != nullptr) {
		// Position 0 picks the two colours the glow starts with; indices outside the map leave the
		// default colours.
		indices = colorMap->GetIndices(0.0f);
		const std::vector<SColor>& colors = colorMap->GetColors();
		if (indices.first < colors.size() && indices.second < colors.size())
			d.glowColorMap = {colors[indices.first], colors[indices.second]};
	}
	const std::size_t index = AppendDecal(d);
	(void)index;
	// Keyed by the decal's id, not by its index in decals.
	if (colorMap != nullptr)
		idToCmInfo[id] = ColorMapInfo(colorMap, indices);
}
