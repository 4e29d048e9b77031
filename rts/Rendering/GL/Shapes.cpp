/*
 * Builds debug meshes as vertex and index lists on the CPU, uploads them to static buffers and
 * draws them as lines or triangles. A one-shape draw looks its mesh up by tessellation, creates it
 * on a miss and hands its index in `meshes` to DrawMesh; the overloads taking a matrix and colour
 * first hold a token that keeps the shape shader bound. The instanced draws go another way:
 * InstancedShader makes the shared buffers and program, then per-call instance data is streamed in
 * and drawn together. Kill has to run while the GL context is current, and empties the lookups
 * together with the meshes, so a later draw builds afresh.
 */
#include "Rendering/GL/Shapes.h"

#include "Rendering/Shaders/ShaderHandler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace GL {
Shapes shapes;
Shapes::ViewProjSource Shapes::viewProjSource = nullptr;

namespace {
	constexpr const char* ShaderClass = "[GL::Shapes]";
	// Marks the wire box as not built yet. It has to equal the initial value of wireBoxMesh in the
	// class, or the first DrawWireBox would take that value for an index into `meshes`.
	constexpr std::size_t NoMesh = ~std::size_t(0);

	// Rings fill the high 32 bits and sectors the low 32, so no two pairs collide and order
	// counts: (20, 10) gives 85899345930, a different key from (10, 20).
	std::uint64_t SphereKey(std::uint32_t rings, std::uint32_t sectors)
	{
		return (std::uint64_t(rings) << 32) | sectors;
	}

	// Vertex s of ring r sits at index r * sectors + s, which the index builders rely on. Rings
	// run from the +z pole to the -z pole inclusive, and a pole is stored once per sector: 5 by 5
	// gives 6 * 5 = 30 vertices, the first five all at +z. No seam column is stored, so users wrap
	// the sector number. Both counts must be at least 1.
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

	// Tells whether quads lie between the two pole caps. The caps use ring 1 and ring rings - 1;
	// with 2 rings these are the same ring and nothing is left between. The test also shields the
	// band loops, whose unsigned bound rings - 1 would wrap to 4294967295 for 0 rings.
	struct SSphereBands {
		std::uint32_t rings;
		std::uint32_t sectors;
		bool Present() const { return rings >= 3 && sectors > 0; }
	};

	// Indices count from the first entry of `verts`, so geometries can be joined without rewriting
	// them as long as the draw supplies a base vertex.
	struct SGeometry {
		std::vector<float3> verts;
		std::vector<std::uint32_t> indcs;
	};

	// Triangle list: a fan around vertex 0, two triangles per quad in between, and a fan around
	// the last vertex. The result holds 6 * (sectors + 1) + 6 * sectors * (rings - 2) indices from
	// 3 rings up, so 5 by 5 gives 36 + 90 = 126.
	SGeometry SolidSphereGeometry(std::uint32_t rings, std::uint32_t sectors)
	{
		std::vector<float3> verts = SphereVertices(rings, sectors);
		std::vector<std::uint32_t> indcs;
		const auto next = [sectors](std::uint32_t k) { return (k + 1) % sectors; };
		// The bound is inclusive, so the fan's last triangle repeats its first; the modulo keeps k
		// == sectors inside ring 1. Index counts reported through GetLastDrawnIndices include this
		// repeat.
		for (std::uint32_t k = 0; k <= sectors; k++)
			indcs.insert(indcs.end(), {0, sectors + k % sectors, sectors + next(k)});
		if (SSphereBands{rings, sectors}.Present()) {
			for (std::uint32_t i = 2; i <= rings - 1; i++) {
				// `a` starts the upper ring of the band and `b` the lower. With 5 sectors, i = 2
				// and k = 4 give a = 5, b = 10 and the triangles {9, 14, 5} and {5, 10, 14}:
				// next(4) is 0, which closes the ring.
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
		return {std::move(verts), std::move(indcs)};
	}

	// Line list over the same vertices as the solid sphere: pairs of indices, three edges per cap
	// triangle and four per quad. Edges shared by neighbours are listed by both. A 20 by 20 sphere
	// has 2 * 21 * 6 + 18 * 20 * 8 = 3132 indices.
	SGeometry WireSphereGeometry(std::uint32_t rings, std::uint32_t sectors)
	{
		std::vector<float3> verts = SphereVertices(rings, sectors);
		std::vector<std::uint32_t> indcs;
		const auto next = [sectors](std::uint32_t k) { return (k + 1) % sectors; };
		for (std::uint32_t k = 0; k <= sectors; k++) {
			const std::uint32_t b = sectors + k % sectors;
			const std::uint32_t c = sectors + next(k);
			indcs.insert(indcs.end(), {0, b, b, c, c, 0});
		}
		const auto last = static_cast<std::uint32_t>(verts.size() - 1);
		const std::uint32_t cap = (rings - 1) * sectors;
		// Counting from 1 shifts both modulos by one but visits the same triangles as the top cap
		// loop: k = 1 joins sectors 0 and 1, and k = sectors + 1 does so again.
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
		return {std::move(verts), std::move(indcs)};
	}

	// Vertices 0 and 1 are the hubs of the base and the top circle, 2 to d + 1 the base rim and d
	// + 2 to 2d + 1 the top rim, so adding d to a base rim index gives the vertex above it.
	// Spokes, rims and sides come to 20 * d indices, 400 for 20 divisions. Zero divisions leave
	// two vertices and no indices, and skip the divisions by d.
	SGeometry WireCylinderGeometry(std::uint32_t divisions)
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
			// Steps along the base rim and wraps: for d = 20, 2 goes to 3 and 21 goes back to 2.
			// For the top rim d is added after the step, since the wrap works on base indices.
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
		return {std::move(verts), std::move(indcs)};
	}

	// Corners 0 to 3 form the y = -0.5 face and 4 to 7 the face above it in the same order. Each
	// of the six faces is outlined as four lines, so an edge is listed by both faces that meet
	// there: 48 indices.
	SGeometry WireBoxGeometry()
	{
		std::vector<float3> verts = {
		    {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f},
		    {-0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, -0.5f},
		};
		constexpr std::uint32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
		                                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
		std::vector<std::uint32_t> indcs;
		for (const auto& f : faces)
			indcs.insert(indcs.end(), {f[0], f[1], f[1], f[2], f[2], f[3], f[3], f[0]});
		return {std::move(verts), std::move(indcs)};
	}
} // namespace

// After Kill this finds nothing to free and makes no GL calls of its own, which matters for the
// global instance, destroyed at program exit.
Shapes::~Shapes()
{
	DeleteMeshes();
}

// Frees GL objects but leaves the lookup maps and wireBoxMesh alone; they hold indices into
// `meshes`, so a caller that goes on using the object must reset them too, as Kill does.
void Shapes::DeleteMeshes()
{
	if (instanced != nullptr) {
		SInstanced& i = *instanced;
		for (VBO* b : {&i.vertices, &i.indices, &i.instances, &i.objects, &i.commands, &i.markerVertices,
		               &i.markerIndices, &i.markerInstances})
			b->Delete();
		i.vao.Delete();
		i.markerVao.Delete();
		if (i.objectTexture != 0)
			glDeleteTextures(1, &i.objectTexture);
		instanced.reset();
	}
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

namespace {
	// Instance attributes: offset (1), object (2), scale (3), code (4); markers feed 1 and 4.
	void InstanceAttribs(GLsizei stride, bool wire)
	{
		glEnableVertexAttribArray(1);
		glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
		glVertexAttribDivisor(1, 1);
		const GLintptr codeAt = wire ? offsetof(SWireInstance, code) : offsetof(SMarkerInstance, code);
		glEnableVertexAttribArray(4);
		glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<const void*>(codeAt));
		glVertexAttribDivisor(4, 1);
		if (!wire)
			return;
		glEnableVertexAttribArray(2);
		glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, stride,
		                       reinterpret_cast<const void*>(offsetof(SWireInstance, object)));
		glVertexAttribDivisor(2, 1);
		glEnableVertexAttribArray(3);
		glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride,
		                      reinterpret_cast<const void*>(offsetof(SWireInstance, scale)));
		glVertexAttribDivisor(3, 1);
	}

	// Replaces the buffer's whole contents. The attribute pointers are not set again after an
	// upload to an instance buffer, so the buffer must keep the GL name its vertex array recorded.
	void Upload(VBO& buffer, std::size_t bytes, const void* data)
	{
		buffer.Bind();
		buffer.New(static_cast<GLsizeiptr>(bytes), GL_STREAM_DRAW, data);
		buffer.Unbind();
	}
} // namespace

Shapes::SInstanced& Shapes::Instanced()
{
	if (instanced != nullptr)
		return *instanced;
	instanced = std::make_unique<SInstanced>();
	SInstanced& i = *instanced;
	SGeometry all;
	// The order has to match the WireMesh enumerators, because a run's mesh value indexes first,
	// count and base directly.
	const SGeometry parts[3] = {WireSphereGeometry(InstancedSphereDivisions, InstancedSphereDivisions),
	                            WireBoxGeometry(), WireCylinderGeometry(InstancedCylinderDivisions)};
	// Indices are appended unchanged and base[m] shifts them at draw time. The sphere gets first
	// 0, count 3132, base 0; the box first 3132, count 48, base 420; the cylinder first 3180,
	// count 400, base 428.
	for (int m = 0; m < 3; ++m) {
		i.first[m] = static_cast<std::uint32_t>(all.indcs.size());
		i.count[m] = static_cast<std::uint32_t>(parts[m].indcs.size());
		i.base[m] = static_cast<std::uint32_t>(all.verts.size());
		all.verts.insert(all.verts.end(), parts[m].verts.begin(), parts[m].verts.end());
		all.indcs.insert(all.indcs.end(), parts[m].indcs.begin(), parts[m].indcs.end());
	}
	const SGeometry marker = SolidSphereGeometry(5, 5);
	i.markerIndexCount = static_cast<std::uint32_t>(marker.indcs.size());
	// An instance buffer must exist for the vertex arrays to record it.
	const struct {
		VAO& vao;
		VBO& vertices;
		VBO& indices;
		VBO& instances;
		const SGeometry& g;
		GLsizei stride;
		bool wire;
	} sets[] = {
	    {i.vao, i.vertices, i.indices, i.instances, all, sizeof(SWireInstance), true},
	    {i.markerVao, i.markerVertices, i.markerIndices, i.markerInstances, marker, sizeof(SMarkerInstance), false}};
	for (const auto& set : sets) {
		set.vao.Bind();
		set.vertices.Bind();
		set.vertices.New(static_cast<GLsizeiptr>(set.g.verts.size() * sizeof(float3)), GL_STATIC_DRAW,
		                 set.g.verts.data());
		EnableAttribs();
		set.indices.Bind();
		set.indices.New(static_cast<GLsizeiptr>(set.g.indcs.size() * sizeof(std::uint32_t)), GL_STATIC_DRAW,
		                set.g.indcs.data());
		set.instances.Bind();
		// Room for a single instance without data; the draws replace it with their own.
		set.instances.New(set.stride, GL_STREAM_DRAW, nullptr);
		InstanceAttribs(set.stride, set.wire);
		// The vertex array is unbound first: the element buffer binding is part of its state, and
		// unbinding the indices while it is bound would detach them from it.
		set.vao.Unbind();
		set.vertices.Unbind();
		set.indices.Unbind();
		set.instances.Unbind();
	}
	glGenTextures(1, &i.objectTexture);
	return i;
}

// Returns the program enabled and with its uniforms set; the caller's token takes care of the
// unbind. It also guarantees that `instanced` exists, which both instanced draws rely on when they
// dereference it afterwards.
Shader::IProgramObject* Shapes::InstancedShader(bool markers, std::span<const float4> palette)
{
	SInstanced& i = Instanced();
	if (i.shader == nullptr) {
		CShaderHandler* handler = CShaderHandler::GetInstance();
		i.shader = handler->CreateProgramObject(ShaderClass, "Instanced");
		i.shader->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/ShapesInstancedVertProg.glsl", "", GL_VERTEX_SHADER));
		i.shader->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/ShapesInstancedFragProg.glsl", "", GL_FRAGMENT_SHADER));
		// Locations take effect at link time, so they are set before Link, and they must agree
		// with the numbers in EnableAttribs and InstanceAttribs.
		i.shader->BindAttribLocation("vertexPos", 0);
		i.shader->BindAttribLocation("instOffset", 1);
		i.shader->BindAttribLocation("instObject", 2);
		i.shader->BindAttribLocation("instScale", 3);
		i.shader->BindAttribLocation("instCode", 4);
		i.shader->Link();
		i.shader->Validate();
	}
	Shader::IProgramObject* program = i.shader;
	program->Enable();
	const CMatrix44f viewProj = (viewProjSource != nullptr) ? viewProjSource() : CMatrix44f();
	program->SetUniformMatrix4x4("viewProjMat", false, viewProj.m);
	program->SetUniform("markers", markers ? 1 : 0);
	// A texture unit number: DrawWireInstances binds the object rows to unit 0 to match.
	program->SetUniform("objectRows", 0);
	// Entries past the limit are dropped, so 200 colours upload the first 160. An instance's code
	// has eight bits for its entry and could name a higher one; callers have to keep it within
	// what was uploaded.
	const std::size_t n = std::min(palette.size(), InstancePaletteSize);
	program->SetUniform4v(program->GetUniformState("palette"), static_cast<int>(n), &palette.data()->x);
	return program;
}

// Here `shapes` is the instance list and hides the global of that name. The run counts should add
// up to its size and each instance's object number should lie within `objects`; neither is
// checked.
void Shapes::DrawWireInstances(std::span<const SObjectRows> objects, std::span<const SWireInstance> shapes,
                               std::span<const SInstanceRun> runs, std::span<const float4> palette)
{
	if (shapes.empty() || objects.empty())
		return;
	Shader::IProgramObject* program = InstancedShader(false, palette);
	const Shader::ShaderEnabledToken token(program);
	SInstanced& i = *instanced;
	Upload(i.instances, shapes.size_bytes(), shapes.data());
	Upload(i.objects, objects.size_bytes(), objects.data());
	// Field order and size are fixed by OpenGL's indirect indexed draw command, and the stride of
	// 0 in the draw call means these records are tightly packed.
	struct SCommand {
		std::uint32_t count, instanceCount, firstIndex, baseVertex, baseInstance;
	};
	std::vector<SCommand> commands;
	commands.reserve(runs.size());
	// Number of instances before the current run, passed as its base instance so that it reads its
	// own part of the buffer. Runs of 3 spheres and 2 boxes give {3132, 3, 0, 0, 0} and {48, 2,
	// 3132, 420, 3}.
	std::uint32_t at = 0;
	for (const SInstanceRun& run : runs) {
		const auto m = static_cast<std::size_t>(run.mesh);
		commands.push_back({i.count[m], run.count, i.first[m], i.base[m], at});
		at += run.count;
	}
	// The caller's active unit is put back at the end; the buffer texture binding of unit 0 is
	// left at zero, not restored.
	GLint activeUnit = GL_TEXTURE0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_BUFFER, i.objectTexture);
	// Exposes the buffer as four-float texels, one per matrix row, so object n occupies texels 3n
	// to 3n + 2.
	glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, i.objects.bufferId);
	// Filled as an array buffer (the buffer wrapper knows no indirect target), read as the
	// indirect one.
	Upload(i.commands, commands.size() * sizeof(SCommand), commands.data());
	glBindBuffer(GL_DRAW_INDIRECT_BUFFER, i.commands.bufferId);
	i.vao.Bind();
	// With an indirect buffer bound, the null pointer is byte offset 0 into it rather than client
	// memory.
	glMultiDrawElementsIndirect(GL_LINES, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(commands.size()), 0);
	i.vao.Unbind();
	glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
	glBindTexture(GL_TEXTURE_BUFFER, 0);
	glActiveTexture(static_cast<GLenum>(activeUnit));
}

void Shapes::DrawMarkerInstances(std::span<const SMarkerInstance> markers, std::span<const float4> palette)
{
	if (markers.empty())
		return;
	// The token lives to the end of the function, so the program stays bound across the draw.
	const Shader::ShaderEnabledToken token(InstancedShader(true, palette));
	SInstanced& i = *instanced;
	Upload(i.markerInstances, markers.size_bytes(), markers.data());
	i.markerVao.Bind();
	glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(i.markerIndexCount), GL_UNSIGNED_INT, nullptr,
	                        static_cast<GLsizei>(markers.size()));
	i.markerVao.Unbind();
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
	// Uniforms are written to the bound program, so it is enabled for the starting values and
	// disabled again; FillShaderUniforms overwrites all three for each draw.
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
	// GetShader is not const, so this const method goes through the global instance: the program
	// is created and kept there whichever object is called.
	Shader::IProgramObject* program = shapes.GetShader();
	// The uniforms go to the bound program; the token binds it again and owns the unbind.
	program->Enable();
	program->SetUniform("meshColor", color[0], color[1], color[2], color[3]);
	const CMatrix44f viewProj = (viewProjSource != nullptr) ? viewProjSource() : CMatrix44f();
	program->SetUniformMatrix4x4("viewProjMat", false, viewProj.m);
	program->SetUniformMatrix4x4("worldMat", false, worldMat.m);
	return Shader::ShaderEnabledToken(program);
}

// Describes attribute 0 as tightly packed positions in the currently bound array buffer. The state
// lands in the bound vertex array, so both must be bound before the call.
void Shapes::EnableAttribs()
{
	glEnableVertexAttribArray(0);
	glVertexAttribDivisor(0, 0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(float3), nullptr);
}

// Acts on whichever vertex array is bound; with a mesh's own array bound it would switch off that
// mesh's positions.
void Shapes::DisableAttribs()
{
	glDisableVertexAttribArray(0);
	glVertexAttribDivisor(0, 0);
}

// Returns the position of the new record in `meshes`. It stays valid until DeleteMeshes, since
// records are otherwise only appended.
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
	// Unbound before the index buffer, so the array keeps its element binding, and before
	// DisableAttribs, so the mesh keeps attribute 0 enabled.
	mesh.vao.Unbind();
	mesh.vertices.Unbind();
	mesh.indices.Unbind();
	DisableAttribs();
	return meshes.size() - 1;
}

// Called on a lookup miss. The index is stored under the tessellation key so that the next draw
// with the same counts reuses the mesh.
std::size_t Shapes::CreateSolidSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const SGeometry g = SolidSphereGeometry(rings, sectors);
	const std::size_t index = CreateGLObjects(g.verts, g.indcs);
	solidSphereMeshes.emplace(SphereKey(rings, sectors), index);
	return index;
}

std::size_t Shapes::CreateWireSphere(std::uint32_t rings, std::uint32_t sectors)
{
	const SGeometry g = WireSphereGeometry(rings, sectors);
	const std::size_t index = CreateGLObjects(g.verts, g.indcs);
	wireSphereMeshes.emplace(SphereKey(rings, sectors), index);
	return index;
}

std::size_t Shapes::CreateWireCylinder(std::uint32_t divisions)
{
	const SGeometry g = WireCylinderGeometry(divisions);
	const std::size_t index = CreateGLObjects(g.verts, g.indcs);
	wireCylinderMeshes.emplace(divisions, index);
	return index;
}

// The index must come from CreateGLObjects and is not checked. The mode has to fit how the indices
// were built: GL_LINES for wire meshes, GL_TRIANGLES for solid ones. The instanced draws bypass
// this method and leave lastDrawnIndices untouched.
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
		const SGeometry g = WireBoxGeometry();
		wireBoxMesh = CreateGLObjects(g.verts, g.indcs);
	}
	DrawMesh(wireBoxMesh, GL_LINES);
}

// Each new pair of counts adds a mesh that stays until Kill, so callers should keep to a few
// tessellations rather than vary them continuously.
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
	// The token needs a name: an unnamed temporary would end with this statement and release the
	// shader before the draw.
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
