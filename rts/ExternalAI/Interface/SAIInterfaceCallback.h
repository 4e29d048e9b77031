/* The engine's functions that an AI interface library may call, handed to its
 * initStatic. Every function takes the interface id first. Strings returned
 * point into engine storage and must not be freed; output buffers get at most
 * capacity - 1 characters and always end with NUL. Call only from within a call
 * of the engine (initialisation or an AI event). Part of the C boundary for AI
 * authors: 33 pointers, 8 bytes each on 64-bit platforms. */
#ifndef TARNEL_SAIINTERFACECALLBACK_H
#define TARNEL_SAIINTERFACECALLBACK_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SAIInterfaceCallback {
	int (*Engine_AIInterface_ABIVersion_getFailPart)(int interfaceId);
	int (*Engine_AIInterface_ABIVersion_getWarningPart)(int interfaceId);
	const char* (*Engine_Version_getMajor)(int interfaceId);
	const char* (*Engine_Version_getMinor)(int interfaceId);
	const char* (*Engine_Version_getPatchset)(int interfaceId);
	const char* (*Engine_Version_getCommits)(int interfaceId);
	const char* (*Engine_Version_getHash)(int interfaceId);
	const char* (*Engine_Version_getBranch)(int interfaceId);
	const char* (*Engine_Version_getAdditional)(int interfaceId);
	const char* (*Engine_Version_getBuildTime)(int interfaceId);
	bool (*Engine_Version_isRelease)(int interfaceId);
	const char* (*Engine_Version_getNormal)(int interfaceId);
	const char* (*Engine_Version_getSync)(int interfaceId);
	const char* (*Engine_Version_getFull)(int interfaceId);
	int (*AIInterface_Info_getSize)(int interfaceId);
	const char* (*AIInterface_Info_getKey)(int interfaceId, int infoIndex);
	const char* (*AIInterface_Info_getValue)(int interfaceId, int infoIndex);
	const char* (*AIInterface_Info_getDescription)(int interfaceId, int infoIndex);
	const char* (*AIInterface_Info_getValueByKey)(int interfaceId, const char* key);
	int (*getNumTeams)(int interfaceId);
	int (*getNumSkirmishAIs)(int interfaceId);
	int (*getMaxSkirmishAIs)(int interfaceId);
	const char* (*SkirmishAI_Info_getValueByKey)(int interfaceId, const char* shortName, const char* version,
	                                             const char* key);
	void (*Log_log)(int interfaceId, const char* msg);
	void (*Log_logsl)(int interfaceId, const char* section, int loglevel, const char* msg);
	void (*Log_exception)(int interfaceId, const char* msg, int severety, bool die);
	char (*DataDirs_getPathSeparator)(int interfaceId);
	const char* (*DataDirs_getConfigDir)(int interfaceId);
	const char* (*DataDirs_getWriteableDir)(int interfaceId);
	bool (*DataDirs_locatePath)(int interfaceId, char* path, int pathMaxSize, const char* relPath, bool writeable,
	                            bool create, bool dir, bool common);
	int (*DataDirs_Roots_getSize)(int interfaceId);
	bool (*DataDirs_Roots_getDir)(int interfaceId, char* path, int pathMaxSize, int dirIndex);
	bool (*DataDirs_Roots_locatePath)(int interfaceId, char* path, int pathMaxSize, const char* relPath, bool writeable,
	                                  bool create, bool dir);
};

#ifdef __cplusplus
}
#endif

#endif
