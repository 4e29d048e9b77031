// Fixture of the unit-type tests: the feature test world (flat loaded map,
// teams, quad field, unit, feature and projectile handlers) with definitions of
// a mobile builder, buildings, a factory, an extractor and a tank, a recording
// event client for the build call-ins, and steps that run the units' share of
// frames and offer a factory its front order. Main test thread only.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Building.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"

#include <string>
#include <utility>
#include <vector>

/// A mason that builds at 300 a second within 120 (repairs at most 60 a second), a 2 x 2
/// tower of build time 1000 costing 500 metal and 1000 energy, a 4 x 4 plant with a yard in
/// its middle columns building tanks, a 2 x 2 extractor, a 2 x 2 "b"-yard pad too heavy to
/// transport, a 2 x 1 gate of a no-building and an exit-only half that cannot be reclaimed, a
/// tank, and a scout of which a team may have one.
inline constexpr const char* UnitTypesTestDefs = R"(UnitDefs = {
	mason = {name = 'Mason', builder = true, workerTime = 300, buildDistance = 120, maxRepairSpeed = 60,
		speed = 20, turnRate = 1200, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
		buildOptions = {'tower', 'plant', 'mex', 'pad'}, objectName = 'm.q3o', buildCostMetal = 20, buildTime = 50,
		health = 500, canCapture = true, canResurrect = true, canReclaim = true},
	tower = {name = 'Tower', footprintX = 2, footprintZ = 2, yardMap = 'oooo', maxSlope = 20, buildTime = 1000,
		buildCostMetal = 500, buildCostEnergy = 1000, health = 1000, objectName = 'm.q3o', corpse = 'wreck'},
	plant = {name = 'Plant', builder = true, workerTime = 300, buildDistance = 100, footprintX = 4, footprintZ = 4,
		yardMap = 'oooo cccc cccc cccc', maxSlope = 20, buildOptions = {'tank', 'scout'}, objectName = 'm.q3o',
		buildTime = 1000, buildCostMetal = 500, buildCostEnergy = 1000, health = 2000},
	mex = {name = 'Mex', extractsMetal = 1, footprintX = 2, footprintZ = 2, yardMap = 'oooo', maxSlope = 20,
		objectName = 'm.q3o', buildCostMetal = 50, buildTime = 100, activateWhenBuilt = true, onOffable = true},
	pad = {name = 'Pad', footprintX = 2, footprintZ = 2, yardMap = 'bbbb', maxSlope = 20, objectName = 'm.q3o',
		buildCostMetal = 10, buildTime = 10, mass = 50, cantBeTransported = true},
	gate = {name = 'Gate', footprintX = 2, footprintZ = 1, yardMap = 'ue', maxSlope = 20, objectName = 'm.q3o',
		buildCostMetal = 10, buildTime = 10, mass = 50, cantBeTransported = false, reclaimable = false},
	tank = {name = 'Tank', health = 300, mass = 200, speed = 30, turnRate = 1200, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 100, buildCostEnergy = 50,
		buildTime = 100, corpse = 'wreck'},
	scout = {name = 'Scout', health = 100, speed = 40, canMove = true, movementClass = 'tank2', footprintX = 1,
		footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 30, buildTime = 30, maxThisUnit = 1},
})";

/// Answers the build call-ins as told and records those that only report.
class CBuildEventClient : public CEventClient {
public:
	CBuildEventClient() : CEventClient("build events", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CBuildEventClient() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override
	{
		return name == "AllowUnitCreation" || name == "AllowUnitBuildStep" || name == "AllowUnitCaptureStep" ||
		       name == "TerraformComplete" || name == "UnitFromFactory" || name == "UnitCommand";
	}
	std::pair<bool, bool> AllowUnitCreation(const UnitDef*, const CUnit*, const BuildInfo*) override
	{
		return {allowCreation, dropRefused};
	}
	bool AllowUnitBuildStep(const CUnit*, const CUnit*, float part) override
	{
		buildSteps.push_back(part);
		return allowBuildStep;
	}
	bool AllowUnitCaptureStep(const CUnit*, const CUnit*, float) override
	{
		++captureSteps;
		return allowCaptureStep;
	}
	bool TerraformComplete(const CUnit*, const CUnit*) override
	{
		++terraformCompletions;
		return stopOnTerraformComplete;
	}
	void UnitCommand(const CUnit* unit, const Command& command, int, bool, bool) override
	{
		commands.emplace_back(unit->id, command);
	}
	void UnitFromFactory(const CUnit* unit, const CUnit*, bool userOrders) override
	{
		fromFactory.push_back(unit->id);
		fromFactoryUserOrders.push_back(userOrders);
	}

	bool allowCreation = true;
	bool dropRefused = true;
	bool allowBuildStep = true;
	bool allowCaptureStep = true;
	bool stopOnTerraformComplete = false;
	std::vector<float> buildSteps;
	int captureSteps = 0;
	int terraformCompletions = 0;
	/// Every order given, with the unit's id, as the command AI received it.
	std::vector<std::pair<int, Command>> commands;
	std::vector<int> fromFactory;
	std::vector<bool> fromFactoryUserOrders;
};

class CUnitTypesTest : public CFeatureWorldTest {
protected:
	void SetUp() override { SetUpTypesWorld(); }

	/// The world on a flat map (or `spec`) with the unit-type definitions and resources to spare.
	void SetUpTypesWorld(const SQMFSpec* spec = nullptr, const std::string& mapConfig = "return {extractorRadius = 40}")
	{
		TarnelMath::Init();
		const SQMFSpec flat = MakeMapSpec(
		    MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f);
		SetUpWorld((spec != nullptr) ? *spec : flat, UnitTypesTestDefs, mapConfig, FeatureTestDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		for (int t = 0; t < teamHandler.TeamCount(); ++t)
			GiveResources(t, 100000.0f, 100000.0f);
	}

	static void GiveResources(int team, float metal, float energy)
	{
		CTeam* t = teamHandler.Team(team);
		t->resStorage = SResourcePack(1e6f, 1e6f);
		t->res = SResourcePack(metal, energy);
	}

	template <typename T>
	T* SpawnAs(const std::string& name, float x, float z, int team = 0, int facing = 0, bool beingBuilt = false)
	{
		return static_cast<T*>(Spawn(name, x, z, team, facing, beingBuilt));
	}

	/// The units' share of `frames` frames: the handler's update, slow updates in slices included.
	static void RunUnitFrames(int frames)
	{
		for (int i = 0; i < frames; ++i) {
			unitHandler->Update();
			featureHandler->Update();
			++gs->frameNum;
		}
	}

	/// The moves given to the unit, as the event client heard of them.
	static std::vector<Command> MovesGiven(const CBuildEventClient& events, const CUnit* u)
	{
		std::vector<Command> moves;
		for (const auto& [id, c] : events.commands) {
			if (id == u->id && c.GetID() == CMD_MOVE)
				moves.push_back(c);
		}
		return moves;
	}

	/// What the factory command AI does with its front build order in its slow update, for
	/// tests that run the factory without the slow updates.
	static CFactory::BuildOrderResult OfferFrontOrder(CFactory* factory)
	{
		const CCommandQueue& queue = factory->commandAI->commandQue;
		if (queue.empty() || !queue.front().IsBuildCommand() || factory->curBuild != nullptr ||
		    factory->curBuildDef != nullptr)
			return CFactory::BuildOrderRetry;
		const Command front = queue.front();
		return factory->QueueBuild(unitDefHandler->GetUnitDefByID(-front.GetID()), front);
	}

	/// A factory's build order of the named definition.
	Command FactoryOrder(const std::string& name) const { return Command(-Def(name)->id); }

	/// A build order of the named definition at (x, z).
	Command BuildOrder(const std::string& name, float x, float z, int facing = 0) const
	{
		const BuildInfo bi(Def(name), float3(x, GroundHeight, z), facing);
		Command c(bi.CreateCommandID());
		bi.AddCommandParams(c);
		return c;
	}
};
