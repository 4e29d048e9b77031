#include "System/Platform/SharedLib.h"

#include "System/Log/ILog.h"
#include "System/Platform/Linux/SoLib.h"

SharedLib* SharedLib::Instantiate(const char* path)
{
	SharedLib* lib = new SoLib(path);
	if (lib->LoadFailed()) {
		delete lib;
		return nullptr;
	}
	return lib;
}

SharedLib* SharedLib::Instantiate(const std::string& path)
{
	return Instantiate(path.c_str());
}

const char* SharedLib::GetLibExtension()
{
	return "so";
}

void SharedLib::reportError(const char* message, const char* file, int line, const char* function)
{
	LOG_L(L_ERROR, "%s:%d: %s: %s", file, line, function, message);
}
