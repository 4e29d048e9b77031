// The engine's debug geometry: a unit wire box, solid and wire spheres and wire
// cylinders, each generated once per shape key into static buffers with its own
// vertex array and kept for the context's life, and the small shape shader that
// places and colours them; and instanced draws of many of them at once. One
// instance, `GL::shapes`; GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/VBO.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace GL {
/// Instanced shapes: each shape is a unit mesh placed by the matrix of the object it
/// belongs to and its own offset, scale and quarter turn, so that a caller writes an
/// object's matrix once and no product per shape; the vertex shader makes the placement
/// (object x translation(offset) x scale x turn) that the one-shape calls take whole.
enum class WireMesh : std::uint32_t { Sphere, Box, Cylinder };
/// The rows of an affine object matrix: row r is (m[r], m[4 + r], m[8 + r], m[12 + r]).
struct SObjectRows {
	float4 row[3];
};
struct SWireInstance {
	float3 offset;
	std::uint32_t object = 0;
	float3 scale;
	/// The palette entry in bits 0-7, the turn in bits 8-15: 0 none, 1 the mesh's z onto x,
	/// 2 onto y.
	std::uint32_t code = 0;
};
/// A solid sphere of 5 by 5 at a world position.
struct SMarkerInstance {
	float3 pos;
	/// The palette entry in bits 0-7, the radius in bits 8-15.
	std::uint32_t code = 0;
};
/// Consecutive instances of one mesh; runs are drawn in order, so shapes blend as they come.
struct SInstanceRun {
	WireMesh mesh = WireMesh::Sphere;
	std::uint32_t count = 0;
};
/// Meshes of the instanced wire draws: spheres of 20 by 20, cylinders of 20 divisions.
constexpr std::uint32_t InstancedSphereDivisions = 20;
constexpr std::uint32_t InstancedCylinderDivisions = 20;
constexpr std::size_t InstancePaletteSize = 160;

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

	/// The wire shapes in one multi-draw, runs in order, placed by their objects' rows, with
	/// the camera's view-projection; colours from `palette` (at most InstancePaletteSize).
	void DrawWireInstances(std::span<const SObjectRows> objects, std::span<const SWireInstance> shapes,
	                       std::span<const SInstanceRun> runs, std::span<const float4> palette);
	/// The markers in one instanced draw of the 5 by 5 solid sphere.
	void DrawMarkerInstances(std::span<const SMarkerInstance> markers, std::span<const float4> palette);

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

	/// The three wire meshes in one vertex array, and the instance buffers; made on first use.
	struct SInstanced {
		VBO vertices{GL_ARRAY_BUFFER};
		VBO indices{GL_ELEMENT_ARRAY_BUFFER};
		VBO instances{GL_ARRAY_BUFFER};
		VBO objects{GL_ARRAY_BUFFER};
		VBO commands{GL_ARRAY_BUFFER};
		VAO vao;
		VBO markerVertices{GL_ARRAY_BUFFER};
		VBO markerIndices{GL_ELEMENT_ARRAY_BUFFER};
		VBO markerInstances{GL_ARRAY_BUFFER};
		VAO markerVao;
		std::uint32_t markerIndexCount = 0;
		GLuint objectTexture = 0;
		/// firstIndex, count and baseVertex of each WireMesh.
		std::uint32_t first[3] = {}, count[3] = {}, base[3] = {};
		Shader::IProgramObject* shader = nullptr;
	};
	SInstanced& Instanced();
	Shader::IProgramObject* InstancedShader(bool markers, std::span<const float4> palette);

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
	std::unique_ptr<SInstanced> instanced;
	std::uint32_t lastDrawnIndices = 0;
};

extern Shapes shapes;
} // namespace GL
