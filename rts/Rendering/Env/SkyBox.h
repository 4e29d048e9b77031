// The sky drawn as a cube-map texture around the camera, rotated by the sky's
// axis-angle. The texture is the map's sky-box image (a cube map, or a flat
// panorama converted on the GPU once), a Lua texture, or the debug cube map.
// Made by ISky's factory and its Lua texture path; deletes only the textures it
// made itself. Main thread with the GL context. Unsynced.
#pragma once

#include "Rendering/Env/ISky.h"
#include "Rendering/GL/VBO.h"

#include <array>
#include <cstdint>

namespace Shader {
class IProgramObject;
} // namespace Shader

class CSkyBox final : public ISky {
public:
	/// The look-at target and up vector of each cube face, in the GL face order.
	struct SFaceView {
		float3 target;
		float3 up;
	};
	static constexpr std::array<SFaceView, 6> viewMatParams = {{
	    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
	    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
	    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
	    {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
	    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
	    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}},
	}};

	/// Invalid until Init.
	CSkyBox();
	/// Loads the image at path (VFS) and initialises from it; invalid when it cannot be read.
	explicit CSkyBox(const std::string& path);
	~CSkyBox() override;

	/// Adopts texID without taking it over (the caller keeps it), converting it from a
	/// panorama into a cube map (which the sky box then owns) when convertToCube.
	void Init(std::uint32_t texID, std::uint32_t xsize, std::uint32_t ysize, bool convertToCube);

	void Update() override {}
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override {}
	void Draw() override;
	/// A name of 0 removes the override.
	void SetLuaTexture(const MapTextureData& td) override;
	bool IsValid() const override { return valid; }
	std::string GetName() const override { return "SkyBox"; }

	/// The texture drawn: Lua's override when set, else the sky box's own.
	std::uint32_t GetTextureID() const { return (luaTexID != 0) ? luaTexID : texID; }
	std::uint32_t GetSizeX() const { return sizeX; }
	std::uint32_t GetSizeY() const { return sizeY; }
	/// Whether the path given to the constructor held no image a sky box can use.
	bool ImageMissing() const { return imageMissing; }

private:
	/// The cube map made from the panorama; 0 on any failure (then freed).
	std::uint32_t ConvertToCube(std::uint32_t srcTexID, std::uint32_t faceSize);

	VAO cubeVAO;
	Shader::IProgramObject* skyShader = nullptr;
	std::uint32_t texID = 0;
	std::uint32_t sizeX = 0;
	std::uint32_t sizeY = 0;
	/// Whether texID was made here (and is deleted here).
	bool ownTexture = false;
	std::uint32_t luaTexID = 0;
	std::uint32_t luaSizeX = 0;
	std::uint32_t luaSizeY = 0;
	bool valid = false;
	bool imageMissing = false;
};
