// One unit of the simulation. This form carries the solid-object fields the
// event bus reads, the quad-field membership, and what teams and wind read of
// a unit: its heading, death flag, team change and wind report. The units
// subsystem fills in the rest. Synced; main thread only; owned by the unit
// handler.
#pragma once

#include "Sim/Objects/SolidObject.h"
#include "System/Matrix44f.h"

#include <array>
#include <vector>

struct SLosInstance;
struct UnitDef;

class CUnit : public CSolidObject {
public:
	/// Indices of the quads whose unit lists hold this unit (kept by the quad field).
	std::vector<int> quads;

	/// The unit's world matrix: axes -rightdir, updir, frontdir and the position.
	/// This form knows only the simulation state, so both arguments are ignored.
	CMatrix44f GetTransformMatrix(bool synced, bool fullRead) const override
	{
		(void)synced;
		(void)fullRead;
		return CMatrix44f(pos, -static_cast<float3>(rightdir), updir, frontdir);
	}
	/// This form only moves the unit; blocking follows with the unit itself.
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }

	enum ChangeType { ChangeGiven = 0, ChangeCaptured = 1 };

	/// Moves the unit to another team: false for a dead unit; otherwise the old team
	/// loses it and the new team gains it (given or captured), the unit takes the new
	/// team's ally team and the unit handler's team lists follow.
	bool ChangeTeam(int newTeam, ChangeType type);
	/// Turns the wind (x, z, strength) into the heading angle relative to the unit,
	/// in [-pi, pi), and passes it on with the strength as the wind-changed call-in.
	void UpdateWind(float x, float z, float strength);

	bool isDead = false;

	/// The unit's definition (read-only, owned by the definition handler).
	const UnitDef* unitDef = nullptr;
	/// One sensor instance per line-of-sight type, null when the unit has none;
	/// written only by the line-of-sight handler.
	std::array<SLosInstance*, 7> los = {};
	/// Sensor radii in world units.
	int losRadius = 0;
	int airLosRadius = 0;
	int radarRadius = 0;
	int sonarRadius = 0;
	int jammerRadius = 0;
	int sonarJamRadius = 0;
	int seismicRadius = 0;
	/// Switched on; radar, sonar, seismic and jammers work only then.
	bool activated = false;
	/// Paralysed or carried.
	bool stunned = false;
	/// A nanoframe under construction.
	bool beingBuilt = true;
	bool isCloaked = false;
	/// Hidden from radar / from sonar.
	bool stealth = false;
	bool sonarStealth = false;

	/// What the script's wind-changed call-in last received, and how often it ran;
	/// stands for the unit script until units carry one.
	float scriptWindHeading = 0.0f;
	float scriptWindSpeed = 0.0f;
	int scriptWindCalls = 0;
};
