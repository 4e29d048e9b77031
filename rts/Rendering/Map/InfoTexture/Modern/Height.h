// The info texture "height": the terrain coloured in repeating height bands
// from the height-line palette, redrawn on the GPU from the map's height texture
// after the terrain changed. Owned by the handler; an event client while it
// lives. Main thread with the GL context current. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"

#include <optional>

class CHeightTexture : public CModernInfoTexture, public CEventClient {
public:
	/// Throws opengl_error when the framebuffer or the program is unusable.
	CHeightTexture();
	~CHeightTexture() override;

	bool IsUpdateNeeded() override { return updateNeeded; }
	void Update() override;

	bool WantsEvent(const std::string& eventName) override { return eventName == "UnsyncedHeightMapUpdate"; }
	void UnsyncedHeightMapUpdate(const SRectangle&) override { updateNeeded = true; }

private:
	bool updateNeeded = true;
	std::optional<GL::Texture2D> paletteTexture;
};
