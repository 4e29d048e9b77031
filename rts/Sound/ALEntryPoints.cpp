/*
 * Fills the table of OpenAL function pointers and turns OpenAL's error state into log lines. The
 * core functions are bound by address during static initialisation; the two load functions add the
 * optional groups by name later, writing into the same global table.
 */
#include "Sound/ALEntryPoints.h"

#include "System/Sound/ISound.h"

SOpenALEntryPoints SOpenALEntryPoints::Library()
{
	SOpenALEntryPoints table;
#define SOUND_AL_BIND(name, type) table.name = &::name;
	SOUND_AL_CORE_ENTRY_POINTS(SOUND_AL_BIND)
#undef SOUND_AL_BIND
	return table;
}

SOpenALEntryPoints openAL = SOpenALEntryPoints::Library();

void LoadEFXEntryPoints()
{
#define SOUND_AL_LOOKUP(name, type) openAL.name = reinterpret_cast<type>(openAL.alGetProcAddress(#name));
	SOUND_AL_EFX_ENTRY_POINTS(SOUND_AL_LOOKUP)
#undef SOUND_AL_LOOKUP
}

bool LoadLoopbackEntryPoints()
{
// The row's name becomes both the member written and the string looked up, so the two cannot drift
// apart. The null device fits here because these functions are needed before a device is open.
#define SOUND_AL_LOOKUP(name, type) openAL.name = reinterpret_cast<type>(openAL.alcGetProcAddress(nullptr, #name));
	SOUND_AL_LOOPBACK_ENTRY_POINTS(SOUND_AL_LOOKUP)
#undef SOUND_AL_LOOKUP
	return openAL.alcLoopbackOpenDeviceSOFT != nullptr && openAL.alcIsRenderFormatSupportedSOFT != nullptr &&
	       openAL.alcRenderSamplesSOFT != nullptr;
}

namespace {
const char* ErrorName(ALenum error)
{
	switch (error) {
	case AL_INVALID_NAME:
		return "AL_INVALID_NAME";
	case AL_INVALID_ENUM:
		return "AL_INVALID_ENUM";
	case AL_INVALID_VALUE:
		return "AL_INVALID_VALUE";
	case AL_INVALID_OPERATION:
		return "AL_INVALID_OPERATION";
	case AL_OUT_OF_MEMORY:
		return "AL_OUT_OF_MEMORY";
	default:
		return "Unknown error";
	}
}
} // namespace

bool CheckError(const char* msg)
{
	const ALenum error = openAL.alGetError();
	if (error == AL_NO_ERROR)
		return true;
	LOG_SL(LOG_SECTION_SOUND, L_ERROR, "%s: %s (%d)", msg, ErrorName(error), static_cast<int>(error));
	return false;
}
