// The map's environmental energy: a constant tidal strength and a wind whose
// direction and strength drift within the map's limits, driven only by the
// synced random generator. Wind generator units register here and are told
// the wind periodically. One instance, `envResHandler`. Synced; main thread
// only, inside the simulation frame.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <vector>

class CUnit;

class EnvResourceHandler {
public:
	CR_DECLARE_STRUCT(EnvResourceHandler)

	/// Frames over which the wind turns towards a new target; one more frame picks the next.
	static constexpr int WindDirectionUpdateRate = 450;

	EnvResourceHandler() { ResetState(); }

	void ResetState();
	/// Limits min(a, b) and max(a, b), and an initial wind of their mean strength.
	void LoadWind(float a, float b);
	/// Once per simulation frame.
	void Update();

	/// Queues the unit to be told the wind at the next update; no duplicate check.
	bool AddGenerator(CUnit* unit);
	/// False when the unit is in neither list.
	bool DelGenerator(CUnit* unit);

	float GetCurrentWindStrength() const { return curWindStrength; }
	float GetMinWindStrength() const { return minWindStrength; }
	float GetMaxWindStrength() const { return maxWindStrength; }
	const float3& GetCurrentWindVec() const { return curWindVec; }
	const float3& GetCurrentWindDir() const { return curWindDir; }
	float GetCurrentTidalStrength() const { return curTidalStrength; }

	float curTidalStrength = 0.0f;
	float curWindStrength = 0.0f;
	float minWindStrength = 0.0f;
	/// 0 or less: no wind.
	float maxWindStrength = 100.0f;
	float3 curWindDir;
	/// Direction times strength; horizontal.
	float3 curWindVec;
	float3 newWindVec;
	float3 oldWindVec;
	/// 0 to 450 within the current turn.
	int windDirTimer = 0;
	std::vector<int> allGeneratorIDs;
	std::vector<int> newGeneratorIDs;

private:
	void PickNewTarget();
	void UpdateWindVector();
	void TellGenerators(const std::vector<int>& ids) const;
};

extern EnvResourceHandler envResHandler;
