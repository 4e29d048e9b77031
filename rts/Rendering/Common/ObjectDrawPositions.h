// Where drawing shows each unit, feature and projectile in the frame being drawn:
// one record per object, added and dropped by the render events the objects send,
// and moved by every interpolation from the object's previous simulation-frame transform
// towards its current one by the frame's time offset. The simulation keeps no draw
// state of its own; the drawers read it here. Owned by whoever draws (one per game),
// subscribed while it lives. Main thread only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "System/HashMap.h"
#include "System/float3.h"

#include <cstddef>
#include <string>
#include <vector>

class CSolidObject;
class CWorldObject;

/// An object's interpolated position and mid position (the position for projectiles).
struct SDrawPosition {
	float3 pos;
	float3 midPos;
};

class CObjectDrawPositions : public CEventClient {
public:
	/// Subscribes to the render events; objects announced before now have no record.
	CObjectDrawPositions();

	bool WantsEvent(const std::string& eventName) override;
	void RenderUnitCreated(const CUnit* unit, int cloaked) override;
	void RenderUnitDestroyed(const CUnit* unit) override;
	void RenderFeatureCreated(const CFeature* feature) override;
	void RenderFeatureDestroyed(const CFeature* feature) override;
	void RenderProjectileCreated(const CProjectile* projectile) override;
	void RenderProjectileDestroyed(const CProjectile* projectile) override;

	/// Moves every record to the time offset of the frame: 0 at the previous simulation
	/// frame's transform, 1 at the current one; clamped into [0, 1], NaN counts as 1.
	void Interpolate(float timeOffset);

	/// The object's position at the last interpolation (at its current one before any); null for an
	/// object without a record.
	const SDrawPosition* Find(const CWorldObject* object) const;
	std::size_t Size() const { return records.size(); }

private:
	struct SRecord {
		const CWorldObject* object;
		/// The same object when it has a mid position (units, features), else null.
		const CSolidObject* solid;
		SDrawPosition at;
	};

	static SDrawPosition At(const SRecord& record, float timeOffset);
	void Add(const CWorldObject* object, const CSolidObject* solid);
	void Remove(const CWorldObject* object);

	std::vector<SRecord> records;
	/// Object -> its index in `records`.
	emilib::HashMap<const CWorldObject*, std::size_t> index;
};
