/* The engine's own AI interface library. Each skirmish AI it loads lives in the
 * file "libSkirmishAI.so" of the AI's own directory, which the engine's catalogue
 * gives as the AI's "dataDir": nothing a game, a start script or a message names
 * becomes part of a path. Called by the engine on its main or game-load thread. */
#define _GNU_SOURCE
#include "SAIInterfaceLibrary.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static const char AILibraryFileName[] = "libSkirmishAI.so";

struct LoadedAI {
	char* shortName;
	char* version;
	void* handle;
	struct SSkirmishAILibrary table;
};

static int interfaceId = -1;
static const struct SAIInterfaceCallback* callback = NULL;
static struct LoadedAI* loaded = NULL;
static size_t loadedCount = 0;

static void LogLine(const char* message)
{
	if (callback != NULL && callback->Log_log != NULL)
		callback->Log_log(interfaceId, message);
}

static char* CopyText(const char* text)
{
	const size_t size = strlen(text) + 1;
	char* copy = malloc(size);
	if (copy != NULL)
		memcpy(copy, text, size);
	return copy;
}

static struct LoadedAI* Find(const char* shortName, const char* version)
{
	for (size_t i = 0; i < loadedCount; ++i) {
		if (strcmp(loaded[i].shortName, shortName) == 0 && strcmp(loaded[i].version, version) == 0)
			return &loaded[i];
	}
	return NULL;
}

static void Close(struct LoadedAI* ai)
{
	dlclose(ai->handle);
	free(ai->shortName);
	free(ai->version);
	*ai = loaded[--loadedCount];
}

EXPORT int initStatic(int id, const struct SAIInterfaceCallback* engineCallback)
{
	interfaceId = id;
	callback = engineCallback;
	return 0;
}

EXPORT int unloadAllSkirmishAILibraries(void)
{
	while (loadedCount > 0)
		Close(&loaded[loadedCount - 1]);
	free(loaded);
	loaded = NULL;
	return 0;
}

EXPORT int releaseStatic(void)
{
	unloadAllSkirmishAILibraries();
	callback = NULL;
	interfaceId = -1;
	return 0;
}

/* The AI's library path, or NULL: only an absolute directory from the catalogue will do,
 * so that the platform loader never searches its own paths for some other library. */
static char* LibraryPath(const char* shortName, const char* version)
{
	if (callback == NULL || callback->SkirmishAI_Info_getValueByKey == NULL)
		return NULL;
	const char* dataDir = callback->SkirmishAI_Info_getValueByKey(interfaceId, shortName, version, "dataDir");
	if (dataDir == NULL || dataDir[0] != '/')
		return NULL;
	const size_t dirLength = strlen(dataDir);
	char* path = malloc(dirLength + 1 + sizeof(AILibraryFileName));
	if (path == NULL)
		return NULL;
	memcpy(path, dataDir, dirLength);
	path[dirLength] = '/';
	memcpy(path + dirLength + 1, AILibraryFileName, sizeof(AILibraryFileName));
	return path;
}

EXPORT const struct SSkirmishAILibrary* loadSkirmishAILibrary(const char* shortName, const char* version)
{
	if (shortName == NULL || version == NULL)
		return NULL;
	struct LoadedAI* known = Find(shortName, version);
	if (known != NULL)
		return &known->table;

	char* path = LibraryPath(shortName, version);
	if (path == NULL)
		return NULL;
	void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	free(path);
	if (handle == NULL) {
		LogLine(dlerror());
		return NULL;
	}
	struct LoadedAI* grown = realloc(loaded, (loadedCount + 1) * sizeof(*loaded));
	if (grown == NULL) {
		dlclose(handle);
		return NULL;
	}
	loaded = grown;
	struct LoadedAI* ai = &loaded[loadedCount++];
	ai->shortName = CopyText(shortName);
	ai->version = CopyText(version);
	ai->handle = handle;
	*(void**)(&ai->table.getLevelOfSupportFor) = dlsym(handle, "getLevelOfSupportFor");
	*(void**)(&ai->table.init) = dlsym(handle, "init");
	*(void**)(&ai->table.release) = dlsym(handle, "release");
	*(void**)(&ai->table.handleEvent) = dlsym(handle, "handleEvent");
	if (ai->shortName == NULL || ai->version == NULL) {
		Close(ai);
		return NULL;
	}
	return &ai->table;
}

EXPORT int unloadSkirmishAILibrary(const char* shortName, const char* version)
{
	if (shortName == NULL || version == NULL)
		return -1;
	struct LoadedAI* ai = Find(shortName, version);
	if (ai == NULL)
		return -1;
	Close(ai);
	return 0;
}
