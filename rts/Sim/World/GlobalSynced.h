// The values every part of the synced simulation reads: the frame number, the
// game speed, pause, god-mode and cheat states, two setup flags and the visit
// tags of queries. One object, reached through `gs`, in static storage with
// the initial values below. Synced: written by the game loop on the main
// thread; each pool thread advances only its own `mtTempNum` entry, whose
// value depends on scheduling and is therefore not saved.
#pragma once

#include "System/Threading/ThreadSlots.h"
#include "System/creg/Creg.h"

#include <array>

class CGameSetup;

class CGlobalSynced {
	CR_DECLARE_STRUCT(CGlobalSynced)

public:
	/// Back to the start-of-game state: counters, flags, the synced generator
	/// seeded with 18655 and the log prefix pointing at `frameNum`.
	void ResetState();
	/// The setup's flags, then its teams and ally teams (the old ones discarded first) and its
	/// skirmish AIs. Defined by the world's composition root, which reaches the AI records.
	void LoadFromSetup(const CGameSetup* setup);
	/// Detaches the frame number from the log prefix (application shutdown).
	void Kill();

	/// The next visit tag of main-thread queries.
	unsigned NextTempNum() { return NextTag(tempNum); }
	/// The next visit tag of thread number threadNum, which the caller has checked
	/// (ThreadPool::CheckThreadSlot).
	unsigned NextMtTempNum(int threadNum) { return NextTag(mtTempNum[threadNum].value); }

	/// Visit tag of main-thread queries: each query takes the next value.
	unsigned tempNum = 1;
	/// The same per thread number, each counter on a cache line of its own since
	/// pool threads advance theirs in parallel.
	std::array<ThreadPool::CacheLineSlot<unsigned>, ThreadPool::MaxThreadSlots> mtTempNum = {};
	/// The current simulation frame; -1 before the first frame.
	int frameNum = -1;
	/// Bit 0: god mode over allied teams, bit 1: over enemy teams.
	int godMode = 0;
	float speedFactor = 1.0f;
	float wantedSpeedFactor = 1.0f;
	bool paused = false;
	bool cheatEnabled = false;
	bool noHelperAIs = false;
	bool editDefsEnabled = false;
	/// The game has a gaia team (copied from the game setup).
	bool useLuaGaia = true;

	/// Set by the unit handler while the slow update's serial slice runs on the main thread:
	/// then every write of what the command AI's searches prepared ahead of the slice read
	/// (a solid object's place and rest fields, sight entries, neutrality, quad lists and
	/// alliances) counts in `searchedWrites`, and a prepared search is used only while the
	/// count is what it was when the slice began; so does a weapon state Lua sets, for the
	/// empty weapon target searches a later one of the frame takes. Neither is saved.
	bool searchedWritesCounted = false;
	unsigned searchedWrites = 0;
	void NoteSearchedWrite()
	{
		if (__builtin_expect(searchedWritesCounted, false))
			++searchedWrites;
	}

private:
	/// Tags wrap around; 0 is never handed out, because it is the mark of every
	/// object that no query has visited yet.
	static unsigned NextTag(unsigned& counter)
	{
		if (counter == 0)
			counter = 1;
		return counter++;
	}
};

inline CGlobalSynced globalSyncedInstance;
inline CGlobalSynced* gs = &globalSyncedInstance;
