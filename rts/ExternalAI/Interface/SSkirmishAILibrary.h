/* The entry points of one skirmish AI library, as an AI interface library hands
 * them to the engine from its "loadSkirmishAILibrary". Every pointer may be
 * null. Part of the C boundary for AI authors: plain C, natural alignment. */
#ifndef TARNEL_SSKIRMISHAILIBRARY_H
#define TARNEL_SSKIRMISHAILIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

struct SSkirmishAICallback;

struct SSkirmishAILibrary {
	/* How well the library supports this engine and interface. */
	int (*getLevelOfSupportFor)(const char* aiShortName, const char* aiVersion, const char* engineVersionString,
	                            int engineVersionNumber, const char* aiInterfaceShortName,
	                            const char* aiInterfaceVersion);
	/* Starts the instance of this id; 0 on success. */
	int (*init)(int skirmishAIId, const struct SSkirmishAICallback* callback);
	/* Ends the instance of this id; 0 on success. */
	int (*release)(int skirmishAIId);
	/* One event for the instance; 0 on success. */
	int (*handleEvent)(int skirmishAIId, int topic, const void* data);
};

#ifdef __cplusplus
}
#endif

#endif
