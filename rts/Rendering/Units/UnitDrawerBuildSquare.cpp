// The build-square preview of the legacy path: the footprint test (reused for
// a few frames), Lua's "DrawBuildSquare" call-in and the coloured outlines,
// with the water lines of an under-water site.
#include "Rendering/Units/UnitDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Units/UnitBuildSquare.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"

namespace {
SColor WaterColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

/// Four vertical lines from the build height to the water surface and the outline on it.
void DrawWaterMarks(TypedRenderBuffer<VA_TYPE_C>& rb, const BuildInfo& info, int xs, int zs, float y)
{
	const SColor deep = WaterColor(0, 0, 255, 128);
	const SColor surface = WaterColor(0, 128, 255, 255);
	const float wx0 = static_cast<float>(static_cast<int>(info.pos.x - static_cast<float>(xs) * 0.5f * 8.0f));
	const float wz0 = static_cast<float>(static_cast<int>(info.pos.z - static_cast<float>(zs) * 0.5f * 8.0f));
	const float wx1 = wx0 + 8.0f * static_cast<float>(xs);
	const float wz1 = wz0 + 8.0f * static_cast<float>(zs);
	const float corners[4][2] = {{wx0, wz0}, {wx0, wz1}, {wx1, wz1}, {wx1, wz0}};
	for (const auto& c : corners) {
		rb.AddVertex({{c[0], y, c[1]}, deep});
		rb.AddVertex({{c[0], 0.0f, c[1]}, surface});
	}
	rb.Submit(GL_LINES);
	for (const auto& c : corners)
		rb.AddVertex({{c[0], 0.0f, c[1]}, surface});
	rb.Submit(GL_LINE_LOOP);
}
} // namespace

bool CUnitDrawerGLSL::ShowUnitBuildSquare(const BuildInfo& info, const std::vector<Command>& commands) const
{
	if (info.def == nullptr)
		return false;
	const int frameNum = (gs != nullptr) ? gs->frameNum : 0;
	buildCache.Age(frameNum);
	bool canBuild = false;
	std::vector<std::uint8_t> statuses;
	if (std::optional<CBuildSquareCache::SEntry> hit = buildCache.Find(info); hit.has_value()) {
		canBuild = hit->canBuild;
		statuses = std::move(hit->statuses);
	} else {
		CFeature* feature = nullptr;
		// no ally team: every blocker counts, seen or not
		canBuild = CGameHelper::TestUnitBuildSquare(info, feature, -1, false, &statuses, &commands, 0) !=
		           CGameHelper::SQUARE_BLOCKED;
		buildCache.Add({info.def, info.pos, info.buildFacing, frameNum, canBuild, statuses});
	}
	eventHandler.DrawBuildSquare(info.def->id, static_cast<int>(info.pos.x), static_cast<int>(info.pos.z),
	                             info.buildFacing, statuses);
	if (!engineBuildSquareRendering)
		return canBuild;

	glDisable(GL_DEPTH_TEST);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_TEXTURE_2D);
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	const float y = CGameHelper::GetBuildHeight(info.pos, info.def, false);
	const int xs = info.GetXSize();
	const int zs = info.GetZSize();
	const SBuildSquareGrid grid = MakeBuildSquareGrid(info.pos, xs, zs, y, statuses, canBuild);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	// the grid's indices count from its first vertex, the buffer's from this frame's first
	const auto base = static_cast<std::uint32_t>(rb.Vertices().size());
	rb.AddVertices(grid.verts.data(), grid.verts.size());
	for (std::uint32_t index : grid.indices)
		rb.AddIndices({base + index});
	rb.Submit(GL_LINES);
	if (y < 0.0f)
		DrawWaterMarks(rb, info, xs, zs, y);
	shader->Disable();
	glEnable(GL_DEPTH_TEST);
	return canBuild;
}
