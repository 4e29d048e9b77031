// The dynamic loader's form of a shared library. Owns the loader handle and
// closes it once, at Unload or destruction. One thread at a time. Unsynced.
#pragma once

#include "System/Platform/SharedLib.h"

#include <string>

class SoLib : public SharedLib {
public:
	/// Binds every symbol at once and keeps them to the library: an unresolved symbol fails the
	/// load instead of a later call, and a plug-in never replaces the engine's own names. A
	/// failure is reported and leaves no handle.
	explicit SoLib(const char* path);
	~SoLib() override;
	SoLib(const SoLib&) = delete;
	SoLib& operator=(const SoLib&) = delete;

	void Unload() override;
	bool LoadFailed() const override { return handle == nullptr; }
	void* FindAddress(const char* symbol) override;

private:
	void* handle = nullptr;
	std::string loaderPath;
};
