// One ground decal as a fixed 192-byte record: a quadrilateral on the map plane
// projected onto the terrain, textured from the decal atlas, fading by frame
// numbers. The same bytes are the saved-game form and one instance of the decal
// draw, so offsets are format. Owned by the decal list of the decal drawer; main
// thread only. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "System/Color.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace GroundDecalKind {
/// A removed decal awaiting compaction.
constexpr std::uint32_t None = 0;
constexpr std::uint32_t Plate = 1;
constexpr std::uint32_t Explosion = 2;
constexpr std::uint32_t Track = 3;
constexpr std::uint32_t Lua = 4;
} // namespace GroundDecalKind

struct GroundDecal {
	CR_DECLARE_STRUCT(GroundDecal)

	static constexpr std::uint32_t IdMask = 0xFFFFFFu;

	/// `infoRep` of a decal of this kind and id (only the id's low 24 bits are kept).
	static constexpr std::uint32_t MakeInfo(std::uint32_t kind, std::uint32_t id)
	{
		return (kind & 0xFFu) | ((id & IdMask) << 8);
	}
	std::uint32_t GetKind() const { return infoRep & 0xFFu; }
	std::uint32_t GetId() const { return infoRep >> 8; }
	bool IsAlive() const { return GetKind() != GroundDecalKind::None; }
	void SetKind(std::uint32_t kind) { infoRep = (infoRep & ~0xFFu) | (kind & 0xFFu); }
	/// Opacity at frame `t` (creation opacity minus what has faded since the newest creation frame).
	float AlphaAt(float t) const { return alpha - (t - createFrameMax) * alphaFalloff; }
	/// Whether the ageing pass removes the decal at `frame`; Lua decals never age.
	bool IsExpired(int frame) const;

	float refHeight = 0.0f;
	float minHeight = 0.0f;
	float maxHeight = 0.0f;
	float forceHeightMode = 0.0f;
	float2 posTL;
	float2 posTR;
	float2 posBR;
	float2 posBL;
	/// Atlas rectangle, with the atlas page added to x.
	float4 texMainOffsets;
	float4 texNormOffsets;
	float alpha = 0.0f;
	/// Opacity lost per simulation frame.
	float alphaFalloff = 0.0f;
	float glow = 0.0f;
	float glowFalloff = 0.0f;
	/// Radians.
	float rot = 0.0f;
	/// World units of the volume the decal is projected within.
	float height = 0.0f;
	float dotElimExp = 0.0f;
	float cmAlphaMult = 0.0f;
	float createFrameMin = 0.0f;
	float createFrameMax = 0.0f;
	float uvWrapDistance = 0.0f;
	float uvTraveledDistance = 0.0f;
	float3 forcedNormal;
	/// 0..1; a ghost's plate carries its owner's alliance in the sign.
	float visMult = 0.0f;
	/// Kind in bits 0..7, id in bits 8..31.
	std::uint32_t infoRep = 0;
	SColor tintColor = White();
	std::array<SColor, 2> glowColorMap = {White(), White()};
	std::array<float4, 2> userDefined;

	static constexpr SColor White()
	{
		SColor c;
		c.i = 0xFFFFFFFFu;
		return c;
	}
	static constexpr SColor Grey127()
	{
		SColor c;
		c.i = 0x7F7F7F7Fu;
		return c;
	}

	/// The twelve instance attributes; location = index, stride 192, divisor 1.
	static const std::array<AttributeDef, 12> attributeDefs;
};

static_assert(sizeof(GroundDecal) == 192);
static_assert(alignof(GroundDecal) == 4);
// The member offsets are format too; float4 is not standard-layout, so they are checked
// by the record's tests rather than with offsetof here.
