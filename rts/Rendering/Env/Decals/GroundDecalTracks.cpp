// Unit tracks of the ground-decal handler: a chain of quads behind each unit that
// leaves tracks, stretched while the unit drives straight.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/FileSystem/FileSystem.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {
float2 Mid(const float2& a, const float2& b)
{
	return float2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

float Dot(const float2& a, const float2& b)
{
	return a.x * b.x + a.y * b.y;
}

/// Normalised when the squared length exceeds 1e-12, with the two-step fast inverse square root.
float2 SafeNormalize(const float2& v)
{
	// Very short vectors come back unnormalised, so callers can recognise "no direction" by the
	// small length. Otherwise the bit trick estimates 1 / sqrt(sq) and two Newton steps refine it.
	const float sq = Dot(v, v);
	if (!(sq > 1e-12f))
		return v;
	float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(sq) >> 1));
	y = y * (1.5f - 0.5f * sq * y * y);
	y = y * (1.5f - 0.5f * sq * y * y);
	return v * y;
}

float Distance(const float2& a, const float2& b)
{
	const float2 d = b - a;
	return std::sqrt(Dot(d, d));
}

// The y of a float2 holds the world z here.
float GroundAt(const float2& p)
{
	return ViewGround::GetHeightReal(p.x, p.y);
}

float2 CornersMean(const GroundDecal& d)
{
	return float2((d.posTL.x + d.posTR.x + d.posBR.x + d.posBL.x) * 0.25f,
	              (d.posTL.y + d.posTR.y + d.posBR.y + d.posBL.y) * 0.25f);
}

/// Whether the type map under t lets the ground take tracks.
bool ReceivesTracks(const float2& t)
{
	if (mapInfo == nullptr || CReadMap::typeMap.empty() || mapDims.hmapx <= 0 || mapDims.hmapy <= 0)
		return true;
	const long cells = static_cast<long>(mapDims.hmapx) * mapDims.hmapy;
	// A type cell covers 16 world units: t = (100, 40) gives column 6 in row 2, so 2 * hmapx + 6.
	// The clamp works on the flat index and keeps positions off the map inside the array.
	long cell = static_cast<long>(static_cast<int>(t.y * 0.0625f)) * mapDims.hmapx + static_cast<int>(t.x * 0.0625f);
	cell = std::clamp(cell, 0L, std::min(cells, static_cast<long>(CReadMap::typeMap.size())) - 1);
	return mapInfo->terrainTypes[CReadMap::typeMap[static_cast<std::size_t>(cell)]].receiveTracks;
}
} // namespace

// The flag is set before AddTrack runs, because AddTrack returns at once for a unit whose
// leaveTracks is false.
void CGroundDecalHandler::SetUnitLeaveTracks(CUnit* unit, bool leaveTracks)
{
	unit->leaveTracks = leaveTracks;
	if (leaveTracks) {
		AddTrack(unit, unit->pos, false);
		return;
	}
	if (decalOwners.erase(DecalOwner(unit)))
		unitMinMaxHeights[unit->id] = UnitMinMaxHeight{};
}

// Releases the chain without touching its quads, which fade by their own falloff. The next
// AddTrack that gets through its checks starts a new chain.
void CGroundDecalHandler::EndTrackChain(const CUnit* unit)
{
	// Only a track entry ends with the chain; a plate under the same unit stays its owner's.
	const DecalOwner owner(unit);
	const std::optional<std::size_t> pos = FindOwnerEntry(owner);
	if (pos && *pos < decals.size() && decals[*pos].GetKind() == GroundDecalKind::Track)
		decalOwners.erase(owner);
	unitMinMaxHeights[unit->id] = UnitMinMaxHeight{};
}

// Starts, stretches or bends the unit's chain. The owner entry points to the newest quad, whose TL
// and BL corners form the back edge and TR and BR the front edge.
void CGroundDecalHandler::AddTrack(const CUnit* unit, const float3& newPos, bool forceUpdate)
{
	if (!IGroundDecalDrawer::hasDecals || unit == nullptr || !unit->leaveTracks)
		return;
	const bool fullView = (gu != nullptr) && gu->spectatingFullView;
	// Without full view, a unit outside the line of sight of the local ally team adds nothing. Its
	// chain is not ended here; the frame gap check further down does that once it is seen again.
	if (!fullView) {
		const int ally = (gu != nullptr) ? gu->myAllyTeam : 0;
		if (ally < 0 || static_cast<std::size_t>(ally) >= CUnitLosEntries::size() ||
		    (unit->losStatus[static_cast<std::size_t>(ally)] & CUnit::LOS_INLOS) == 0)
			return;
	}
	const UnitDef* def = unit->unitDef;
	if (def == nullptr || def->pathType == -1 || def->canFly)
		return;
	const SolidObjectDecalDef& decalDef = def->decalDef;
	// In frames: a strength of 10 lasts 900. Zero or less leaves here, before lifetime is used as
	// a divisor.
	const float lifetime = decalDef.trackDecalStrength * 90.0f;
	if (!(lifetime > 0.0f))
		return;

	const float width = decalDef.trackDecalWidth;
	const float2 t(newPos.x + unit->frontdir.x * decalDef.trackDecalOffset,
	               newPos.z + unit->frontdir.z * decalDef.trackDecalOffset);
	const float2 h = float2(unit->rightdir.x, unit->rightdir.z) * (width * 0.5f);
	UnitMinMaxHeight& heights = unitMinMaxHeights[unit->id];

	// A unit in water that still touches the ground, such as one driving on the sea bed, is not
	// floating and keeps its tracks.
	const bool floating = (unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0 &&
	                      (unit->physicalState & CSolidObject::PHYS_ON_GROUND) == 0;
	if (!ReceivesTracks(t) || floating) {
		EndTrackChain(unit);
		return;
	}

	const DecalOwner owner(unit);
	const std::optional<std::size_t> front = FindOwnerEntry(owner);
	const float now = CurrentFrame();
	if (!front || *front >= decals.size() || decals[*front].GetKind() != GroundDecalKind::Track) {
		// A plate under the unit keeps its entry; no chain is kept for such a unit.
		if (front && *front < decals.size() && decals[*front].GetKind() == GroundDecalKind::Plate)
			return;
		const std::uint32_t id = GetNextId() & GroundDecal::IdMask;
		if (id == 0)
			return;
		const std::string base = FileSystem::GetBasename(StringToLower(decalDef.trackDecalTypeName));
		GroundDecal d;
		// The first quad has no length: its front and back edges coincide until a later call pulls
		// the front forward.
		d.posTL = d.posTR = t - h;
		d.posBR = d.posBL = t + h;
		d.texMainOffsets = PackedTexture(base, "%FB_MAIN%");
		// The atlas files a track's normal map as base + "_norm"; the chain asks for that name.
		d.texNormOffsets = PackedTexture(base + "_norm", "%FB_NORM%");
		d.alpha = 1.0f;
		d.alphaFalloff = 1.0f / lifetime;
		d.cmAlphaMult = 1.0f;
		d.createFrameMin = d.createFrameMax = now;
		d.uvWrapDistance = width * decalDef.trackDecalStretch;
		d.forcedNormal = unit->updir;
		d.visMult = 1.0f;
		d.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Track, id);
		d.tintColor = GroundDecal::Grey127();
		d.glowColorMap = {SColor(), SColor()};
		heights = UnitMinMaxHeight{};
		decalOwners[owner] = AppendDecal(d);
		return;
	}

	// Sampled before the frame filter below, so bumps crossed between two updates still count
	// towards the quad's height.
	const float g0 = GroundAt(t);
	heights.min = std::min(heights.min, g0);
	heights.max = std::max(heights.max, g0);
	// Unforced updates run on frames divisible by 4.
	if (!forceUpdate && (static_cast<int>(now) & 3) != 0)
		return;

	GroundDecal& q = decals[*front];
	if (q.createFrameMax == now)
		return;
	// With the last update at frame 100, frame 104 still continues the chain and 105 ends it. A
	// unit that stands still ends up here as well, since the movement test below returns without
	// renewing createFrameMax.
	if (q.createFrameMax + 4.0f < now) {
		EndTrackChain(unit);
		return;
	}
	const float2 backMid = Mid(q.posTL, q.posBL);
	const float2 frontMid = Mid(q.posTR, q.posBR);
	const float2 d = SafeNormalize(frontMid - backMid);
	const float2 v = SafeNormalize(t - frontMid);
	// A normalised v has a length near 1, so a small value means that the unit has hardly moved.
	if (Dot(v, v) < 0.25f)
		return;

	// A fresh quad has no direction and accepts any. Otherwise the turn must stay under about 0.8
	// degrees, and the ground tilt tested next under about 8.
	const bool straight = (d.x == 0.0f && d.y == 0.0f) || Dot(v, d) >= 0.9999f;
	if (straight && q.forcedNormal.dot(unit->updir) >= 0.99f) {
		q.createFrameMax = now;
		q.posTR = t - h;
		q.posBR = t + h;
		const float g = GroundAt(CornersMean(q));
		// With heights from 10 to 30 and 18 at the centre this is max(12, 8) + 25 = 37.
		q.height = std::max(heights.max - g, g - heights.min) + 25.0f;
		decalsUpdateList.SetUpdate(*front);
		return;
	}

	const std::uint32_t id = GetNextId() & GroundDecal::IdMask;
	if (id == 0)
		return;
	GroundDecal n;
	// On a bend the new quad begins at the old front edge, and its first frame is the old quad's
	// last, so the chain has no gap in space or time. q refers into decals, so it has to be read
	// before AppendDecal adds to them.
	n.posTL = q.posTR;
	n.posBL = q.posBR;
	n.posTR = t - h;
	n.posBR = t + h;
	n.texMainOffsets = q.texMainOffsets;
	n.texNormOffsets = q.texNormOffsets;
	n.alpha = q.alpha;
	n.alphaFalloff = q.alphaFalloff;
	n.height = q.height;
	n.dotElimExp = q.dotElimExp;
	n.cmAlphaMult = q.cmAlphaMult;
	n.createFrameMin = q.createFrameMax;
	n.createFrameMax = now;
	n.uvWrapDistance = width * decalDef.trackDecalStretch;
	// Adding the old quad's length carries the texture pattern across the joint: 40 travelled plus
	// a quad of 24 starts this one at 64.
	n.uvTraveledDistance = q.uvTraveledDistance + Distance(backMid, frontMid);
	n.forcedNormal = unit->updir;
	n.visMult = 1.0f;
	n.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Track, id);
	n.tintColor = GroundDecal::Grey127();
	n.glowColorMap = {SColor(), SColor()};
	const float g = GroundAt(CornersMean(n));
	n.height = std::max(n.height, std::max(heights.max - g, std::max(g - heights.min, 25.0f)));
	// The range starts afresh so that the next quad measures its own ground.
	heights = UnitMinMaxHeight{};
	// Ownership moves to the new quad; the old one is complete and keeps fading.
	decalOwners[owner] = AppendDecal(n);
}
