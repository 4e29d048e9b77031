// One loaded skirmish AI library as the engine calls it: the four entry points
// its AI interface handed out, and its key. The interface library object owns
// it while any AI uses it; it owns neither library. Main thread or game-load
// thread, one at a time. Unsynced.
#pragma once

#include "ExternalAI/Interface/SSkirmishAILibrary.h"
#include "ExternalAI/SkirmishAIKey.h"

#include <string>

struct SSkirmishAICallback;

class CSkirmishAILibrary {
public:
	/// Logs an Error when the library has no event handler; it is kept all the same.
	/// provided: false for the do-nothing stand-in of a library the interface could not give.
	CSkirmishAILibrary(const SSkirmishAILibrary& library, const SkirmishAIKey& key, bool provided = true);

	const SkirmishAIKey& GetKey() const { return key; }
	/// False for the stand-in of a library its interface could not give: no AI plays through it.
	bool IsProvided() const { return provided; }
	/// The library's own answer; 5 (unknown) when it has no such entry point.
	int GetLevelOfSupportFor(const std::string& engineVersionString, int engineVersionNumber,
	                         const AIInterfaceKey& interfaceKey) const;
	/// True when the library has no init or its init returned 0.
	bool Init(int skirmishAIId, const SSkirmishAICallback* callback) const;
	/// True when the library has no release or its release returned 0.
	bool Release(int skirmishAIId) const;
	/// The library's code; a library without an event handler answers -1 and is not called.
	int HandleEvent(int skirmishAIId, int topic, const void* data) const;

private:
	SSkirmishAILibrary library;
	SkirmishAIKey key;
	bool provided;
};
