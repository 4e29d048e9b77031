/*
 * Runs a pool of light slots whose state goes out through glLight calls. Init sizes the pool and
 * ties each slot to one GL light; AddLight picks a slot and SetLight fills it, with ttl == 0 as
 * the mark of a free slot. Update then ages, fades, places and sends the live lights, while the
 * death dependence set up in SetLight clears the pointer to a followed object that dies. Init has
 * to come first, since an empty pool refuses every light.
 */
#include "Rendering/GL/LightHandler.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Rendering/Common/ObjectDrawPositions.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>

namespace GL {
namespace {
	constexpr std::uint32_t Refused = ~0u;

	void SendColor(GLenum light, GLenum param, const float4& c)
	{
		const float v[4] = {c.x, c.y, c.z, c.w};
		glLightfv(light, param, v);
	}

	float4 Scaled(const float4& c, float s)
	{
		return {c.x * s, c.y * s, c.z * s, c.w * s};
	}

	void ClampRGB(float4& c)
	{
		c.x = std::max(c.x, 0.0f);
		c.y = std::max(c.y, 0.0f);
		c.z = std::max(c.z, 0.0f);
	}

	void Decay(float4& color, const float3& rate, float kind)
	{
		// With a rate of 0.25, red 1.0 goes to 0.75, 0.5, 0.25 when subtracted and to 0.25, 0.0625
		// when multiplied. Subtraction can pass zero, which ClampRGB catches in Update.
		if (kind == 0.0f) {
			color = {color.x - rate.x, color.y - rate.y, color.z - rate.z, color.w};
			return;
		}
		color = {color.x * rate.x, color.y * rate.y, color.z * rate.z, color.w * 0.0f};
	}

	std::uint32_t CurrentFrame()
	{
		return static_cast<std::uint32_t>(gs->frameNum);
	}

	float3 DrawPosOf(const CObjectDrawPositions* positions, const CWorldObject* obj)
	{
		if (positions != nullptr)
			if (const SDrawPosition* at = positions->Find(obj); at != nullptr)
				return at->pos;
		return obj->pos;
	}
} // namespace

Light::Light(const Light& other) : CObject(), LightParams(other)
{
	// Dependences belong to one object, so the copy registers its own; otherwise the followed
	// object's death would leave the copy's pointer dangling.
	if (trackObject != nullptr)
		AddDeathDependence(trackObject, DependenceType::LightTracking);
}

void Light::DependentDied(CObject* obj)
{
	if (obj == trackObject)
		trackObject = nullptr;
}

void Light::DecayColors()
{
	Decay(ambientColor, ambientDecayRate, decayFunctionType.x);
	Decay(diffuseColor, diffuseDecayRate, decayFunctionType.y);
	Decay(specularColor, specularDecayRate, decayFunctionType.z);
}

void LightHandler::Init(std::uint32_t base, std::uint32_t count)
{
	GLint glMaxLights = 0;
	glGetIntegerv(GL_MAX_LIGHTS, &glMaxLights);
	baseLight = base;
	// A base past the driver's lights leaves none: the difference would wrap around.
	const auto available = (static_cast<std::uint32_t>(glMaxLights) > base) ? glMaxLights - base : 0u;
	// A base of 4 with 8 wanted on a driver with 8 lights gives min(8, 8 - 4) = 4 slots.
	maxLights = std::min(count, available);
	lights.resize(maxLights);
	const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	for (std::uint32_t n = 0; n < maxLights; n++) {
		if (lights[n] == nullptr)
			lights[n] = std::make_unique<Light>();
		const GLenum L = GL_LIGHT0 + base + n;
		glEnable(L);
		for (const GLenum param : {GL_POSITION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_SPOT_DIRECTION})
			glLightfv(L, param, zero);
		glLightf(L, GL_SPOT_CUTOFF, 180.0f);
		glLightf(L, GL_CONSTANT_ATTENUATION, 1.0f);
		glLightf(L, GL_LINEAR_ATTENUATION, 0.0f);
		glLightf(L, GL_QUADRATIC_ATTENUATION, 0.0f);
		glDisable(L);
		lights[n]->glLightID = L;
	}
}

std::uint32_t LightHandler::AddLight(const Light& light)
{
	// The weight test is on the squared length: (0.05, 0.05, 0.05) gives 0.0075 and is refused.
	if (light.ttl == 0 || light.radius <= 0.0f || light.intensityWeight.SqLength() <= 0.01f || lights.empty())
		return Refused;
	for (std::uint32_t n = 0; n < lights.size(); n++)
		if (lights[n]->ttl == 0)
			return SetLight(n, light);

	// No slot is free: the light of the lowest priority gives way, but only if it is strictly
	// below the newcomer. With 3, 1, 1 in the slots, a newcomer of 2 takes slot 1, the first of
	// the equals, and a newcomer of 1 is refused.
	std::uint32_t lowest = Refused;
	for (std::uint32_t n = 0; n < lights.size(); n++) {
		if (lights[n]->priority >= light.priority)
			continue;
		if (lowest == Refused || lights[n]->priority < lights[lowest]->priority)
			lowest = n;
	}
	return (lowest == Refused) ? Refused : SetLight(lowest, light);
}

std::uint32_t LightHandler::SetLight(std::uint32_t slot, const Light& light)
{
	Light& target = *lights[slot];
	// The assignment below overwrites this field too, and the slot must keep its own GL light.
	const std::uint32_t glLightID = target.glLightID;
	// The slot stops listening to the previous light's object, so that only the new one's death
	// reaches it.
	while (!target.GetListening(DependenceType::LightTracking).empty())
		target.DeleteDeathDependence(target.GetListening(DependenceType::LightTracking).back(),
		                             DependenceType::LightTracking);
	// The fields only: the slot's own object keeps its identity and listens for itself.
	static_cast<LightParams&>(target) = light;
	if (target.trackObject != nullptr)
		target.AddDeathDependence(target.trackObject, DependenceType::LightTracking);
	target.glLightID = glLightID;
	target.id = nextLightID++;
	target.age = 0;
	target.lastFrame = CurrentFrame();
	return target.id;
}

Light* LightHandler::GetLight(std::uint32_t id)
{
	for (const std::unique_ptr<Light>& light : lights)
		if (light->id == id)
			return light.get();
	return nullptr;
}

bool LightHandler::IsVisible(const float4& pos, const Light& light) const
{
	if (light.ignoreLOS || (gu != nullptr && gu->spectatingFullView))
		return true;
	const int allyTeam = (gu != nullptr) ? gu->myAllyTeam : 0;
	// Sight is looked up at height 0 whatever the light's altitude; without a LOS handler the
	// light counts as unseen.
	return losHandler != nullptr && losHandler->InLos(float3(pos.x, 0.0f, pos.z), allyTeam);
}

void LightHandler::Update(Shader::IProgramObject* /*program*/)
{
	numLights = static_cast<std::uint32_t>(lights.size());
	if (numLights == 0)
		return;
	// The largest live weight per colour kind becomes the divisor: weights 1 and 4 scale to 0.25
	// and 1. The 0.01 floor keeps the divisor above zero.
	float3 weights(0.01f, 0.01f, 0.01f);
	for (const std::unique_ptr<Light>& light : lights)
		if (light->ttl != 0)
			weights =
			    float3(std::max(weights.x, light->intensityWeight.x), std::max(weights.y, light->intensityWeight.y),
			           std::max(weights.z, light->intensityWeight.z));

	const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	const std::uint32_t frame = CurrentFrame();
	for (const std::unique_ptr<Light>& slot : lights) {
		Light& light = *slot;
		const GLenum L = light.glLightID;
		if (light.ttl == 0) {
			glEnable(L);
			for (const GLenum param : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
				glLightfv(L, param, zero);
			glDisable(L);
			continue;
		}
		// Several drawn frames can share one simulation frame; this test limits them to a single
		// step of ageing and decay.
		if (light.lastFrame != frame) {
			light.age += 1;
			light.lastFrame = frame;
			light.DecayColors();
			ClampRGB(light.ambientColor);
			ClampRGB(light.diffuseColor);
			ClampRGB(light.specularColor);
		}
		const float4 ambient = Scaled(light.ambientColor, light.intensityWeight.x / weights.x);
		const float4 diffuse = Scaled(light.diffuseColor, light.intensityWeight.y / weights.y);
		const float4 specular = Scaled(light.specularColor, light.intensityWeight.z / weights.z);

		float4 P = light.position;
		// With w = 0 the matrix product below rotates the direction without adding the
		// translation.
		float4 D(light.direction.x, light.direction.y, light.direction.z, 0.0f);
		// trackType picks the cast, which checks nothing at run time, so it has to match the real
		// class of trackObject.
		if (light.trackObject != nullptr && light.trackType == 0) {
			const auto* obj = static_cast<const CSolidObject*>(light.trackObject);
			const float3 drawPos = DrawPosOf(drawPositions, obj);
			if (light.trackRelative) {
				const float3 p = obj->frontdir * P.z + obj->rightdir * P.x + obj->updir * P.y + drawPos;
				const float3 d = obj->frontdir * D.z + obj->rightdir * D.x + obj->updir * D.y;
				P = float4(p.x, p.y, p.z, P.w);
				D = float4(d.x, d.y, d.z, 0.0f);
			} else {
				P = float4(drawPos.x, drawPos.y, drawPos.z, P.w);
				D = float4(obj->frontdir.x, obj->frontdir.y, obj->frontdir.z, 0.0f);
			}
		} else if (light.trackObject != nullptr && light.trackType == 1) {
			const auto* obj = static_cast<const CProjectile*>(light.trackObject);
			const float3 drawPos = DrawPosOf(drawPositions, obj);
			if (light.trackRelative) {
				const CMatrix44f m = obj->GetTransformMatrix(drawPos, false);
				P = m * P;
				D = m * D;
			} else {
				P = float4(drawPos.x, drawPos.y, drawPos.z, P.w);
				D = float4(obj->dir.x, obj->dir.y, obj->dir.z, 0.0f);
			}
		}
		// With ttl 1 the light is sent at ages 0 and 1 and expires at age 2.
		if (light.age > light.ttl) {
			light.ttl = 0;
			continue;
		}
		const bool visible = IsVisible(P, light);
		glEnable(L);
		SendColor(L, GL_POSITION, P);
		// An unseen light still sends black, since GL keeps the values of the last call.
		SendColor(L, GL_AMBIENT, visible ? ambient : float4(0.0f, 0.0f, 0.0f, 0.0f));
		SendColor(L, GL_DIFFUSE, visible ? diffuse : float4(0.0f, 0.0f, 0.0f, 0.0f));
		SendColor(L, GL_SPECULAR, visible ? specular : float4(0.0f, 0.0f, 0.0f, 0.0f));
		SendColor(L, GL_SPOT_DIRECTION, D);
		glLightf(L, GL_SPOT_CUTOFF, light.fov);
		glLightf(L, GL_CONSTANT_ATTENUATION, light.radius);
		glDisable(L);
	}
}
} // namespace GL
