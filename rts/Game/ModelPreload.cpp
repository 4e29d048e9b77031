#include "Game/ModelPreload.h"

#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(bool, PreloadModels).defaultValue(true).description("The engine will preload all models");

namespace ModelPreload {
void PreloadDefinitionModels()
{
	// the workers load models side by side: the loader's shared state needs the real lock
	CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);
	if (!configHandler->Get<bool>("PreloadModels")) {
		modelLoader.DrainPreloadFutures(0);
		return;
	}
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.PreloadModel();
	for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec())
		fd.PreloadModel();
	for (const WeaponDef& wd : weaponDefHandler->GetWeaponDefsVec())
		wd.PreloadModel();
	modelLoader.DrainPreloadFutures(0);
	modelLoader.LogErrors();
	// every definition's model is in: later loads run one at a time on the thread that asks
	CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
}
} // namespace ModelPreload
