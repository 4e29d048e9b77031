// A stand-in for the program's sound system: it plays nothing and records every unit
// sound the simulation raises that a local player the test chooses may hear, decided as
// the sound side decides. Gives a definition sounds of its own at run time, so no shared
// definition text changes. Main test thread only; leaves the bus when destroyed.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitSounds.h"
#include "Sound/UnitSoundAudience.h"

#include <string>
#include <vector>

class CUnitSoundRecorder : public CEventClient {
public:
	struct Heard {
		EUnitSound kind;
		int unitId;
		/// The sound set's first entry name.
		std::string name;
		float3 pos;
	};

	CUnitSoundRecorder() : CEventClient("[UnitSoundRecorder]", 0, false)
	{
		heard.clear();
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	CUnitSoundRecorder(const CUnitSoundRecorder&) = delete;
	CUnitSoundRecorder& operator=(const CUnitSoundRecorder&) = delete;

	void UnitSoundRaised(const SUnitSoundEvent& sound) override
	{
		if (sound.set == nullptr || !UnitSoundAudience::Hears(sound, localTeam, localAllyTeam))
			return;
		heard.push_back({sound.kind, sound.unit->id,
		                 CommonDefHandler::GetSoundSetData(static_cast<std::size_t>(sound.set->firstIndex)).name,
		                 sound.pos});
	}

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
};
