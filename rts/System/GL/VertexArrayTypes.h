// The fifteen vertex layouts of the render buffers, VA_TYPE_0 to VA_TYPE_2DTC3,
// and their attribute tables: what a render buffer points its vertex attributes
// at, what the default shaders declare, and the names under which the game's own
// shaders bind their inputs. The byte layout is the GPU's: offsets, sizes,
// component types and names are fixed. Plain records without GL: the effects
// fill them wherever they are built. Constant tables; any thread. Unsynced.
#pragma once

#include "System/Color.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// One vertex attribute as glVertexAttribPointer takes it.
struct AttributeDef {
	/// The attribute's name in GLSL.
	const char* name;
	/// The generic attribute index (location); 0 is always the position.
	std::uint32_t index;
	std::uint32_t count;
	/// GL_FLOAT or GL_UNSIGNED_BYTE.
	std::uint32_t type;
	/// Bytes from one vertex to the next: the size of the vertex.
	std::uint32_t stride;
	/// Byte offset of the member in the vertex.
	std::uintptr_t offset;
	/// True for the colour only: bytes read as 0.0 to 1.0.
	bool normalize;

	/// The offset in the form glVertexAttribPointer takes it.
	const void* OffsetPointer() const { return reinterpret_cast<const void*>(offset); }
};

namespace VertexLayout {
// The two component types, as GL numbers them; this header stays free of GL.
inline constexpr std::uint32_t Float = 0x1406;
inline constexpr std::uint32_t UnsignedByte = 0x1401;

struct SMember {
	const char* name;
	std::uint32_t count;
	std::uint32_t type;
};

/// A vertex's table from its members in order: members are packed back to
/// back, so each offset is the sum of the sizes before it.
template <typename T, std::size_t N> consteval std::array<AttributeDef, N> Table(const SMember (&members)[N])
{
	std::array<AttributeDef, N> defs{};
	std::uintptr_t offset = 0;
	for (std::size_t i = 0; i < N; i++) {
		const bool colour = members[i].type == UnsignedByte;
		defs[i] = {members[i].name, static_cast<std::uint32_t>(i),         members[i].count,
		           members[i].type, static_cast<std::uint32_t>(sizeof(T)), offset,
		           colour};
		offset += members[i].count * (colour ? 1u : 4u);
	}
	// A gap or a member the table does not list would shift every later offset.
	if (offset != sizeof(T))
		throw "the attribute table does not cover the vertex";
	return defs;
}
} // namespace VertexLayout

struct VA_TYPE_0 {
	float3 pos;
	static const std::array<AttributeDef, 1> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_0"; }
};
struct VA_TYPE_N {
	float3 pos;
	float3 normal;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_N"; }
};
struct VA_TYPE_C {
	float3 pos;
	SColor color;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_C"; }
};
struct VA_TYPE_T {
	float3 pos;
	float u;
	float v;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_T"; }
};
struct VA_TYPE_T4 {
	float3 pos;
	float4 uv;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_T4"; }
};
struct VA_TYPE_TN {
	float3 pos;
	float u;
	float v;
	float3 normal;
	static const std::array<AttributeDef, 3> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_TN"; }
};
struct VA_TYPE_TC {
	float3 pos;
	float u;
	float v;
	SColor color;
	static const std::array<AttributeDef, 3> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_TC"; }
};
struct VA_TYPE_TC3 {
	float3 pos;
	float3 uvw;
	SColor color;
	static const std::array<AttributeDef, 3> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_TC3"; }
};
/// A projectile's vertex: texture coordinates with the atlas page as third
/// component, the quad's atlas rectangle and its animation parameters.
struct VA_TYPE_PROJ {
	float3 pos;
	float3 uvw;
	float4 uvInfo;
	float3 aparams;
	SColor color;
	static const std::array<AttributeDef, 5> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_PROJ"; }
};
struct VA_TYPE_TNT {
	float3 pos;
	float u;
	float v;
	float3 normal;
	float3 uvw1;
	float3 uvw2;
	static const std::array<AttributeDef, 5> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_TNT"; }
};
struct VA_TYPE_2D0 {
	float x;
	float y;
	static const std::array<AttributeDef, 1> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_2D0"; }
};
struct VA_TYPE_2DC {
	float x;
	float y;
	SColor color;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_2DC"; }
};
struct VA_TYPE_2DT {
	float x;
	float y;
	float u;
	float v;
	static const std::array<AttributeDef, 2> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_2DT"; }
};
struct VA_TYPE_2DTC {
	float x;
	float y;
	float u;
	float v;
	SColor color;
	static const std::array<AttributeDef, 3> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_2DTC"; }
};
struct VA_TYPE_2DTC3 {
	float x;
	float y;
	float3 uvw;
	SColor color;
	static const std::array<AttributeDef, 3> attributeDefs;
	static constexpr const char* Name() { return "VA_TYPE_2DTC3"; }
};

inline constexpr std::array<AttributeDef, 1> VA_TYPE_0::attributeDefs =
    VertexLayout::Table<VA_TYPE_0>({{"pos", 3, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_N::attributeDefs =
    VertexLayout::Table<VA_TYPE_N>({{"pos", 3, VertexLayout::Float}, {"normal", 3, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_C::attributeDefs =
    VertexLayout::Table<VA_TYPE_C>({{"pos", 3, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_T::attributeDefs =
    VertexLayout::Table<VA_TYPE_T>({{"pos", 3, VertexLayout::Float}, {"uv", 2, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_T4::attributeDefs =
    VertexLayout::Table<VA_TYPE_T4>({{"pos", 3, VertexLayout::Float}, {"uv", 4, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 3> VA_TYPE_TN::attributeDefs = VertexLayout::Table<VA_TYPE_TN>(
    {{"pos", 3, VertexLayout::Float}, {"uv", 2, VertexLayout::Float}, {"normal", 3, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 3> VA_TYPE_TC::attributeDefs = VertexLayout::Table<VA_TYPE_TC>(
    {{"pos", 3, VertexLayout::Float}, {"uv", 2, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 3> VA_TYPE_TC3::attributeDefs = VertexLayout::Table<VA_TYPE_TC3>(
    {{"pos", 3, VertexLayout::Float}, {"uvw", 3, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 5> VA_TYPE_PROJ::attributeDefs =
    VertexLayout::Table<VA_TYPE_PROJ>({{"pos", 3, VertexLayout::Float},
                                       {"uvw", 3, VertexLayout::Float},
                                       {"uvInfo", 4, VertexLayout::Float},
                                       {"aparams", 3, VertexLayout::Float},
                                       {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 5> VA_TYPE_TNT::attributeDefs =
    VertexLayout::Table<VA_TYPE_TNT>({{"pos", 3, VertexLayout::Float},
                                      {"uv", 2, VertexLayout::Float},
                                      {"normal", 3, VertexLayout::Float},
                                      {"uvw1", 3, VertexLayout::Float},
                                      {"uvw2", 3, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 1> VA_TYPE_2D0::attributeDefs =
    VertexLayout::Table<VA_TYPE_2D0>({{"pos", 2, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_2DC::attributeDefs =
    VertexLayout::Table<VA_TYPE_2DC>({{"pos", 2, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 2> VA_TYPE_2DT::attributeDefs =
    VertexLayout::Table<VA_TYPE_2DT>({{"pos", 2, VertexLayout::Float}, {"uv", 2, VertexLayout::Float}});
inline constexpr std::array<AttributeDef, 3> VA_TYPE_2DTC::attributeDefs = VertexLayout::Table<VA_TYPE_2DTC>(
    {{"pos", 2, VertexLayout::Float}, {"uv", 2, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});
inline constexpr std::array<AttributeDef, 3> VA_TYPE_2DTC3::attributeDefs = VertexLayout::Table<VA_TYPE_2DTC3>(
    {{"pos", 2, VertexLayout::Float}, {"uvw", 3, VertexLayout::Float}, {"color", 4, VertexLayout::UnsignedByte}});

static_assert(sizeof(VA_TYPE_0) == 12 && sizeof(VA_TYPE_N) == 24 && sizeof(VA_TYPE_C) == 16);
static_assert(sizeof(VA_TYPE_T) == 20 && sizeof(VA_TYPE_T4) == 28 && sizeof(VA_TYPE_TN) == 32);
static_assert(sizeof(VA_TYPE_TC) == 24 && sizeof(VA_TYPE_TC3) == 28 && sizeof(VA_TYPE_PROJ) == 56);
static_assert(sizeof(VA_TYPE_TNT) == 56 && sizeof(VA_TYPE_2D0) == 8 && sizeof(VA_TYPE_2DC) == 12);
static_assert(sizeof(VA_TYPE_2DT) == 16 && sizeof(VA_TYPE_2DTC) == 20 && sizeof(VA_TYPE_2DTC3) == 24);
static_assert(VA_TYPE_PROJ::attributeDefs[1].offset == 12 && VA_TYPE_PROJ::attributeDefs[2].offset == 24 &&
              VA_TYPE_PROJ::attributeDefs[3].offset == 40 && VA_TYPE_PROJ::attributeDefs[4].offset == 52);
