// The sound side's ear for the units: hears every UnitSoundRaised, keeps what the local
// player may hear (UnitSoundAudience.h) and plays it on its channel. The game installs
// it while it runs (Add, Remove). Main thread only.
#pragma once

#include "LuaHosting/EventClient.h"

class CUnitSoundPlayer : public CEventClient {
public:
	CUnitSoundPlayer();
	void UnitSoundRaised(const SUnitSoundEvent& sound) override;

	/// Subscribes the one player; again is harmless.
	static void Add();
	static void Remove();
};
