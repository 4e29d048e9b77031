#include "System/Platform/Linux/SoLib.h"

#include <dlfcn.h>

SoLib::SoLib(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
{
	if (handle == nullptr) {
		const char* reason = dlerror();
		reportError(reason != nullptr ? reason : "unknown loader error", __FILE__, __LINE__, "SoLib::SoLib");
	}
}

SoLib::~SoLib()
{
	Unload();
}

void SoLib::Unload()
{
	if (handle == nullptr)
		return;
	dlclose(handle);
	handle = nullptr;
}

void* SoLib::FindAddress(const char* symbol)
{
	return (handle == nullptr) ? nullptr : dlsym(handle, symbol);
}
