#include "Rendering/GL/Shapes.h"

#include "Rendering/Shaders/ShaderHandler.h"

#include <cmath>

namespace GL {
Shapes shapes;
Shapes::ViewProjSource Shapes::viewProjSource = nullptr;

namespace {
	constexpr const char* ShaderClass = "[GL::Shapes]";
	constexpr std::size_t NoMesh = ~std::size_t(0);

	std::uint64_t SphereKey(std::uint32_t rings, std::uint32_t sectors)
	{
		return (std::uint64_t(rings) << 32) | sectors;
	}

	std::vector<float3> SphereVertices(std::uint32_t rings, std::uint32_t sectors)
	{
		std::vector<float3> verts;
		verts.reserve(std::size_t(rings + 1) * sectors);
		const float ringStep = 3.1415927f / static_cast<float>(rings);
		const float sectorStep = 6.2831855f / static_cast<float>(sectors);
		for (std::uint32_t r = 0; r <= rings; r++) {
			const float theta = ringStep * static_cast<float>(r);
			for (std::uint32_t s = 0; s < sectors; s++) {
				const float phi = sectorStep * static_cast<float>(s);
				verts.emplace_back(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
			}
		}
		return verts;
	}

	struct SSphereBands {
		std::uint32_t rings;
		std::uint32_t sectors;
		bool Present() const { return rings >= 3 && sectors > 0; }
	};
} // namespace

Shapes::~Shapes()
{
	DeleteMeshes();
}

void Shapes::DeleteMeshes()
{
	for (std::unique_ptr<SMesh>& mesh : meshes) {
		mesh->vao.Delete();
		mesh->vertices.Delete();
		mesh->indices.Delete();
	}
	meshes.clear();
}

void Shapes::Kill()
{
	solidSphereMeshes.clear();
	wireSphereMeshes.clear();
	wireCylinderMeshes.clear();
	wireBoxMesh = NoMesh;
	DeleteMeshes();
	if (shader != nullptr)
		CShaderHandler::GetInstance()->ReleaseProgramObjects(ShaderClass);
	shader = nullptr;
}

Shader::IProgramObject* Shapes::GetShader()
{
	if (shader != nullptr)
		return shader;
	CShaderHandler* handler = CShaderHandler::GetInstance();
	shader = handler->CreateProgramObject(ShaderClass, "Default");
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ShapesVertProg.glsl", "", GL_VERTEX_SHADER));
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ShapesFragProg.glsl", "", GL_FRAGMENT_SHADER));
	shader->BindAttribLocation("vertexPos", 0);
	shader->Link();
	shader->Enable();
	const CMatrix44f identity;
	shader->SetUniform("meshColor", 0.0f, 0.0f, 0.0f, 0.0f);
	shader->SetUniformMatrix4x4("viewProjMat", false, identity.m);
	shader->SetUniformMatrix4x4("worldMat", false, identity.m);
	shader->Disable();
	shader->Validate();
	return shader;
}

Shader::ShaderEnabledToken Shapes::FillShaderUniforms(const CMatrix44f& worldMat, const float* color) const
{
	Shader::IProgramObject* program = shapes.GetShader();
	// The uniforms go to the bound program; the token binds it again and owns the unbind.
	program->Enable();
	program->SetUniform("meshColor", color[0], color[1], color[2], color[3]);
	const CMatrix44f viewProj = (viewProjSource != nullptr) ? viewProjSource() : CMatrix44f();
	program->SetUniformMatrix4x4("viewProjMat", false, viewProj.m);
	program->SetUniformMatrix4x4("worldMat", false, worldMat.m);
	return Shader::ShaderEnabledToken(program);
}

void Shapes::EnableAttribs()
{
	glEnableVertexAttribArray(0);
	glVertexAttribDivisor(0, 0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(float3), nullptr);
}

void Shapes::DisableAttribs()
{
	glDisableVertexAttribArray(0);
	glVertexAttribDivisor(0, 0);
}

std::size_t Shapes::CreateGLObjects(const std::vector<float3>& verts, const std::vector<std::uint32_t>& indcs)
{
	meshes.push_back(std::make_unique<SMesh>());
	SMesh& mesh = *meshes.back();
	mesh.numIndices = static_cast<std::uint32_t>(indcs.size());
	mesh.vao.Bind();
	mesh.vertices.Bind();
	mesh.vertices.New(static_cast<GLsizeiptr>(verts.size() * sizeof(float3)), GL_STATIC_DRAW, verts.data());
	// Bound while the vertex array is: the vertex array records it.
	mesh.indices.Bind();
	mesh.indices.New(static_cast<GLsizeiptr>(indcs.size() * sizeof(std::uint32_t)), GL_STATIC_DRAW, indcs.data());
	EnableAttribs();
	mesh.vao.Unbind();
	mesh.vertices.Unbind();
	mesh.indices.Unbind();
	DisableAttribs();
	return meshes.size() - 1;
}

std::size_t Shapes::CreateSolidSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const std::vector<float3> verts = SphereVertices(rings, sectors);
	std::vector<std::uint32_t> indcs;
	const auto next = [sectors](std::uint32_t k) { return (k + 1) % sectors; };
	for (std::uint32_t k = 0; k <= sectors; k++)
		indcs.insert(indcs.end(), {0, sectors + k % sectors, sectors + next(k)});
	if (SSphereBands{rings, sectors}.Present()) {
		for (std::uint32_t i = 2; i <= rings - 1; i++) {
			const std::uint32_t a = (i - 1) * sectors;
			const std::uint32_t b = i * sectors;
			for (std::uint32_t k = 0; k < sectors; k++) {
				indcs.insert(indcs.end(), {a + k, b + k, a + next(k)});
				indcs.insert(indcs.end(), {a + next(k), b + next(k), b + k});
			}
		}
	}
	const auto last = static_cast<std::uint32_t>(verts.size() - 1);
	const std::uint32_t c = (rings - 1) * sectors;
	for (std::uint32_t k = 0; k <= sectors; k++)
		indcs.insert(indcs.end(), {last, c + k % sectors, c + next(k)});
	const std::size_t index = CreateGLObjects(verts, indcs);
	solidSphereMeshes.emplace(SphereKey(rings, sectors), index);
	return index;
}

std::size_t Shapes::CreateWireSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const std::vector<float3> verts = SphereVertices(rings, sectors);
	std::vector<std::uint32_t> indcs;
	const auto next = [sectors](std::uint32_t k) { return (k + 1) % sectors; };
	for (std::uint32_t k = 0; k <= sectors; k++) {
		const std::uint32_t b = sectors + k % sectors;
		const std::uint32_t c = sectors + next(k);
		indcs.insert(indcs.end(), {0, b, b, c, c, 0});
	}
	const auto last = static_cast<std::uint32_t>(verts.size() - 1);
	const std::uint32_t cap = (rings - 1) * sectors;
	for (std::uint32_t k = 1; k <= sectors + 1; k++) {
		const std::uint32_t f = cap + (k - 1) % sectors;
		const std::uint32_t c = cap + k % sectors;
		indcs.insert(indcs.end(), {last, f, f, c, c, last});
	}
	if (SSphereBands{rings, sectors}.Present()) {
		for (std::uint32_t i = 2; i <= rings - 1; i++) {
			const std::uint32_t a = (i - 1) * sectors;
			const std::uint32_t b = i * sectors;
			for (std::uint32_t k = 0; k < sectors; k++)
				indcs.insert(indcs.end(),
				             {a + k, b + k, b + k, b + next(k), b + next(k), a + next(k), a + next(k), a + k});
		}
	}
	const std::size_t index = CreateGLObjects(verts, indcs);
	wireSphereMeshes.emplace(SphereKey(rings, sectors), index);
	return index;
}

std::size_t Shapes::CreateWireCylinder(std::uint32_t divisions)
{
	const std::uint32_t d = divisions;
	std::vector<float3> verts(2 * std::size_t(d) + 2);
	verts[1] = float3(0.0f, 0.0f, 1.0f);
	std::vector<std::uint32_t> indcs;
	if (d > 0) {
		for (std::uint32_t v = 2; v <= d + 1; v++) {
			// The angle is taken from the vertex index itself, as the mesh always had it.
			const float a = 6.2831855f * static_cast<float>(v) / static_cast<float>(d);
			verts[v] = float3(std::cos(a), std::sin(a), 0.0f);
			verts[d + v] = float3(std::cos(a), std::sin(a), 1.0f);
		}
		const auto next = [d](std::uint32_t v) { return (v - 1) % d + 2; };
		for (std::uint32_t i = 0; i < d; i++) {
			const std::uint32_t v = i + 2;
			indcs.insert(indcs.end(), {0, v, v, next(v), next(v), 0});
		}
		for (std::uint32_t i = 0; i < d; i++) {
			const std::uint32_t v = i + 2;
			indcs.insert(indcs.end(), {1, d + v, d + v, d + next(v), d + next(v), 1});
		}
		for (std::uint32_t v = 2; v <= d + 1; v++)
			indcs.insert(indcs.end(), {v, d + v, d + v, d + next(v), d + next(v), next(v), next(v), v});
	}
	const std::size_t index = CreateGLObjects(verts, indcs);
	wireCylinderMeshes.emplace(divisions, index);
	return index;
}

void Shapes::DrawMesh(std::size_t index, GLenum mode)
{
	const SMesh& mesh = *meshes[index];
	lastDrawnIndices = mesh.numIndices;
	mesh.vao.Bind();
	glDrawElements(mode, static_cast<GLsizei>(mesh.numIndices), GL_UNSIGNED_INT, nullptr);
	mesh.vao.Unbind();
}

void Shapes::DrawWireBox()
{
	if (wireBoxMesh == NoMesh) {
		const std::vector<float3> verts = {
		    {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f},
		    {-0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, -0.5f},
		};
		constexpr std::uint32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
		                                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
		std::vector<std::uint32_t> indcs;
		for (const auto& f : faces)
			indcs.insert(indcs.end(), {f[0], f[1], f[1], f[2], f[2], f[3], f[3], f[0]});
		wireBoxMesh = CreateGLObjects(verts, indcs);
	}
	DrawMesh(wireBoxMesh, GL_LINES);
}

void Shapes::DrawSolidSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const auto it = solidSphereMeshes.find(SphereKey(rings, sectors));
	DrawMesh((it != solidSphereMeshes.end()) ? it->second : CreateSolidSphere(rings, sectors), GL_TRIANGLES);
}

void Shapes::DrawWireSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const auto it = wireSphereMeshes.find(SphereKey(rings, sectors));
	DrawMesh((it != wireSphereMeshes.end()) ? it->second : CreateWireSphere(rings, sectors), GL_LINES);
}

void Shapes::DrawWireCylinder(std::uint32_t divisions)
{
	const auto it = wireCylinderMeshes.find(divisions);
	DrawMesh((it != wireCylinderMeshes.end()) ? it->second : CreateWireCylinder(divisions), GL_LINES);
}

void Shapes::DrawWireBox(const CMatrix44f& worldMat, const float* color)
{
	const Shader::ShaderEnabledToken token = FillShaderUniforms(worldMat, color);
	DrawWireBox();
}

void Shapes::DrawSolidSphere(std::uint32_t rings, std::uint32_t sectors, const CMatrix44f& worldMat, const float* color)
{
	const Shader::ShaderEnabledToken token = FillShaderUniforms(worldMat, color);
	DrawSolidSphere(rings, sectors);
}

void Shapes::DrawWireSphere(std::uint32_t rings, std::uint32_t sectors, const CMatrix44f& worldMat, const float* color)
{
	const Shader::ShaderEnabledToken token = FillShaderUniforms(worldMat, color);
	DrawWireSphere(rings, sectors);
}

void Shapes::DrawWireCylinder(std::uint32_t divisions, const CMatrix44f& worldMat, const float* color)
{
	const Shader::ShaderEnabledToken token = FillShaderUniforms(worldMat, color);
	DrawWireCylinder(divisions);
}
} // namespace GL
