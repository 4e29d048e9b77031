// The vocabulary of the environmental reverb: one set of reverb and filter
// properties keyed by OpenAL parameter number, the named presets, and the
// tables between property names, parameter numbers and property types that
// the map's sound section and Lua read. The tables are filled during static
// initialisation (113 presets) and read-only afterwards, except the entry
// "default", which the reverb adds when it starts, under soundMutex. Unsynced.
#pragma once

#include "System/HashMap.h"
#include "System/float3.h"

#include <cstdint>
#include <string>

/// The kinds of value a reverb or filter property takes.
enum EFXParamType : int {
	EFXParamTypeFloat = 0,
	EFXParamTypeVector = 1,
	EFXParamTypeBool = 2,
};

struct EAXSfxProps {
	emilib::HashMap<uint32_t, float> reverb_props_f;
	/// Integer properties; booleans as 0 or 1.
	emilib::HashMap<uint32_t, int> reverb_props_i;
	emilib::HashMap<uint32_t, float3> reverb_props_v;
	emilib::HashMap<uint32_t, float> filter_props_f;
};

/// Preset name (case-sensitive) to its properties.
extern emilib::HashMap<std::string, EAXSfxProps> eaxPresets;
/// The 23 reverb property names to their parameter numbers.
extern const emilib::HashMap<std::string, uint32_t> nameToALParam;
/// The low-pass filter's property names ("gainlf", "gainhf") to their parameter numbers.
extern const emilib::HashMap<std::string, uint32_t> nameToALFilterParam;
/// Parameter number to its EFXParamType.
extern const emilib::HashMap<uint32_t, int> alParamType;
