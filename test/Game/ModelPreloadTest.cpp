// The model step of the load on the unit world: a definition whose model file
// is missing ends the step with the loader's report, the setting turned off
// preloads nothing, and a complete preload drops the models lock to its no-op
// form.
#include "NetClientTestUtil.h"

#include "Game/ModelPreload.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

namespace {
class ModelPreloadTest : public CNetClientTest {
protected:
	void TearDown() override
	{
		for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
			ud.model = &model;
		CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);
		CNetClientTest::TearDown();
	}
};
} // namespace

TEST_F(ModelPreloadTest, AMissingModelEndsTheStepWithTheLoadersReport)
{
	// the tank's model file is not in the world's file system
	Def("tank")->model = nullptr;
	configHandler->Set("PreloadModels", false);
	ModelPreload::PreloadDefinitionModels();
	EXPECT_EQ(modelLoader.GetErrors().size(), 0u) << "with the setting off nothing is loaded";
	EXPECT_EQ(CModelsLock::lock.GetActive(), CModelsLock::LockType::RealIndex);

	configHandler->Set("PreloadModels", true);
	EXPECT_THROW(ModelPreload::PreloadDefinitionModels(), content_error);
	EXPECT_TRUE(Logged("[FATAL ERROR]: could not load model \"m.q3o\""));
	EXPECT_EQ(CModelsLock::lock.GetActive(), CModelsLock::LockType::RealIndex) << "a failed load keeps the real lock";
}

TEST_F(ModelPreloadTest, ACompletePreloadDropsTheLockToItsNoOpForm)
{
	// every definition already has its model: nothing is left to load or to fail
	ModelPreload::PreloadDefinitionModels();
	EXPECT_EQ(CModelsLock::lock.GetActive(), CModelsLock::LockType::NoopIndex);
}
