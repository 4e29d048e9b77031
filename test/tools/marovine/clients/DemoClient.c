/* A lobby client in plain C11, written against marovine.h alone, over the
 * demo content the build packs: every name a list call hands out goes back
 * into the calls that take a name, map and game checksums are the combination
 * of their archives' checksums, and the option counts are those of the option
 * files. Arguments (from run_client.py --demo): the number of engine options,
 * the number the game's options add to them, the number of map options, and
 * the map's picture reduced to REDUCED x REDUCED RGB bytes, or "-" when the
 * map file carries no minimap. Exit status 0 when every answer is right. */
#include "marovine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Walks all installed maps and games and checks that the library's answers agree with each other,
   then checks the demo content against numbers and a picture given on the command line. Maps and
   Games copy each name before they use it in further calls, and both pass archive lists to
   CheckArchives. That function mounts what it checks, so Games unmounts everything before it
   counts options. Failures are counted in one variable, which decides the exit status. */
#define NAME_SIZE 1024
#define REDUCED 64
#define MINIMAP_EDGE 1024

static int failures = 0;

static void Expect(int condition, const char* what, const char* name)
{
	if (!condition) {
		fprintf(stderr, "FAILED: %s (%s)\n", what, name ? name : "");
		++failures;
	}
}

/* Results live in the library's one buffer until the next string result. */
static void Copy(char* out, const char* text)
{
	/* A null result becomes an empty string, so callers can compare the copy without a test of
	   their own. */
	out[0] = '\0';
	if (text != NULL) {
		strncpy(out, text, NAME_SIZE - 1);
		/* strncpy adds no terminator when the text fills the space, so the last byte is set by
		   hand. */
		out[NAME_SIZE - 1] = '\0';
	}
}

static void ExpectNoError(const char* where)
{
	/* Reading the error also takes it away, so a failure is reported at one place and does not
	   spill into the next check. */
	const char* error = GetNextError();
	if (error != NULL) {
		fprintf(stderr, "FAILED: %s: pending error \"%s\"\n", where, error);
		++failures;
	}
}

/* Each archive of a list: known to the checksum and path calls and mountable;
 * the result is the XOR of their checksums. */
static uint32_t CheckArchives(char names[][NAME_SIZE], int count, const char* owner)
{
	/* XOR starts from 0 and does not depend on order: 5 ^ 3 is 6 either way. An archive listed
	   twice would cancel itself out. */
	uint32_t combined = 0;
	for (int i = 0; i < count; ++i) {
		const uint32_t word = GetArchiveChecksum(names[i]);
		Expect(word != 0, "archive checksum of a listed archive", names[i]);
		combined ^= word;
		const char* path = GetArchivePath(names[i]);
		Expect(path != NULL && path[0] != '\0', "archive path of a listed archive", names[i]);
		/* The mount stays in place after this function returns. */
		AddArchive(names[i]);
		ExpectNoError(names[i]);
	}
	Expect(count > 0, "at least the archive itself", owner);
	return combined;
}

static int EndsWith(const char* text, const char* end)
{
	const size_t a = strlen(text), b = strlen(end);
	/* The length test comes first, so the pointer never starts before the text. For "a.qmf" and
	   ".qmf" the comparison begins at 5 - 4 = 1. */
	return a >= b && strcmp(text + a - b, end) == 0;
}

/* Level 0 reduced by box averages to REDUCED x REDUCED against the reference;
 * the mean absolute difference per channel (0..255) must stay small. */
static void CompareMinimap(const uint16_t* pixels, const char* referencePath)
{
	FILE* file = fopen(referencePath, "rb");
	unsigned char reference[REDUCED * REDUCED * 3];
	/* The && keeps fread away from a null file, and a short read fails too: the picture must have
	   64 * 64 * 3 = 12288 bytes. */
	Expect(file != NULL && fread(reference, 1, sizeof(reference), file) == sizeof(reference), "reference picture",
	       referencePath);
	if (file != NULL)
		fclose(file);
	/* 1024 / 64 gives boxes of 16 by 16, so 256 pixels are averaged into one reference pixel. */
	const int box = MINIMAP_EDGE / REDUCED;
	double difference = 0.0;
	for (int by = 0; by < REDUCED; ++by) {
		for (int bx = 0; bx < REDUCED; ++bx) {
			double sum[3] = {0.0, 0.0, 0.0};
			for (int y = 0; y < box; ++y) {
				for (int x = 0; x < box; ++x) {
					/* Rows are counted over the full picture. For by 1, bx 2, y 3, x 4 this is row
					   19, column 36, index 19 * 1024 + 36 = 19492. */
					const uint16_t c = pixels[(by * box + y) * MINIMAP_EDGE + bx * box + x];
					/* A pixel holds 5 bits of red, 6 of green and 5 of blue. Each is scaled to
					   0..255, so a full red of 31 becomes 255. */
					sum[0] += ((c >> 11) & 0x1F) * 255.0 / 31.0;
					sum[1] += ((c >> 5) & 0x3F) * 255.0 / 63.0;
					sum[2] += (c & 0x1F) * 255.0 / 31.0;
				}
			}
			for (int k = 0; k < 3; ++k)
				difference += abs((int)(sum[k] / (box * box)) - reference[(by * REDUCED + bx) * 3 + k]);
		}
	}
	/* Turns the sum into the mean over all 12288 channel values, which makes the limit of 12
	   independent of the picture's size. */
	difference /= REDUCED * REDUCED * 3;
	if (difference > 12.0)
		fprintf(stderr, "minimap differs from the map's picture by %.1f a channel\n", difference);
	Expect(difference <= 12.0, "minimap level 0 is the map's picture", referencePath);
}

static void Maps(int mapOptions, const char* referencePath)
{
	const int count = GetMapCount();
	Expect(count >= 1, "the demo map is installed", NULL);
	for (int i = 0; i < count; ++i) {
		char name[NAME_SIZE], file[NAME_SIZE];
		/* Copied at once, because the next call that returns a string overwrites the library's
		   buffer. */
		Copy(name, GetMapName(i));
		Copy(file, GetMapFileName(i));
		Expect(strcmp(name, file) != 0, "map name and map file differ", name);
		Expect(EndsWith(file, ".qmf"), "the map file is a map file", file);
		const uint32_t checksum = GetMapChecksum(i);
		Expect(checksum != 0 && checksum == GetMapChecksumFromName(name), "map checksum by index and name", name);

		const int archiveCount = GetMapArchiveCount(name);
		/* At least one zeroed row is allocated, so archives[0] is a valid empty string even when
		   the count is 0. */
		char(*archives)[NAME_SIZE] = calloc((size_t)(archiveCount > 0 ? archiveCount : 1), NAME_SIZE);
		/* The whole list is copied before CheckArchives runs, as its path calls return strings
		   through the same buffer. */
		for (int a = 0; a < archiveCount; ++a)
			Copy(archives[a], GetMapArchiveName(a));
		Expect(CheckArchives(archives, archiveCount, name) == checksum, "map checksum combines its archives'", name);
		Expect(GetMapChecksumFromName(archives[0]) == checksum, "map checksum from its archive's file name", name);
		free(archives);

		Expect(GetMapInfoCount(i) >= 11, "map info", name);
		int width = 0, height = 0;
		Expect(GetInfoMapSize(name, "height", &width, &height) > 0, "height layer", name);
		Expect(GetMapMinHeight(name) < GetMapMaxHeight(name), "height range", name);
		ExpectNoError(name);
	}

	const char* demo = "Demo Highlands v1";
	char file[NAME_SIZE];
	int index = -1;
	for (int i = 0; i < count; ++i) {
		/* No copy is needed here, since the name is compared before the next string call. */
		const char* name = GetMapName(i);
		if (name != NULL && strcmp(name, demo) == 0)
			index = i;
	}
	Expect(index >= 0, "the demo map by its name and version", demo);
	Copy(file, GetMapFileName(index));
	Expect(strcmp(file, "maps/demohighlands.qmf") == 0, "the demo map's file", file);
	Expect(GetMapOptionCount(demo) == mapOptions, "map options as in MapOptions.lua", demo);
	ExpectNoError(demo);

	const uint16_t* pixels = GetMinimap(demo, 0);
	/* A dash reverses the expectation: the call must return null and its error must say that the
	   map holds no minimap. */
	if (strcmp(referencePath, "-") == 0) {
		const char* error = GetNextError();
		Expect(pixels == NULL, "no minimap from a map file without one", demo);
		Expect(error != NULL && strstr(error, "holds no minimap") != NULL, "the missing minimap is named", error);
	} else {
		Expect(pixels != NULL, "minimap", demo);
		if (pixels != NULL)
			CompareMinimap(pixels, referencePath);
	}
}

static void Games(int engineOptions, int gameOptions)
{
	const int count = GetPrimaryModCount();
	Expect(count >= 1, "the demo game is installed", NULL);
	int demo = -1;
	for (int i = 0; i < count; ++i) {
		/* The name starts empty, so a game whose info has no "name" key is caught by the check
		   after the loop. */
		char archive[NAME_SIZE], name[NAME_SIZE] = "";
		Copy(archive, GetPrimaryModArchive(i));
		const int items = GetPrimaryModInfoCount(i);
		for (int k = 0; k < items; ++k) {
			/* The key is compared before the value is fetched, because both are string results. */
			const char* key = GetInfoKey(k);
			if (key != NULL && strcmp(key, "name") == 0)
				Copy(name, GetInfoValueString(k));
		}
		Expect(name[0] != '\0', "a game's name", archive);
		Expect(GetPrimaryModIndex(name) == i, "the game's index by its name", name);
		const uint32_t checksum = GetPrimaryModChecksum(i);
		Expect(checksum != 0, "game checksum", name);
		Expect(GetPrimaryModChecksumFromName(name) == checksum, "game checksum from its name", name);
		Expect(GetPrimaryModChecksumFromName(archive) == checksum, "game checksum from its archive", archive);

		const int archiveCount = GetPrimaryModArchiveCount(i);
		char(*archives)[NAME_SIZE] = calloc((size_t)(archiveCount > 0 ? archiveCount : 1), NAME_SIZE);
		for (int a = 0; a < archiveCount; ++a)
			Copy(archives[a], GetPrimaryModArchiveList(a));
		/* CheckArchives does not care about order, so the position of the game's own archive is
		   checked separately. */
		Expect(strcmp(archives[0], archive) == 0, "the game's own archive first", archive);
		Expect(CheckArchives(archives, archiveCount, name) == checksum, "game checksum combines its archives'", name);
		free(archives);
		if (strcmp(name, "Tarnel Demo v1") == 0)
			demo = i;
		ExpectNoError(name);
	}
	Expect(demo >= 0, "the demo game by its name and version", "Tarnel Demo v1");

	char archive[NAME_SIZE];
	Copy(archive, GetPrimaryModArchive(demo));
	/* Removes what CheckArchives mounted for every game, so that the options, maps and sides below
	   come from the demo game alone. */
	RemoveAllArchives();
	AddAllArchives(archive);
	ExpectNoError(archive);
	/* The total is a sum of the two arguments: with 10 engine and 3 game options it must be 13. */
	Expect(GetModOptionCount() == engineOptions + gameOptions, "engine and game options as in their files", archive);
	const int valid = GetModValidMapCount();
	Expect(valid >= 1, "valid maps", archive);
	for (int v = 0; v < valid; ++v) {
		char map[NAME_SIZE];
		/* The name is copied because the two calls below take it as an argument. */
		Copy(map, GetModValidMap(v));
		Expect(GetMapChecksumFromName(map) != 0 && GetMapArchiveCount(map) > 0, "a valid map is an installed map", map);
	}
	Expect(GetSideCount() >= 2, "the demo's sides", archive);
	ExpectNoError(archive);
}

static void NothingMapped(const char* after)
{
	/* Handle 0 means that the file was not opened. The exact error text is compared too, so a
	   failure for another reason does not pass. */
	Expect(OpenFileVFS("modinfo.lua") == 0, "nothing mapped", after);
	const char* error = GetNextError();
	Expect(error != NULL && strcmp(error, "OpenFileVFS: File 'modinfo.lua' does not exist") == 0,
	       "the missing file named", after);
}

int main(int argc, char** argv)
{
	/* Four arguments and the program name are required. Status 2 sets wrong usage apart from
	   failed checks, which give 1. */
	if (argc != 5) {
		fprintf(stderr, "usage: %s ENGINE_OPTIONS GAME_OPTIONS MAP_OPTIONS REFERENCE|-\n", argv[0]);
		return 2;
	}
	Expect(Init(false, 0) == 1, "Init", GetNextError());
	NothingMapped("Init");
	Maps(atoi(argv[3]), argv[4]);
	Games(atoi(argv[1]), atoi(argv[2]));
	/* Games leaves the demo game mounted, so modinfo.lua would still be found without this call. */
	RemoveAllArchives();
	NothingMapped("RemoveAllArchives");

	AddAllArchives("No Such Game v1");
	/* Kept in a variable because reading the error clears it, and it is needed for the comparison
	   and the report. */
	const char* error = GetNextError();
	Expect(error != NULL &&
	           strcmp(error, "AddAllArchives: [AddArchiveWithDeps] could not find any archives for 'No Such Game v1'.") == 0,
	       "an unknown name", error);
	UnInit();
	return failures == 0 ? 0 : 1;
}
