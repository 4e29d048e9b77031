/*
 * Turns the smoothed height mesh into line-mode triangles for the world and its pending chunks
 * into rectangles for the minimap. The static builders compute plain CPU data from the mesh they
 * are given, and the two draw methods run them afresh on smoothGround at each call, so nothing is
 * cached between frames. Both draw methods depend on drawEnabled, and the minimap pass also needs
 * the view set through SetView. The instance is registered with the event handler from
 * construction to destruction.
 */
#include "Rendering/SmoothHeightMeshDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Records/GlobalConstants.h"

namespace {
SmoothHeightMeshDrawer* smoothMeshDrawer = nullptr;
} // namespace

SmoothHeightMeshDrawer::SmoothHeightMeshDrawer() : CEventClient("[SmoothHeightMeshDrawer]", 300002, false)
{
	eventHandler.AddClient(this);
}

// The event handler was given this pointer, so it must be withdrawn before the object goes.
SmoothHeightMeshDrawer::~SmoothHeightMeshDrawer()
{
	eventHandler.RemoveClient(this);
}

SmoothHeightMeshDrawer* SmoothHeightMeshDrawer::GetInstance()
{
	if (smoothMeshDrawer == nullptr)
		smoothMeshDrawer = new SmoothHeightMeshDrawer();
	return smoothMeshDrawer;
}

void SmoothHeightMeshDrawer::FreeInstance()
{
	delete smoothMeshDrawer;
	// Clearing the pointer lets a later GetInstance build a new drawer; pointers handed out
	// earlier are dangling by now.
	smoothMeshDrawer = nullptr;
}

SmoothHeightMeshDrawer::SMesh SmoothHeightMeshDrawer::BuildMesh(const SmoothHeightMesh& mesh, float yOffset)
{
	SMesh out;
	const float q = mesh.GetResolution() * 4.0f;
	// Written as a negation so that a NaN spacing is rejected along with zero and negative ones,
	// before the divisions below.
	if (!(q > 0.0f))
		return out;
	// The cast drops the fraction: a map 1000 units wide with q = 64 gives 15 columns, ending at
	// 960.
	const unsigned columns = unsigned(float(mapDims.mapx * SQUARE_SIZE) / q);
	const unsigned rows = unsigned(float(mapDims.mapy * SQUARE_SIZE) / q);
	for (unsigned r = 0; r < rows; ++r) {
		for (unsigned c = 0; c < columns; ++c) {
			const float x0 = float(c) * q, x1 = x0 + q;
			const float z0 = float(r) * q, z1 = z0 + q;
			const std::uint32_t a = static_cast<std::uint32_t>(out.verts.size());
			out.verts.push_back({{x0, mesh.GetHeight(x0, z0) + yOffset, z0}});
			out.verts.push_back({{x1, mesh.GetHeight(x1, z0) + yOffset, z0}});
			out.verts.push_back({{x1, mesh.GetHeight(x1, z1) + yOffset, z1}});
			out.verts.push_back({{x0, mesh.GetHeight(x0, z1) + yOffset, z1}});
			// The four corners were pushed in the order a, b, cc, d, so the second quad (a = 4)
			// adds the indices 7, 4, 5, 7, 5, 6.
			const std::uint32_t b = a + 1, cc = a + 2, d = a + 3;
			out.indices.insert(out.indices.end(), {d, a, b, d, b, cc});
		}
	}
	return out;
}

std::vector<SmoothHeightMeshDrawer::SRect> SmoothHeightMeshDrawer::PendingRects(const SmoothHeightMesh& mesh)
{
	std::vector<SRect> out;
	const std::vector<bool>& pending = mesh.GetPendingChunks();
	const int perRow = mesh.GetChunksX();
	if (perRow <= 0)
		return out;
	const float s = float(mesh.GetResDivider() * SmoothHeightMesh::ChunkCells);
	for (std::size_t n = 0; n < pending.size(); ++n) {
		if (!pending[n])
			continue;
		// Chunks are numbered row by row: with 8 per row, chunk 19 is column 3, row 2, and for s =
		// 32 covers (96, 64) to (128, 96).
		const float column = float(int(n) % perRow), row = float(int(n) / perRow);
		out.push_back({column * s, row * s, (column + 1.0f) * s, (row + 1.0f) * s});
	}
	return out;
}

void SmoothHeightMeshDrawer::Draw(float yOffset)
{
	if (!drawEnabled)
		return;
	glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
	glLineWidth(1.0f);
	glDisable(GL_TEXTURE_2D);
	glActiveTexture(GL_TEXTURE0);
	glDisable(GL_TEXTURE_1D);
	glDisable(GL_CULL_FACE);

	SMesh m = BuildMesh(smoothGround, yOffset);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_0>();
	// BuildMesh numbers its vertices from 0, but the buffer is shared and may already hold some.
	// The base must be read before AddVertices: with 100 elements present, index 3 becomes 103.
	const std::uint32_t base = static_cast<std::uint32_t>(rb.SumElems());
	for (std::uint32_t& i : m.indices)
		i += base;
	rb.AddVertices(m.verts.data(), m.verts.size());
	rb.AddIndices(m.indices.data(), m.indices.size());
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_0>::GetShader();
	shader->Enable();
	shader->SetUniform("ucolor", 0.0f, 1.0f, 0.0f, 1.0f);
	rb.DrawElements(GL_TRIANGLES);
	// A uniform keeps its value in the program, so white is put back for the next user of this
	// shared shader.
	shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	shader->Disable();

	// The polygon mode is global GL state; left at GL_LINE, later drawing would come out as
	// wireframe too.
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void SmoothHeightMeshDrawer::DrawInMiniMap()
{
	if (!drawEnabled)
		return;
	DebugOverlay::PushMinimapSquareSpace(view);
	glColor4f(1.0f, 1.0f, 0.0f, 0.7f);
	for (const SRect& r : PendingRects(smoothGround))
		glRectf(r.x0, r.z0, r.x1, r.z1);
	DebugOverlay::PopMinimapSquareSpace();
}
