/*
 * Computes a colour for each 2 x 2 block of map squares on the CPU and uploads the result a slice
 * of rows at a time. IsUpdateNeeded turns the current choice into a key and restarts at row 0 when
 * a new one appears; Update computes the next slice through ComputeRows, uploads just those rows
 * and moves the row cursor, wrapping at the bottom. With nothing chosen it clears the texture
 * instead. The colour buffer and the clock are static, so all instances share them.
 */
#include "Rendering/Map/InfoTexture/Modern/Path.h"

#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>

namespace {
/// The command type of build commands in the command menu.
constexpr int BuildingCommandType = 20;

SColor Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

/// Whether the ally team's line of sight counts the block at texel (x, z) as seen.
bool BlockSeen(int allyTeam, int x, int z)
{
	if (losHandler == nullptr)
		return false;
	const ILosType& los = losHandler->los;
	if (allyTeam < 0 || size_t(allyTeam) >= los.losMaps.size() || los.size.x <= 0 || los.size.y <= 0)
		return false;
	const CLosMap& map = los.losMaps[allyTeam];
	if (map.losmap.size() < size_t(los.size.x) * size_t(los.size.y))
		return false;
	// A texel covers 16 world units, and invMipDiv converts those to sight squares: if it were
	// 1/32, texel 5 would give 80 / 32 = 2.5, so square 2. The clamp keeps the last texels inside
	// the map when the grids do not divide evenly.
	const int lx = std::clamp(int(16.0f * float(x) * los.invMipDiv), 0, los.size.x - 1);
	const int lz = std::clamp(int(16.0f * float(z) * los.invMipDiv), 0, los.size.y - 1);
	return map.losmap[size_t(lx) + size_t(lz) * size_t(los.size.x)] != 0;
}
} // namespace

SColor CPathTexture::BuildColor(int index)
{
	switch (index) {
	case 1:
		return Rgba(0, 255, 0, 255);
	case 2:
		return Rgba(0, 0, 255, 255);
	case 3:
		return Rgba(254, 0, 0, 255);
	default:
		return Rgba(0, 0, 0, 255);
	}
}

SColor CPathTexture::TraversabilityColor(float factor)
{
	// Written as a negated comparison so that a NaN also ends up here and never reaches the
	// integer conversion.
	if (!(factor > 0.0f))
		return Rgba(255, 0, 255, 255);
	// Red and green add up to 255: a factor of 0.5 gives red 127 and green 128. Factors above 1
	// stay at full green.
	const int red = int(255.0f - std::min(255.0f * factor, 255.0f));
	return Rgba(uint8_t(red), uint8_t(255 - red), 0, 255);
}

int CPathTexture::RowsPerUpdate(int width, int threads)
{
	// Aims at about 16384 texels an update, but at least one row a thread: a width of 512 gives 32
	// rows, while 4096 gives 4, raised to 8 on 8 threads.
	return std::max((width > 0) ? 16384 / width : 0, threads);
}

void CPathTexture::ResetStatics()
{
	// Update's resize colours only the entries it adds, so without this the colours of an earlier
	// map would stay in the buffer.
	infoTexMem.clear();
	infoTexMem.shrink_to_fit();
}

void CPathTexture::SetClock(tarnel_time (*clock)())
{
	now = (clock != nullptr) ? clock : &tarnel_time::GetTime;
}

CPathTexture::CPathTexture(IInfoTextureHandler& handler)
    : CModernInfoTexture("path"), handler(handler), lastUseTime(now())
{
	texSize = int2(mapDims.hmapx, mapDims.hmapy);
	GL::TextureCreationParams params;
	params.reqNumLevels = 1;
	params.minFilter = GL_NEAREST;
	params.magFilter = GL_LINEAR;
	params.wrapModes = std::array<std::uint32_t, 3>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
	texture.emplace(texSize.x, texSize.y, GL_RGBA8, params);
	if (!CreateFBO("CPathTexture"))
		throw opengl_error("");
}

unsigned CPathTexture::GetTexture()
{
	// Asking for the texture is what counts as showing it; IsUpdateNeeded stops the work once
	// nobody has asked for three seconds.
	lastUseTime = now();
	return CModernInfoTexture::GetTexture();
}

void CPathTexture::ShowMoveDef(int pathType)
{
	// Each of the two Show methods restarts at the top and drops the other's choice, so at most
	// one forced choice is set.
	rowCursor = 0;
	forcedMoveDefIndex = pathType;
	forcedUnitDefId = -1;
}

void CPathTexture::ShowUnitDef(int unitDefId)
{
	rowCursor = 0;
	forcedMoveDefIndex = -1;
	forcedUnitDefId = unitDefId;
}

const MoveDef* CPathTexture::GetSelectedMoveDef() const
{
	if (forcedMoveDefIndex >= 0) {
		// A forced number out of range shows nothing rather than falling back to the selected
		// unit.
		if (unsigned(forcedMoveDefIndex) >= moveDefHandler.GetNumMoveDefs())
			return nullptr;
		return moveDefHandler.GetMoveDefByPathType(unsigned(forcedMoveDefIndex));
	}
	const int first = handler.GetViewer().firstSelectedUnit;
	if (first < 0 || unitHandler == nullptr)
		return nullptr;
	const CUnit* unit = unitHandler->GetUnit(first);
	return (unit != nullptr) ? unit->moveDef : nullptr;
}

const UnitDef* CPathTexture::GetCurrentBuildCmdUnitDef() const
{
	int unitDefId = forcedUnitDefId;
	if (forcedUnitDefId < 0) {
		const SInfoTextureViewer& viewer = handler.GetViewer();
		if (!viewer.armedCommand || viewer.armedCommandType != BuildingCommandType || viewer.armedCommandId >= 0)
			return nullptr;
		// Build commands carry the negated unit definition id: command -17 means definition 17.
		// Ids of 0 and above were turned away just before.
		unitDefId = -viewer.armedCommandId;
	}
	if (unitDefId == 0 || unitDefHandler == nullptr)
		return nullptr;
	// every definition, the last one included
	return unitDefHandler->GetUnitDefByID(unitDefId);
}

bool CPathTexture::IsUpdateNeeded()
{
	if ((now() - lastUseTime).ToNanoSecsi() > 2999999999LL) {
		// Forced choices last only while the texture is being shown, so after a pause the view
		// follows the selection again.
		forcedMoveDefIndex = -1;
		forcedUnitDefId = -1;
		return false;
	}
	int key = 0;
	if (const UnitDef* ud = GetCurrentBuildCmdUnitDef(); ud != nullptr)
		key = ~ud->id;
	else if (const MoveDef* md = GetSelectedMoveDef(); md != nullptr)
		key = md->pathType + 1;
	if (key != 0 && key != selectionKey) {
		rowCursor = 0;
		selectionKey = key;
		return true;
	}
	// A selection keeps asking for updates, so the slices go round the map and pick up changes.
	// Before any selection, one clear is enough.
	return (selectionKey != 0) || !cleared;
}

void CPathTexture::ClearToNothing()
{
	cleared = true;
	rowCursor = 0;
	fbo.Bind();
	glViewport(0, 0, texSize.x, texSize.y);
	glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	FBO::Unbind();
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
}

void CPathTexture::BuildRow(const UnitDef* unitDef, int facing, int allyTeam, int z, int width, SColor* out)
{
	const int thread = ThreadPool::GetThreadNum();
	for (int x = 0; x < width; ++x) {
		// The height is left at 0 here, as the whole position is replaced by the build position on
		// the next line.
		BuildInfo bi(unitDef, float3(16.0f * float(x), 0.0f, 16.0f * float(z)), facing);
		bi.pos = CGameHelper::Pos2BuildPos(bi, false);
		CFeature* feature = nullptr;
		const CGameHelper::BuildSquareStatus status =
		    CGameHelper::TestUnitBuildSquare(bi, feature, allyTeam, false, nullptr, nullptr, thread);
		// Blocked is tested first, so a blocked place stays red even if a feature was found there
		// too.
		out[x] = BuildColor((status == CGameHelper::SQUARE_BLOCKED) ? 3 : (feature != nullptr ? 2 : 1));
	}
}

void CPathTexture::TraversabilityRow(const MoveDef* md, int allyTeam, bool fullView, int z, int width, SColor* out)
{
	const int thread = ThreadPool::GetThreadNum();
	for (int x = 0; x < width; ++x) {
		// Starts at 1 and loses a quarter for each of the four squares that is impassable or holds
		// a structure. With one such square and a speed of 1 the result is 0.75, drawn as red 63
		// and green 192. Unseen blocks skip this step, so the picture does not give away
		// structures there.
		float factor = 1.0f;
		if (fullView || BlockSeen(allyTeam, x, z)) {
			for (const int2 sq :
			     {int2(2 * x, 2 * z), int2(2 * x + 1, 2 * z), int2(2 * x, 2 * z + 1), int2(2 * x + 1, 2 * z + 1)}) {
				const bool impassable = CMoveMath::GetPosSpeedMod(*md, unsigned(sq.x), unsigned(sq.y)) == 0.0f;
				const bool structure = (CMoveMath::IsBlockedNoSpeedModCheck(*md, sq.x, sq.y, nullptr, thread) &
				                        CMoveMath::BLOCKER_STRUCTURE) != 0;
				if (impassable || structure)
					factor -= 0.25f;
			}
		}
		// The speed of the block's first square scales the whole block; if it is 0, the block gets
		// the impassable colour whatever the other three are.
		factor *= CMoveMath::GetPosSpeedMod(*md, unsigned(2 * x), unsigned(2 * z));
		out[x] = TraversabilityColor(factor);
	}
}

void CPathTexture::ComputeRows(const MoveDef* md, const UnitDef* ud, int facing, int allyTeam, bool fullView, int start,
                               int end, int width, SColor* mem)
{
	// each row is its own task and writes only its own row; a build view wins over the move view
	if (ud != nullptr) {
		for_mt(start, end, [&](int z) { BuildRow(ud, facing, allyTeam, z, width, mem + size_t(z) * size_t(width)); });
		return;
	}
	for_mt(start, end,
	       [&](int z) { TraversabilityRow(md, allyTeam, fullView, z, width, mem + size_t(z) * size_t(width)); });
}

void CPathTexture::Update()
{
	const MoveDef* md = GetSelectedMoveDef();
	const UnitDef* ud = GetCurrentBuildCmdUnitDef();
	if (md == nullptr && ud == nullptr) {
		ClearToNothing();
		return;
	}
	const int width = texSize.x;
	const int height = texSize.y;
	// Sized before the row tasks start, because they write through a raw pointer that a later
	// resize could invalidate.
	infoTexMem.resize(size_t(width) * size_t(height), Rgba(255, 0, 0, 255));

	const int start = (rowCursor < height) ? rowCursor : 0;
	// The last slice is cut at the bottom: with 300 rows and 32 an update, it covers rows 288 to
	// 299, and the next update starts again at 0.
	const int end = std::min(start + RowsPerUpdate(width, ThreadPool::GetNumThreads()), height);
	rowCursor = end;

	const SInfoTextureViewer& viewer = handler.GetViewer();
	const int allyTeam = viewer.allyTeam;
	const bool fullView = viewer.fullView || (losHandler != nullptr && losHandler->HasGlobalLOS(allyTeam));
	const int facing = viewer.buildFacing;
	SColor* mem = infoTexMem.data();
	ComputeRows(md, ud, facing, allyTeam, fullView, start, end, width, mem);
	if (end > start) {
		GLint previous = 0;
		glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
		glBindTexture(GL_TEXTURE_2D, texture->GetId());
		// Only the new slice is sent, placed at its own row; the other rows keep what earlier
		// updates put there.
		InfoTextureUpload::Image(GL_RGBA, GL_UNSIGNED_BYTE, width, end - start, mem + size_t(start) * size_t(width),
		                         start);
		glBindTexture(GL_TEXTURE_2D, GLuint(previous));
	}
	cleared = false;
}
