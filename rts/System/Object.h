// CObject, the base of every simulation object that others hold pointers to.
// Instead of checking pointers, holders register typed death dependences and
// are told, in an order that is the same on every machine, when the object
// dies. Synced; objects that depend on each other are changed by one thread
// at a time (only the id counter is atomic). The caller owns each object.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// Why one object listens to another; the value orders the death notices.
enum class DependenceType : std::uint8_t {
	Attacker = 0,
	BuildTarget = 1,
	Builder = 2,
	CaptureTarget = 3,
	CommandQueue = 4,
	DecoyTarget = 5,
	IncomingMissile = 6,
	Interceptor = 7,
	InterceptTarget = 8,
	ProjectileTarget = 9,
	CollisionWarning = 10,
	OrderTarget = 11,
	ReclaimTarget = 12,
	ResurrectTarget = 13,
	AttackTarget = 14,
	WeaponTarget = 15,
	TerraformTarget = 16,
	Transportee = 17,
	Transporter = 18,
	WaitCommand = 19,
	Reserved20 = 20,
	ProjectileDecoy = 21,
	RepulseGfx = 22,
	Repulsed = 23,
	GeoThermSmoke = 24,
	LightTracking = 25,
	Selection = 26,
	Reserved27 = 27,
};

class CObject {
	CR_DECLARE(CObject)

public:
	static constexpr int NumDependenceTypes = 28;
	using DepTable = emilib::HashMap<DependenceType, std::size_t, tarnel::synced_hash<DependenceType>>;

	CObject();
	CObject(const CObject&) = delete;
	CObject& operator=(const CObject&) = delete;
	/// Tells every listener, by type ascending and then by sync id, and unlinks both sides.
	virtual ~CObject();

	/// This object stops listening to `obj` for `dep`; nothing when either is detached.
	virtual void DeleteDeathDependence(CObject* obj, DependenceType dep);
	/// DeleteDeathDependence for every object this one listens to for `dep` (this class's
	/// own, not an override), in one pass over the list.
	void DeleteDeathDependences(DependenceType dep);
	/// This object listens to `obj` for `dep`; nothing when either is detached. Idempotent.
	virtual void AddDeathDependence(CObject* obj, DependenceType dep);
	/// AddDeathDependence for each object in turn (this class's own, not an override); the
	/// lists of objects further on are read ahead while the earlier ones are linked.
	void AddDeathDependences(std::span<CObject* const> objs, DependenceType dep);
	/// Called while `obj` is being destroyed, once per type under which this object listens to it.
	virtual void DependentDied(CObject* obj) { (void)obj; }

	/// Raises the id counter past a loaded object's id.
	void PostLoad();

	std::int64_t GetSyncID() const { return sync_id; }
	bool IsDetached() const { return detached; }
	/// The objects to tell when this one dies, for `dep`, ascending by sync id.
	const std::vector<CObject*>& GetListeners(DependenceType dep) const;
	/// The objects this one listens to for `dep`, ascending by sync id.
	const std::vector<CObject*>& GetListening(DependenceType dep) const;

	static std::atomic<std::int64_t> cur_sync_id;

protected:
	friend struct CObjectSides;

	/// How many of each side's first lists have their type kept inline.
	static constexpr std::size_t InlineTypes = 3;
	/// No type: the list is found through the table.
	static constexpr std::uint8_t NoInlineType = 0xff;
	using InlineTypeArray = std::array<std::uint8_t, InlineTypes>;

	// Linking or unlinking a notice reads the sync id, the flag and a side's list of lists: on
	// the object's first line, with the types of its first lists (most objects use no more),
	// so that finding a list needs no search through the table's own storage.
	std::int64_t sync_id;
	bool detached = false;
	/// The type of listeners[i] for the first lists, in the table's order; not saved, as the
	/// table holds the same (a loaded object finds its lists through the table).
	InlineTypeArray listenersTypes = {NoInlineType, NoInlineType, NoInlineType};
	InlineTypeArray listeningTypes = {NoInlineType, NoInlineType, NoInlineType};
	std::vector<std::vector<CObject*>> listeners;
	std::vector<std::vector<CObject*>> listening;
	DepTable listenersDepTbl;
	DepTable listeningDepTbl;
};
