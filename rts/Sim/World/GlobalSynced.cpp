/*
 * Puts the shared simulation state back to its starting values and ties its frame counter to the
 * log prefix. ResetState hands out the address of frameNum and Kill withdraws it, so the two
 * belong together as start and end.
 */
#include "Sim/World/GlobalSynced.h"

#include "System/GlobalRNG.h"
#include "System/Log/FramePrefixer.h"
#include "System/Sync/SyncChecker.h"

CR_BIND(CGlobalSynced)
CR_REG_METADATA(CGlobalSynced,
                (CR_MEMBER(frameNum), CR_MEMBER(tempNum), CR_IGNORED(mtTempNum), CR_MEMBER(godMode),
                 CR_MEMBER(speedFactor), CR_MEMBER(wantedSpeedFactor), CR_MEMBER(paused), CR_MEMBER(cheatEnabled),
                 CR_MEMBER(noHelperAIs), CR_MEMBER(editDefsEnabled), CR_MEMBER(useLuaGaia),
                 CR_IGNORED_ADDED(searchedWritesCounted), CR_IGNORED_ADDED(searchedWrites)))

namespace {
// Every client seeds the synced generator with the same value before a game.
constexpr uint64_t GameStartSeed = 18655;
} // namespace

void CGlobalSynced::ResetState()
{
	tempNum = 1;
	for (auto& counter : mtTempNum)
		counter.value = 1;
	frameNum = -1;
	godMode = 0;
	speedFactor = 1.0f;
	wantedSpeedFactor = 1.0f;
	paused = false;
	cheatEnabled = false;
	noHelperAIs = false;
	editDefsEnabled = false;
	useLuaGaia = true;
	// With counting off, NoteSearchedWrite leaves searchedWrites at 0 until the flag is set again.
	searchedWritesCounted = false;
	searchedWrites = 0;

	CSyncChecker::NewFrame();
	gsRNG.SetSeed(GameStartSeed, true);
	// Takes the address, so frameNum can advance without another call here.
	log_framePrefixer_setFrameNumReference(&frameNum);
}

void CGlobalSynced::Kill()
{
	log_framePrefixer_setFrameNumReference(nullptr);
}
