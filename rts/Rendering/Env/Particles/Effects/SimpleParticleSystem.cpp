/*
 * Simulates and draws many particles inside one projectile. Members are filled by name through
 * GetMemberInfo first; Init then supplies fallbacks, clamps the count and launches the particles,
 * so later changes to the emit members have no effect on them. A particle is live while its life
 * is below 1: Update steps the live ones and flags the system for deletion when it finds none, and
 * Draw emits one quad for each. Serialize carries the texture, colour map and particles, which the
 * metadata marks as ignored.
 */
#include "Rendering/Env/Particles/Effects/SimpleParticleSystem.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/FastMath.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/creg/ISerializer.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CR_BIND_DERIVED(CSimpleParticleSystem, CProjectile)
CR_REG_METADATA(CSimpleParticleSystem,
                (CR_MEMBER(emitVector), CR_MEMBER(emitMul), CR_MEMBER(gravity), CR_IGNORED(colorMap),
                 CR_IGNORED(texture), CR_MEMBER(airdrag), CR_MEMBER(particleLife), CR_MEMBER(particleLifeSpread),
                 CR_MEMBER(numParticles), CR_MEMBER(particleSpeed), CR_MEMBER(particleSpeedSpread),
                 CR_MEMBER(particleSize), CR_MEMBER(particleSizeSpread), CR_MEMBER(emitRot), CR_MEMBER(emitRotSpread),
                 CR_MEMBER(directional), CR_MEMBER(sizeGrowth), CR_MEMBER(sizeMod), CR_IGNORED(particles),
                 CR_SERIALIZER(Serialize)))

namespace {
float FastCos(float x)
{
	return fastmath::sin(x + math::HALFPI);
}

/// One uniform draw in [0, 1) of the unsynced generator.
float Uniform()
{
	return guRNG.NextFloat();
}
} // namespace

CSimpleParticleSystem::CSimpleParticleSystem()
{
	useAirLos = true;
	checkCol = false;
}

void CSimpleParticleSystem::Init(const CUnit* owner, const float3& offset)
{
	CProjectile::Init(owner, offset);
	if (colorMap == nullptr) {
		// Two opaque white entries, so the particles keep the texture's own colours for their
		// whole life.
		const float white[8] = {1, 1, 1, 1, 1, 1, 1, 1};
		IEffectColorMaps* maps = effectResources.colorMaps;
		colorMap = (maps != nullptr) ? maps->LoadFromRawVector(white, 8) : nullptr;
		LOG_L(L_WARNING, "[CSimpleParticleSystem::%s] no color-map specified", "Init");
	}
	if (texture == nullptr) {
		texture = effectResources.textureAtlas->GetTexture("simpleparticle");
		LOG_L(L_WARNING, "[CSimpleParticleSystem::%s] no texture specified", "Init");
	}
	// content may ask for any count: a negative one would reach the resize as a huge number
	if (numParticles < 0 || numParticles > MaxParticles) {
		LOG_L(L_WARNING, "[CSimpleParticleSystem::%s] numParticles %d outside 0..%d, clamped", "Init", numParticles,
		      MaxParticles);
		// The member itself is clamped, so GetProjectilesCount reports the number really made.
		numParticles = std::clamp(numParticles, 0, MaxParticles);
	}
	particles.resize(static_cast<std::size_t>(numParticles));

	const float3 e = emitVector;
	// a is perpendicular to the emit axis e, and b to both: for e = (0, 1, 0) they are (0, 0, -1)
	// and (-1, 0, 0). Nothing is normalized, so a longer emitVector also makes faster particles.
	const float3 a = e.cross(float3(e.y, e.z, -e.x));
	const float3 b = e.cross(a);
	for (Particle& p : particles) {
		// one draw per statement: the order of the five draws is fixed
		const float u1 = Uniform();
		const float u2 = Uniform();
		const float u3 = Uniform();
		const float u4 = Uniform();
		const float u5 = Uniform();
		const float az = u1 * math::TWOPI;
		// The angle away from the axis, turned from degrees to radians. emitRot 0 with a spread of
		// 30 fills a cone up to 30 degrees off the axis; emitRot 90 with no spread gives a flat
		// ring.
		const float rot = (emitRot + u2 * emitRotSpread) * (math::PI / 180.0f);
		p.pos = offset;
		// cos(rot) goes along the axis and sin(rot) across it, with az choosing the direction
		// around it. emitMul scales the three parts separately, so emitMul.y = 0 flattens the
		// burst.
		const float3 d = e * (emitMul.y * FastCos(rot)) - a * (emitMul.x * FastCos(az) * fastmath::sin(rot)) +
		                 b * (emitMul.z * fastmath::sin(az) * fastmath::sin(rot));
		p.speed = d * (particleSpeed + u3 * particleSpeedSpread);
		p.rotVal = rotParams.z;
		p.rotVel = rotParams.x;
		p.life = 0.0f;
		// Life runs from 0 to 1, so a lifetime of 20 frames gives 0.05 an update. A lifetime of 0
		// gives infinity, and the particle ends in its first update.
		p.decayrate = 1.0f / (particleLife + u4 * particleLifeSpread);
		p.size = particleSize + u5 * particleSizeSpread;
	}
	// Top speed times longest life, as for a straight flight: speed 2 + 1 and life 30 + 10 give
	// 120.
	drawRadius = (particleSpeed + particleSpeedSpread) * (particleLife + particleLifeSpread);
	validTextures[0] = validTextures[1] = IsValidTexture(texture);
}

void CSimpleParticleSystem::Update()
{
	// Taken as finished until a live particle clears the flag. An empty system is flagged in its
	// first update, any other in the update after its last particle's life reached 1.
	deleteMe = true;
	for (Particle& p : particles) {
		// Written as a negation so that a life of NaN also counts as ended.
		if (!(p.life < 1.0f))
			continue;
		// The move uses the speed from before gravity, and drag then scales gravity's share too:
		// speed 1, gravity -0.1 and airdrag 0.9 leave 0.81.
		p.pos += p.speed;
		p.speed += gravity;
		p.speed *= airdrag;
		p.rotVal += p.rotVel;
		p.rotVel += rotParams.y;
		p.life += p.decayrate;
		// With the default sizeMod of 0 the size becomes sizeGrowth in the first update. A sizeMod
		// of 1 keeps the size and adds sizeGrowth each time.
		p.size = p.size * sizeMod + sizeGrowth;
		deleteMe = false;
	}
}

// Particles carry their own world positions, so drawPos plays no part. The particles are not
// changed here: their movement since the last update is extrapolated for each quad.
void CSimpleParticleSystem::Draw(const float3& drawPos) const
{
	(void)drawPos;
	if (!UpdateAnimParams())
		return;
	const EffectCamera& cam = effects::Camera();
	const float t = effects::TimeOffset();
	const AtlasedTexture& tex = *texture;
	// in the shadow pass every particle faces the light's camera
	const bool ownFrame = directional && cam.camType != 2;
	for (const Particle& p : particles) {
		if (!(p.life < 1.0f))
			continue;
		float3 right = cam.right;
		float3 up = cam.up;
		float3 forward = cam.forward;
		if (ownFrame) {
			float3 f = p.pos - cam.pos;
			// A particle right at the camera has no view direction. f then stays near zero, and
			// the cross product fails the length test below.
			if (f.SqLength() > 1e-12f)
				f = f.Normalize();
			float3 u = f.cross(p.speed);
			// Flight along the line of sight has no sideways direction, so such a quad keeps the
			// camera's axes. Otherwise right becomes the flight direction as seen from the camera,
			// and the texture's x-to-z side runs along it.
			if (u.SqLength() > 0.001f) {
				u = u.Normalize();
				forward = f;
				up = u;
				right = u.cross(f);
			}
		}
		const float3 c = p.pos + p.speed * t;
		unsigned char rgba[4] = {};
		effectResources.GetColor(colorMap, rgba, p.life);
		const SColor col = effects::Rgba(rgba[0], rgba[1], rgba[2], rgba[3]);
		const float3 r = right * p.size;
		const float3 u = up * p.size;
		float3 corners[4] = {-r - u, r - u, r + u, -r + u};
		if (std::fabs(p.rotVal) > 0.01f) {
			const float s = fastmath::sin(p.rotVal);
			const float k = FastCos(p.rotVal);
			// The axis has to be the quad's own forward: turning a directional quad about the
			// camera's would tilt it out of its plane.
			for (float3& o : corners)
				o = o * k + forward.cross(o) * s + forward * forward.dot(o) * (1.0f - k);
		}
		CExpGenSpawnable::AddEffectsQuadImpl(tex.pageNum, {c + corners[0], tex.x, tex.y, col},
		                                     {c + corners[1], tex.z, tex.y, col}, {c + corners[2], tex.z, tex.w, col},
		                                     {c + corners[3], tex.x, tex.w, col}, animParams1, animProgress1);
	}
}

// Both branches must keep one order: texture, colour count, colour floats, particle count,
// particles. A change to one side needs the same change on the other.
void CSimpleParticleSystem::Serialize(creg::ISerializer* s)
{
	effects::SerializeTexture(s, effectResources.textureAtlas, texture, effectResources.textureAtlas->GetTexture(""));
	// the colour map by its numbers, the particles as plain floats
	IEffectColorMaps* maps = effectResources.colorMaps;
	std::uint32_t count = 0;
	constexpr std::size_t FloatsPerParticle = sizeof(Particle) / sizeof(float);
	static_assert(FloatsPerParticle * sizeof(float) == sizeof(Particle), "a particle is plain floats");
	if (s->IsWriting()) {
		const std::vector<float> raw =
		    (maps != nullptr && colorMap != nullptr) ? maps->GetRawVector(colorMap) : std::vector<float>();
		count = static_cast<std::uint32_t>(raw.size());
		s->SerializeInt(&count, sizeof(count));
		for (float v : raw)
			s->Serialize(&v, sizeof(v));
		count = static_cast<std::uint32_t>(particles.size());
		s->SerializeInt(&count, sizeof(count));
		for (Particle& p : particles)
			s->Serialize(&p, sizeof(Particle));
		return;
	}
	s->SerializeInt(&count, sizeof(count));
	// Checked before the vector is sized, and multiplied in 64 bits so that a large count cannot
	// wrap.
	s->CheckElementCount(std::uint64_t(count) * sizeof(float));
	std::vector<float> raw(count);
	for (float& v : raw)
		s->Serialize(&v, sizeof(v));
	// A count of 0 stands for no colour map and restores a null pointer.
	colorMap = (maps != nullptr && count != 0) ? maps->LoadFromRawVector(raw.data(), raw.size()) : nullptr;
	s->SerializeInt(&count, sizeof(count));
	s->CheckElementCount(std::uint64_t(count) * sizeof(Particle));
	particles.resize(std::min<std::uint32_t>(count, MaxParticles));
	for (std::uint32_t i = 0; i < count; ++i) {
		Particle dropped;
		// Entries beyond MaxParticles are read into a throwaway particle, so the stream stays in
		// step for whatever follows.
		s->Serialize(i < particles.size() ? &particles[i] : &dropped, sizeof(Particle));
	}
}

bool CSimpleParticleSystem::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	// Base names are looked up first, so they win over an equal name in the table below.
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CSimpleParticleSystem;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("emitVector", &T::emitVector),
	    Table::Float<T>("emitMul", &T::emitMul),
	    Table::Float<T>("gravity", &T::gravity),
	    Table::Float<T>("particleSpeed", &T::particleSpeed),
	    Table::Float<T>("particleSpeedSpread", &T::particleSpeedSpread),
	    Table::Float<T>("emitRot", &T::emitRot),
	    Table::Float<T>("emitRotSpread", &T::emitRotSpread),
	    Table::Float<T>("particleLife", &T::particleLife),
	    Table::Float<T>("particleLifeSpread", &T::particleLifeSpread),
	    Table::Float<T>("particleSize", &T::particleSize),
	    Table::Float<T>("particleSizeSpread", &T::particleSizeSpread),
	    Table::Float<T>("airdrag", &T::airdrag),
	    Table::Float<T>("sizeGrowth", &T::sizeGrowth),
	    Table::Float<T>("sizeMod", &T::sizeMod),
	    Table::Int<T>("numParticles", &T::numParticles),
	    Table::Int<T>("directional", &T::directional),
	    Table::Ptr<T>("texture", &T::texture,
	                  [](const std::string& name) -> void* { return effectResources.textureAtlas->GetTexture(name); }),
	    Table::Ptr<T>("colorMap", &T::colorMap,
	                  [](const std::string& def) -> void* {
		                  IEffectColorMaps* maps = effectResources.colorMaps;
		                  return (maps != nullptr) ? maps->LoadFromDefString(def) : nullptr;
	                  }),
	};
	return table.Find(info);
}
