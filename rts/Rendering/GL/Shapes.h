// The engine's debug geometry: a unit wire box, solid and wire spheres and wire
// cylinders, each generated once per shape key into static buffers with its own
// vertex array and kept for the context's life, and the small shape shader that
// places and colours them. One instance, `GL::shapes`; GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/VBO.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace GL {
class Shapes {
public:
	/// The camera's view-projection matrix; installed by the game's view, the
	/// identity without one.
	using ViewProjSource = CMatrix44f (*)();

	Shapes() = default;
	~Shapes();
	Shapes(const Shapes&) = delete;
	Shapes& operator=(const Shapes&) = delete;

	/// Meshes and the shader are made on first use.
	void Init() {}
	/// Frees every mesh and the shader before the context goes; usable again afterwards.
	void Kill();

	/// The shape shader, built on the first call.
	Shader::IProgramObject* GetShader();
	/// Enables the shape shader with the camera's view-projection, the world
	/// matrix and the colour (four floats) until the token goes.
	[[nodiscard]] Shader::ShaderEnabledToken FillShaderUniforms(const CMatrix44f& worldMat, const float* color) const;
	static void EnableAttribs();
	static void DisableAttribs();

	/// With whatever program is enabled.
	void DrawWireBox();
	void DrawSolidSphere(std::uint32_t rings, std::uint32_t sectors);
	void DrawWireSphere(std::uint32_t rings, std::uint32_t sectors);
	void DrawWireCylinder(std::uint32_t divisions);
	/// With the shape shader, placed by worldMat and coloured by color (four floats).
	void DrawWireBox(const CMatrix44f& worldMat, const float* color);
	void DrawSolidSphere(std::uint32_t rings, std::uint32_t sectors, const CMatrix44f& worldMat, const float* color);
	void DrawWireSphere(std::uint32_t rings, std::uint32_t sectors, const CMatrix44f& worldMat, const float* color);
	void DrawWireCylinder(std::uint32_t divisions, const CMatrix44f& worldMat, const float* color);

	std::size_t GetNumMeshes() const { return meshes.size(); }
	/// The index count of the mesh behind the last draw (for checks and profiling).
	std::uint32_t GetLastDrawnIndices() const { return lastDrawnIndices; }

	static ViewProjSource viewProjSource;

private:
	struct SMesh {
		VBO indices{GL_ELEMENT_ARRAY_BUFFER};
		VBO vertices{GL_ARRAY_BUFFER};
		VAO vao;
		std::uint32_t numIndices = 0;
	};

	std::size_t CreateGLObjects(const std::vector<float3>& verts, const std::vector<std::uint32_t>& indcs);
	std::size_t CreateSolidSphere(std::uint32_t rings, std::uint32_t sectors);
	std::size_t CreateWireSphere(std::uint32_t rings, std::uint32_t sectors);
	std::size_t CreateWireCylinder(std::uint32_t divisions);
	void DrawMesh(std::size_t index, GLenum mode);
	void DeleteMeshes();

	std::unordered_map<std::uint64_t, std::size_t> solidSphereMeshes;
	std::unordered_map<std::uint64_t, std::size_t> wireSphereMeshes;
	std::unordered_map<std::uint32_t, std::size_t> wireCylinderMeshes;
	std::size_t wireBoxMesh = ~std::size_t(0);
	// Records own GL objects and never move: the buffers are not movable.
	std::vector<std::unique_ptr<SMesh>> meshes;
	Shader::IProgramObject* shader = nullptr;
	std::uint32_t lastDrawnIndices = 0;
};

extern Shapes shapes;
} // namespace GL
