#include "Sim/Features/FeatureHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "System/Exceptions.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

CR_BIND(CFeatureHandler)
CR_REG_METADATA(CFeatureHandler, (CR_MEMBER(idPool), CR_MEMBER(deletedFeatureIDs), CR_MEMBER(activeFeatureIDs),
                                  CR_MEMBER(features), CR_MEMBER(updateFeatures), CR_IGNORED_ADDED(outsideChanges),
                                  CR_LOADCHECK(CheckLoaded)))

namespace {
/// The hash of a profiling timer, registering it.
uint32_t FeatureTimer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

/// A map record's rotation as a 16-bit heading. The record comes from the map file, so a
/// NaN or a value outside the 16-bit range is clamped before the conversion, which would
/// otherwise be undefined.
short HeadingOfRotation(float rotation)
{
	if (std::isnan(rotation))
		return 0;
	const float lo = static_cast<float>(std::numeric_limits<short>::min());
	const float hi = static_cast<float>(std::numeric_limits<short>::max());
	return static_cast<short>(std::clamp(rotation, lo, hi));
}
} // namespace

void CFeatureHandler::Init()
{
	features.clear();
	features.resize(MaxFeatures, nullptr);
	activeFeatureIDs.clear();
	activeFeatureIDs.reserve(MaxFeatures);
	deletedFeatureIDs.clear();
	updateFeatures.clear();
	idPool.Clear();
	idPool.Expand(0, MaxFeatures);
}

void CFeatureHandler::CheckLoaded() const
{
	if (features.size() != static_cast<std::size_t>(MaxFeatures))
		throw content_error(fmt::format("[FeatureHandler] a saved table of {} features", features.size()));
	for (const int id : activeFeatureIDs) {
		if (id < 0 || id >= MaxFeatures || features[id] == nullptr)
			throw content_error(fmt::format("[FeatureHandler] saved active feature {} is not in the table", id));
	}
	for (const int id : deletedFeatureIDs) {
		if (id < 0 || id >= MaxFeatures)
			throw content_error(fmt::format("[FeatureHandler] saved deleted feature {} is out of range", id));
	}
}

void CFeatureHandler::Kill()
{
	// Set order, so features marked but not yet destroyed go too; no events. A saved game
	// refused part-way may leave ids the table does not cover.
	for (const int id : activeFeatureIDs) {
		CFeature* f = (id >= 0 && static_cast<std::size_t>(id) < features.size()) ? features[id] : nullptr;
		if (f == nullptr)
			continue;
		if (Sim::registry.Valid(f->entityReference))
			Sim::registry.Destroy(f->entityReference);
		features[id] = nullptr;
		f->~CFeature();
	}
	featureMemPool.Reset();

	activeFeatureIDs.clear();
	deletedFeatureIDs.clear();
	features.clear();
	updateFeatures.clear();
}

void CFeatureHandler::LoadFeaturesFromMap()
{
	const int numFeatures = readMap->GetNumFeatures();
	if (numFeatures <= 0)
		return;
	std::vector<MapFeatureInfo> records(numFeatures);
	// The map reader may store fewer records than it counts (it drops those of unknown types).
	records.resize(static_cast<size_t>(std::clamp(readMap->GetFeatureInfo(records.data()), 0, numFeatures)));

	const int numTypes = readMap->GetNumFeatureTypes();
	for (const MapFeatureInfo& r : records) {
		if (r.featureType < 0 || r.featureType >= numTypes) {
			throw content_error(fmt::format("[{}] map feature record with unknown type index {}", "LoadFeaturesFromMap",
			                                r.featureType));
		}
		const std::string name = readMap->GetFeatureTypeName(r.featureType);
		const FeatureDef* def = featureDefHandler->GetFeatureDef(name, true);
		if (def == nullptr)
			continue;

		FeatureLoadParams p;
		p.featureDef = def;
		p.pos = float3(r.pos.x, CGround::GetHeightReal(r.pos.x, r.pos.z, true), r.pos.z);
		p.heading = HeadingOfRotation(r.rotation);
		LoadFeature(p);
	}
}

CFeature* CFeatureHandler::LoadFeature(const FeatureLoadParams& params)
{
	if (params.featureDef == nullptr)
		return nullptr;
	if (params.featureID >= 0) {
		if (static_cast<size_t>(params.featureID) >= features.size() || features[params.featureID] != nullptr ||
		    !idPool.HasID(static_cast<unsigned>(params.featureID)))
			return nullptr;
	} else if (idPool.IsEmpty() || features.empty()) {
		// Every id in use or held back: fail before anything is created.
		return nullptr;
	}

	CFeature* feature = featureMemPool.New<CFeature>();
	if (feature == nullptr)
		return nullptr;
	feature->entityReference = Sim::registry.Create();
	feature->Initialize(params);
	return feature;
}

CFeature* CFeatureHandler::CreateWreckage(const FeatureLoadParams& params)
{
	const FeatureDef* def = params.featureDef;
	if (def == nullptr)
		return nullptr;

	const int numDefs = static_cast<int>(featureDefHandler->GetFeatureDefsVec().size());
	for (int level = 0; level < params.wreckLevels; ++level) {
		const int next = def->deathFeatureID;
		if (next <= 0 || next >= numDefs)
			return nullptr;
		def = featureDefHandler->GetFeatureDefByID(next);
		if (def == nullptr)
			return nullptr;
	}

	if (!eventHandler.AllowFeatureCreation(def, params.teamID, params.pos) || def->modelName.empty())
		return nullptr;

	FeatureLoadParams p = params;
	p.featureDef = def;
	const bool keepUnit = def->resurrectable != 0 && (params.wreckLevels <= 0 || def->resurrectable >= 0);
	p.unitDef = keepUnit ? params.unitDef : nullptr;
	p.smokeTime = params.smokeTime * def->smokeTime;
	return LoadFeature(p);
}

bool CFeatureHandler::AddFeature(CFeature* feature)
{
	if (!InsertActiveFeature(feature))
		return false;
	SetFeatureUpdateable(feature);
	return true;
}

bool CFeatureHandler::InsertActiveFeature(CFeature* feature)
{
	if (!idPool.AssignID(feature))
		return false;
	activeFeatureIDs.insert(feature->id);
	features[feature->id] = feature;
	return true;
}

bool CFeatureHandler::DeleteFeature(CFeature* feature)
{
	SetFeatureUpdateable(feature);
	feature->deleteMe = true;
	return true;
}

bool CFeatureHandler::TryFreeFeatureID(int id)
{
	if (isFeatureBeingReclaimed != nullptr && isFeatureBeingReclaimed(id, nullptr))
		return false;
	idPool.FreeID(static_cast<unsigned>(id), true);
	return true;
}

void CFeatureHandler::UpdatePreFrame()
{
	static const uint32_t timer = FeatureTimer("Sim::Features::UpdatePreFrame");
	const ScopedTimer scoped(timer);
	// Only the features in the update list can have moved since the last frame: a resting
	// feature's previous transform already equals its current one, so resting features
	// cost nothing here.
	for (CFeature* f : updateFeatures)
		f->UpdatePrevFrameTransform();
}

void CFeatureHandler::Update()
{
	static const uint32_t timer = FeatureTimer("Sim::Features");
	const ScopedTimer scoped(timer);

	if ((gs->frameNum % IDReleaseInterval) == 0)
		std::erase_if(deletedFeatureIDs, [this](int id) { return TryFreeFeatureID(id); });

	// UpdateFeature may append (a wreck, a feature set on fire): walk by index, so the
	// appended entries get their first update in this pass too, then compact in place.
	size_t kept = 0;
	for (size_t i = 0; i < updateFeatures.size(); ++i) {
		CFeature* f = updateFeatures[i];
		if (!UpdateFeature(f))
			updateFeatures[kept++] = f;
	}
	updateFeatures.resize(kept);
}

bool CFeatureHandler::UpdateFeature(CFeature* feature)
{
	if (feature->deleteMe) {
		DestroyFeature(feature);
		return true;
	}
	if (!feature->Update()) {
		feature->inUpdateQue = false;
		return true;
	}
	return false;
}

void CFeatureHandler::DestroyFeature(CFeature* feature)
{
	if (Sim::registry.Valid(feature->entityReference))
		Sim::registry.Destroy(feature->entityReference);

	eventHandler.RenderFeatureDestroyed(feature);
	eventHandler.FeatureDestroyed(feature);

	const int id = feature->id;
	deletedFeatureIDs.push_back(id);
	activeFeatureIDs.erase(id);
	features[id] = nullptr;
	CSolidObject::deletingRefID = feature->GetBlockingMapID();
	featureMemPool.Delete(feature);
	CSolidObject::deletingRefID = -1;
}
