// A shared library loaded at run time: open by path, look up exported symbols,
// close. The caller owns the object returned by Instantiate and deletes it
// through this base; one object per open library, used by one thread at a
// time. The paths of the open libraries are kept (under their own lock) so that
// a crash report can name the plug-in it happened in. Unsynced.
#pragma once

#include <string>

class SharedLib {
public:
	/// The opened library, or null (with one Error line) when it cannot be loaded.
	static SharedLib* Instantiate(const char* path);
	static SharedLib* Instantiate(const std::string& path);
	/// The platform's file extension of shared libraries, without the dot.
	static const char* GetLibExtension();
	/// The path of the library opened here whose code holds the address; "" for an address
	/// outside them. Safe to call from the crash report: it never waits for the lock.
	static std::string OpenLibraryHolding(const void* address);
	/// Logs "file:line: function: message" at Error.
	static void reportError(const char* message, const char* file, int line, const char* function);

	/// Closes the library now; later calls do nothing.
	virtual void Unload() = 0;
	virtual bool LoadFailed() const = 0;
	/// The address of an exported symbol; null when missing or unloaded.
	virtual void* FindAddress(const char* symbol) = 0;
	virtual ~SharedLib() = default;

protected:
	/// The platform's library records the loader's name of what it opened and closed.
	static void NoteOpened(const std::string& loaderPath);
	static void NoteClosed(const std::string& loaderPath);
};
