/* An AI interface library for the catalogue tests. Every call it receives is
 * appended as one line to the file named by TARNEL_TEST_AI_RECORD. It hands out
 * a table of its own for any AI except "Ghost", for which it has none. Built
 * once as is and once without "unloadSkirmishAILibrary" (TEST_NO_UNLOAD). */
#include "SAIInterfaceLibrary.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void Record(const char* call, const char* a, const char* b)
{
	const char* file = getenv("TARNEL_TEST_AI_RECORD");
	if (file == NULL)
		return;
	FILE* out = fopen(file, "a");
	if (out == NULL)
		return;
	fprintf(out, "%s%s%s%s%s\n", call, a ? " " : "", a ? a : "", b ? " " : "", b ? b : "");
	fclose(out);
}

static int HandleEvent(int id, int topic, const void* data)
{
	(void)data;
	char text[64];
	snprintf(text, sizeof(text), "%d %d", id, topic);
	Record("handleEvent", text, NULL);
	return 0;
}

static const struct SSkirmishAILibrary table = {NULL, NULL, NULL, HandleEvent};

EXPORT int initStatic(int id, const struct SAIInterfaceCallback* callback)
{
	(void)id;
	Record("initStatic", callback != NULL ? "table" : "null", NULL);
	return 0;
}

EXPORT int releaseStatic(void)
{
	Record("releaseStatic", NULL, NULL);
	return 0;
}

EXPORT const struct SSkirmishAILibrary* loadSkirmishAILibrary(const char* shortName, const char* version)
{
	Record("loadSkirmishAILibrary", shortName, version);
	return strcmp(shortName, "Ghost") == 0 ? NULL : &table;
}

#ifndef TEST_NO_UNLOAD
EXPORT int unloadSkirmishAILibrary(const char* shortName, const char* version)
{
	Record("unloadSkirmishAILibrary", shortName, version);
	return 0;
}
#endif

EXPORT int unloadAllSkirmishAILibraries(void)
{
	Record("unloadAllSkirmishAILibraries", NULL, NULL);
	return 0;
}
