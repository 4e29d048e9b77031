/* A lobby client that loads the library at run time, as most lobbies do:
 * dlopen with RTLD_LOCAL, functions looked up by name, a short session, then
 * dlclose, twice in a row, so that unloading and loading again are clean.
 * Usage: DlopenClient LIBRARY; the data directory comes from the test. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int (*InitFn)(bool, int);
typedef void (*VoidFn)(void);
typedef int (*CountFn)(void);
typedef const char* (*NameFn)(int);
typedef const char* (*TextFn)(void);
typedef uint16_t* (*MinimapFn)(const char*, int);
typedef int (*SourceFn)(const char*, const char*);
typedef int (*StrIntFn)(const char*, int);

/* dlsym gives an object pointer; ISO C converts it to a function pointer only by copying. */
#define LOOKUP(function, library, name) Lookup(&(function), sizeof(function), library, name)

static int Lookup(void* function, size_t size, void* library, const char* name)
{
	void* symbol = dlsym(library, name);
	if (symbol == NULL) {
		fprintf(stderr, "missing symbol %s: %s\n", name, dlerror());
		return 0;
	}
	memcpy(function, &symbol, size);
	return 1;
}

static int Session(const char* path)
{
	void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	if (library == NULL) {
		fprintf(stderr, "dlopen failed: %s\n", dlerror());
		return 1;
	}
	InitFn init;
	VoidFn uninit;
	CountFn mapCount, execute;
	NameFn mapName;
	TextFn nextError;
	MinimapFn minimap;
	SourceFn openSource;
	StrIntFn intValue;
	const int found = LOOKUP(init, library, "Init") & LOOKUP(uninit, library, "UnInit") &
	                  LOOKUP(mapCount, library, "GetMapCount") & LOOKUP(mapName, library, "GetMapName") &
	                  LOOKUP(nextError, library, "GetNextError") & LOOKUP(minimap, library, "GetMinimap") &
	                  LOOKUP(openSource, library, "lpOpenSource") & LOOKUP(execute, library, "lpExecute") &
	                  LOOKUP(intValue, library, "lpGetStrKeyIntVal");
	int failures = 0;
	if (!found)
		failures = 1;
	else {
		failures += init(false, 0) != 1;
		failures += mapCount() != 2;
		const char* first = mapName(0);
		failures += first == NULL || strcmp(first, "Client Map") != 0;
		const uint16_t* pixels = minimap("Client Map", 8);
		failures += pixels == NULL || pixels[15] != 0xF800;
		failures += mapName(9) != NULL;
		failures += nextError() == NULL;
		failures += openSource("return {n = 6 * 7}", "r") != 1 || execute() != 1 || intValue("n", 0) != 42;
		uninit();
	}
	if (dlclose(library) != 0) {
		fprintf(stderr, "dlclose failed: %s\n", dlerror());
		++failures;
	}
	return failures;
}

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
		return 2;
	}
	int failures = 0;
	for (int round = 0; round < 2; ++round)
		failures += Session(argv[1]);
	if (failures != 0)
		fprintf(stderr, "%d checks failed\n", failures);
	return failures == 0 ? 0 : 1;
}
