/* The functions an AI interface library exports, by these names, from the file
 * "libAIInterface.so" in its directory below "AI/Interfaces". The engine calls
 * initStatic once after loading, loadSkirmishAILibrary when the first user of an
 * AI asks for it, unloadSkirmishAILibrary when its last user lets go, and
 * releaseStatic before unloading. Part of the C boundary for AI authors. */
#ifndef TARNEL_SAIINTERFACELIBRARY_H
#define TARNEL_SAIINTERFACELIBRARY_H

#include "SAIInterfaceCallback.h"
#include "SSkirmishAILibrary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 on success; the table stays valid until releaseStatic returns. */
typedef int (*initStatic_t)(int interfaceId, const struct SAIInterfaceCallback* callback);
typedef int (*releaseStatic_t)(void);
/* Null when the interface cannot provide the AI; the engine copies the table at once. */
typedef const struct SSkirmishAILibrary* (*loadSkirmishAILibrary_t)(const char* shortName, const char* version);
typedef int (*unloadSkirmishAILibrary_t)(const char* shortName, const char* version);
typedef int (*unloadAllSkirmishAILibraries_t)(void);

#ifdef __cplusplus
}
#endif

#endif
