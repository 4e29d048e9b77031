// The cube maps that model, terrain and grass shading sample for image-based
// light: the environment reflection (sky and terrain around the camera, one face
// per frame), the sky reflection (sky alone, when the map asks for it) and the
// specular lobe around the sun (one texel row of two faces per sun move). One
// process-wide handler, `cubeMapHandler`, initialised once per game and freed
// when the game ends; beside it the fixed debug cube. Main thread with the GL
// context. Unsynced: nothing here writes simulation state.
#pragma once

#include "Rendering/GL/FBO.h"
#include "Rendering/GL/VBO.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <vector>

struct SEnvDrawHooks;

namespace Shader {
class IProgramObject;
} // namespace Shader

class CubeMapHandler {
public:
	CubeMapHandler();
	~CubeMapHandler();
	CubeMapHandler(const CubeMapHandler&) = delete;
	CubeMapHandler& operator=(const CubeMapHandler&) = delete;

	/// Makes all three textures and the framebuffer; false (everything freed) without framebuffers.
	bool Init();
	void Free();

	/// Renders the next face of the reflection schedule through the environment's passes;
	/// nothing after a failed Init.
	void UpdateReflectionTexture(const SEnvDrawHooks& env);
	/// Recomputes the next row of the next pair of specular faces; nothing after a failed Init.
	void UpdateSpecularTexture();

	void CreateReflectionFace(const SEnvDrawHooks& env, std::uint32_t glFace, bool skyOnly);
	void CreateSpecularFace(std::uint32_t glFace, std::uint32_t size, const float3& cdir, const float3& xdif,
	                        const float3& ydif);
	void UpdateSpecularFace(std::uint32_t glFace, std::uint32_t size, const float3& cdir, const float3& xdif,
	                        const float3& ydif, std::uint32_t y, std::uint8_t* buf);
	/// One row of size RGBA8 texels into buf (4 bytes a texel); allocates nothing.
	void CreateSpecularFacePart(std::uint32_t glFace, std::uint32_t size, const float3& cdir, const float3& xdif,
	                            const float3& ydif, std::uint32_t y, std::uint8_t* buf) const;

	std::uint32_t GetEnvReflectionTextureID() const { return envReflectionTexID; }
	std::uint32_t GetSkyReflectionTextureID() const { return skyReflectionTexID; }
	std::uint32_t GetSpecularTextureID() const { return specularTexID; }
	std::uint32_t GetReflectionTextureSize() const { return reflectionTexSize; }
	std::uint32_t GetSpecularTextureSize() const { return specularTexSize; }
	std::uint32_t GetReflectionStep() const { return reflectionStep; }
	std::uint32_t GetSpecularStep() const { return specularStep; }

	/// Per face: the view direction and two axis vectors; the face camera's right is -a, its up -b.
	struct SFaceDirs {
		float3 d;
		float3 a;
		float3 b;
	};
	/// Per face: the direction of texel (0, 0)'s corner, the step along a row and down the rows.
	struct SSpecularFace {
		float3 c;
		float3 x;
		float3 y;
	};
	static const std::array<SFaceDirs, 6> faceDirs;
	static const std::array<SSpecularFace, 6> specularFaces;

private:
	void MakeReflectionCube(std::uint32_t& texID, bool mipmaps) const;

	std::uint32_t envReflectionTexID = 0;
	std::uint32_t skyReflectionTexID = 0;
	std::uint32_t specularTexID = 0;
	std::uint32_t reflectionTexSize = 0;
	std::uint32_t specularTexSize = 0;
	std::uint32_t reflectionStep = 0;
	std::uint32_t specularStep = 0;
	bool mapSkyReflections = false;
	bool generateMipMaps = false;
	/// Whether Init succeeded and Free has not run since.
	bool ready = false;
	std::vector<std::uint8_t> specularTexRow;
	std::vector<std::uint8_t> specularTexFace;
	FBO reflectionCubeFBO;
};

extern CubeMapHandler cubeMapHandler;

/// A fixed test cube ("bitmaps/testsky.dds", else six plain colours) that replaces the
/// sky and terrain in the environment faces and becomes the sky while the debug flag is
/// set. Made on first use with the GL context current; FreeInstance releases it while the
/// context still exists (the game's end, a test's end), never a static destructor.
class DebugCubeMapTexture {
public:
	static DebugCubeMapTexture& GetInstance();
	static void FreeInstance();
	~DebugCubeMapTexture();
	DebugCubeMapTexture(const DebugCubeMapTexture&) = delete;
	DebugCubeMapTexture& operator=(const DebugCubeMapTexture&) = delete;

	/// One face (glFace a cube face target) or all six (glFace 0) around the active camera.
	void Draw(std::uint32_t glFace) const;

	std::uint32_t GetId() const { return id; }
	std::uint32_t GetSizeX() const { return sizeX; }
	std::uint32_t GetSizeY() const { return sizeY; }

private:
	DebugCubeMapTexture();

	std::uint32_t id = 0;
	std::uint32_t sizeX = 0;
	std::uint32_t sizeY = 0;
	VAO vao;
	Shader::IProgramObject* shader = nullptr;
};
