/*
 * Decides which grass is visible and in what form, leaving the drawing to the passes. When the
 * camera has moved or something was marked dirty, Update walks the visible blocks: those near the
 * camera are split into blade and billboard cells, those farther away are listed whole, and Draw
 * later reads these lists. Edits and height changes rebuild nothing on the spot; they zero a
 * block's billboardFrame and set two dirty flags for the next Update and Draw to act on. The lists
 * and the random generator are static, so a new drawer resets them first.
 */
#include "Rendering/Env/GrassDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/GrassMap.h"
#include "Map/MapInfo.h"
#include "Map/TerrainView.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Rectangle.h"

#include <algorithm>
#include <cmath>

CONFIG(int, GrassDetail)
    .contentWritable(true)
    .defaultValue(7)
    .headlessValue(0)
    .minimumValue(0)
    .description("Sets how detailed the engine rendered grass will be on any given map.");

CGrassBlockDrawer CGrassDrawer::blockDrawer;

namespace {
// multiplications rather than divisions, so the block of a position is found as it always was
constexpr float InvBlockWorldSize = 0.0078125f;

uint32_t DrawFrame()
{
	return (globalRendering != nullptr) ? globalRendering->drawFrame : 0;
}
} // namespace

// An early return leaves the GL names at 0, blocks empty and registered false, which is what the
// destructor and ResetPos test for.
CGrassDrawer::CGrassDrawer() : CEventClient(GrassDrawerClass, GrassDrawerOrder, false)
{
	// 512 squares give 512 / 16 = 32 blocks; squares past the last whole block belong to none.
	blockCountX = mapDims.mapx / BlockSquares;
	blockCountZ = mapDims.mapy / BlockSquares;
	nearBillboardVertices.reserve(2048);
	// The static lists may still hold pointers into an earlier drawer's blocks.
	blockDrawer.ResetState();
	grng.SetSeed(15, true);

	const int detail = configHandler->Get<int>("GrassDetail");

	// the grass map itself is the synced store's, loaded with the map whatever the
	// drawer decides here, so rules scripts see the same grass on every machine
	if (!grassMap.HasGrassMap()) {
		grassDisabled = true;
		return;
	}
	// The default of 7 counts as no choice on AMD and leaves grass off there, while 6 or 8 lets it
	// on.
	const bool amdDefault = (detail == 7) && globalRendering != nullptr && globalRendering->haveAMD;
	const bool noBlit = globalRendering == nullptr || !globalRendering->IsExtensionSupported("GL_EXT_framebuffer_blit");
	if (detail == 0 || amdDefault || noBlit) {
		grassDisabled = true;
		return;
	}

	bladeTexture = CreateBladeTexture();
	// Sized once, here: farBlocks keeps pointers into this vector, so resizing it later would
	// leave them dangling.
	blocks.resize(std::size_t(blockCountX) * std::size_t(blockCountZ));
	nearBillboardVertices.clear();
	bladeListId = glGenLists(1);

	// Needs the list name and the sized blocks from above, since it fills the list and invalidates
	// each block.
	ChangeDetail(detail);
	LoadGrassShaders();

	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"GrassDetail"});
	autoLinkEvents = true;
	RegisterLinkedEvents(this);
	eventHandler.AddClient(this);
	registered = true;
}

CGrassDrawer::~CGrassDrawer()
{
	if (registered) {
		eventHandler.RemoveClient(this);
		configHandler->RemoveObserver(this);
	}
	if (bladeListId != 0)
		glDeleteLists(bladeListId, 1);
	if (bladeTexture != 0)
		glDeleteTextures(1, &bladeTexture);
	if (billboardTexture != 0)
		glDeleteTextures(1, &billboardTexture);
	// LoadGrassShaders stores a program before testing it, so the programs of a failed load are
	// released here too.
	if (programs[0] != nullptr)
		CShaderHandler::GetInstance()->ReleaseProgramObjects(GrassDrawerClass);
}

bool CGrassDrawer::BillboardsAreDrawn()
{
	return !(shadowHandler.shadowsReady && globalRendering != nullptr && globalRendering->amdHacks);
}

void CGrassDrawer::ResetStatics()
{
	grng = CGrassRNG();
	// Clearing keeps the vectors' capacity, hence the shrinking that follows.
	blockDrawer.ResetState();
	blockDrawer.bladeCells.shrink_to_fit();
	blockDrawer.billboardCells.shrink_to_fit();
	blockDrawer.farBlocks.shrink_to_fit();
}

void CGrassDrawer::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ChangeDetail(configHandler->Get<int>("GrassDetail"));
}

// At level 7 with at least 67 straws allowed: drawDistance is about 1435, bladeDistance 314,
// bladeBlockRadius int(506 / 128) + 1 = 4, turfsPerCell int(1.5) + 3 = 4 and bladesPerTurf
// int(17.3) + 50 = 67. The two counts stop growing at level 3; the distances go on.
void CGrassDrawer::SetDetailValues(int detail)
{
	const float d = float(std::max(detail, 0));
	const float d3 = std::min(d, 3.0f);
	const int maxStraws = (mapInfo != nullptr) ? mapInfo->grass.maxStrawsPerTurf : 150;

	drawDistance = std::sqrt(d) * 240.0f + 800.0f;
	bladeDistance = d * 24.0f + 146.0f;
	// 192 is the most that TransitionEnd adds to bladeDistance (1.5 * 128), so the radius covers
	// cells whose blades are still sinking.
	bladeBlockRadius = int((bladeDistance + 192.0f) * InvBlockWorldSize) + 1;
	turfsPerCell = int(d3 * 0.5f) + 3;
	bladesPerTurf = std::min(int(std::sqrt(d3) * 10.0f) + 50, maxStraws);
}

void CGrassDrawer::ChangeDetail(int detail)
{
	SetDetailValues(detail);
	CreateGrassDispList(bladeListId);
	CreateFarTex();

	if (grassDisabled)
		return;
	// A new turfsPerCell changes the vertex count of each cell, so no baked billboards can be
	// kept. The near vertices are emptied by the Update that visibilityDirty brings about.
	for (GrassStruct& g : blocks)
		g.billboardFrame = 0;
	billboardsDirty = true;
	visibilityDirty = true;
}

// With mapx 64 a row has 16 cells, so cell (3, 2) has index 3 + 128 / 4 = 35. The index is also
// the cell's random seed.
int CGrassDrawer::CellIndex(int cellX, int cellZ)
{
	return cellX + (cellZ * mapDims.mapx) / GrassSquareSize;
}

void CGrassDrawer::AddGrass(const float3& pos, uint8_t type)
{
	// the store clamps the cell onto the map; without a grass map it changes nothing
	if (!grassMap.HasGrassMap())
		return;
	grassMap.AddGrass(pos, type);
	ResetPos(pos);
}

void CGrassDrawer::RemoveGrass(const float3& pos)
{
	AddGrass(pos, 0);
}

uint8_t CGrassDrawer::GetGrass(const float3& pos) const
{
	return grassMap.GetGrass(pos);
}

void CGrassDrawer::ResetPos(int blockX, int blockZ)
{
	if (grassDisabled || blocks.empty())
		return;
	// a position on the map's far edge names the block past it
	blockX = std::clamp(blockX, 0, blockCountX - 1);
	blockZ = std::clamp(blockZ, 0, blockCountZ - 1);
	// The zero marks the block stale, billboardsDirty gets UpdateFarBlocks past its early return,
	// and visibilityDirty has the near cells collected again.
	blocks[std::size_t(blockX) + std::size_t(blockZ) * std::size_t(blockCountX)].billboardFrame = 0;
	billboardsDirty = true;
	visibilityDirty = true;
}

void CGrassDrawer::ResetPos(const float3& pos)
{
	// Limited as floats before the conversion, so a huge coordinate cannot overflow the int. An x
	// of 300 gives block 2; one beyond the map gives blockCountX, which the other overload clamps
	// to the last block.
	const float x = std::max(pos.x, 0.0f) * InvBlockWorldSize;
	const float z = std::max(pos.z, 0.0f) * InvBlockWorldSize;
	ResetPos(int(std::min(x, float(blockCountX))), int(std::min(z, float(blockCountZ))));
}

// Ground heights are baked into the billboard vertices, so the blocks touched must be rebuilt. The
// rectangle is in squares, its y being the map's z: x from 20 to 40 touches blocks 1 and 2.
void CGrassDrawer::UnsyncedHeightMapUpdate(const SRectangle& rect)
{
	if (blockCountX <= 0 || blockCountZ <= 0)
		return;
	const int x1 = std::clamp(rect.x1 / BlockSquares, 0, blockCountX - 1);
	const int x2 = std::clamp(rect.x2 / BlockSquares, 0, blockCountX - 1);
	const int z1 = std::clamp(rect.y1 / BlockSquares, 0, blockCountZ - 1);
	const int z2 = std::clamp(rect.y2 / BlockSquares, 0, blockCountZ - 1);
	for (int z = z1; z <= z2; ++z) {
		for (int x = x1; x <= x2; ++x)
			ResetPos(x, z);
	}
}

float3 CGrassDrawer::ActiveCameraPos()
{
	const std::optional<STerrainView> cam = ActiveTerrainView();
	return cam.has_value() ? cam->pos : float3();
}

float CGrassDrawer::GetGrassBlockCamDist(int gx, int gz, bool squared)
{
	return GetGrassBlockCamDist(gx, gz, squared, ActiveCameraPos());
}

float CGrassDrawer::GetGrassBlockCamDist(int gx, int gz, bool squared, const float3& camPos)
{
	const float x = float(gx) * CellWorldSize;
	const float z = float(gz) * CellWorldSize;
	// The distance includes height, so a camera high above a cell counts as far from it.
	const float3 p(x, ViewGround::GetHeightReal(x, z), z);
	const float sq = p.SqDistance(camPos);
	return squared ? sq : std::sqrt(sq);
}

float3 CGrassDrawer::GetTurfParams(CGrassRNG& rng, int cellX, int cellZ)
{
	// three draws in this order, one per statement
	const float u1 = rng.NextFloat();
	const float u2 = rng.NextFloat();
	const float u3 = rng.NextFloat();
	// The result's y is the world z and its z the angle.
	return {(float(cellX) + u1) * CellWorldSize, (float(cellZ) + u2) * CellWorldSize, u3 * 360.0f};
}

void CGrassDrawer::Update()
{
	const std::optional<STerrainView> player = TerrainViewOfSlot(0);
	if (player.has_value()) {
		const float3 eps(0.0001f, 0.0001f, 0.0001f);
		if (!player->pos.equals(lastCameraPos, eps) || !player->forward.equals(lastCameraDir, eps))
			visibilityDirty = true;
	}

	if (visibilityDirty && player.has_value()) {
		lastCameraPos = player->pos;
		lastCameraDir = player->forward;
		// DrawQuad stamps far blocks with this same frame. While the camera rests no new walk
		// runs, and the equal stamps keep CollectUnusedBlocks from dropping blocks still in view.
		visibilityFrame = DrawFrame();

		// Clears the owner and camera too, so those are set after it and before the walk.
		blockDrawer.ResetState();
		blockDrawer.cameraBlockX = int(player->pos.x * InvBlockWorldSize);
		blockDrawer.cameraBlockZ = int(player->pos.z * InvBlockWorldSize);
		blockDrawer.cameraPos = ActiveCameraPos();
		blockDrawer.owner = this;
		if (readMap != nullptr)
			if (const std::optional<STerrainView> view = ViewGround::CullingView())
				ViewGround::GridVisibility(*view, &blockDrawer, drawDistance, BlockSquares, 0);

		if (BillboardsAreDrawn()) {
			// Farthest first, because the billboards are blended.
			std::sort(blockDrawer.farBlocks.begin(), blockDrawer.farBlocks.end(), GrassSort);
			std::sort(blockDrawer.billboardCells.begin(), blockDrawer.billboardCells.end(), GrassSortNear);
			// Empty vertices are the sign for FillNearBillboards to build the new cells.
			nearBillboardVertices.clear();
			billboardsDirty = true;
		}
		visibilityDirty = false;
	}
	CollectUnusedBlocks();
}

void CGrassDrawer::CollectUnusedBlocks()
{
	const uint32_t frame = DrawFrame();
	// before frame 50 the unsigned difference would wrap and drop every unseen block each frame
	if (grassDisabled || frame < KeepUnseenFrames)
		return;
	// At frame 200 a block last seen at 150 is kept and one from 149 goes stale. Only the mark
	// changes; the vertices stay until the next rebuild.
	for (GrassStruct& g : blocks) {
		if (g.lastVisibleFrame == visibilityFrame || g.lastVisibleFrame >= frame - KeepUnseenFrames)
			continue;
		if (g.billboardFrame == 0)
			continue;
		g.billboardFrame = 0;
		billboardsDirty = true;
	}
}

void CGrassBlockDrawer::ResetState()
{
	bladeCells.clear();
	billboardCells.clear();
	farBlocks.clear();
	cameraBlockX = 0;
	cameraBlockZ = 0;
	cameraPos = float3();
	owner = nullptr;
}

void CGrassBlockDrawer::DrawQuad(int blockX, int blockZ)
{
	if (owner == nullptr || blockX < 0 || blockZ < 0 || blockX >= owner->blockCountX || blockZ >= owner->blockCountZ)
		return;
	// Adding half a block lands on the cell corner at the block's centre: block 3 gives cell 14,
	// at 448 = 3 * 128 + 64.
	const float distSq = CGrassDrawer::GetGrassBlockCamDist(int((float(blockX) + 0.5f) * 4.0f),
	                                                        int((float(blockZ) + 0.5f) * 4.0f), true);
	if (distSq > owner->drawDistance * owner->drawDistance)
		return;

	const int radius = owner->bladeBlockRadius;
	if (std::abs(blockX - cameraBlockX) <= radius && std::abs(blockZ - cameraBlockZ) <= radius) {
		DrawDetailQuad(blockX, blockZ);
		return;
	}
	if (owner->blocks.empty())
		return;
	CGrassDrawer::GrassStruct& g =
	    owner->blocks[std::size_t(blockX) + std::size_t(blockZ) * std::size_t(owner->blockCountX)];
	g.blockX = blockX;
	g.blockZ = blockZ;
	g.lastVisibleFrame = DrawFrame();
	farBlocks.push_back(&g);
}

void CGrassBlockDrawer::DrawDetailQuad(int blockX, int blockZ)
{
	const std::vector<uint8_t>& cells = grassMap.GetCellTypes();
	for (int cz = blockZ * CGrassDrawer::BlockCells; cz < (blockZ + 1) * CGrassDrawer::BlockCells; ++cz) {
		for (int cx = blockX * CGrassDrawer::BlockCells; cx < (blockX + 1) * CGrassDrawer::BlockCells; ++cx) {
			const int index = CGrassDrawer::CellIndex(cx, cz);
			if (index < 0 || std::size_t(index) >= cells.size() || cells[std::size_t(index)] == 0)
				continue;
			// The passes reseed with the same index and take u as their first draw too, so all
			// agree on where this cell's transition ends.
			CGrassDrawer::grng.SetSeed(uint64_t(index), false);
			const float distance = CGrassDrawer::GetGrassBlockCamDist(cx, cz, false, cameraPos);
			const float u = CGrassDrawer::grng.NextFloat();
			const CGrassDrawer::InviewNearGrass cell{cx, cz, distance};
			// A cell in transition goes into both lists. With bladeDistance 314 and u 0.5 the end
			// is 474: a cell at 300 gets blades only, at 400 both, at 500 billboards only.
			if (distance < owner->TransitionEnd(u))
				bladeCells.push_back(cell);
			if (distance > owner->bladeDistance)
				billboardCells.push_back(cell);
		}
	}
}

bool GrassSort(const CGrassDrawer::GrassStruct* a, const CGrassDrawer::GrassStruct* b)
{
	// the camera of the walk that collected the blocks
	const auto centreDistSq = [](const CGrassDrawer::GrassStruct* g) {
		return CGrassDrawer::GetGrassBlockCamDist(int((float(g->blockX) + 0.5f) * 4.0f),
		                                          int((float(g->blockZ) + 0.5f) * 4.0f), true,
		                                          CGrassDrawer::blockDrawer.cameraPos);
	};
	// Strictly greater, as std::sort requires: equal distances must compare false both ways.
	return centreDistSq(a) > centreDistSq(b);
}

bool GrassSortNear(const CGrassDrawer::InviewNearGrass& a, const CGrassDrawer::InviewNearGrass& b)
{
	return a.distance > b.distance;
}
