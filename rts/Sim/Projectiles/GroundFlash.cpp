/*
 * Sets up and ages the light quads that lie on the terrain. A flash is lifted just above the
 * ground, gets its plane from CalcNormal and its two half axes from CalcSides, and then adds
 * itself to the projectile handler's groundFlashes, either in a constructor with arguments or in
 * Init. From then on Update advances it one frame at a time until it returns false. The
 * GetMemberInfo tables tell effect definitions which members they may write, and these must be
 * written before Init derives the rest from them.
 */
#include "Sim/Projectiles/GroundFlash.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/creg/ISerializer.h"

#include <algorithm>

CR_BIND_DERIVED(CGroundFlash, CExpGenSpawnable)
CR_REG_METADATA(CGroundFlash, (CR_MEMBER_CFG(size), CR_MEMBER_CFG(depthTest), CR_MEMBER_CFG(depthMask)))
CR_BIND_DERIVED(CStandardGroundFlash, CGroundFlash)
CR_REG_METADATA(CStandardGroundFlash,
                (CR_MEMBER_CFG(flashSize), CR_MEMBER_CFG(flashAlpha), CR_MEMBER_CFG(circleGrowth),
                 CR_MEMBER_CFG(circleAlpha), CR_MEMBER_CFG(color), CR_MEMBER(side1), CR_MEMBER(side2),
                 CR_MEMBER(circleSize), CR_MEMBER(flashAge), CR_MEMBER(flashAgeSpeed), CR_MEMBER(circleAlphaDec),
                 CR_MEMBER(ttl)))
CR_BIND_DERIVED(CSimpleGroundFlash, CGroundFlash)
CR_REG_METADATA(CSimpleGroundFlash, (CR_MEMBER(side1), CR_MEMBER(side2), CR_MEMBER(normal), CR_MEMBER(age),
                                     CR_MEMBER(agerate), CR_MEMBER_CFG(sizeGrowth), CR_MEMBER_CFG(ttl),
                                     CR_IGNORED(colorMap), CR_IGNORED(texture), CR_SERIALIZER(Serialize)))
CR_BIND_DERIVED(CSeismicGroundFlash, CGroundFlash)
CR_REG_METADATA(CSeismicGroundFlash, (CR_MEMBER(side1), CR_MEMBER(side2), CR_IGNORED(texture), CR_MEMBER(sizeGrowth),
                                      CR_MEMBER(alpha), CR_MEMBER(fade), CR_MEMBER(ttl), CR_MEMBER(color),
                                      CR_SERIALIZER(Serialize)))

namespace {
float GroundHeight(float x, float z)
{
	return CGround::GetHeightReal(x, z, false);
}

/// The camera's view direction pushed far back, as the flashes take it at creation.
float3 CameraOffset()
{
	return effects::Camera().forward * -1000.0f;
}

// Alpha is left alone, so the constructors that call this set the whole colour to opaque white
// first.
void SetColorBytes(SColor& c, const float3& color)
{
	c.r = EffectByte(color.x * 255.0f);
	c.g = EffectByte(color.y * 255.0f);
	c.b = EffectByte(color.z * 255.0f);
}

AtlasedTexture* GroundTexture(const std::string& name)
{
	return effectResources.groundFXAtlas->GetTexture(name);
}
} // namespace

float3 CGroundFlash::CalcNormal(float3 midPos, float3 camDir, float quadSize) const
{
	// At least 1, so that the four sample points stay apart even for a quad of size 0.
	const float q = std::max(quadSize, 1.0f);
	const float x = midPos.x;
	const float z = midPos.z;
	const auto h = [](float px, float pz) { return CGround::GetApproximateHeight(px, pz, false); };
	// The same camDir is added to all four points and drops out of the differences below, apart
	// from rounding.
	const float3 p1 = float3(x + q, h(x + q, z), z) + camDir;
	const float3 p2 = float3(x - q, h(x - q, z), z) + camDir;
	const float3 p3 = float3(x, h(x, z + q), z + q) + camDir;
	const float3 p4 = float3(x, h(x, z - q), z - q) + camDir;
	// The order of the factors decides the sign. On flat ground with q = 1, (-1, 0, 1) cross (-1,
	// 0, -1) gives (0, -2, 0), so the normal points down; the second triangle agrees, and the sum
	// averages both slopes.
	const float3 a = (p3 - p1).cross(p4 - p1).SafeNormalize();
	const float3 b = (p4 - p2).cross(p3 - p2).SafeNormalize();
	return (a + b).SafeNormalize();
}

void CGroundFlash::CalcSides(const float3& n, float3& side1, float3& side2)
{
	side1 = n.cross(float3(1.0f, 0.0f, 0.0f)).SafeNormalize();
	// Already of unit length, because side1 and n are perpendicular unit vectors. For n = (0, -1,
	// 0) the axes come out as side1 = (0, 0, 1) and side2 = (1, 0, 0).
	side2 = side1.cross(n);
}

bool CGroundFlash::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	// The base class is asked first, so a name it knows never reaches this table; the derived
	// classes chain in the same way.
	if (CExpGenSpawnable::GetMemberInfo(info))
		return true;
	using T = CGroundFlash;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("size", &T::size),
	    Table::Int<T>("depthTest", &T::depthTest),
	    Table::Int<T>("depthMask", &T::depthMask),
	};
	return table.Find(info);
}

CStandardGroundFlash::CStandardGroundFlash(const float3& p, float circleAlpha, float flashAlpha, float flashSize,
                                           float circleGrowth, float ttl, const float3& c)
    : CGroundFlash(p), ttl(static_cast<int>(ttl)), flashSize(flashSize), circleSize(circleGrowth),
      circleGrowth(circleGrowth), circleAlpha(circleAlpha), flashAlpha(flashAlpha)
{
	SetSpeedsFromTTL();
	color = effects::Rgba(255, 255, 255, 255);
	InitCommon(p, c);
	// A flash built with arguments is listed here already; Init would list it a second time.
	projectileHandler.groundFlashes.push_back(this);
}

void CStandardGroundFlash::SetSpeedsFromTTL()
{
	// With a ttl of 20 the age grows by 0.05 a frame and reaches 1 as the flash ends, while a
	// circleAlpha of 0.5 falls by 0.025 a frame to 0. A ttl of 0 skips the division, and the first
	// Update ends the flash.
	flashAgeSpeed = (ttl != 0) ? (1.0f / static_cast<float>(ttl)) : 0.0f;
	circleAlphaDec = (ttl != 0) ? (circleAlpha / static_cast<float>(ttl)) : 0.0f;
}

void CStandardGroundFlash::InitCommon(const float3& p, const float3& c)
{
	SetColorBytes(color, c);
	PlaceOnGround(p);
}

void CStandardGroundFlash::PlaceOnGround(const float3& p)
{
	// The height asked for is dropped: only x and z of the position count.
	pos.y = GroundHeight(pos.x, pos.z) + 1.0f;
	// Overwrites any size set before, so flashSize alone decides how large this kind is.
	size = flashSize;
	CalcSides(CalcNormal(p, CameraOffset(), flashSize), side1, side2);
}

void CStandardGroundFlash::Init(const CUnit* owner, const float3& offset)
{
	pos += offset;
	// Definitions cannot write circleSize, so it starts one growth step in, as in the constructor.
	circleSize = circleGrowth;
	SetSpeedsFromTTL();
	PlaceOnGround(pos);
	CExpGenSpawnable::Init(owner, offset);
	projectileHandler.groundFlashes.push_back(this);
}

bool CStandardGroundFlash::Update()
{
	--ttl;
	circleSize += circleGrowth;
	circleAlpha -= circleAlphaDec;
	flashAge += flashAgeSpeed;
	return ttl > 0;
}

bool CStandardGroundFlash::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CGroundFlash::GetMemberInfo(info))
		return true;
	using T = CStandardGroundFlash;
	using Table = CSpawnableMemberTable;
	// The colour is offered as one 4-byte integer covering all its channels, alpha included.
	static const Table table = {
	    Table::Float<T>("flashSize", &T::flashSize),
	    Table::Float<T>("flashAlpha", &T::flashAlpha),
	    Table::Float<T>("circleGrowth", &T::circleGrowth),
	    Table::Float<T>("circleAlpha", &T::circleAlpha),
	    {"color.i", creg::detail::MemberOffset<T>(&T::color), 4, 1, SExpGenSpawnableMemberInfo::TYPE_INT},
	};
	return table.Find(info);
}

void CSimpleGroundFlash::Init(const CUnit* owner, const float3& offset)
{
	// The offset has to be in before the height and the normal are sampled, since both depend on x
	// and z.
	pos += offset;
	pos.y = GroundHeight(pos.x, pos.z) + 1.0f;
	if (ttl != 0) {
		age = 0.0f;
		agerate = 1.0f / static_cast<float>(ttl);
	} else {
		// Without a lifetime the flash starts at full age, and the first Update ends it.
		age = 1.0f;
		agerate = 1.0f;
	}
	// Sampled over the size the quad will have at the end of its life: a ttl of 30, a growth of 2
	// and a size of 10 give 70. The axes are not computed again as it grows.
	normal = CalcNormal(pos, CameraOffset(), static_cast<float>(ttl) * sizeGrowth + size);
	CalcSides(normal, side1, side2);
	// Drawn with the atlas's default entry and the empty-map grey when the
	// definition names neither.
	if (texture == nullptr)
		texture = effectResources.groundFXAtlas->GetDefaultTexture();
	CExpGenSpawnable::Init(owner, offset);
	projectileHandler.groundFlashes.push_back(this);
}

bool CSimpleGroundFlash::Update()
{
	age += agerate;
	size += sizeGrowth;
	return age < 1.0f;
}

// Saves what the two pointers stand for, as their addresses mean nothing in another run. Reading
// must follow the order of writing: the texture, the number of floats, then the floats.
void CSimpleGroundFlash::Serialize(creg::ISerializer* s)
{
	effects::SerializeTexture(s, effectResources.groundFXAtlas, texture, nullptr);
	// The colour map by its numbers: maps are rebuilt (or found again) on loading.
	IEffectColorMaps* maps = effectResources.colorMaps;
	// Stays 0 when there is no colour map, which loading turns back into a null pointer.
	std::uint32_t count = 0;
	if (s->IsWriting()) {
		const std::vector<float> raw = (maps != nullptr && colorMap != nullptr) ? maps->GetRawVector(colorMap)
		                                                                        : std::vector<float>();
		count = static_cast<std::uint32_t>(raw.size());
		s->SerializeInt(&count, sizeof(count));
		for (float v : raw)
			s->Serialize(&v, sizeof(v));
		return;
	}
	s->SerializeInt(&count, sizeof(count));
	// The byte total is checked before the vector is sized from a number read from the stream; in
	// 64 bits the product cannot wrap.
	s->CheckElementCount(std::uint64_t(count) * sizeof(float));
	std::vector<float> raw(count);
	for (float& v : raw)
		s->Serialize(&v, sizeof(v));
	colorMap = (maps != nullptr && count != 0) ? maps->LoadFromRawVector(raw.data(), raw.size()) : nullptr;
}

bool CSimpleGroundFlash::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CGroundFlash::GetMemberInfo(info))
		return true;
	using T = CSimpleGroundFlash;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("sizeGrowth", &T::sizeGrowth),
	    Table::Int<T>("ttl", &T::ttl),
	    Table::Ptr<T>("colorMap", &T::colorMap,
	                  [](const std::string& def) -> void* {
		                  IEffectColorMaps* maps = effectResources.colorMaps;
		                  // The definition's text becomes a pointer here, or null when no colour
		                  // maps exist.
		                  return (maps != nullptr) ? maps->LoadFromDefString(def) : nullptr;
	                  }),
	    Table::Ptr<T>("texture", &T::texture, [](const std::string& name) -> void* { return GroundTexture(name); }),
	};
	return table.Find(info);
}

CSeismicGroundFlash::CSeismicGroundFlash() : texture(effectResources.textures.seismictex)
{
	color = effects::Rgba(255, 255, 255, 255);
}

CSeismicGroundFlash::CSeismicGroundFlash(const float3& p, int ttl, int fade, float size, float sizeGrowth,
                                         float alpha, const float3& c)
    : CGroundFlash(p), texture(effectResources.textures.seismictex), sizeGrowth(sizeGrowth), alpha(alpha),
      fade(fade), ttl(ttl)
{
	color = effects::Rgba(255, 255, 255, 255);
	pos.y = GroundHeight(pos.x, pos.z) + 1.0f;
	// Reverses the default that the CGroundFlash constructor sets.
	alwaysVisible = true;
	this->size = size;
	SetColorBytes(color, c);
	// Uses the final size, as CSimpleGroundFlash::Init does.
	CalcSides(CalcNormal(p, CameraOffset(), static_cast<float>(ttl) * sizeGrowth + size), side1, side2);
	projectileHandler.groundFlashes.push_back(this);
}

bool CSeismicGroundFlash::Update()
{
	size += sizeGrowth;
	--ttl;
	// Tested after the decrement: a ttl of 1 ends on the first call, and so does 0 or less.
	return ttl > 0;
}

void CSeismicGroundFlash::Serialize(creg::ISerializer* s)
{
	// Nothing goes into the stream in either direction; the one texture this kind uses is fetched
	// again on loading.
	if (!s->IsWriting())
		texture = effectResources.textures.seismictex;
}
