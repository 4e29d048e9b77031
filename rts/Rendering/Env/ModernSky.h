// The shader sky for maps without a sky-box image: the sky's colours, the sun and
// the clouds computed per pixel from the atmosphere values, one attribute-less
// cube around the view. A full program for the main view and a simplified one
// for reflections, refractions and cube-map faces. Made by ISky's factory; main
// thread with the GL context. Unsynced.
#pragma once

#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/GL/VBO.h"

#include <array>

namespace Shader {
class IProgramObject;
} // namespace Shader

class CModernSky final : public ISky {
public:
	/// Never throws for shader problems: they leave the sky invalid. The draw mode is the
	/// game's, asked at each draw.
	explicit CModernSky(int (*gameDrawMode)() = SEnvDrawHooks().gameDrawMode);
	~CModernSky() override;

	void Update() override {}
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override {}
	void Draw() override;
	bool IsValid() const override { return valid; }
	std::string GetName() const override { return "ModernSky"; }

	/// The program the current draw mode uses: 0 in the normal view, 1 in every other pass.
	Shader::IProgramObject* CurrentProgram() const;

private:
	int (*gameDrawMode)();
	VAO cubeVAO;
	std::array<Shader::IProgramObject*, 2> skyPrograms = {};
	bool valid = true;
};
