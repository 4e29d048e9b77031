/*
 * Supplies a capture object that records nothing: starting it only logs warnings.
 */
#include "Game/IVideoCapturing.h"

#include "System/Log/ILog.h"

IVideoCapturing* IVideoCapturing::GetInstance()
{
	static DummyVideoCapturing instance;
	return &instance;
}

void IVideoCapturing::FreeInstance()
{
	// The static instance is not deleted here; a running capture is merely stopped.
	IVideoCapturing* instance = GetInstance();
	if (instance->capturing)
		instance->StopCapturing();
}

// True when a start or stop was issued, false when the state already matched.
bool IVideoCapturing::SetCapturing(bool enable)
{
	IVideoCapturing* instance = GetInstance();
	if (enable && !instance->capturing) {
		instance->StartCapturing();
		return true;
	}
	if (!enable && instance->capturing) {
		instance->StopCapturing();
		return true;
	}
	return false;
}

void DummyVideoCapturing::StartCapturing()
{
	LOG_L(L_WARNING, "Creating a video is not supported by this engine build.");
	LOG_L(L_WARNING, "(requires: OS=Win32 / Compiler=MinGW / \"#define AVI_CAPTURING\")");
	LOG_L(L_WARNING, "Please use an external frame-grabbing/-capturing application.");
}
