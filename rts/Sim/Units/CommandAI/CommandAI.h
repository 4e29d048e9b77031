// The command AI of one unit and the base of every command AI: every order,
// from players, Lua, AIs or the engine, enters through GiveCommand, is offered
// to the event bus, validated by AllowedCommand, merged into the tagged queue
// by the queueing rules and carried out by SlowUpdate. It also keeps the unit's
// command menu as references into the shared description cache. Built inside
// its unit's command-AI storage by the unit loader, destroyed with the unit.
// Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "System/HashSet.h"
#include "System/Object.h"
#include "System/SyncedHash.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class CFeature;
class CUnit;
class CWeapon;

class CCommandAI : public CObject {
	CR_DECLARE_DERIVED(CCommandAI)
public:
	/// Slow updates without sight or radar of a mobile target before the target counts as lost.
	static constexpr int TargetLostSlowUpdates = 4;

	/// For loading: null owner, empty menu.
	CCommandAI();
	/// Builds the default menu from the owner's definition.
	explicit CCommandAI(CUnit* owner);
	~CCommandAI() override;

	static void InitCommandDescriptionCache();
	static void KillCommandDescriptionCache() {}

	void DeleteDeathDependence(CObject* o, DependenceType dep) override;
	void AddDeathDependence(CObject* o, DependenceType dep) override;
	void DependentDied(CObject* o) override;

	virtual bool CanWeaponAutoTarget(const CWeapon* weapon) const
	{
		(void)weapon;
		return true;
	}
	/// The command under the cursor for a player of the viewer's ally team, which decides
	/// what is friendly (unsynced).
	virtual int GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam);
	virtual void SlowUpdate();
	virtual void GiveCommandReal(const Command& c, bool fromSynced = true);
	virtual void FinishCommand();
	virtual void BuggerOff(const float3& pos, float radius) { (void)pos, (void)radius; }
	virtual void StopMove() {}
	virtual void ExecuteAttack(Command& c);
	virtual void ExecuteStop(Command& c);
	/// May lower the height of a ground attack in c.
	virtual bool AllowedCommand(Command& c, bool fromSynced);
	virtual bool SelectNewAreaAttackTargetOrPos(const Command& ac)
	{
		(void)ac;
		return true;
	}

	/// The one entry of orders: veto, UnitCommand event, then GiveCommandReal.
	void GiveCommand(const Command& c, int playerNum, bool fromSynced, bool fromLua);
	/// The engine's own orders, given on behalf of the team's leader.
	void GiveCommand(const Command& c, bool fromSynced = true);
	void GiveAllowedCommand(const Command& c, bool fromSynced = true);

	bool IsAttackCapable() const;
	bool CanChangeFireState() const;
	void UpdateNonQueueingCommands();

	// The command menu.
	void AddStockpileWeapon(CWeapon* weapon);
	void StockpileChanged(CWeapon* weapon)
	{
		(void)weapon;
		UpdateStockpileIcon();
	}
	void UpdateStockpileIcon();
	void InsertCommandDescription(unsigned idx, SCommandDescription&& cd);
	void UpdateCommandDescription(unsigned idx, SCommandDescription&& cd);
	/// Sets the current mode of the mode entry at idx from c's first parameter.
	void UpdateCommandDescription(unsigned idx, const Command& c);
	bool RemoveCommandDescription(unsigned idx);
	bool HandleBuildOptionInsertion(int cmdID);
	bool HandleBuildOptionRemoval(int cmdID);
	const std::vector<const SCommandDescription*>& GetPossibleCommands() const { return possibleCommands; }

	/// The unit a parameter names by id; none for an id outside [0, MaxUnits) or a free slot.
	static CUnit* UnitFromParam(float param);
	/// The feature a parameter names by its id plus the unit limit; none for any other value
	/// (NaN and huge ones included) or a free slot.
	static CFeature* FeatureFromParam(float param);

	// Execution.
	bool ExecuteStateCommand(const Command& c);
	void ClearTargetLock(const Command& c);
	int UpdateTargetLostTimer(unsigned targetUnitID);
	bool SkipParalyzeTarget(const CUnit* target) const;
	bool HasCommand(int cmdID) const;
	bool HasMoreMoveCommands(bool skipFirst = true) const;
	void WeaponFired(CWeapon* weapon, bool searchForNewTarget, bool weaponFired);
	void StopAttackingTargetIf(const std::function<bool(const CUnit*)>& pred);
	void StopAttackingAllyTeam(int allyTeam);
	void PushOrUpdateReturnFight(const float3& cmdPos1, const float3& cmdPos2);

	// Queue editing.
	void GiveWaitCommand(const Command& c);
	void ExecuteInsert(const Command& c, bool fromSynced = true);
	void ExecuteRemove(const Command& c);
	CCommandQueue::const_iterator GetCancelQueued(const Command& c, const CCommandQueue& q) const;
	std::vector<Command> GetOverlapQueued(const Command& c, const CCommandQueue& q) const;
	std::vector<Command> GetOverlapQueued(const Command& c) const { return GetOverlapQueued(c, commandQue); }
	int CancelCommands(const Command& c, CCommandQueue& q, bool& outFirst);
	void AddCommandDependency(const Command& c);
	void ClearCommandDependencies();

	void SetOrderTarget(CUnit* target);
	/// Sync id of each object queued commands name -> the object.
	using CommandDependences = std::map<int64_t, CObject*>;
	const CommandDependences& GetCommandDeathDependences() const { return commandDeathDependences; }

	CWeapon* stockpileWeapon = nullptr;
	std::vector<const SCommandDescription*> possibleCommands;
	emilib::HashSet<int32_t, tarnel::synced_hash<int32_t>> nonQueingCommands;
	CCommandQueue commandQue;

	int32_t lastUserCommand = -1000;
	int32_t selfDCountdown = 0;
	int32_t lastFinishCommand = 0;

	CUnit* owner = nullptr;
	CUnit* orderTarget = nullptr;

	bool targetDied = false;
	bool repeatOrders = false;

	int32_t lastSelectedCommandPage = 0;
	int32_t inCommand = 0;

protected:
	/// Tells the selection that the owner's menu changed.
	void NotifyPossibleCommandChange() const;
	/// Tells the skirmish AIs of the owner's team that it finished the command.
	void NotifyCommandFinished(const Command& c) const;
	bool IsCommandInMap(const Command& c) const;
	bool AllowedAttack(Command& c) const;
	bool AllowedRepair(const Command& c) const;
	bool AllowedReclaim(const Command& c) const;
	bool AllowedCapture(const Command& c) const;
	void AddDefaultMenuEntries();
	void ExecuteStockpile(const Command& c);
	void PushPatrolOrigin(const Command& c);
	void ShutDownFrontCommand();
	/// The queue that REMOVE and death removals work on.
	CCommandQueue& EditedQueue(bool buildQueue);

	/// Keyed by sync id so lookups never depend on addresses and saves lay them out alike on
	/// every machine.
	CommandDependences commandDeathDependences;
	/// True while the owner hears of another object's death: never true between frames, so unsaved.
	bool hearingOfDeath = false;

public:
	int32_t targetLostTimer = TargetLostSlowUpdates;
};
