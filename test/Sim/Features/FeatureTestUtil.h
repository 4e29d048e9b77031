// Fixture of the feature tests: the unit test world (flat loaded map, teams,
// quad field, unit definitions) with feature definitions of every kind the
// features behave differently for, and the feature and projectile handlers.
// Main test thread only.
#pragma once

#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/UnitTestUtil.h"

#include <algorithm>
#include <string>

/// A rock with a two-step wreck chain whose last link names nothing, a tree (built-in
/// drawing, flammable), a resurrectable wreck, a model-less marker, a vent and a raft that floats.
inline constexpr const char* FeatureTestDefs = R"({
	rock = {object = 'm.q3o', metal = 90, energy = 30, reclaimTime = 90, health = 100, footprintX = 2,
		footprintZ = 2, featureDead = 'rock_heap'},
	rock_heap = {object = 'm.q3o', metal = 30, reclaimTime = 30, health = 50},
	tree = {drawType = 1, health = 5, mass = 20, flammable = true, footprintX = 1, footprintZ = 1},
	wreck = {object = 'm.q3o', metal = 50, reclaimTime = 200, health = 200, mass = 100, resurrectable = 1, featureDead = 'rock'},
	marker = {blocking = false, health = 10},
	vent = {geoThermal = true, blocking = false, indestructible = true},
	raft = {object = 'm.q3o', floating = true, health = 10},
})";

class CFeatureWorldTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs, "return {}", FeatureTestDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
	}

	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Features, ESimService::Projectiles});
	}

	void TearDown() override
	{
		CUnitWorldTest::TearDown();
		CFeatureHandler::isFeatureBeingReclaimed = nullptr;
	}

	static const FeatureDef* FDef(const std::string& name) { return featureDefHandler->GetFeatureDef(name, false); }

	/// A feature of the named definition on the ground at (x, z), of gaia unless a team is given.
	CFeature* Place(const std::string& name, float x, float z, int team = -1, const UnitDef* udef = nullptr)
	{
		FeatureLoadParams p;
		p.featureDef = FDef(name);
		p.unitDef = udef;
		p.pos = float3(x, GroundHeight, z);
		p.teamID = team;
		return featureHandler->LoadFeature(p);
	}

	/// Advances the frame counter and runs the handler's per-frame pass `frames` times.
	static void RunFrames(int frames)
	{
		for (int i = 0; i < frames; ++i) {
			++gs->frameNum;
			featureHandler->UpdatePreFrame();
			featureHandler->Update();
		}
	}

	static bool InUpdateList(const CFeature* f)
	{
		const auto& list = featureHandler->GetUpdateFeatures();
		return std::count(list.begin(), list.end(), f) == 1;
	}
};
