/*
 * Carries the unit drawer's ghosts and temporary models through a save and a load. NameSavedUnits
 * runs before the save, since live records are written by unit id and not by pointer. On loading,
 * PostLoad gives each ghost a new transform slot, then MendSavedData turns ids back into units and
 * recounts the holders of each ghost. ReleaseSavedData tears the state down. Ally teams' lists
 * share ghosts as plain pointers, so mending and releasing both gather them in a set before
 * destroying any.
 */
#include "Rendering/Units/UnitDrawerSavedData.h"

#include "Rendering/IconHandler.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Matrix44f.h"
#include "System/Transform.h"

#include <map>
#include <set>

GhostMemPool ghostMemPool;

namespace {
/// A member the registry knows (so the self-test sees the class covered) that
/// writes nothing into a saved game.
template <typename T, typename M> void AddUnsaved(creg::Class* c, const char* name, M T::*member)
{
	// The ignored type is made from the size alone, which suits the raw pointers and the transform
	// allocation registered below.
	c->AddMember(name, creg::IType::CreateIgnoredType(sizeof(M)), creg::detail::MemberOffset<T>(member), alignof(M),
	             creg::MemberNotSaved);
}

/// The saved game names these classes after the drawer data they belong to.
template <typename T> creg::Class MakeNamedClass(const char* name)
{
	return creg::Class(name, creg::CF_None, nullptr, &T::_CregRegisterMembers, sizeof(T), alignof(T), false, true,
	                   &T::_ConstructInstance, &T::_DestructInstance, nullptr, nullptr);
}
} // namespace

CR_BIND(GhostSolidObject)
CR_REG_METADATA(GhostSolidObject,
                (CR_MEMBER(modelName), CR_MEMBER(pos), CR_MEMBER(midPos), CR_MEMBER(dir), CR_MEMBER(radius),
                 CR_MEMBER(iconRadius), CR_MEMBER(refCount), CR_MEMBER(facing), CR_MEMBER(team),
                 CR_MEMBER(paletteIndex), AddUnsaved(cregClass, "currentIconIndex", &CregThis::currentIconIndex),
                 AddUnsaved(cregClass, "worldTransformAlloc", &CregThis::worldTransformAlloc),
                 AddUnsaved(cregClass, "model", &CregThis::model), CR_POSTLOAD(PostLoad)))

CR_BIND_LIFETIME(SLiveGhostBuilding)
creg::Class SLiveGhostBuilding::creg_class = MakeNamedClass<SLiveGhostBuilding>("CUnitDrawerData::LiveGhostBuilding");
CR_REG_METADATA(SLiveGhostBuilding, (AddUnsaved(cregClass, "unit", &CregThis::unit), CR_MEMBER(unitId),
                                     CR_MEMBER(paletteIndex), CR_MEMBER(team)))

CR_BIND_LIFETIME(STempDrawUnit)
creg::Class STempDrawUnit::creg_class = MakeNamedClass<STempDrawUnit>("CUnitDrawerData::TempDrawUnit");
CR_REG_METADATA(STempDrawUnit, (CR_MEMBER(unitDefId), CR_MEMBER(team), CR_MEMBER(facing), CR_MEMBER(timeout),
                                CR_MEMBER(pos), CR_MEMBER(rotation), CR_MEMBER(drawAlpha), CR_MEMBER(drawBorder),
                                AddUnsaved(cregClass, "unitDef", &CregThis::unitDef)))

CR_BIND_LIFETIME(SUnitDrawerSavedData)
creg::Class SUnitDrawerSavedData::creg_class = MakeNamedClass<SUnitDrawerSavedData>("CUnitDrawerData::SavedData");
CR_REG_METADATA(SUnitDrawerSavedData, (CR_MEMBER(tempOpaqueUnits), CR_MEMBER(tempAlphaUnits),
                                       CR_MEMBER(deadGhostBuildings), CR_MEMBER(liveGhostBuildings)))

void* GhostSolidObject::_Alloc(std::size_t size)
{
	return ghostMemPool.Alloc(size);
}

void GhostSolidObject::_Free(void* obj)
{
	ghostMemPool.Free(obj);
}

const S3DModel* GhostSolidObject::GetModel()
{
	// Only `modelName` survives a save, so a restored ghost arrives here with a null model; later
	// calls return the cached pointer.
	if (model == nullptr)
		model = modelLoader.LoadModel(modelName);
	return model;
}

CMatrix44f MakeGhostWorldTransform(const float3& pos, int facing)
{
	CMatrix44f m;
	m.Translate(pos);
	// Facing 1 turns by -1.5707964 radians, facing 2 by about -3.14159.
	m.RotateY(-static_cast<float>(facing) * 1.5707964f);
	return m;
}

void GhostSolidObject::InitWorldTransform()
{
	worldTransformAlloc = ScopedTransformMemAlloc(1);
	const std::uint64_t slot = worldTransformAlloc.GetOffset();
	// Without a slot nothing is written, since InvalidPosition is no index into the storage.
	if (slot == ScopedTransformMemAlloc::InvalidPosition)
		return;
	const Transform tra = Transform::FromMatrix(MakeGhostWorldTransform(pos, facing));
	// Held only for the write to the shared storage; the matrix work is done before it.
	const auto lock = CModelsLock::GetScopedLock();
	transformsMemStorage.Set(static_cast<std::size_t>(slot), tra);
}

void GhostSolidObject::PostLoad()
{
	// the model is loaded when the ghost is first drawn, on the GL thread: the loader's
	// upload needs the context, which a saved game's reader need not have
	model = nullptr;
	InitWorldTransform();
	// the icon is not saved; the default icon at least marks the spot, where index 0
	// would show whatever icon was defined first
	currentIconIndex = icon::iconHandler.GetDefaultIconIdx();
}

void MendSavedData(SUnitDrawerSavedData& saved, std::size_t numAllyTeams)
{
	// Collected before the resize below, which drops the lists of surplus ally teams and with them
	// the last pointers to some ghosts.
	std::set<GhostSolidObject*> ghosts;
	for (auto& perType : saved.deadGhostBuildings) {
		for (auto& list : perType) {
			// Nulls go first, as the loop over the set dereferences its ghosts.
			std::erase(list, nullptr);
			ghosts.insert(list.begin(), list.end());
		}
	}
	saved.deadGhostBuildings.resize(numAllyTeams);
	saved.liveGhostBuildings.resize(numAllyTeams);
	// With two ally teams, a ghost listed once each by teams 0 and 1 gets refCount 2, one listed
	// by teams 1 and 3 gets 1, and one listed by team 3 alone finds no holder and is destroyed.
	std::map<GhostSolidObject*, std::int32_t> holders;
	for (const auto& perType : saved.deadGhostBuildings)
		for (const auto& list : perType)
			for (GhostSolidObject* ghost : list)
				++holders[ghost];
	for (GhostSolidObject* ghost : ghosts) {
		const auto it = holders.find(ghost);
		if (it != holders.end()) {
			ghost->refCount = it->second;
			continue;
		}
		// held only by the lists of ally teams this game does not have
		ghost->~GhostSolidObject();
		ghostMemPool.Free(ghost);
	}
	for (auto& perType : saved.liveGhostBuildings) {
		for (auto& list : perType) {
			for (SLiveGhostBuilding& g : list) {
				// The range check keeps -1, the mark of a record saved without a unit, and ids
				// past this game's limit away from GetUnit. Without a unit handler every live
				// record is dropped.
				const bool known = unitHandler != nullptr && g.unitId >= 0 && g.unitId < unitHandler->MaxUnits();
				g.unit = known ? unitHandler->GetUnit(g.unitId) : nullptr;
			}
			std::erase_if(list, [](const SLiveGhostBuilding& g) { return g.unit == nullptr; });
		}
	}
}

void NameSavedUnits(SUnitDrawerSavedData& saved)
{
	for (auto& perType : saved.liveGhostBuildings)
		for (auto& list : perType)
			for (SLiveGhostBuilding& g : list)
				g.unitId = (g.unit != nullptr) ? g.unit->id : -1;
}

void ReleaseSavedData(SUnitDrawerSavedData& saved)
{
	std::set<GhostSolidObject*> ghosts;
	for (auto& perType : saved.deadGhostBuildings) {
		for (auto& list : perType) {
			// Nulls are skipped here, so a state that was never mended can be released too.
			for (GhostSolidObject* ghost : list)
				if (ghost != nullptr)
					ghosts.insert(ghost);
			list.clear();
		}
	}
	for (GhostSolidObject* ghost : ghosts) {
		// The destructor must run before the slot goes back to the pool, or it would work on freed
		// memory.
		ghost->~GhostSolidObject();
		ghostMemPool.Free(ghost);
	}
	for (auto& perType : saved.liveGhostBuildings)
		for (auto& list : perType)
			list.clear();
	for (auto& list : saved.tempOpaqueUnits)
		list.clear();
	for (auto& list : saved.tempAlphaUnits)
		list.clear();
}

const UnitDef* STempDrawUnit::GetUnitDef()
{
	// Without a handler the pointer stays null and the next call tries again.
	if (unitDef == nullptr && unitDefHandler != nullptr)
		unitDef = unitDefHandler->GetUnitDefByID(unitDefId);
	return unitDef;
}
