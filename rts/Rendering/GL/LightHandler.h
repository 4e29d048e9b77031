// A small fixed pool of dynamic point and spot lights that Lua adds to the world
// and the model drawers hand to the fixed-function GL lights once per drawn
// frame: each slot ages once per simulation frame, fades its colours, may follow
// a unit, feature or projectile, and is shown where the local ally team sees it.
// Owned by the model drawer; render thread only. Unsynced: a light listens to the
// object it follows only under the light-tracking kind, which dies last.
#pragma once

#include "System/Object.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <memory>
#include <vector>

class CObjectDrawPositions;

namespace Shader {
class IProgramObject;
}

namespace GL {
/// What a light is, without the death-dependence bookkeeping of its object.
struct LightParams {
	float4 position = {0.0f, 0.0f, 1.0f, 1.0f};
	float3 direction = {0.0f, 0.0f, 0.0f};
	float4 ambientColor = {0.0f, 0.0f, 0.0f, 1.0f};
	float4 diffuseColor = {0.0f, 0.0f, 0.0f, 1.0f};
	float4 specularColor = {0.0f, 0.0f, 0.0f, 1.0f};
	float3 intensityWeight = {1.0f, 1.0f, 1.0f};
	float3 auxCoefficients = {0.0f, 0.0f, 0.0f};
	float3 ambientDecayRate = {1.0f, 1.0f, 1.0f};
	float3 diffuseDecayRate = {1.0f, 1.0f, 1.0f};
	float3 specularDecayRate = {1.0f, 1.0f, 1.0f};
	/// Per colour kind: 0 subtracts the rate, anything else multiplies by it.
	float3 decayFunctionType = {1.0f, 1.0f, 1.0f};
	/// Sent as the constant attenuation.
	float radius = 0.0f;
	/// Spot cut-off in degrees.
	float fov = 180.0f;
	bool ignoreLOS = true;
	/// position and direction are in the tracked object's frame.
	bool trackRelative = false;
	/// GL_LIGHT0 + n of the slot.
	std::uint32_t glLightID = ~0u;
	std::uint32_t id = ~0u;
	/// Simulation frames to live; 0 marks a free slot.
	std::uint32_t ttl = 0;
	std::uint32_t age = 0;
	std::uint32_t lastFrame = 0;
	std::uint32_t priority = 0;
	/// 0 a unit or feature, 1 a projectile, 2 nothing.
	std::uint32_t trackType = 2;
	CObject* trackObject = nullptr;
};

class Light : public CObject, public LightParams {
public:
	Light() = default;
	/// The fields, and a dependence of its own on the followed object.
	Light(const Light& other);
	Light& operator=(const Light&) = delete;

	void DependentDied(CObject* obj) override;
	/// One simulation frame of colour decay.
	void DecayColors();
};

class LightHandler {
public:
	/// Slots for GL lights base .. base + count - 1, as far as the driver has lights.
	void Init(std::uint32_t baseLight, std::uint32_t maxLights);
	/// The new light's id; all ones when refused (no lifetime, radius or weight,
	/// or no slot free or of a lower priority).
	std::uint32_t AddLight(const Light& light);
	/// Puts the light's fields into the slot and follows its object from there.
	std::uint32_t SetLight(std::uint32_t slot, const Light& light);
	/// The live light of that id, for changes in place; null for none.
	Light* GetLight(std::uint32_t id);
	/// Once per drawn frame: ages, fades, places and sends every slot.
	void Update(Shader::IProgramObject* program = nullptr);

	std::uint32_t GetBaseLight() const { return baseLight; }
	std::uint32_t GetMaxLights() const { return maxLights; }
	std::uint32_t GetNumLights() const { return numLights; }

	/// Where tracked objects are drawn; their simulation position without it.
	const CObjectDrawPositions* drawPositions = nullptr;

private:
	bool IsVisible(const float4& pos, const Light& light) const;

	std::vector<std::unique_ptr<Light>> lights;
	std::uint32_t baseLight = 0;
	std::uint32_t maxLights = 0;
	std::uint32_t numLights = 0;
	std::uint32_t nextLightID = 0;
};
} // namespace GL
