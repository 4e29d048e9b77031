// The local player's conditional waits: time, death, squad and gather waits
// hold units through ordinary WAIT orders tagged with a wait code and a key,
// and release them with another ordinary WAIT, both sent through the selection
// like any order. One process-wide manager `waitCommandsAI` owns every wait.
// Local to this client and unsynced: it reads the simulation and changes it
// only through the orders it sends, and hears the command AIs' queue edits
// through the bus's engine-only events. The selection and the overlay drawing
// install themselves (SetSelection, SetOverlay). Main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandQueue.h"
#include "System/HashSet.h"
#include "System/Misc/TarnelTime.h"
#include "System/SyncedHash.h"
#include "System/Object.h"
#include "System/float3.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CUnit;

/// The local selection's unit ids, walked in the table's own slot order: its first id is
/// the first selected unit, and the selection message carries the ids in that order.
using SelectedUnitSet = emilib::HashSet<int, tarnel::synced_hash<int>>;

class CWaitCommandsAI {
	CR_DECLARE_STRUCT(CWaitCommandsAI)
public:
	enum WaitCode : int { WaitCodeTime = 1, WaitCodeDeath = 2, WaitCodeSquad = 3, WaitCodeGather = 4 };
	enum WaitStatus { AtWait = 0, WaitQueued = 1, NotWaiting = 2 };
	/// Unit ids; a squad wait releases a larger group in this set's order.
	using IdSet = emilib::HashSet<int>;

	/// Whose waits these are: the waits' keys carry the player's number, only the team's units
	/// join them and only what the ally team sees is awaited.
	struct SOwner {
		int playerNum = 0;
		int team = -1;
		int allyTeam = -1;
	};
	/// The local selection as the waits use it.
	class ISelection {
	public:
		virtual ~ISelection() = default;
		/// The player the selection belongs to, with its team and ally team.
		virtual SOwner Owner() const = 0;
		virtual const SelectedUnitSet& SelectedUnits() const = 0;
		virtual void ClearSelected() = 0;
		virtual void AddUnit(CUnit* unit) = 0;
		virtual void GiveCommand(const Command& c, bool fromUser) = 0;
	};
	/// The cursor icons and command lines the waits draw into.
	class IOverlay {
	public:
		virtual ~IOverlay() = default;
		virtual bool IconsEnabled() const = 0;
		virtual void AddIcon(int cmdID, const float3& pos) = 0;
		virtual void AddIconText(const std::string& text, const float3& pos) = 0;
		/// A line from a waiting unit's icon to the middle, or from there to an awaited unit.
		virtual void AddDeathWaitLine(const float3& from, const float3& to) = 0;
	};

	class Wait : public CObject {
		CR_DECLARE_DERIVED(Wait)
	public:
		~Wait() override;
		void DependentDied(CObject* o) override = 0;
		/// A unit built by a local factory carries this wait's WAIT.
		virtual void AddUnit(CUnit* unit) = 0;
		/// The unit's WAIT of this wait left its queue.
		virtual void RemoveUnit(CUnit* unit) = 0;
		/// Every third frame while acknowledged.
		virtual void Update() = 0;
		virtual void Draw() const {}
		virtual void AddUnitPosition(const float3& pos) { (void)pos; }
		virtual const std::string& GetStateText() const { return noText; }

		/// The next key of the player's waits.
		static int GetNewKey(int playerNum);
		static int GetKeyFromFloat(float f);
		static float GetFloatFromKey(int key);
		/// The tagged WAIT this wait gives its units.
		Command MakeWaitCommand(uint8_t options) const;
		/// Whether the command is a WAIT of this wait.
		bool IsWaitCommand(const Command& c) const;
		WaitStatus GetWaitState(const CUnit* unit) const;
		/// The state of every unit of the set, in the set's order (NotWaiting for a missing
		/// unit); the units' queues are fetched together, which a wait of many units needs.
		const std::vector<std::pair<int, WaitStatus>>& GetWaitStates(const IdSet& unitIDs) const;
		/// Gives the command to exactly these units, keeping the player's selection.
		static void SendCommand(const Command& c, const IdSet& unitIDs);
		/// Releases the units: a plain WAIT takes their front WAIT away.
		static void SendWaitCommand(const IdSet& unitIDs);
		/// The wait is done; the manager deletes it once no call of it runs any more.
		void Finish() { finished = true; }
		bool IsFinished() const { return finished; }
		void PostLoad();

		float code = 0.0f;
		int key = 0;
		bool valid = false;
		tarnel_time deadTime;
		/// The key the units' WAIT commands carry: the wait's own, except for a unit that left a
		/// factory, whose queued WAIT keeps the factory wait's key on every client.
		int commandKey = 0;

		/// Raised past the keys of a loaded game; not saved.
		static inline uint32_t keySource = 0;
		static inline const std::string noText;

	protected:
		explicit Wait(float code);
		/// Registers a death dependence on the unit (of that id, when it exists).
		void DependOn(CUnit* unit);
		void DependOn(int unitID);
		void ForgetUnit(CUnit* unit);
		void ForgetUnit(int unitID);
		/// The id of a tracked unit that is being destroyed (-1 for another object): by then it
		/// is no unit any more, so the id was kept when the dependence was registered.
		int DeadUnitID(const CObject* o);

		bool finished = false;
		/// The tracked units with their ids; not saved, rebuilt from the dependences on load.
		std::map<const CObject*, int> tracked;
	};

	class TimeWait : public Wait {
		CR_DECLARE_DERIVED(TimeWait)
	public:
		/// From a TIMEWAIT order, for one selected unit: gives the unit its WAIT.
		static TimeWait* New(const Command& c, CUnit* unit);
		/// For a unit that left a factory carrying the factory's wait: sends nothing.
		static TimeWait* New(int duration, CUnit* unit);
		TimeWait() : Wait(WaitCodeTime) {}
		void DependentDied(CObject* o) override;
		void AddUnit(CUnit* unit) override { (void)unit; }
		void RemoveUnit(CUnit* unit) override;
		void Update() override;
		const std::string& GetStateText() const override;

		CUnit* unit = nullptr;
		bool enabled = false;
		/// Frames.
		int duration = 1;
		int endFrame = 0;
		bool factory = false;
	};

	class DeathWait : public Wait {
		CR_DECLARE_DERIVED(DeathWait)
	public:
		static DeathWait* New(const Command& c);
		DeathWait() : Wait(WaitCodeDeath) {}
		void DependentDied(CObject* o) override;
		void AddUnit(CUnit* unit) override;
		void RemoveUnit(CUnit* unit) override;
		void Update() override;
		void Draw() const override;
		void AddUnitPosition(const float3& pos) override { unitPos.push_back(pos); }
		/// The units the ally team sees whose position lies in the rectangle of the two corners
		/// (x and z).
		static void SelectAreaUnits(const float3& a, const float3& b, int allyTeam, IdSet& outUnits);

		IdSet waitUnits;
		IdSet deathUnits;
		/// Icon positions collected while queues were drawn; emptied by every update.
		std::vector<float3> unitPos;
	};

	class SquadWait : public Wait {
		CR_DECLARE_DERIVED(SquadWait)
	public:
		static SquadWait* New(const Command& c);
		SquadWait() : Wait(WaitCodeSquad) {}
		void DependentDied(CObject* o) override;
		void AddUnit(CUnit* unit) override;
		void RemoveUnit(CUnit* unit) override;
		void Update() override;
		const std::string& GetStateText() const override { return stateText; }
		void UpdateText();

		int squadCount = 2;
		/// The selected factories whose completed units join the wait.
		IdSet buildUnits;
		IdSet waitUnits;
		std::string stateText;
	};

	class GatherWait : public Wait {
		CR_DECLARE_DERIVED(GatherWait)
	public:
		static GatherWait* New(const Command& c);
		GatherWait() : Wait(WaitCodeGather) {}
		void DependentDied(CObject* o) override;
		void AddUnit(CUnit* unit) override { (void)unit; }
		void RemoveUnit(CUnit* unit) override;
		void Update() override;

		IdSet waitUnits;
	};

	CWaitCommandsAI() = default;
	CWaitCommandsAI(const CWaitCommandsAI&) = delete;
	CWaitCommandsAI& operator=(const CWaitCommandsAI&) = delete;
	/// Deletes every wait left.
	~CWaitCommandsAI();

	/// Every simulation frame; acts on frames divisible by 3.
	void Update();
	void DrawCommands() const;

	void AddTimeWait(const Command& c);
	void AddDeathWait(const Command& c);
	void AddSquadWait(const Command& c);
	void AddGatherWait(const Command& c);
	/// The server relayed a WAIT of the local player: its wait starts to act.
	void AcknowledgeCommand(const Command& c);
	// The three queue events, as the bus hands them on.
	/// A unit left a factory with the factory's new-unit orders: it joins their waits.
	void AddLocalUnit(CUnit* unit, const CUnit* builder = nullptr);
	/// A WAIT of that unit left its queue.
	void RemoveWaitCommand(CUnit* unit, const Command& c);
	/// The unit's queue is about to be discarded.
	void ClearUnitQueue(CUnit* unit, const CCommandQueue& queue);
	/// The icon (and text) of a WAIT the command drawer met at the end of the unit's line.
	void AddIcon(const Command& c, const float3& pos, const CUnit* unit = nullptr) const;

	void SetSelection(ISelection* s) { selection = s; }
	void SetOverlay(IOverlay* o) { overlay = o; }
	/// The clock unacknowledged waits expire by; the engine time unless a test sets one.
	void SetClock(tarnel_time (*clock)()) { now = (clock != nullptr) ? clock : &tarnel_time::GetTime; }
	ISelection* GetSelection() const { return selection; }
	/// The selection's owner; nobody's (no team) without a selection.
	SOwner Owner() const { return (selection != nullptr) ? selection->Owner() : SOwner(); }
	IOverlay* GetOverlay() const { return overlay; }
	tarnel_time Now() const { return now(); }

	void PostLoad();

	using WaitMap = std::map<int, Wait*>;
	const WaitMap& GetWaitMap() const { return waitMap; }
	const WaitMap& GetUnackedMap() const { return unackedMap; }

	/// Acknowledged waits, by key.
	WaitMap waitMap;
	/// Waits whose WAIT has not come back from the server yet, by key.
	WaitMap unackedMap;
	/// (unit id, key its queued WAIT carries) -> the key of that unit's own time wait.
	std::map<std::pair<int, int>, int> keyAliases;

private:
	/// Subscribes the manager to the command AIs' queue events; again is harmless.
	static void Listen();
	/// Stores a new wait; false (the caller deletes it) for none or a key either table holds.
	bool InsertWaitObject(Wait* wait);
	/// The live wait a unit's WAIT with that key belongs to.
	Wait* FindWait(const CUnit* unit, int cmdKey) const;
	/// Deletes the waits that finished, unless a call of the manager is still under way.
	void DeleteFinishedWaits();

	ISelection* selection = nullptr;
	IOverlay* overlay = nullptr;
	tarnel_time (*now)() = &tarnel_time::GetTime;
	/// Nested calls of the manager under way: waits are never deleted inside their own call.
	int busy = 0;
	/// The update's list of the waits to update, kept for its storage.
	std::vector<Wait*> updateSnapshot;

	friend class Wait;
	friend struct SWaitCallGuard;
};

inline CWaitCommandsAI waitCommandsAI;
