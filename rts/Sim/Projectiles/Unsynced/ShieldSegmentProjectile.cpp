#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

CR_BIND(ShieldSegmentCollection)
CR_REG_METADATA(ShieldSegmentCollection,
                (CR_MEMBER(shield), CR_IGNORED(shieldTexture), CR_MEMBER(shieldSegments), CR_MEMBER(color), CR_MEMBER(size), CR_POSTLOAD(PostLoad)))

CR_BIND_DERIVED(ShieldSegmentProjectile, CProjectile)
CR_REG_METADATA(ShieldSegmentProjectile, (CR_IGNORED(collection), CR_IGNORED(vertices), CR_IGNORED(texCoors)))

namespace {
/// A channel as an unsigned number cut to 8 bits; NaN and huge values are defined.
std::uint8_t Cut8(float v)
{
	return static_cast<std::uint8_t>(static_cast<unsigned>(TarnelMath::SaturatingInt(v)));
}

using TexCoord = std::pair<float, float>;
using VertexTable = std::array<float3, ShieldSegmentProjectile::NumTableVertices>;
using TexCoordTable = std::array<TexCoord, ShieldSegmentProjectile::NumTableVertices>;

const VertexTable& SphereVertices()
{
	// Six bands of two latitude steps from the south pole up, ten segments of four longitude
	// steps each; neighbours share their edge rows and columns. Drawing only: the platform's
	// sine and cosine will do.
	static const VertexTable table = [] {
		VertexTable t;
		for (int b = 0; b < ShieldSegmentCollection::NumBands; ++b) {
			for (int s = 0; s < ShieldSegmentCollection::NumSegmentsPerBand; ++s) {
				for (int r = 0; r < 3; ++r) {
					for (int c = 0; c < 5; ++c) {
						const float lat = (static_cast<float>(2 * b + r) / 12.0f) * math::PI - math::HALFPI;
						const float lon = (static_cast<float>(4 * s + c) / 40.0f) * math::TWOPI;
						t[static_cast<std::size_t>(b * 150 + s * 15 + r * 5 + c)] =
						    float3(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
					}
				}
			}
		}
		return t;
	}();
	return table;
}

/// An entry's corners. Tables are kept by them rather than by the entry's address: a
/// rebuilt atlas may hand out a new entry where an old one lay.
using TexCoordKey = std::array<float, 4>;

/// Every texture ever used for a bubble keeps its table for the life of the process; the
/// tables are built on the main thread (segment construction, loading).
std::map<TexCoordKey, std::unique_ptr<TexCoordTable>>& TexCoordTables()
{
	static std::map<TexCoordKey, std::unique_ptr<TexCoordTable>> tables;
	return tables;
}

std::size_t SegmentStart(int xpart, int ypart)
{
	const int x = std::clamp(xpart, 0, ShieldSegmentCollection::NumSegmentsPerBand - 1);
	const int y = std::clamp(ypart, 0, ShieldSegmentCollection::NumBands - 1);
	return static_cast<std::size_t>(x + y * ShieldSegmentCollection::NumSegmentsPerBand) *
	       ShieldSegmentProjectile::NumVertices;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// collection

bool ShieldSegmentCollection::ShowsBubble(const WeaponDef* def)
{
	return def != nullptr && (def->visibleShield || def->visibleShieldHitFrames > 0);
}

ShieldSegmentCollection& ShieldSegmentCollection::operator=(ShieldSegmentCollection&& other) noexcept
{
	if (this == &other)
		return *this;
	shield = std::exchange(other.shield, nullptr);
	shieldTexture = std::exchange(other.shieldTexture, nullptr);
	size = other.size;
	color = other.color;
	shieldSegments = std::move(other.shieldSegments);
	other.shieldSegments = {};
	for (ShieldSegmentProjectile* s : shieldSegments) {
		if (s != nullptr)
			s->collection = this;
	}
	return *this;
}

void ShieldSegmentCollection::Init(CPlasmaRepulser* s)
{
	shield = s;
	shieldTexture = nullptr;
	const WeaponDef* def = (s != nullptr) ? s->weaponDef : nullptr;
	size = (def != nullptr) ? def->shieldRadius : 0.0f;
	color = White();
	color.a = 0;
	if (!ShowsBubble(def))
		return;

	shieldTexture = def->visuals.texturePtrs[0];
	const float3 pos = (s->owner != nullptr) ? float3(s->owner->pos) : float3();
	shieldSegments.reserve(NumSegments);
	for (int y = 0; y < NumBands; ++y) {
		for (int x = 0; x < NumSegmentsPerBand; ++x) {
			// a full pool leaves a hole: the others keep their places (index y * 10 + x)
			shieldSegments.push_back(NewProjectile<ShieldSegmentProjectile>(this, def, pos, x, y));
		}
	}
}

void ShieldSegmentCollection::Kill()
{
	shield = nullptr;
	for (ShieldSegmentProjectile* s : shieldSegments) {
		if (s == nullptr)
			continue;
		s->deleteMe = true;
		s->collection = nullptr;
	}
	shieldSegments.clear();
	shieldTexture = nullptr;
}

void ShieldSegmentCollection::PostLoad()
{
	if (shield == nullptr)
		return;
	if (!ShowsBubble(shield->weaponDef)) {
		shieldTexture = nullptr;
		return;
	}
	shieldTexture = shield->weaponDef->visuals.texturePtrs[0];
	for (std::size_t i = 0; i < shieldSegments.size(); ++i) {
		if (ShieldSegmentProjectile* s = shieldSegments[i]; s != nullptr)
			s->Reload(this, static_cast<int>(i) % NumSegmentsPerBand, static_cast<int>(i) / NumSegmentsPerBand);
	}
}

void ShieldSegmentCollection::Forget(const ShieldSegmentProjectile* segment)
{
	std::replace(shieldSegments.begin(), shieldSegments.end(), const_cast<ShieldSegmentProjectile*>(segment),
	             static_cast<ShieldSegmentProjectile*>(nullptr));
}

void ShieldSegmentCollection::UpdateColor()
{
	if (shield == nullptr || shield->weaponDef == nullptr)
		return;
	const WeaponDef& d = *shield->weaponDef;
	const float p = std::min(shield->curPower / std::max(d.shieldPower, 1.0f), 1.0f);
	float a = d.visibleShield ? d.shieldAlpha : 0.0f;
	if (shield->hitFrameCount > 0 && d.visibleShieldHitFrames > 0) {
		const float flare =
		    d.shieldAlpha * static_cast<float>(shield->hitFrameCount) / static_cast<float>(d.visibleShieldHitFrames);
		a = std::min(a + flare, 1.0f);
	}
	const float4& bad = d.shieldBadColor;
	const float4& good = d.shieldGoodColor;
	color.r = Cut8((bad.x + (good.x - bad.x) * p) * a * 255.0f);
	color.g = Cut8((bad.y + (good.y - bad.y) * p) * a * 255.0f);
	color.b = Cut8((bad.z + (good.z - bad.z) * p) * a * 255.0f);
	color.a = Cut8((bad.w + (good.w - bad.w) * p) * a * 255.0f);
}

float3 ShieldSegmentCollection::GetShieldPos() const
{
	if (shield == nullptr || shield->owner == nullptr)
		return float3();
	const CUnit* u = shield->owner;
	const float3& m = shield->relWeaponMuzzlePos;
	return float3(u->pos) + float3(u->frontdir) * m.z + float3(u->rightdir) * m.x + float3(u->updir) * m.y;
}

// ---------------------------------------------------------------------------------------------
// segment

ShieldSegmentProjectile::ShieldSegmentProjectile(ShieldSegmentCollection* c, const WeaponDef* def,
                                                 const float3& shieldPos, int xpart, int ypart)
    : CProjectile(shieldPos, float3(), (c != nullptr && c->shield != nullptr) ? c->shield->owner : nullptr, false,
                  false, false, false),
      collection(c)
{
	checkCol = false;
	useAirLos = true;
	deleteMe = false;
	mygravity = 0.0f;
	drawRadius = (def != nullptr) ? def->shieldRadius * 0.4f : 0.0f;
	vertices = GetSegmentVertices(xpart, ypart);
	texCoors = GetSegmentTexCoords((c != nullptr) ? c->shieldTexture : nullptr, xpart, ypart);
}

ShieldSegmentProjectile::~ShieldSegmentProjectile()
{
	// normally the collection let go first (Kill); a segment that goes before it (the world
	// torn down projectiles first) must not stay behind in its list
	if (collection != nullptr)
		collection->Forget(this);
}

const float3* ShieldSegmentProjectile::GetSegmentVertices(int xpart, int ypart)
{
	return SphereVertices().data() + SegmentStart(xpart, ypart);
}

const std::pair<float, float>* ShieldSegmentProjectile::GetSegmentTexCoords(const AtlasedTexture* texture, int xpart,
                                                                            int ypart)
{
	const float xs = (texture != nullptr) ? texture->x : 0.0f;
	const float ys = (texture != nullptr) ? texture->y : 0.0f;
	const float xe = (texture != nullptr) ? texture->z : 0.0f;
	const float ye = (texture != nullptr) ? texture->w : 0.0f;
	auto& tables = TexCoordTables();
	const TexCoordKey key = {xs, ys, xe, ye};
	auto it = tables.find(key);
	if (it == tables.end()) {
		// the bubble seen from above: the equator reaches the entry's edges, both poles its centre
		auto table = std::make_unique<TexCoordTable>();
		const VertexTable& v = SphereVertices();
		for (std::size_t i = 0; i < v.size(); ++i) {
			const float k = 2.0f - std::fabs(v[i].y);
			(*table)[i] = TexCoord(k * v[i].x * (xe - xs) / 4.0f + (xs + xe) / 2.0f,
			                       k * v[i].z * (ye - ys) / 4.0f + (ys + ye) / 2.0f);
		}
		it = tables.emplace(key, std::move(table)).first;
	}
	return it->second->data() + SegmentStart(xpart, ypart);
}

void ShieldSegmentProjectile::Reload(ShieldSegmentCollection* c, int xpart, int ypart)
{
	collection = c;
	vertices = GetSegmentVertices(xpart, ypart);
	texCoors = GetSegmentTexCoords((c != nullptr) ? c->shieldTexture : nullptr, xpart, ypart);
}

void ShieldSegmentProjectile::Update()
{
	if (collection == nullptr || vertices == nullptr)
		return;
	// vertex 7 is the middle of the grid
	SetPosition(collection->GetShieldPos() + vertices[7] * collection->size);
}
