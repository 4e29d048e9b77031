/* A lobby client in plain C11 that knows the library by its header alone: it
 * lists the maps and games of a data directory, reads map info, a minimap, the
 * options and an error, and releases the library. Exit status 0 when every
 * answer is the expected one; the data directory comes from the test. */
#include "marovine.h"

#include <stdio.h>
#include <string.h>

/* Runs one fixed session against the library and counts every answer that differs from the
   expected one. The checks go on after a failure, so one run reports them all, and main turns the
   count into the exit status. The steps build on each other: Init comes before the queries, and
   Games mounts the archives from which FilesAndParser then reads a file. */
static int failures = 0;

static void Expect(int condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "FAILED: %s\n", what);
		++failures;
	}
}

static void ExpectText(const char* got, const char* expected, const char* what)
{
	/* Null is tested first, since strcmp needs two strings. */
	if (got == NULL || strcmp(got, expected) != 0) {
		fprintf(stderr, "FAILED: %s: got \"%s\", expected \"%s\"\n", what, got ? got : "(null)", expected);
		++failures;
	}
}

static void Maps(void)
{
	Expect(GetMapCount() == 2, "two maps");
	ExpectText(GetMapName(0), "Client Map", "first map");
	Expect(GetMapChecksum(0) == GetMapChecksumFromName("Client Map"), "map checksums agree");
	Expect(GetMapInfoCount(0) == 13, "info items with one start position");
	ExpectText(GetInfoKey(11), "xPos", "start position key");
	Expect(GetInfoValueFloat(11) == 100.0f, "start position x");
	/* Level 0 is 1024 pixels wide and each level halves that, so level 8 is 4 by 4. 0xF800 has all
	   five red bits set and nothing else. */
	const uint16_t* pixels = GetMinimap("Client Map", 8);
	Expect(pixels != NULL && pixels[0] == 0xF800, "minimap pixel");
	int width = 0, height = 0;
	/* The size is in bytes, 4096 at one byte a cell, which is exactly what the metal buffer below
	   holds. */
	Expect(GetInfoMapSize("Client Map", "metal", &width, &height) == 64 * 64 && width == 64 && height == 64,
	       "metal layer size");
	uint8_t metal[64 * 64];
	Expect(GetInfoMap("Client Map", "metal", metal, 1) == 1, "metal layer");
}

static void Games(void)
{
	Expect(GetPrimaryModCount() == 1, "one game");
	ExpectText(GetPrimaryModArchive(0), "client_game.qdz", "game archive");
	Expect(GetPrimaryModChecksum(0) != 0, "game checksum");
	AddAllArchives("Client Game 1");
	Expect(GetModOptionCount() == 2, "engine and game options");
	/* Engine options come first, so with one of each the game's option has index 1. */
	ExpectText(GetOptionKey(1), "speed", "game option key");
	Expect(GetOptionNumberDef(1) == 2.0f, "game option default");
	Expect(GetSideCount() == 1, "one side");
	ExpectText(GetSideStartUnit(0), "builder", "start unit");
	Expect(GetSkirmishAICount() == 1, "one Lua AI");
	Expect(GetSkirmishAIInfoCount(0) == 4, "Lua AI info");
	Expect(GetModValidMapCount() == 1, "one valid map");
	ExpectText(GetModValidMap(0), "Client Map", "valid map");
}

static void FilesAndParser(void)
{
	const int file = OpenFileVFS("gamedata/sidedata.lua");
	Expect(file == 1, "first file handle");
	char text[256] = {0};
	/* One byte fewer than the buffer keeps the final zero, so text stays a terminated string. */
	Expect(ReadFileVFS(file, (uint8_t*)text, (int)sizeof(text) - 1) > 0, "file read");
	CloseFileVFS(file);
	Expect(lpOpenSource("return {list = {10, 20, 30}}", "r") == 1 && lpExecute() == 1, "parser run");
	/* Lua lists count from 1, so key 3 is the value 30; the 0 is the default for a missing key. */
	Expect(lpSubTableStr("list") == 1 && lpGetIntKeyListCount() == 3 && lpGetIntKeyIntVal(3, 0) == 30,
	       "parser walk");
	lpClose();
}

int main(void)
{
	Expect(GetDataDirectory(0) == NULL, "no data directory before Init");
	ExpectText(GetNextError(), "GetDataDirectory: MaroVine not initialized. Call Init first.", "error before Init");
	Expect(Init(false, 0) == 1, "Init");
	Maps();
	Games();
	FilesAndParser();
	/* With two maps the valid indices are 0 and 1. The failed call returns null and leaves its
	   reason for GetNextError. */
	Expect(GetMapName(5) == NULL, "bad index");
	ExpectText(GetNextError(), "GetMapName: Argument index out of bounds. Index: 5 Array size: 2", "bounds error");
	/* 17 differs from the default 0 passed below, so reading it back proves that the value was
	   stored. */
	SetTarnelConfigInt("ClientValue", 17);
	Expect(GetTarnelConfigInt("ClientValue", 0) == 17, "setting");
	UnInit();
	Expect(GetNextError() == NULL, "no error after UnInit");
	return failures == 0 ? 0 : 1;
}
