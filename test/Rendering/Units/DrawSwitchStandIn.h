// A stand-in for the unit and feature drawers' records of Lua's drawing switches and
// their draw flags, for tests of the unsynced readers that run without a drawer.
// Installed while it lives; it puts back the empty hooks (no drawer) when it goes.
#pragma once

#include "Rendering/Units/ObjectDrawSwitches.h"
#include "System/InstalledHooks.h"

#include <cstdint>
#include <map>

class CDrawSwitchStandIn {
public:
	/// What a drawer of one kind keeps by object id.
	struct SDrawer {
		std::map<int, SObjectDrawSwitches> switches;
		std::map<int, std::uint8_t> flags;
	};

	CDrawSwitchStandIn()
	{
		units = {};
		features = {};
		InstallHooks(SUnitDrawSwitchHooks{{&Switches<units>, &Flag<units>}});
		InstallHooks(SFeatureDrawSwitchHooks{{&Switches<features>, &Flag<features>}});
	}
	~CDrawSwitchStandIn()
	{
		InstallHooks(SUnitDrawSwitchHooks{});
		InstallHooks(SFeatureDrawSwitchHooks{});
	}
	CDrawSwitchStandIn(const CDrawSwitchStandIn&) = delete;
	CDrawSwitchStandIn& operator=(const CDrawSwitchStandIn&) = delete;

	static inline SDrawer units;
	static inline SDrawer features;

private:
	template <SDrawer& Drawer> static SObjectDrawSwitches* Switches(int id) { return &Drawer.switches[id]; }
	template <SDrawer& Drawer> static std::uint8_t Flag(int id) { return Drawer.flags[id]; }
};
