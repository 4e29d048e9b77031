// The enemy-building ghosts of CUnitDrawerData: live records of buildings an
// ally team no longer sees, dead ghosts of buildings that died out of its
// sight, and the drawer's own memory of which ally teams saw a unit before.
#include "Rendering/Units/UnitDrawerData.h"

#include "Records/Setup/GameSetup.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/IconHandler.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/ILog.h"
#include "System/Transform.h"
#include "System/creg/ISerializer.h"

#include <algorithm>

namespace {
// A missing model counts as type 0 and other types are held within 0..2, so the result can index
// the per-type ghost lists.
std::size_t TypeOf(const S3DModel* model)
{
	return (model == nullptr) ? 0u : static_cast<std::size_t>(std::clamp(model->modelType, 0, 2));
}

bool GhostedBuildings()
{
	return gameSetup != nullptr && gameSetup->ghostedBuildings;
}

// A sight hook, when set, decides alone. Otherwise a copy of the position is clamped into the map
// before the sight handler is asked; without a handler no place counts as seen, so dead ghosts
// stay.
bool PlaceInLos(const SGhostSightHooks& sight, const float3& pos, int allyTeam)
{
	if (sight.inLos != nullptr)
		return sight.inLos(pos, allyTeam);
	if (losHandler == nullptr)
		return false;
	float3 p = pos;
	p.ClampInMap();
	return losHandler->InLos(p, allyTeam);
}

// Moves the last element into the hole, so the order is lost and the index then names another
// element. The index must lie within the list.
template <typename T> void SwapRemove(std::vector<T>& list, std::size_t index)
{
	list[index] = list.back();
	list.pop_back();
}

void WriteTransform(std::uint64_t slot, const Transform& tra)
{
	if (slot == ScopedTransformMemAlloc::InvalidPosition)
		return;
	const auto lock = CModelsLock::GetScopedLock();
	transformsMemStorage.Set(static_cast<std::size_t>(slot), tra);
}
} // namespace

std::bitset<MAX_TEAMS>& CUnitDrawerData::ForgottenOf(const CUnit* unit)
{
	const std::size_t id = static_cast<std::size_t>(std::max(unit->id, 0));
	if (id >= prevLosForgotten.size())
		prevLosForgotten.resize(id + 1);
	return prevLosForgotten[id];
}

// Out of sight, the unit's own seen-before bit counts only if the drawer has not marked it
// forgotten; in sight, that mark is ignored. A unit without a row counts as not forgotten: with id
// 5 and 3 rows, the bit alone decides.
bool CUnitDrawerData::HasPrevLos(const CUnit* unit, int allyTeam) const
{
	if (allyTeam < 0 || static_cast<std::size_t>(allyTeam) >= unit->losStatus.size())
		return false;
	const std::uint8_t s = unit->losStatus[static_cast<std::size_t>(allyTeam)];
	if ((s & CUnit::LOS_PREVLOS) == 0)
		return false;
	if ((s & CUnit::LOS_INLOS) != 0)
		return true;
	const std::size_t id = static_cast<std::size_t>(unit->id);
	return unit->id < 0 || id >= prevLosForgotten.size() ||
	       !prevLosForgotten[id].test(static_cast<std::size_t>(allyTeam));
}

const S3DModel* CUnitDrawerData::GetUnitModel(const CUnit* unit)
{
	if (unit->unitDef != nullptr && unit->unitDef->decoyDef != nullptr) {
		if (const S3DModel* decoy = unit->unitDef->decoyDef->LoadModel(); decoy != nullptr)
			return decoy;
	}
	return unit->model;
}

void CUnitDrawerData::UnitEnteredLos(const CUnit* unit, int allyTeam)
{
	MendLoadedData();
	if (allyTeam >= 0 && allyTeam < MAX_TEAMS)
		ForgottenOf(unit).reset(static_cast<std::size_t>(allyTeam));
	if (unit->leavesGhost)
		RemoveLiveGhost(unit, allyTeam);
	UnitEnteredRadar(unit, allyTeam);
}

// The search keeps a unit from being listed twice for one ally team. The list is chosen by the
// type of unit->model, the same key RemoveLiveGhost uses; if the two differed, the record would
// not be found again.
void CUnitDrawerData::UnitLeftLos(const CUnit* unit, int allyTeam)
{
	MendLoadedData();
	if (unit->leavesGhost && allyTeam >= 0 &&
	    static_cast<std::size_t>(allyTeam) < savedData.liveGhostBuildings.size()) {
		auto& list = savedData.liveGhostBuildings[static_cast<std::size_t>(allyTeam)][TypeOf(unit->model)];
		const auto held = [unit](const LiveGhostBuilding& g) { return g.unit == unit; };
		if (std::find_if(list.begin(), list.end(), held) == list.end())
			list.push_back({unit, unit->paletteIndex, static_cast<std::uint8_t>(unit->team), unit->id});
	}
	UnitEnteredRadar(unit, allyTeam);
}

void CUnitDrawerData::RemoveLiveGhost(const CUnit* unit, int allyTeam)
{
	if (allyTeam < 0 || static_cast<std::size_t>(allyTeam) >= savedData.liveGhostBuildings.size())
		return;
	auto& list = savedData.liveGhostBuildings[static_cast<std::size_t>(allyTeam)][TypeOf(unit->model)];
	for (std::size_t i = 0; i < list.size(); ++i) {
		if (list[i].unit == unit) {
			SwapRemove(list, i);
			return;
		}
	}
}

// Builds the ghost in pool memory, or returns null when the pool is full, with a warning the first
// time. The reference count starts at 0 because the caller adds one for each list that takes the
// ghost.
GhostSolidObject* CUnitDrawerData::MakeGhost(const CUnit* unit, const S3DModel* model)
{
	void* mem = ghostMemPool.Alloc(sizeof(GhostSolidObject));
	if (mem == nullptr) {
		if (!warnedGhostPoolFull)
			LOG_L(L_WARNING,
			      "[CUnitDrawerData] all %u building ghosts are in use: buildings that die out of sight "
			      "leave no ghost until some are seen again",
			      static_cast<unsigned>(MaxGhosts));
		warnedGhostPoolFull = true;
		return nullptr;
	}
	auto* ghost = new (mem) GhostSolidObject();
	ghost->pos = float3(unit->pos);
	ghost->midPos = float3(unit->midPos);
	ghost->modelName = (model != nullptr) ? model->name : std::string();
	ghost->refCount = 0;
	ghost->facing = unit->buildFacing;
	ghost->dir = float3(unit->frontdir);
	ghost->team = static_cast<std::uint8_t>(unit->team);
	ghost->paletteIndex = unit->paletteIndex;
	ghost->radius = unit->radius;
	// the model the unit showed is the one the ghost keeps, loaded or not
	ghost->model = model;
	ghost->GetModel();
	ghost->currentIconIndex = icon::iconHandler.GetIconIdxOrDefault(unit->definedIconName);
	ghost->iconRadius = unit->iconRadius;
	ghost->InitWorldTransform();
	// the building's ground plate stays with its ghost; the decals then leave it alone when the unit goes
	if (groundDecals != nullptr)
		groundDecals->GhostCreated(unit, ghost);
	return ghost;
}

// Leaves a dead ghost with each ally team that saw the unit before and no longer senses it, if
// addNewGhost allows, and drops the unit's live ghost for all of them. The result is true only
// when the viewer's ally team got a ghost.
bool CUnitDrawerData::UpdateUnitGhosts(const CUnit* unit, bool addNewGhost)
{
	MendLoadedData();
	if (!GhostedBuildings())
		return false;
	const S3DModel* ghostModel = GetUnitModel(unit);
	const std::size_t numAllyTeams = savedData.deadGhostBuildings.size();
	if (numAllyTeams == 0)
		return false;
	GhostSolidObject* ghost = nullptr;
	bool madeForViewer = false;
	bool triedMaking = false;
	constexpr std::uint8_t Sensed = CUnit::LOS_INLOS | CUnit::LOS_INRADAR | CUnit::LOS_CONTRADAR;
	for (std::size_t a = 0; a < numAllyTeams; ++a) {
		const int allyTeam = static_cast<int>(a);
		const std::uint8_t s = (a < unit->losStatus.size()) ? unit->losStatus[a] : 0;
		if ((s & Sensed) == 0 && HasPrevLos(unit, allyTeam) && addNewGhost) {
			// Making is tried once per call: a success is shared and a failure is not repeated.
			// Two ally teams that qualify hold the same ghost, with a reference count of 2.
			if (!triedMaking)
				ghost = MakeGhost(unit, ghostModel);
			triedMaking = true;
			if (ghost != nullptr) {
				savedData.deadGhostBuildings[a][TypeOf(ghostModel)].push_back(ghost);
				++ghost->refCount;
				ForgottenOf(unit).set(a);
				madeForViewer |= (allyTeam == lastFrame.viewer.allyTeam);
			}
		}
		RemoveLiveGhost(unit, allyTeam);
	}
	return madeForViewer;
}

// Marks the unit as forgotten by each ally team that neither sees nor tracks it now, so HasPrevLos
// answers no for them until UnitEnteredLos clears the mark.
void CUnitDrawerData::ReviewPrevLos(const CUnit* unit)
{
	const std::size_t numAllyTeams = std::min(savedData.liveGhostBuildings.size(), unit->losStatus.size());
	for (std::size_t a = 0; a < numAllyTeams; ++a) {
		if ((unit->losStatus[a] & (CUnit::LOS_INLOS | CUnit::LOS_CONTRADAR)) == 0)
			ForgottenOf(unit).set(a);
	}
}

// A unit that now leaves ghosts only has its old sightings reviewed. One that no longer does loses
// its live ghosts, with dead ones in their place if leaveDeadGhost is set, and its icon is updated
// only when the viewer got one.
void CUnitDrawerData::UnitLeavesGhostChanged(const CUnit* unit, bool leaveDeadGhost)
{
	if (unit->leavesGhost) {
		ReviewPrevLos(unit);
		return;
	}
	if (GhostedBuildings() && UpdateUnitGhosts(unit, leaveDeadGhost))
		UpdateCurrentUnitIcon(unit);
}

// Gives back one list's share. With a count of 2, the first call only takes the ghost out of its
// list and the second destroys it. The decals are told while the ghost still exists.
void CUnitDrawerData::RemoveDeadGhost(GhostSolidObject* ghost, std::vector<GhostSolidObject*>& list, std::size_t index)
{
	if (ghost->refCount-- <= 1) {
		if (groundDecals != nullptr)
			groundDecals->GhostDestroyed(ghost);
		ghost->~GhostSolidObject();
		ghostMemPool.Free(ghost);
	}
	SwapRemove(list, index);
}

void CUnitDrawerData::UpdateGhostedBuildings()
{
	MendLoadedData();
	for (std::size_t a = 0; a < savedData.deadGhostBuildings.size(); ++a) {
		for (auto& list : savedData.deadGhostBuildings[a]) {
			// The index stays put after a removal, because SwapRemove has moved a ghost not yet
			// checked into that place.
			for (std::size_t i = 0; i < list.size();) {
				if (PlaceInLos(ghostSight, list[i]->pos, static_cast<int>(a)))
					RemoveDeadGhost(list[i], list, i);
				else
					++i;
			}
		}
	}
}

// Marks and sweeps the transform slots of the viewer's live ghosts. If this call is generation 8,
// listed units have their entries stamped 8 or newly made, and those still at 7 are erased. A
// transform is written only when its entry is made.
void CUnitDrawerData::UpdateLiveGhostTransforms()
{
	MendLoadedData();
	const std::uint32_t g = ++liveGhostGeneration;
	const int viewerAllyTeam = lastFrame.viewer.allyTeam;
	if (viewerAllyTeam >= 0 && static_cast<std::size_t>(viewerAllyTeam) < savedData.liveGhostBuildings.size()) {
		for (const auto& list : savedData.liveGhostBuildings[static_cast<std::size_t>(viewerAllyTeam)]) {
			for (const LiveGhostBuilding& ghost : list) {
				if (ghost.unit == nullptr)
					continue;
				if (const auto it = liveGhostTransforms.find(ghost.unit); it != liveGhostTransforms.end()) {
					it->second.generation = g;
					continue;
				}
				SLiveGhostTransform entry{ScopedTransformMemAlloc(1), g};
				WriteTransform(entry.alloc.GetOffset(), Transform::FromMatrix(MakeGhostWorldTransform(
				                                            float3(ghost.unit->pos), ghost.unit->buildFacing)));
				liveGhostTransforms.emplace(ghost.unit, std::move(entry));
			}
		}
	}
	std::erase_if(liveGhostTransforms, [g](const auto& entry) { return entry.second.generation != g; });
}

const ScopedTransformMemAlloc& CUnitDrawerData::GetLiveGhostTransformAlloc(const CUnit* unit) const
{
	const auto it = liveGhostTransforms.find(unit);
	return (it != liveGhostTransforms.end()) ? it->second.alloc : ScopedTransformMemAlloc::Dummy();
}

// Each ghost is taken out through its lists before the pool is reset, so a shared one is destroyed
// once, with its last list, and the decals hear of it.
void CUnitDrawerData::ReleaseGhosts()
{
	for (auto& perType : savedData.deadGhostBuildings) {
		for (auto& list : perType) {
			while (!list.empty())
				RemoveDeadGhost(list.back(), list, list.size() - 1);
		}
	}
	for (auto& perType : savedData.liveGhostBuildings)
		for (auto& list : perType)
			list.clear();
	liveGhostTransforms.clear();
	ghostMemPool.Reset();
}

void CUnitDrawerData::SerializeSavedData(creg::ISerializer* s)
{
	if (s->IsWriting()) {
		NameSavedUnits(savedData);
	} else {
		// The old ghosts go before the lists are read over; their pointers would otherwise be lost
		// without the ghosts being destroyed.
		ReleaseGhosts();
		ReleaseSavedData(savedData);
	}
	s->SerializeObjectInstance(&savedData, &SavedData::creg_class);
	// the loader post-loads the ghosts only once the whole package is read: the lists are
	// mended at their first use after that
	loadedUnmended = !s->IsWriting();
}

// Costs one test when nothing is waiting, so the sight and update methods call it before they use
// the lists. The flag is cleared before the work, so the lists are mended once per load.
void CUnitDrawerData::MendLoadedData()
{
	if (!loadedUnmended)
		return;
	loadedUnmended = false;
	MendSavedData(savedData, static_cast<std::size_t>(std::max(teamHandler.AllyTeamCount(), 0)));
}
