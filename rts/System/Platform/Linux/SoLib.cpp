/*
 * Opens a shared library through the dynamic loader, registers its loader path with NoteOpened for
 * crash reports, and undoes both in Unload, which the destructor also runs.
 */
#include "System/Platform/Linux/SoLib.h"

#include <dlfcn.h>
#include <link.h>

SoLib::SoLib(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
{
	if (handle == nullptr) {
		const char* reason = dlerror();
		reportError(reason != nullptr ? reason : "unknown loader error", __FILE__, __LINE__, "SoLib::SoLib");
		return;
	}
	// the name the loader gives addresses inside the library, which a crash report looks up
	link_map* map = nullptr;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
		loaderPath = map->l_name;
	else
		loaderPath = path;
	NoteOpened(loaderPath);
}

SoLib::~SoLib()
{
	Unload();
}

void SoLib::Unload()
{
	if (handle == nullptr)
		return;
	// The name is withdrawn before dlclose, so the list does not go on naming a library that is
	// already unmapped.
	NoteClosed(loaderPath);
	dlclose(handle);
	handle = nullptr;
}

void* SoLib::FindAddress(const char* symbol)
{
	return (handle == nullptr) ? nullptr : dlsym(handle, symbol);
}
