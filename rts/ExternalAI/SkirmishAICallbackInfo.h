// The functions through which a skirmish AI plug-in learns its own identity and
// options, logs, and finds its data directories: its info comes from the AI
// catalogue, its options from its record in the game's AI roster, its
// directories lie below "AI/Skirmish/<short name>/" of the data directories.
// Every function takes the caller's AI id first and answers its failure value
// for a bad one. Main thread or game-load thread only; no lock. Unsynced.
#pragma once

class CSkirmishAILibraryInfo;

/// The catalogue's info of the local AI of that id; null for a bad id or an AI not installed.
const CSkirmishAILibraryInfo* getSkirmishAILibraryInfo(int skirmishAIId);

extern "C" {
int skirmishAiCallback_SkirmishAI_getTeamId(int skirmishAIId);
int skirmishAiCallback_SkirmishAI_Info_getSize(int skirmishAIId);
/// "" for an index outside the list.
const char* skirmishAiCallback_SkirmishAI_Info_getKey(int skirmishAIId, int infoIndex);
const char* skirmishAiCallback_SkirmishAI_Info_getValue(int skirmishAIId, int infoIndex);
const char* skirmishAiCallback_SkirmishAI_Info_getDescription(int skirmishAIId, int infoIndex);
/// Case-insensitive; "" (after a warning) when absent.
const char* skirmishAiCallback_SkirmishAI_Info_getValueByKey(int skirmishAIId, const char* key);
int skirmishAiCallback_SkirmishAI_OptionValues_getSize(int skirmishAIId);
/// In start-script order; null for an index outside the list.
const char* skirmishAiCallback_SkirmishAI_OptionValues_getKey(int skirmishAIId, int optionIndex);
const char* skirmishAiCallback_SkirmishAI_OptionValues_getValue(int skirmishAIId, int optionIndex);
/// The key matched exactly; null when absent.
const char* skirmishAiCallback_SkirmishAI_OptionValues_getValueByKey(int skirmishAIId, const char* key);

void skirmishAiCallback_Log_log(int skirmishAIId, const char* msg);
/// die also asks the local host to stop the AI.
void skirmishAiCallback_Log_exception(int skirmishAIId, const char* msg, int severity, bool die);

int skirmishAiCallback_getNumSkirmishAIs(int skirmishAIId);
int skirmishAiCallback_getMaxSkirmishAIs(int skirmishAIId);
char skirmishAiCallback_DataDirs_getPathSeparator(int skirmishAIId);
const char* skirmishAiCallback_DataDirs_getConfigDir(int skirmishAIId);
/// Made on first use; null (reported, and tried again next time) when it cannot be made.
const char* skirmishAiCallback_DataDirs_getWriteableDir(int skirmishAIId);
/// The path below the AI's own directory ("common" in place of the version when common).
bool skirmishAiCallback_DataDirs_locatePath(int skirmishAIId, char* path, int pathMaxSize, const char* relPath,
                                            bool writeable, bool create, bool dir, bool common);
int skirmishAiCallback_DataDirs_Roots_getSize(int skirmishAIId);
bool skirmishAiCallback_DataDirs_Roots_getDir(int skirmishAIId, char* path, int pathMaxSize, int dirIndex);
bool skirmishAiCallback_DataDirs_Roots_locatePath(int skirmishAIId, char* path, int pathMaxSize, const char* relPath,
                                                  bool writeable, bool create, bool dir);
}
