// Water mode 3: the reflective water with a second image, a copy of what the
// screen shows just before the surface is drawn, and the map's shading texture as
// the depth of the water, shaded by "ARB/waterRefractTR.fp" without blending. Made
// by IWater's factory; main thread with the GL context. Unsynced.
#pragma once

#include "Rendering/Env/AdvWater.h"

class CRefractWater final : public CAdvWater {
public:
	CRefractWater() = default;
	~CRefractWater() override;

	/// The reflective part without its program, then the refraction texture and program.
	void InitResources(bool loadShader) override;
	/// The refraction texture only; the destructor releases the reflective part.
	void FreeResources() override;
	void Draw(const SEnvDrawHooks& env) override;
	int GetID() const override { return 3; }

	void LoadGfx();
	void SetupWaterDepthTex();

	std::uint32_t GetRefractTexture() const { return refractTexture; }

private:
	std::uint32_t refractTarget = 0;
	std::uint32_t refractTexture = 0;
};
