// The info texture "radar": red where the viewer's ally team has radar cover,
// green where a jammed square is in its line of sight (the "los" texture's value
// there). Both maps go up unchanged into 16-bit staging textures; the GPU
// thresholds them. Owned by the handler. Main thread with the GL context current.
// Unsynced.
#pragma once

#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"

#include <optional>

class CRadarTexture : public CModernInfoTexture {
public:
	/// Throws opengl_error when the framebuffer, the program or a staging texture is unusable.
	explicit CRadarTexture(IInfoTextureHandler& handler);
	~CRadarTexture() override;

	bool IsUpdateNeeded() override { return true; }
	void Update() override;

private:
	IInfoTextureHandler& handler;
	std::optional<GL::Texture2D> radarStagingTexture;
	std::optional<GL::Texture2D> jammerStagingTexture;
};
