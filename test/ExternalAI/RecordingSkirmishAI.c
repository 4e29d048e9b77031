/* A skirmish AI library for the C interface's tests: it appends every call it
 * receives, with its arguments, as one line to the file named by
 * TARNEL_TEST_AI_RECORD. TARNEL_TEST_AI_FAIL "init" makes init answer 1,
 * "initEvent" the init event. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

struct SSkirmishAICallback;

static int Fails(const char* what)
{
	const char* fail = getenv("TARNEL_TEST_AI_FAIL");
	return fail != NULL && strcmp(fail, what) == 0;
}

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
	return Fails("init") ? 1 : 0;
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
	return (topic == 1 && Fails("initEvent")) ? 1 : 0;
}
