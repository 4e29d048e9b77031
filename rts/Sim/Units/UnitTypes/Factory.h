// A building that produces units one at a time. Its command AI offers the front
// build order (QueueBuild); once accepted the factory opens its yard, creates
// the unit as a nanoframe at its build piece, pours its build speed into it
// every frame while holding it there, and hands the finished unit over: orders
// for new units or a free spot in front of the yard, and the command AI is told
// the order is done. Allocated in the unit pool. Synced; main thread only.
#pragma once

#include "Records/Command.h"
#include "Sim/Units/NanoPieceCache.h"
#include "Sim/Units/UnitTypes/Building.h"

class CCommandQueue;

class CFactory : public CBuilding {
	CR_DECLARE_DERIVED(CFactory)
public:
	/// Answers of QueueBuild.
	enum BuildOrderResult { BuildOrderDrop = 0, BuildOrderRetry = 1, BuildOrderAccepted = 2 };
	/// Frames an idle factory keeps its yard open after its last build step.
	static constexpr int YardCloseDelayFrames = 210;

	CFactory() = default;
	~CFactory() override = default;

	/// The buildee is gone: building ends without refund.
	void DependentDied(CObject* o) override;
	void PreInit(const UnitLoadParams& params) override;
	void Update() override;
	/// The buildee follows the factory to its new team.
	bool ChangeTeam(int newTeam, ChangeType type) override;
	/// Kills the buildee first.
	void KillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID) override;

	/// The command AI's front build order: 0 drop it, 1 keep it and ask again, 2 accepted.
	BuildOrderResult QueueBuild(const UnitDef* buildeeDef, const Command& buildCmd);
	/// Ends building; an unfinished buildee is refunded in metal and killed.
	void StopBuild();
	bool IsCurrentBuildeeMatchingBuildQueueFront(const CCommandQueue& queue) const;

	/// The world position of the script piece (a negative one asks the script for its
	/// build piece); the factory's own position without a valid piece.
	float3 CalcBuildPos(int buildPiece = -1) const;

	/// Amount per frame.
	float buildSpeed = 100.0f;
	/// Moving units out of the yard: how far ahead, how wide, turned by how much, as a sphere
	/// or a cylinder, whether push-resistant units are told too, and whether at all.
	float boOffset = 0.0f;
	float boRadius = 0.0f;
	int boRelHeading = 0;
	bool boSherical = true;
	bool boForced = true;
	bool boPerform = true;

	int lastBuildUpdateFrame = -1;
	/// The accepted order not started yet.
	const UnitDef* curBuildDef = nullptr;
	CUnit* curBuild = nullptr;
	/// The accepted order, given back to the command AI when its unit is finished.
	Command finishedBuildCommand;
	NanoPieceCache nanoPieceCache;

private:
	void ClearYardArea() const;
	void StartBuild(const UnitDef* buildeeDef);
	void UpdateBuild(CUnit* buildee);
	void FinishBuild(CUnit* buildee);
	void AssignBuildeeOrders(CUnit* unit);
	void SendToEmptySpot(CUnit* unit);
	void CreateNanoParticle(bool highPriority = false);
	/// Where a new unit may leave the yard: past the footprint along the front direction.
	float3 ExitPointFor(const CUnit* unit) const;
};
