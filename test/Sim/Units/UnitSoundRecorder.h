// A stand-in for the program's sound system: it plays nothing and records every unit
// sound the simulation hands it, with a local player the test chooses. Gives a
// definition sounds of its own at run time, so no shared definition text changes.
// Main test thread only; puts back the hooks it found.
#pragma once

#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Units/Scripts/UnitScriptSounds.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitSounds.h"
#include "System/InstalledHooks.h"

#include <string>
#include <vector>

class CUnitSoundRecorder {
public:
	struct Heard {
		EUnitSound kind;
		int unitId;
		/// The sound set's first entry name.
		std::string name;
		float3 pos;
	};

	CUnitSoundRecorder() : oldListener(InstalledHooks<SUnitSoundListener>()), oldScriptSounds(SUnitScriptSounds::hooks)
	{
		heard.clear();
		InstallHooks(SUnitSoundListener{[](EUnitSound kind, const CUnit* unit, const GuiSoundSet& set,
		                                   const float3& pos, const float3&) {
			heard.push_back({kind, unit->id,
			                 CommonDefHandler::GetSoundSetData(static_cast<std::size_t>(set.firstIndex)).name, pos});
		}});
		SUnitScriptSounds::hooks.localTeam = [] { return localTeam; };
		SUnitScriptSounds::hooks.localAllyTeam = [] { return localAllyTeam; };
	}
	~CUnitSoundRecorder()
	{
		InstallHooks(oldListener);
		SUnitScriptSounds::hooks = oldScriptSounds;
	}
	CUnitSoundRecorder(const CUnitSoundRecorder&) = delete;
	CUnitSoundRecorder& operator=(const CUnitSoundRecorder&) = delete;

	/// The local player, on `team` of `allyTeam`.
	void Listen(int team, int allyTeam)
	{
		localTeam = team;
		localAllyTeam = allyTeam;
	}

	/// The definition's set becomes the one sound `name`.
	static void GiveSound(const UnitDef* def, GuiSoundSet UnitDef::UnitDefSounds::*set, const std::string& name)
	{
		GuiSoundSet& s = const_cast<UnitDef*>(def)->sounds.*set;
		s = GuiSoundSet();
		CommonDefHandler::AddSoundSetData(s, name, 1.0f);
	}

	/// The names heard, in order, and forgets them.
	static std::vector<std::string> Take()
	{
		std::vector<std::string> names;
		for (const Heard& h : heard)
			names.push_back(h.name);
		heard.clear();
		return names;
	}

	static inline std::vector<Heard> heard;
	static inline int localTeam = -1;
	static inline int localAllyTeam = -1;

private:
	SUnitSoundListener oldListener;
	SUnitScriptSounds oldScriptSounds;
};
