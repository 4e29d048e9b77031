// The sound side's ear for the units and the battle: hears every UnitSoundRaised, keeps
// what the local player may hear (UnitSoundAudience.h) and plays it on its channel, and
// plays every weapon's fire sound and every impact sound on the battle channel, heard by
// all. The game installs it while it runs (Add, Remove). Main thread only.
#pragma once

#include "LuaHosting/EventClient.h"

class CUnitSoundPlayer : public CEventClient {
public:
	CUnitSoundPlayer();
	void UnitSoundRaised(const SUnitSoundEvent& sound) override;
	void WeaponSoundRaised(const GuiSoundSet& set, const CUnit* owner) override;
	void ImpactSoundRaised(const GuiSoundSet& entry, const float3& pos) override;

	/// Subscribes the one player; again is harmless.
	static void Add();
	static void Remove();
};
