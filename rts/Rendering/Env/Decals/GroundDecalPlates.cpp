// Plates under buildings and features, and their hand-over to ghosts.
#include "Rendering/Env/Decals/DecalTextureLoader.h"
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Map/Ground.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Units/Unit.h"

#include <algorithm>
#include <cmath>

void CGroundDecalHandler::AddSolidObject(const CSolidObject* object)
{
	MoveSolidObject(object, object->pos);
}

void CGroundDecalHandler::ForceRemoveSolidObject(const CSolidObject* object)
{
	RemoveSolidObject(object, nullptr);
}

void CGroundDecalHandler::GhostCreated(const CSolidObject* object, const GhostSolidObject* ghost)
{
	if (object != nullptr && ghost != nullptr)
		ghostTeams[ghost] = object->team;
	RemoveSolidObject(object, ghost);
}

// Creates the plate on the first call for an object and shifts it in place on later ones, which is
// why AddSolidObject can simply forward here.
void CGroundDecalHandler::MoveSolidObject(const CSolidObject* object, const float3& pos)
{
	if (!IGroundDecalDrawer::hasDecals || object == nullptr)
		return;
	const SolidObjectDef* def = object->GetDef();
	if (def == nullptr || !def->decalDef.useGroundDecal || def->decalDef.groundDecalTypeName.empty())
		return;
	const SolidObjectDecalDef& decalDef = def->decalDef;

	// The casts truncate toward zero, so the centre lands on a multiple of 8: x = 1003 gives 125
	// and then 1000. With groundDecalSizeX = 6 the half width sx is 48, so the plate runs from 952
	// to 1048.
	const float x = static_cast<float>(static_cast<int>(pos.x * 0.125f)) * 8.0f;
	const float z = static_cast<float>(static_cast<int>(pos.z * 0.125f)) * 8.0f;
	const float sx = static_cast<float>(decalDef.groundDecalSizeX * 8);
	const float sz = static_cast<float>(decalDef.groundDecalSizeY * 8);

	const float h0 = CGround::GetHeightReal(x, z, true);
	const float corners[4][2] = {{x - sx, z - sz}, {x + sx, z - sz}, {x + sx, z + sz}, {x - sx, z + sz}};
	// The largest height difference between centre and corners sets the plate's height, plus a
	// margin of 25: a worst corner 10 units off gives 35.
	float relief = 0.0f;
	for (const auto& c : corners)
		relief = std::max(relief, std::fabs(h0 - CGround::GetHeightReal(c[0], c[1], true)));
	const float height = relief + 25.0f;

	const DecalOwner owner(object);
	if (const std::optional<std::size_t> pos0 = FindOwnerEntry(owner)) {
		GroundDecal& d = decals[*pos0];
		// One owner holds one entry: a unit's open track chain gives way to its plate.
		if (d.GetKind() == GroundDecalKind::Plate) {
			// Textures, rotation, id and creation frames stay as they were set when the plate was
			// made.
			d.height = height;
			d.posTL = {x - sx, z - sz};
			d.posTR = {x + sx, z - sz};
			d.posBR = {x + sx, z + sz};
			d.posBL = {x - sx, z + sz};
			decalsUpdateList.SetUpdate(*pos0);
			return;
		}
		// Just the ownership goes; the track quad itself stays in decals with its own falloff.
		decalOwners.erase(owner);
	}

	// An id of 0 after masking is not usable, so no plate is added then.
	const std::uint32_t id = GetNextId() & GroundDecal::IdMask;
	if (id == 0)
		return;
	GroundDecal d;
	d.posTL = {x - sx, z - sz};
	d.posTR = {x + sx, z - sz};
	d.posBR = {x + sx, z + sz};
	d.posBL = {x - sx, z + sz};
	d.height = height;
	d.texMainOffsets = PackedTexture(decalDef.groundDecalTypeName, "%FB_MAIN%");
	d.texNormOffsets =
	    PackedTexture(GroundDecalTextures::GetExtraTextureName(decalDef.groundDecalTypeName), "%FB_NORM%");
	d.alpha = 1.0f;
	d.alphaFalloff = 0.0f;
	d.cmAlphaMult = 1.0f;
	// Facings are quarter turns, negated: buildFacing 1 gives about -1.57 radians.
	d.rot = -static_cast<float>(object->buildFacing) * 1.5707964f;
	d.createFrameMin = d.createFrameMax = CurrentFrame();
	d.visMult = 1.0f;
	d.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Plate, id);
	d.tintColor = GroundDecal::Grey127();
	d.glowColorMap = {SColor(), SColor()};
	decalOwners[owner] = AppendDecal(d);
}

// With a ghost the plate changes owner and looks the same; without one it is left ownerless and
// starts to decay.
void CGroundDecalHandler::RemoveSolidObject(const CSolidObject* object, const GhostSolidObject* ghost)
{
	const DecalOwner owner(object);
	const std::optional<std::size_t> pos = FindOwnerEntry(owner);
	if (!pos)
		return;
	// Erased before the range check, so an entry with an outdated index is dropped too.
	decalOwners.erase(owner);
	if (*pos >= decals.size())
		return;
	if (ghost != nullptr) {
		decalOwners.emplace(DecalOwner(ghost), *pos);
		return;
	}
	GroundDecal& d = decals[*pos];
	if (d.GetKind() != GroundDecalKind::Plate)
		return;
	// The decay has to count from now, not from when the plate was laid. The speed is divided by
	// 30 to get a per-frame falloff: 0.3 becomes 0.01.
	d.createFrameMin = d.createFrameMax = CurrentFrame();
	const SolidObjectDef* def = object->GetDef();
	d.alphaFalloff = (def != nullptr) ? def->decalDef.groundDecalDecaySpeed / 30.0f : 0.0f;
	decalsUpdateList.SetUpdate(*pos);
}

void CGroundDecalHandler::GhostDestroyed(const GhostSolidObject* ghost)
{
	const DecalOwner owner(ghost);
	const std::optional<std::size_t> pos = FindOwnerEntry(owner);
	if (!pos || *pos >= decals.size() || decals[*pos].GetKind() != GroundDecalKind::Plate)
		return;
	// The slot is kept and made invisible, so the indices held by other owners stay valid.
	decals[*pos].alpha = 0.0f;
	decalsUpdateList.SetUpdate(*pos);
	decalOwners.erase(owner);
	ghostTeams.erase(ghost);
}
