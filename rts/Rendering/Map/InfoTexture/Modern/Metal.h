// The info textures "metal" (the metal map's amount per square, uploaded again
// after a change) and "metalextraction" (the claimed extraction depth × 800
// where the viewer's ally team has line of sight, recomputed every thirtieth
// update). Owned by the handler. Main thread with the GL context current.
// Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"

class CMetalTexture : public CModernInfoTexture, public CEventClient {
public:
	CMetalTexture();
	~CMetalTexture() override;

	bool IsUpdateNeeded() override { return updateNeeded; }
	void Update() override;

	bool WantsEvent(const std::string& eventName) override { return eventName == "MetalMapChanged"; }
	void MetalMapChanged(int, int) override { updateNeeded = true; }

private:
	bool updateNeeded = true;
};

class CMetalExtractionTexture : public CModernInfoTexture {
public:
	/// Throws opengl_error when the framebuffer or the program is unusable.
	explicit CMetalExtractionTexture(IInfoTextureHandler& handler);
	~CMetalExtractionTexture() override;

	/// True on the first call and on every thirtieth after it.
	bool IsUpdateNeeded() override { return (updateCounter++ % 30) == 0; }
	void Update() override;

private:
	IInfoTextureHandler& handler;
	int updateCounter = 0;
};
