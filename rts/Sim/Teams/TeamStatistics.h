// One row of a team's statistics history: cumulative totals stamped with a
// frame, sent in the team-statistics message and written to replay trailers
// byte for byte (80 bytes, little-endian). A plain record owned by its team's
// history; written by the simulation, read on the main thread. Synced values.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>

struct TeamStatistics {
	CR_DECLARE_STRUCT(TeamStatistics)

	/// Closed rows: the frame at which they were closed; the open row: when it is due.
	int32_t frame = 0;

	float metalUsed = 0.0f;
	float energyUsed = 0.0f;
	float metalProduced = 0.0f;
	float energyProduced = 0.0f;
	float metalExcess = 0.0f;
	float energyExcess = 0.0f;
	float metalReceived = 0.0f;
	float energyReceived = 0.0f;
	float metalSent = 0.0f;
	float energySent = 0.0f;
	float damageDealt = 0.0f;
	float damageReceived = 0.0f;

	int32_t unitsProduced = 0;
	int32_t unitsDied = 0;
	int32_t unitsReceived = 0;
	int32_t unitsSent = 0;
	int32_t unitsCaptured = 0;
	int32_t unitsOutCaptured = 0;
	int32_t unitsKilled = 0;

	/// Converts every field between host order and the little-endian order of files and
	/// messages; nothing on little-endian machines.
	void swab();
};
static_assert(sizeof(TeamStatistics) == 80, "the wire and replay layout is 80 bytes without gaps");
