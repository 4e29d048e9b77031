/*
 * Ties the decal record to its two outside forms, the saved-game field list and the vertex
 * attribute table, and decides when a decal has aged out.
 */
#include "Rendering/Env/Decals/GroundDecal.h"

#include <algorithm>
#include <cmath>

// Serialisation covers just the members named here, so a new field must be added to the list to
// survive a save.
CR_BIND(GroundDecal)
CR_REG_METADATA(GroundDecal,
                (CR_MEMBER(refHeight), CR_MEMBER(minHeight), CR_MEMBER(maxHeight), CR_MEMBER(forceHeightMode),
                 CR_MEMBER(posTL), CR_MEMBER(posTR), CR_MEMBER(posBR), CR_MEMBER(posBL), CR_MEMBER(texMainOffsets),
                 CR_MEMBER(texNormOffsets), CR_MEMBER(alpha), CR_MEMBER(alphaFalloff), CR_MEMBER(glow),
                 CR_MEMBER(glowFalloff), CR_MEMBER(rot), CR_MEMBER(height), CR_MEMBER(dotElimExp),
                 CR_MEMBER(cmAlphaMult), CR_MEMBER(createFrameMin), CR_MEMBER(createFrameMax),
                 CR_MEMBER(uvWrapDistance), CR_MEMBER(uvTraveledDistance), CR_MEMBER(forcedNormal), CR_MEMBER(visMult),
                 CR_MEMBER(infoRep), CR_MEMBER(tintColor), CR_MEMBER(glowColorMap), CR_MEMBER(userDefined)))

namespace {
constexpr std::uint32_t Float = 0x1406;       // GL_FLOAT
constexpr std::uint32_t UnsignedInt = 0x1405; // GL_UNSIGNED_INT
constexpr std::uint32_t Stride = sizeof(GroundDecal);

constexpr AttributeDef Attr(const char* name, std::uint32_t index, std::uint32_t type, std::uintptr_t offset)
{
	return AttributeDef{name, index, 4, type, Stride, offset, false};
}
} // namespace

// Twelve consecutive slots of four 4-byte components fill the 192 bytes, and each offset is 16
// times the index. Slot 9 is read as integers because it holds infoRep and the packed colours,
// whose bits a float conversion would destroy.
const std::array<AttributeDef, 12> GroundDecal::attributeDefs = {
    Attr("forcedHeight", 0, Float, 0),    Attr("posT", 1, Float, 16),
    Attr("posB", 2, Float, 32),           Attr("uvMain", 3, Float, 48),
    Attr("uvNorm", 4, Float, 64),         Attr("createParams1", 5, Float, 80),
    Attr("createParams2", 6, Float, 96),  Attr("createParams3", 7, Float, 112),
    Attr("createParams4", 8, Float, 128), Attr("createParams5", 9, UnsignedInt, 144),
    Attr("userDefined0", 10, Float, 160), Attr("userDefined1", 11, Float, 176),
};

// Removed decals count as expired. With alpha 1 and falloff 0.25 the lifetime is 4 frames: a decal
// whose createFrameMax is 100 remains at frame 104 and expires at 105.
bool GroundDecal::IsExpired(int frame) const
{
	if (!IsAlive())
		return true;
	if (GetKind() == GroundDecalKind::Lua)
		return false;
	// Single precision throughout, the quotient truncated: a falloff of 0 lives alpha * 1e6 frames.
	const float lifetime = std::trunc(alpha / std::max(alphaFalloff, 1e-6f));
	return static_cast<float>(frame) - createFrameMax > lifetime;
}
