/* A skirmish AI library for the C interface's tests: it appends every call it
 * receives, with its arguments, as one line to the file named by
 * TARNEL_TEST_AI_RECORD. */
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

struct SSkirmishAICallback;

static void Record(const char* format, int a, int b)
{
	const char* file = getenv("TARNEL_TEST_AI_RECORD");
	if (file == NULL)
		return;
	FILE* out = fopen(file, "a");
	if (out == NULL)
		return;
	fprintf(out, format, a, b);
	fputc('\n', out);
	fclose(out);
}

EXPORT int init(int skirmishAIId, const struct SSkirmishAICallback* callback)
{
	Record("init %d %d", skirmishAIId, callback != NULL);
	return 0;
}

EXPORT int release(int skirmishAIId)
{
	Record("release %d%.0d", skirmishAIId, 0);
	return 0;
}

EXPORT int handleEvent(int skirmishAIId, int topic, const void* data)
{
	Record("handleEvent %d %d", skirmishAIId, topic);
	if (data != NULL)
		Record("data %d%.0d", *(const int*)data, 0);
	return 0;
}
