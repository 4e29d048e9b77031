// Makes the camera follow one unit or a group: kept centred on the tracked
// unit, the group's mean position or the centre of its bounding box, or, with
// the first-person controller, a chase camera behind the tracked unit with
// smoothed position, direction and roll. Moving the view by other means
// switches it off. One instance. Main thread only. Unsynced.
#pragma once

#include "System/HashSet.h"
#include "System/SyncedHash.h"
#include "System/float3.h"

#include <vector>

class CUnit;
class CObjectDrawPositions;

/// True when no unit has the id, the local player cannot see it or may not select its team.
bool IsInvalidUnitForSelection(int unitID);

class CUnitTracker {
public:
	enum Mode { TrackSingle = 0, TrackAverage = 1, TrackExtents = 2 };
	static constexpr const char* modeNames[3] = {"Single", "Average", "Extents"};

	/// Starts or advances tracking; given ids that are valid become the selection.
	void Track(std::vector<int> unitIDs);
	/// The group, the mode and the tracked unit stay.
	void Disable()
	{
		enabled = false;
		smoothedRight = float3(1.0f, 0.0f, 0.0f);
	}
	/// Per drawn frame while enabled, before the camera's matrices.
	void SetCam();
	void IncMode();
	void SetMode(int mode);
	int GetMode() const { return trackMode; }
	bool Enabled() const { return enabled; }
	/// Null, and tracking off, once the group is empty.
	CUnit* GetTrackUnit();
	float3 CalcAveragePos() const;
	float3 CalcExtentsPos() const;

	/// Where drawing shows the units; null: their simulation positions.
	const CObjectDrawPositions* drawPositions = nullptr;

	bool enabled = false;
	int trackMode = TrackSingle;
	int trackUnit = 0;
	/// In simulation frames.
	float lastUpdateTime = 0.0f;
	float3 trackPos = {500.0f, 100.0f, 500.0f};
	float3 trackDir = {0.0f, 0.0f, 1.0f};
	float3 smoothedRight = {1.0f, 0.0f, 0.0f};
	emilib::HashSet<int, tarnel::synced_hash<int>> trackGroup;

private:
	void MakeTrackGroup();
	void CleanTrackGroup();
	void NextUnit();
	/// Switches on; a chase that starts now measures its time from now.
	void Start();
	float3 DrawPos(const CUnit* unit) const;
	float3 DrawMidPos(const CUnit* unit) const;
	static float Now();
};

inline CUnitTracker unitTracker;
