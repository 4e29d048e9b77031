// Every OpenAL, ALC, EFX and loopback function the sound system calls, as one
// table of entry points. The table starts out pointing at the OpenAL library
// for the core and ALC functions; the EFX and loopback functions are looked up
// by name (LoadEFXEntryPoints, LoadLoopbackEntryPoints) and stay null where the
// library does not offer them. Tests replace the table with a recording fake to
// see exact call sequences. Written only while no sound thread runs; read by
// the main, sound and SDL audio threads. Unsynced.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

// X(name, pointer type) for each entry point, by group.
#define SOUND_AL_CORE_ENTRY_POINTS(X)                                                                                  \
	X(alGetError, LPALGETERROR)                                                                                        \
	X(alGetString, LPALGETSTRING)                                                                                      \
	X(alGetInteger, LPALGETINTEGER)                                                                                    \
	X(alGetProcAddress, LPALGETPROCADDRESS)                                                                            \
	X(alDistanceModel, LPALDISTANCEMODEL)                                                                              \
	X(alDopplerFactor, LPALDOPPLERFACTOR)                                                                              \
	X(alListenerf, LPALLISTENERF)                                                                                      \
	X(alListener3f, LPALLISTENER3F)                                                                                    \
	X(alListenerfv, LPALLISTENERFV)                                                                                    \
	X(alGenSources, LPALGENSOURCES)                                                                                    \
	X(alDeleteSources, LPALDELETESOURCES)                                                                              \
	X(alSourcef, LPALSOURCEF)                                                                                          \
	X(alSource3f, LPALSOURCE3F)                                                                                        \
	X(alSourcei, LPALSOURCEI)                                                                                          \
	X(alSource3i, LPALSOURCE3I)                                                                                        \
	X(alGetSourcei, LPALGETSOURCEI)                                                                                    \
	X(alSourcePlay, LPALSOURCEPLAY)                                                                                    \
	X(alSourceStop, LPALSOURCESTOP)                                                                                    \
	X(alSourcePause, LPALSOURCEPAUSE)                                                                                  \
	X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS)                                                                    \
	X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS)                                                                \
	X(alGenBuffers, LPALGENBUFFERS)                                                                                    \
	X(alDeleteBuffers, LPALDELETEBUFFERS)                                                                              \
	X(alBufferData, LPALBUFFERDATA)                                                                                    \
	X(alGetBufferi, LPALGETBUFFERI)                                                                                    \
	X(alcOpenDevice, LPALCOPENDEVICE)                                                                                  \
	X(alcCloseDevice, LPALCCLOSEDEVICE)                                                                                \
	X(alcCreateContext, LPALCCREATECONTEXT)                                                                            \
	X(alcDestroyContext, LPALCDESTROYCONTEXT)                                                                          \
	X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT)                                                                  \
	X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)                                                                  \
	X(alcGetProcAddress, LPALCGETPROCADDRESS)                                                                          \
	X(alcGetString, LPALCGETSTRING)                                                                                    \
	X(alcGetIntegerv, LPALCGETINTEGERV)

// The effect, filter and effect slot functions of the EFX extension. Each row serves twice: the
// struct declares a null pointer from it, and LoadEFXEntryPoints turns its name into the string
// given to alGetProcAddress. A new row therefore needs no other edit to be declared and looked up.
// The name must be spelled exactly as the library spells it, since a wrong one still compiles and
// merely stays null. The type must match too: the lookup result is cast to it, so the compiler
// cannot notice a wrong signature, unlike in the core group, where real addresses are assigned.
#define SOUND_AL_EFX_ENTRY_POINTS(X)                                                                                   \
	X(alGenEffects, LPALGENEFFECTS)                                                                                    \
	X(alDeleteEffects, LPALDELETEEFFECTS)                                                                              \
	X(alIsEffect, LPALISEFFECT)                                                                                        \
	X(alEffecti, LPALEFFECTI)                                                                                          \
	X(alEffectiv, LPALEFFECTIV)                                                                                        \
	X(alEffectf, LPALEFFECTF)                                                                                          \
	X(alEffectfv, LPALEFFECTFV)                                                                                        \
	X(alGetEffecti, LPALGETEFFECTI)                                                                                    \
	X(alGetEffectiv, LPALGETEFFECTIV)                                                                                  \
	X(alGetEffectf, LPALGETEFFECTF)                                                                                    \
	X(alGetEffectfv, LPALGETEFFECTFV)                                                                                  \
	X(alGenFilters, LPALGENFILTERS)                                                                                    \
	X(alDeleteFilters, LPALDELETEFILTERS)                                                                              \
	X(alIsFilter, LPALISFILTER)                                                                                        \
	X(alFilteri, LPALFILTERI)                                                                                          \
	X(alFilteriv, LPALFILTERIV)                                                                                        \
	X(alFilterf, LPALFILTERF)                                                                                          \
	X(alFilterfv, LPALFILTERFV)                                                                                        \
	X(alGetFilteri, LPALGETFILTERI)                                                                                    \
	X(alGetFilteriv, LPALGETFILTERIV)                                                                                  \
	X(alGetFilterf, LPALGETFILTERF)                                                                                    \
	X(alGetFilterfv, LPALGETFILTERFV)                                                                                  \
	X(alGenAuxiliaryEffectSlots, LPALGENAUXILIARYEFFECTSLOTS)                                                          \
	X(alDeleteAuxiliaryEffectSlots, LPALDELETEAUXILIARYEFFECTSLOTS)                                                    \
	X(alIsAuxiliaryEffectSlot, LPALISAUXILIARYEFFECTSLOT)                                                              \
	X(alAuxiliaryEffectSloti, LPALAUXILIARYEFFECTSLOTI)                                                                \
	X(alAuxiliaryEffectSlotiv, LPALAUXILIARYEFFECTSLOTIV)                                                              \
	X(alAuxiliaryEffectSlotf, LPALAUXILIARYEFFECTSLOTF)                                                                \
	X(alAuxiliaryEffectSlotfv, LPALAUXILIARYEFFECTSLOTFV)                                                              \
	X(alGetAuxiliaryEffectSloti, LPALGETAUXILIARYEFFECTSLOTI)                                                          \
	X(alGetAuxiliaryEffectSlotiv, LPALGETAUXILIARYEFFECTSLOTIV)                                                        \
	X(alGetAuxiliaryEffectSlotf, LPALGETAUXILIARYEFFECTSLOTF)                                                          \
	X(alGetAuxiliaryEffectSlotfv, LPALGETAUXILIARYEFFECTSLOTFV)

// The functions of the loopback extension, with which OpenAL Soft renders the mix into the
// caller's memory instead of playing it on a sound device. They are looked up without a device
// because the first of them is what opens one. A row added here is declared and looked up by
// itself, but LoadLoopbackEntryPoints names the pointers it tests, so its result covers a new
// function only once that test names it as well. When one of the three is missing the result is
// false, while the pointers that were found stay in the table.
#define SOUND_AL_LOOPBACK_ENTRY_POINTS(X)                                                                              \
	X(alcLoopbackOpenDeviceSOFT, LPALCLOOPBACKOPENDEVICESOFT)                                                          \
	X(alcIsRenderFormatSupportedSOFT, LPALCISRENDERFORMATSUPPORTEDSOFT)                                                \
	X(alcRenderSamplesSOFT, LPALCRENDERSAMPLESSOFT)

// A plain value of function pointers, each member named like its function, so a call reads as
// openAL.alGenSources(1, &id). It owns nothing, and copying it copies the pointers only. Assigning
// a whole table therefore switches all calls made through it at once, the optional groups
// included: assigning a fresh Library() leaves EFX and loopback null until their load functions
// run again. Calling a null member is undefined behaviour, so code using an optional group has to
// know first that its pointers were found.
struct SOpenALEntryPoints {
// Turns a row into one member: X(alGetError, LPALGETERROR) becomes LPALGETERROR alGetError =
// nullptr; with the semicolon coming from this macro, because the lists put nothing between their
// rows. The null initialiser is what makes a function that was never bound recognisable: Library()
// starts from a default table and assigns the core group alone, so without it the other pointers
// would hold indeterminate values. The helper is undefined again after its use, while the three
// lists stay defined for the code that fills the table.
#define SOUND_AL_DECLARE(name, type) type name = nullptr;
	// The three lists together make up the members, in this order, and a function belongs in just
	// one of them: a name listed twice would be declared twice and fail to compile. The group
	// decides how the pointer is filled, by address for the core list and by name for the other
	// two, so moving a row between lists changes when it becomes usable. The shown code fills
	// members by name, so the order of rows within a list does not matter to it. A further group
	// would need its expansion here and code that fills it, or its members would stay null.
	SOUND_AL_CORE_ENTRY_POINTS(SOUND_AL_DECLARE)
	SOUND_AL_EFX_ENTRY_POINTS(SOUND_AL_DECLARE)
	SOUND_AL_LOOPBACK_ENTRY_POINTS(SOUND_AL_DECLARE)
#undef SOUND_AL_DECLARE

	/// The library's core and ALC functions; EFX and loopback null.
	static SOpenALEntryPoints Library();
};

/// The table every sound unit calls through.
extern SOpenALEntryPoints openAL;

/// Looks the 33 EFX functions up with alGetProcAddress; missing ones become null.
void LoadEFXEntryPoints();
/// Looks the three loopback functions up with alcGetProcAddress (no device); false
/// when any is missing.
bool LoadLoopbackEntryPoints();

/// Logs a pending OpenAL error as "<msg>: <name> (<number>)" and returns false;
/// true when there is none. Reading clears the error.
bool CheckError(const char* msg);
