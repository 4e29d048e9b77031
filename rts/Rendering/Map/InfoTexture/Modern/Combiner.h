// The info texture "info": the picture of the current overlay mode, drawn each
// update by the mode's program (from a Lua shader definition) over the map's
// part of a power-of-two texture and blended over the previous picture. The
// handler switches its mode and hands its texture to the ground. Owned by the
// handler. Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"
#include "System/float4.h"

#include <cstdint>
#include <string>

class CInfoTextureCombiner : public CModernInfoTexture {
public:
	/// Throws opengl_error when the framebuffer is incomplete.
	CInfoTextureCombiner();
	~CInfoTextureCombiner() override;

	bool IsUpdateNeeded() override { return !disabled; }
	void Update() override;

	void SwitchMode(const std::string& mode);
	/// Clears first when asked; then loads the file's definition unless file is empty.
	bool CreateShader(const std::string& file, bool clear, const float4& clearColor);

	bool IsDisabled() const { return disabled; }
	const std::string& GetMode() const { return curMode; }
	/// Where definitions' "$info:<name>" textures are looked up; null: nowhere.
	void SetTextureLookup(IInfoTextureHandler* handler) { lookup = handler; }

	/// 32-bit djb2 of the name's bytes.
	static uint32_t HashMode(const std::string& name);
	/// The quad's upper right corner in clip space: the map's part of the texture.
	static float2 QuadCorner();

private:
	void Clear(const float4& color);
	bool LoadDefinition(const std::string& file);

	bool disabled = true;
	std::string curMode;
	IInfoTextureHandler* lookup = nullptr;
};
