// The engine's side of the callback table that AI interface libraries receive:
// the registry that gives each interface its id, and the functions of the
// table's slots. Ids are positions in the registry; a released id stays
// invalid. Main thread, or the game-load thread while AIs load; no lock.
// Unsynced.
#pragma once

#include "ExternalAI/Interface/SAIInterfaceCallback.h"

class CAIInterfaceLibraryInfo;

/// Fills every slot of the table and returns the info's id, registering it on first use.
int aiInterfaceCallback_getInstanceFor(const CAIInterfaceLibraryInfo* info, SAIInterfaceCallback* callback);
/// Gives the id back; logs and does nothing for an invalid id.
void aiInterfaceCallback_release(int interfaceId);

/// The slot functions that the skirmish AIs' table forwards to with the id -1.
extern "C" {
const char* aiInterfaceCallback_Engine_Version_getMajor(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getMinor(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getPatchset(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getCommits(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getHash(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getBranch(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getAdditional(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getBuildTime(int interfaceId);
bool aiInterfaceCallback_Engine_Version_isRelease(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getNormal(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getSync(int interfaceId);
const char* aiInterfaceCallback_Engine_Version_getFull(int interfaceId);
int aiInterfaceCallback_getNumTeams(int interfaceId);
int aiInterfaceCallback_getNumSkirmishAIs(int interfaceId);
int aiInterfaceCallback_getMaxSkirmishAIs(int interfaceId);
char aiInterfaceCallback_DataDirs_getPathSeparator(int interfaceId);
int aiInterfaceCallback_DataDirs_Roots_getSize(int interfaceId);
bool aiInterfaceCallback_DataDirs_Roots_getDir(int interfaceId, char* path, int pathMaxSize, int dirIndex);
bool aiInterfaceCallback_DataDirs_Roots_locatePath(int interfaceId, char* path, int pathMaxSize, const char* relPath,
                                                   bool writeable, bool create, bool dir);
}

/// Copies at most capacity - 1 bytes and always ends the buffer with NUL; nothing for a null
/// buffer or a capacity below 1.
void aiCallback_copyString(char* out, int capacity, const char* text);
