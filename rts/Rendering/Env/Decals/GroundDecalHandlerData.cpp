#include "Rendering/Env/Decals/GroundDecalHandlerData.h"

#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Textures/ColorMap.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Features/Feature.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "System/TarnelAssert.h"
#include "System/creg/ContainerTypes.h"
#include "System/creg/ISerializer.h"
#include "System/creg/Serializer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>

namespace {
/// Whether the unit drawer drew the unit as nothing but its icon in its latest update;
/// without a unit drawer no unit is an icon.
bool IconOnly(const CUnit* unit)
{
	const SUnitDrawSwitchHooks& hooks = InstalledHooks<SUnitDrawSwitchHooks>();
	return hooks.drawFlagOf != nullptr && hooks.drawFlagOf(unit->id) == DRAW_FLAG_ICON;
}

/// A unit's plate follows the viewer's sight of it and its build progress; whether it changed.
bool UpdateUnitPlate(const CUnit& unit, const SDecalViewer& viewer, GroundDecal& decal)
{
	const std::size_t ally = static_cast<std::size_t>(std::max(viewer.myAllyTeam, 0));
	const std::uint8_t los = (ally < CUnitLosEntries::size()) ? unit.losStatus[ally] : 0;
	const bool iconOnly = IconOnly(&unit);
	const bool inLos = (los & CUnit::LOS_INLOS) != 0;
	float v = 0.0f;
	if (viewer.ghostedBuildings && (los & CUnit::LOS_PREVLOS) != 0 && !inLos)
		v = (viewer.spectatingFullView && !iconOnly) ? 1.0f : 0.0f;
	else
		v = ((viewer.spectatingFullView || inLos) && !iconOnly) ? 1.0f : 0.0f;
	const float target = std::clamp(unit.buildProgress, 0.0f, 1.0f) * v;
	// Small changes are not worth an upload.
	const bool changed = std::fabs(target - decal.visMult) > 0.05f;
	if (changed)
		decal.visMult = target;
	return changed;
}

using SVisibleOwner = CGroundDecalHandlerData::SVisibleOwner;
using DecalOwner = CGroundDecalHandlerData::DecalOwner;

/// A table entry as the visibility pass keeps it. Which kind a unit or feature is, is asked
/// in the pass, where the owners' lines are fetched ahead: here each would be a miss.
SVisibleOwner VisibleOwner(const DecalOwner& owner, std::size_t pos)
{
	using Kind = SVisibleOwner::Kind;
	SVisibleOwner entry;
	entry.pos = pos;
	if (owner.index() == 1) {
		entry.object = std::get<1>(owner);
		entry.kind = Kind::Ghost;
	} else if (const CSolidObject* object = std::get<0>(owner); object != nullptr) {
		entry.object = object;
		entry.kind = Kind::Solid;
	}
	return entry;
}

DecalOwner OwnerOf(const SVisibleOwner& entry)
{
	if (entry.kind == SVisibleOwner::Kind::Ghost)
		return DecalOwner(static_cast<const GhostSolidObject*>(entry.object));
	return DecalOwner(static_cast<const CSolidObject*>(entry.object));
}

bool ByRecord(const SVisibleOwner& a, const SVisibleOwner& b)
{
	return a.pos < b.pos;
}

/// Any total order of owners will do: the alternative, then the address.
bool ByOwner(const DecalOwner& a, const DecalOwner& b)
{
	const auto key = [](const DecalOwner& o) {
		const void* object =
		    (o.index() == 1) ? static_cast<const void*>(std::get<1>(o)) : static_cast<const void*>(std::get<0>(o));
		return std::pair(o.index(), reinterpret_cast<std::uintptr_t>(object));
	};
	return key(a) < key(b);
}

/// The owners map: a count, then per entry the owner as a variant (its alternative index as an
/// 8-byte int, then the object reference) and the position as an 8-byte int. Ghosts are not saved
/// objects of this program, so a ghost owner is written as a null reference and not read back:
/// after a load the ghost is gone and its plate would have nothing to follow.
class DecalOwnersType final : public creg::IType {
public:
	using Map = decltype(CGroundDecalHandlerData::decalOwners);

	DecalOwnersType() : IType(sizeof(Map)) {}

	void Serialize(creg::ISerializer* s, void* instance) override
	{
		Map& map = *static_cast<Map*>(instance);
		if (s->IsWriting()) {
			Write(s, map);
			return;
		}
		map.clear();
		const std::uint32_t count = creg::detail::SerializeCount(s, 0);
		for (std::uint32_t i = 0; i < count; ++i) {
			std::uint64_t index = 0;
			s->SerializeInt(&index, sizeof(index));
			if (index > 1)
				throw content_error("object package is damaged: decal owner alternative " + std::to_string(index));
			void* object = nullptr;
			if (index == 0) {
				s->SerializeObjectPtr(&object, &CSolidObject::creg_class);
			} else {
				// The same number a null reference is: no ghost is ever a saved object.
				std::uint64_t reference = 0;
				s->SerializeInt(&reference, sizeof(reference));
				if (reference != 0)
					throw content_error("object package is damaged: a decal's ghost owner names object " +
					                    std::to_string(reference));
			}
			std::uint64_t position = 0;
			s->SerializeInt(&position, sizeof(position));
			if (index == 0 && object != nullptr)
				map.emplace(CGroundDecalHandlerData::DecalOwner(static_cast<const CSolidObject*>(object)),
				            static_cast<std::size_t>(position));
		}
	}
	std::string GetName() const override { return "map<variant<CSolidObject*, GhostSolidObject*>, int8>"; }

private:
	static void Write(creg::ISerializer* s, Map& map)
	{
		creg::detail::SerializeCount(s, map.size());
		for (auto& [owner, position] : map) {
			std::uint64_t index = owner.index();
			s->SerializeInt(&index, sizeof(index));
			if (index == 0) {
				const CSolidObject* solid = std::get<0>(owner);
				void* object = const_cast<CSolidObject*>(solid);
				s->SerializeObjectPtr(&object, (solid != nullptr) ? solid->GetClass() : nullptr);
			} else {
				std::uint64_t reference = 0;
				s->SerializeInt(&reference, sizeof(reference));
			}
			std::uint64_t stored = position;
			s->SerializeInt(&stored, sizeof(stored));
		}
	}
};

template <typename T, typename M> void AddCustom(creg::Class* c, const char* name, M T::*member, creg::IType* type)
{
	c->AddMember(name, std::unique_ptr<creg::IType>(type), creg::detail::MemberOffset<T>(member), alignof(M),
	             creg::CM_None);
}
} // namespace

// A nested class: the lifetime functions name its destructor without the outer class.
using DecalUnitMinMaxHeight = CGroundDecalHandlerData::UnitMinMaxHeight;
void DecalUnitMinMaxHeight::_ConstructInstance(void* memory)
{
	::new (memory) DecalUnitMinMaxHeight();
}
void DecalUnitMinMaxHeight::_DestructInstance(void* instance)
{
	static_cast<DecalUnitMinMaxHeight*>(instance)->~DecalUnitMinMaxHeight();
}
CR_BIND_REGISTRY(CGroundDecalHandlerData::UnitMinMaxHeight, nullptr, creg::CF_None,
                 &DecalUnitMinMaxHeight::_ConstructInstance, &DecalUnitMinMaxHeight::_DestructInstance)
CR_REG_METADATA(CGroundDecalHandlerData::UnitMinMaxHeight, (CR_MEMBER(min), CR_MEMBER(max)))

CR_BIND_DERIVED(CGroundDecalHandlerData, IGroundDecalDrawer)
CR_REG_METADATA(CGroundDecalHandlerData,
                (CR_IGNORED(maxUniqueScars), CR_IGNORED(atlasTex), CR_IGNORED(decalShader),
                 AddCustom(cregClass, "decalOwners", &CregThis::decalOwners, new DecalOwnersType()),
                 CR_MEMBER(unitMinMaxHeights), CR_MEMBER(idToPos), CR_MEMBER(idToCmInfo), CR_IGNORED(texFileNames),
                 CR_MEMBER(decalsUpdateList), CR_MEMBER(nextId), CR_MEMBER(freeIds), CR_IGNORED(qmfDrawer),
                 CR_IGNORED(highQuality), CR_IGNORED(sdbc), CR_IGNORED(ghostTeams), CR_IGNORED(visibilityOrder),
                 CR_IGNORED(visibilityOrderChanges), CR_IGNORED(visibilityTouched), CR_IGNORED(visibilityMerged),
                 CR_POSTLOAD(PostLoad)))

CGroundDecalHandlerData::~CGroundDecalHandlerData() = default;

void CGroundDecalHandlerData::PostLoad()
{
	// A save is outside input: positions past the list and an update list of another length
	// would index out of bounds in the draw and the compaction.
	const std::size_t size = decals.size();
	const auto outside = [size](const auto& entry) { return entry.second >= size; };
	for (auto it = idToPos.begin(); it != idToPos.end();)
		it = outside(*it) ? idToPos.erase(it) : std::next(it);
	for (auto it = decalOwners.begin(); it != decalOwners.end();)
		it = outside(*it) ? decalOwners.erase(it) : std::next(it);
	for (auto it = idToCmInfo.begin(); it != idToCmInfo.end();)
		it = (std::get<0>(it->second) == nullptr) ? idToCmInfo.erase(it) : std::next(it);
	decalsUpdateList.Trim(size);
	decalsUpdateList.SetNeedUpdateAll();
}

std::string CGroundDecalHandlerData::SaveDrawnPackage() const
{
	CGroundDecalHandlerData saved;
	saved.nextId = nextId;
	saved.freeIds = freeIds;
	for (const GroundDecal& decal : decals) {
		// A dead record's id goes back at its compaction, a plate's with the plate.
		if (!decal.IsAlive() || decal.GetKind() == GroundDecalKind::Plate) {
			if (decal.GetId() != 0)
				saved.freeIds.push_back(decal.GetId());
			continue;
		}
		saved.AppendDecal(decal);
	}
	saved.unitMinMaxHeights = unitMinMaxHeights;
	std::string bytes;
	creg::COutputStreamSerializer().SavePackage(bytes, &saved, &CGroundDecalHandlerData::creg_class);
	return bytes;
}

void CGroundDecalHandlerData::LoadDrawnPackage(const std::string& package)
{
	std::istringstream in(package);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass, &CGroundDecalHandlerData::creg_class);
	const auto release = [rootClass](CGroundDecalHandlerData* data) { rootClass->DeleteInstance(data); };
	const std::unique_ptr<CGroundDecalHandlerData, decltype(release)> saved(static_cast<CGroundDecalHandlerData*>(root),
	                                                                        release);
	if (saved == nullptr)
		throw content_error("the ground decals' package holds no decals");

	// The plates laid since the load, in their order in the list.
	std::vector<std::pair<std::size_t, DecalOwner>> plates;
	for (const auto& [owner, pos] : decalOwners) {
		if (pos < decals.size() && decals[pos].IsAlive() && decals[pos].GetKind() == GroundDecalKind::Plate)
			plates.emplace_back(pos, owner);
	}
	std::sort(plates.begin(), plates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	std::vector<GroundDecal> plateRecords;
	plateRecords.reserve(plates.size());
	for (const auto& plate : plates)
		plateRecords.push_back(decals[plate.first]);

	// In place, keeping the list's and the flags' reservations; every flag is set below.
	decals.assign(saved->decals.begin(), saved->decals.end());
	decalsUpdateList.Trim(decals.size());
	idToPos = std::move(saved->idToPos);
	nextId = saved->nextId;
	freeIds = std::move(saved->freeIds);
	// Heights of tracks laid since the load join the saved ones.
	for (const auto& [unitID, heights] : unitMinMaxHeights)
		saved->unitMinMaxHeights.emplace(unitID, heights);
	unitMinMaxHeights = std::move(saved->unitMinMaxHeights);
	idToCmInfo.clear();
	decalOwners.clear();
	for (std::size_t i = 0; i < plates.size(); ++i) {
		GroundDecal plate = plateRecords[i];
		plate.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Plate, GetNextId());
		decalOwners[plates[i].second] = AppendDecal(plate);
	}
	PostLoad();
}

std::size_t CGroundDecalHandlerData::CountLive(std::uint32_t kind) const
{
	return static_cast<std::size_t>(
	    std::count_if(decals.begin(), decals.end(), [kind](const GroundDecal& d) { return d.GetKind() == kind; }));
}

std::uint32_t CGroundDecalHandlerData::GetNextId()
{
	if (!freeIds.empty()) {
		const std::uint32_t id = freeIds.back();
		freeIds.pop_back();
		return id;
	}
	// Only 24 bits reach the record; past them ids would alias live decals.
	if (nextId >= GroundDecal::IdMask)
		return 0;
	return ++nextId;
}

std::optional<std::size_t> CGroundDecalHandlerData::FindLiveDecal(std::uint32_t id) const
{
	const auto it = idToPos.find(id);
	if (it == idToPos.end() || it->second >= decals.size() || !decals[it->second].IsAlive())
		return std::nullopt;
	return it->second;
}

std::size_t CGroundDecalHandlerData::AppendDecal(const GroundDecal& decal)
{
	decals.push_back(decal);
	decalsUpdateList.EmplaceBackUpdate();
	const std::size_t index = decals.size() - 1;
	idToPos[decal.GetId()] = index;
	return index;
}

bool CGroundDecalHandlerData::DeleteLuaDecalById(std::uint32_t id)
{
	const std::optional<std::size_t> pos = FindLiveDecal(id);
	if (!pos || decals[*pos].GetKind() != GroundDecalKind::Lua)
		return false;
	decals[*pos].SetKind(GroundDecalKind::None);
	decalsUpdateList.SetUpdate(*pos);
	return true;
}

std::optional<std::size_t> CGroundDecalHandlerData::FindOwnerEntry(const DecalOwner& owner) const
{
	const auto it = decalOwners.find(owner);
	if (it == decalOwners.end())
		return std::nullopt;
	return it->second;
}

const CSolidObject* CGroundDecalHandlerData::FindSolidObjectOwner(std::uint32_t id) const
{
	if (id > GroundDecal::IdMask)
		return nullptr;
	for (const auto& [owner, pos] : decalOwners) {
		if (owner.index() != 0 || pos >= decals.size())
			continue;
		const GroundDecal& decal = decals[pos];
		if (decal.IsAlive() && decal.GetId() == id)
			return std::get<0>(owner);
	}
	return nullptr;
}

void CGroundDecalHandlerData::CompactDecalsVector(int frame)
{
	if (frame % 300 != 0)
		return;
	if (decals.empty() || decals.size() < decals.capacity() / 64)
		return;

	std::size_t dead = 0;
	for (GroundDecal& decal : decals) {
		if (decal.IsExpired(frame))
			decal.SetKind(GroundDecalKind::None);
		dead += decal.IsAlive() ? 0 : 1;
	}
	if (dead == 0)
		return;

	emilib::HashMap<std::uint32_t, DecalOwner> owners;
	for (const auto& [owner, pos] : decalOwners) {
		if (pos < decals.size() && decals[pos].IsAlive())
			owners.emplace(decals[pos].GetId(), owner);
	}
	decalOwners.clear();

	const auto firstDead =
	    std::stable_partition(decals.begin(), decals.end(), [](const GroundDecal& d) { return d.IsAlive(); });
	for (auto it = firstDead; it != decals.end(); ++it) {
		const std::uint32_t id = it->GetId();
		freeIds.push_back(id);
		idToCmInfo.erase(id);
	}
	decals.erase(firstDead, decals.end());
	decalsUpdateList.Trim(decals.size());
	decalsUpdateList.SetNeedUpdateAll();

	idToPos.clear();
	for (std::size_t i = 0; i < decals.size(); ++i)
		idToPos.emplace(decals[i].GetId(), i);
	for (const auto& [id, owner] : owners) {
		const auto it = idToPos.find(id);
		if (it != idToPos.end())
			decalOwners.emplace(owner, it->second);
	}
}

void CGroundDecalHandlerData::UpdateDecalsVisibility(const SDecalViewer& viewer, float t)
{
	UpdatePlateVisibility(viewer);
	UpdateGlowColors(t);
}

void CGroundDecalHandlerData::RefreshVisibilityOrder()
{
	// The common frame begins or ends no plate or track chain: the table is as it was. In a
	// battle a few track chains grow every frame: only their entries are looked at again.
	if (visibilityOrderChanges != decalOwners.Changes()) {
		if (visibilityOrderChanges.has_value() && !decalOwners.IsTouchedAll())
			MendVisibilityOrder();
		else
			RemakeVisibilityOrder();
		decalOwners.ForgetTouched();
		visibilityOrderChanges = decalOwners.Changes();
	}
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	CheckVisibilityOrder();
#endif
}

void CGroundDecalHandlerData::RemakeVisibilityOrder()
{
	visibilityOrder.clear();
	for (const auto& [owner, pos] : decalOwners)
		visibilityOrder.push_back(VisibleOwner(owner, pos));
	std::sort(visibilityOrder.begin(), visibilityOrder.end(), ByRecord);
}

void CGroundDecalHandlerData::MendVisibilityOrder()
{
	// The changed owners' entries leave the list; those still in the table come back at
	// their records' places, merged in one pass.
	visibilityTouched.assign(decalOwners.Touched().begin(), decalOwners.Touched().end());
	std::sort(visibilityTouched.begin(), visibilityTouched.end(), ByOwner);
	visibilityTouched.erase(std::unique(visibilityTouched.begin(), visibilityTouched.end()), visibilityTouched.end());
	const auto touched = [this](const SVisibleOwner& entry) {
		return std::binary_search(visibilityTouched.begin(), visibilityTouched.end(), OwnerOf(entry), ByOwner);
	};
	visibilityOrder.erase(std::remove_if(visibilityOrder.begin(), visibilityOrder.end(), touched),
	                      visibilityOrder.end());
	const std::size_t kept = visibilityOrder.size();
	for (const DecalOwner& owner : visibilityTouched) {
		if (const auto it = decalOwners.find(owner); it != decalOwners.end())
			visibilityOrder.push_back(VisibleOwner(owner, it->second));
	}
	const auto middle = visibilityOrder.begin() + static_cast<std::ptrdiff_t>(kept);
	std::sort(middle, visibilityOrder.end(), ByRecord);
	visibilityMerged.clear();
	std::merge(visibilityOrder.begin(), middle, middle, visibilityOrder.end(), std::back_inserter(visibilityMerged),
	           ByRecord);
	visibilityOrder.swap(visibilityMerged);
}

void CGroundDecalHandlerData::CheckVisibilityOrder() const
{
	using Kind = SVisibleOwner::Kind;
	TARNEL_ASSERT(visibilityOrder.size() == decalOwners.size());
	TARNEL_ASSERT(std::is_sorted(visibilityOrder.begin(), visibilityOrder.end(), ByRecord));
	for (const SVisibleOwner& entry : visibilityOrder) {
		const auto it = decalOwners.find(OwnerOf(entry));
		TARNEL_ASSERT(it != decalOwners.end() && it->second == entry.pos);
		if (entry.kind == Kind::Unit || entry.kind == Kind::Feature)
			TARNEL_ASSERT((static_cast<const CSolidObject*>(entry.object)->AsUnit() != nullptr) ==
			              (entry.kind == Kind::Unit));
	}
}

void CGroundDecalHandlerData::UpdatePlateVisibility(const SDecalViewer& viewer)
{
	using Kind = SVisibleOwner::Kind;
	const auto allied = [&viewer](int team) {
		if (!teamHandler.ValidTeam(viewer.myTeam) || !teamHandler.ValidTeam(team))
			return false;
		return teamHandler.IsAlly(teamHandler.AllyTeamOf(viewer.myTeam), teamHandler.AllyTeamOf(team));
	};
	RefreshVisibilityOrder();
	const std::size_t n = visibilityOrder.size();
	const std::size_t ally = static_cast<std::size_t>(std::max(viewer.myAllyTeam, 0));
	const auto kindOf = [](SVisibleOwner& entry) {
		if (entry.kind == Kind::Solid) {
			const bool unit = static_cast<const CSolidObject*>(entry.object)->AsUnit() != nullptr;
			entry.kind = unit ? Kind::Unit : Kind::Feature;
		}
		return entry.kind;
	};
	// Each plate reads its record and two or three lines of its owner (the sight and the
	// fade), each most likely a miss: an owner whose kind is not known yet has its first
	// line asked for far ahead, and once it has come, the record and the fields its kind reads.
	constexpr std::size_t FarAhead = 16;
	constexpr std::size_t Ahead = 8;
	for (std::size_t i = 0; i < n; ++i) {
		if (i + FarAhead < n && visibilityOrder[i + FarAhead].kind == Kind::Solid)
			__builtin_prefetch(visibilityOrder[i + FarAhead].object);
		if (i + Ahead < n) {
			SVisibleOwner& next = visibilityOrder[i + Ahead];
			if (next.pos < decals.size())
				__builtin_prefetch(&decals[next.pos].visMult);
			const Kind kind = kindOf(next);
			if (kind == Kind::Unit) {
				const CUnit* unit = static_cast<const CUnit*>(static_cast<const CSolidObject*>(next.object));
				if (ally < CUnitLosEntries::size())
					__builtin_prefetch(unit->losStatus.data() + ally);
				__builtin_prefetch(&unit->buildProgress);
			} else if (kind == Kind::Feature) {
				const CFeature* feature = static_cast<const CFeature*>(static_cast<const CSolidObject*>(next.object));
				__builtin_prefetch(&feature->alwaysVisible);
				__builtin_prefetch(&feature->drawAlpha);
			}
		}
		SVisibleOwner& entry = visibilityOrder[i];
		if (entry.pos >= decals.size() || entry.kind == Kind::None)
			continue;
		GroundDecal& decal = decals[entry.pos];
		if (decal.GetKind() != GroundDecalKind::Plate)
			continue;
		bool changed = false;
		switch (kindOf(entry)) {
		case Kind::Ghost: {
			const auto team = ghostTeams.find(static_cast<const GhostSolidObject*>(entry.object));
			const bool wantNegative = (team != ghostTeams.end()) && allied(team->second);
			changed = std::signbit(decal.visMult) != wantNegative;
			if (changed)
				decal.visMult = -decal.visMult;
			break;
		}
		case Kind::Unit:
			changed = UpdateUnitPlate(*static_cast<const CUnit*>(static_cast<const CSolidObject*>(entry.object)),
			                          viewer, decal);
			break;
		case Kind::Feature: {
			const CFeature* feature = static_cast<const CFeature*>(static_cast<const CSolidObject*>(entry.object));
			const float v = feature->IsInLosForAllyTeam(viewer.myAllyTeam) ? 1.0f : 0.0f;
			const float target = std::min(v, std::max(feature->drawAlpha, 0.0f));
			// Small changes are not worth an upload.
			changed = std::fabs(target - decal.visMult) > 0.05f;
			if (changed)
				decal.visMult = target;
			break;
		}
		default:
			break;
		}
		if (changed)
			decalsUpdateList.SetUpdate(entry.pos);
	}
}

void CGroundDecalHandlerData::UpdateGlowColors(float t)
{
	for (auto& [id, info] : idToCmInfo) {
		const auto it = idToPos.find(id);
		const CColorMap* map = std::get<0>(info);
		if (it == idToPos.end() || it->second >= decals.size() || map == nullptr)
			continue;
		GroundDecal& decal = decals[it->second];
		const float a = decal.AlphaAt(t);
		if (a <= 0.0f)
			continue;
		// Opacity above 1 (a strong scar's start) would read past the map's last colour.
		const std::pair<std::size_t, std::size_t> indices = map->GetIndices(std::min(a, 1.0f));
		if (indices == std::get<1>(info))
			continue;
		const std::vector<SColor>& colors = map->GetColors();
		if (indices.first >= colors.size() || indices.second >= colors.size())
			continue;
		decal.glowColorMap[0] = colors[indices.first];
		decal.glowColorMap[1] = colors[indices.second];
		std::get<1>(info) = indices;
		decalsUpdateList.SetUpdate(it->second);
	}
}
