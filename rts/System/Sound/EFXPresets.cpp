/*
 * Turns OpenAL's reverb preset constants into named property sets and defines the tables for
 * addressing single properties by name. Each preset row passes through MakeProps, which files its
 * values by parameter number into separate maps for floats, integers and vectors. A property name
 * leads through a name table to a parameter number, and from there through alParamType to the kind
 * of value, which tells which of those maps holds it. The three places must therefore agree: a
 * parameter needs its name, its type and a value in the map of that type.
 */
#include "System/Sound/EFXPresets.h"

#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <utility>

namespace {
/// One set in the column order of the published reverb presets; the pans and the
/// room roll-off are the same for every preset here, and both filter gains are 1.
EAXSfxProps MakeProps(const EFXEAXREVERBPROPERTIES& p)
{
	// The maps start empty and each assignment below inserts one entry. A property left out here
	// would be absent from the preset, not present with a default. Together the lines cover all 23
	// names of nameToALParam: 20 floats, two vectors and one integer.
	EAXSfxProps props;
	props.reverb_props_f[AL_EAXREVERB_DENSITY] = p.flDensity;
	props.reverb_props_f[AL_EAXREVERB_DIFFUSION] = p.flDiffusion;
	// Gains are linear factors, not decibels. The high- and low-frequency gains apply on top of
	// the overall one: with a gain of 0.5 and a GAINHF of 0.5, high frequencies end up at 0.25.
	props.reverb_props_f[AL_EAXREVERB_GAIN] = p.flGain;
	props.reverb_props_f[AL_EAXREVERB_GAINHF] = p.flGainHF;
	props.reverb_props_f[AL_EAXREVERB_GAINLF] = p.flGainLF;
	// The decay time is in seconds, and the two ratios multiply it for high and low frequencies. A
	// time of 2 with an HF ratio of 0.5 lets the high frequencies die away in 1 second, so
	// changing the time alone moves all three decays.
	props.reverb_props_f[AL_EAXREVERB_DECAY_TIME] = p.flDecayTime;
	props.reverb_props_f[AL_EAXREVERB_DECAY_HFRATIO] = p.flDecayHFRatio;
	props.reverb_props_f[AL_EAXREVERB_DECAY_LFRATIO] = p.flDecayLFRatio;
	props.reverb_props_f[AL_EAXREVERB_REFLECTIONS_GAIN] = p.flReflectionsGain;
	// Delays are in seconds and chained: this one counts from the direct sound, while the late
	// reverb delay further down counts from the first reflection. Raising this value therefore
	// pushes the late reverb back as well.
	props.reverb_props_f[AL_EAXREVERB_REFLECTIONS_DELAY] = p.flReflectionsDelay;
	// The row's own pan is not read. The vector's length sets how strongly the reflections are
	// focused in its direction: 0 spreads them evenly and 1 is the upper limit, so 0.3 is a mild
	// focus.
	props.reverb_props_v[AL_EAXREVERB_REFLECTIONS_PAN] = float3(0.0f, 0.0f, 0.3f);
	props.reverb_props_f[AL_EAXREVERB_LATE_REVERB_GAIN] = p.flLateReverbGain;
	props.reverb_props_f[AL_EAXREVERB_LATE_REVERB_DELAY] = p.flLateReverbDelay;
	props.reverb_props_v[AL_EAXREVERB_LATE_REVERB_PAN] = float3(0.0f, 0.0f, 0.3f);
	props.reverb_props_f[AL_EAXREVERB_ECHO_TIME] = p.flEchoTime;
	// A depth of 0 makes the matching time inaudible, for the echo here and for the modulation
	// below.
	props.reverb_props_f[AL_EAXREVERB_ECHO_DEPTH] = p.flEchoDepth;
	props.reverb_props_f[AL_EAXREVERB_MODULATION_TIME] = p.flModulationTime;
	props.reverb_props_f[AL_EAXREVERB_MODULATION_DEPTH] = p.flModulationDepth;
	props.reverb_props_f[AL_EAXREVERB_AIR_ABSORPTION_GAINHF] = p.flAirAbsorptionGainHF;
	// The two reference frequencies, in hertz, say where the high- and low-frequency gains and
	// decay ratios above are measured, so those values mean little without them.
	props.reverb_props_f[AL_EAXREVERB_HFREFERENCE] = p.flHFReference;
	props.reverb_props_f[AL_EAXREVERB_LFREFERENCE] = p.flLFReference;
	// Fixed like the pans: the row's roll-off factor is not read, so a different value in the
	// OpenAL header has no effect here.
	props.reverb_props_f[AL_EAXREVERB_ROOM_ROLLOFF_FACTOR] = 1.0f;
	// The one property in the integer map. It is a flag, listed as EFXParamTypeBool in
	// alParamType, and would not be found by code that looks among the floats.
	props.reverb_props_i[AL_EAXREVERB_DECAY_HFLIMIT] = p.iDecayHFLimit;
	// The filter has a map of its own because its parameter numbers overlap the reverb's:
	// AL_LOWPASS_GAIN and AL_EAXREVERB_DENSITY are both 1 in the OpenAL headers, so in a shared
	// map one would overwrite the other. Gains of 1 let the sound through unchanged.
	props.filter_props_f[AL_LOWPASS_GAIN] = 1.0f;
	props.filter_props_f[AL_LOWPASS_GAINHF] = 1.0f;
	return props;
}

// Uses nothing but its own rows and the OpenAL constants, so it can run during static
// initialisation without depending on the tables defined further down.
emilib::HashMap<std::string, EAXSfxProps> MakePresets()
{
	// The pair type has to be written out, because each EFX_REVERB_PRESET macro expands to a
	// braced list of values that has no type of its own. The names are the macro suffixes in lower
	// case, except "carpettedhallway", which is spelt with a double t; lookups must use the
	// spelling given here. A new preset needs only a new row.
	const std::pair<const char*, EFXEAXREVERBPROPERTIES> rows[] = {
	    {"generic", EFX_REVERB_PRESET_GENERIC},
	    {"paddedcell", EFX_REVERB_PRESET_PADDEDCELL},
	    {"room", EFX_REVERB_PRESET_ROOM},
	    {"bathroom", EFX_REVERB_PRESET_BATHROOM},
	    {"livingroom", EFX_REVERB_PRESET_LIVINGROOM},
	    {"stoneroom", EFX_REVERB_PRESET_STONEROOM},
	    {"auditorium", EFX_REVERB_PRESET_AUDITORIUM},
	    {"concerthall", EFX_REVERB_PRESET_CONCERTHALL},
	    {"cave", EFX_REVERB_PRESET_CAVE},
	    {"arena", EFX_REVERB_PRESET_ARENA},
	    {"hangar", EFX_REVERB_PRESET_HANGAR},
	    {"carpettedhallway", EFX_REVERB_PRESET_CARPETEDHALLWAY},
	    {"hallway", EFX_REVERB_PRESET_HALLWAY},
	    {"stonecorridor", EFX_REVERB_PRESET_STONECORRIDOR},
	    {"alley", EFX_REVERB_PRESET_ALLEY},
	    {"forest", EFX_REVERB_PRESET_FOREST},
	    {"city", EFX_REVERB_PRESET_CITY},
	    {"mountains", EFX_REVERB_PRESET_MOUNTAINS},
	    {"quarry", EFX_REVERB_PRESET_QUARRY},
	    {"plain", EFX_REVERB_PRESET_PLAIN},
	    {"parkinglot", EFX_REVERB_PRESET_PARKINGLOT},
	    {"sewerpipe", EFX_REVERB_PRESET_SEWERPIPE},
	    {"underwater", EFX_REVERB_PRESET_UNDERWATER},
	    {"drugged", EFX_REVERB_PRESET_DRUGGED},
	    {"dizzy", EFX_REVERB_PRESET_DIZZY},
	    {"psychotic", EFX_REVERB_PRESET_PSYCHOTIC},
	    {"castle_smallroom", EFX_REVERB_PRESET_CASTLE_SMALLROOM},
	    {"castle_shortpassage", EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE},
	    {"castle_mediumroom", EFX_REVERB_PRESET_CASTLE_MEDIUMROOM},
	    {"castle_longpassage", EFX_REVERB_PRESET_CASTLE_LONGPASSAGE},
	    {"castle_largeroom", EFX_REVERB_PRESET_CASTLE_LARGEROOM},
	    {"castle_hall", EFX_REVERB_PRESET_CASTLE_HALL},
	    {"castle_cupboard", EFX_REVERB_PRESET_CASTLE_CUPBOARD},
	    {"castle_courtyard", EFX_REVERB_PRESET_CASTLE_COURTYARD},
	    {"castle_alcove", EFX_REVERB_PRESET_CASTLE_ALCOVE},
	    {"factory_alcove", EFX_REVERB_PRESET_FACTORY_ALCOVE},
	    {"factory_shortpassage", EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE},
	    {"factory_mediumroom", EFX_REVERB_PRESET_FACTORY_MEDIUMROOM},
	    {"factory_longpassage", EFX_REVERB_PRESET_FACTORY_LONGPASSAGE},
	    {"factory_largeroom", EFX_REVERB_PRESET_FACTORY_LARGEROOM},
	    {"factory_hall", EFX_REVERB_PRESET_FACTORY_HALL},
	    {"factory_cupboard", EFX_REVERB_PRESET_FACTORY_CUPBOARD},
	    {"factory_courtyard", EFX_REVERB_PRESET_FACTORY_COURTYARD},
	    {"factory_smallroom", EFX_REVERB_PRESET_FACTORY_SMALLROOM},
	    {"icepalace_alcove", EFX_REVERB_PRESET_ICEPALACE_ALCOVE},
	    {"icepalace_shortpassage", EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE},
	    {"icepalace_mediumroom", EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM},
	    {"icepalace_longpassage", EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE},
	    {"icepalace_largeroom", EFX_REVERB_PRESET_ICEPALACE_LARGEROOM},
	    {"icepalace_hall", EFX_REVERB_PRESET_ICEPALACE_HALL},
	    {"icepalace_cupboard", EFX_REVERB_PRESET_ICEPALACE_CUPBOARD},
	    {"icepalace_courtyard", EFX_REVERB_PRESET_ICEPALACE_COURTYARD},
	    {"icepalace_smallroom", EFX_REVERB_PRESET_ICEPALACE_SMALLROOM},
	    {"spacestation_alcove", EFX_REVERB_PRESET_SPACESTATION_ALCOVE},
	    {"spacestation_mediumroom", EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM},
	    {"spacestation_shortpassage", EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE},
	    {"spacestation_longpassage", EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE},
	    {"spacestation_largeroom", EFX_REVERB_PRESET_SPACESTATION_LARGEROOM},
	    {"spacestation_hall", EFX_REVERB_PRESET_SPACESTATION_HALL},
	    {"spacestation_cupboard", EFX_REVERB_PRESET_SPACESTATION_CUPBOARD},
	    {"spacestation_smallroom", EFX_REVERB_PRESET_SPACESTATION_SMALLROOM},
	    {"wooden_alcove", EFX_REVERB_PRESET_WOODEN_ALCOVE},
	    {"wooden_shortpassage", EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE},
	    {"wooden_mediumroom", EFX_REVERB_PRESET_WOODEN_MEDIUMROOM},
	    {"wooden_longpassage", EFX_REVERB_PRESET_WOODEN_LONGPASSAGE},
	    {"wooden_largeroom", EFX_REVERB_PRESET_WOODEN_LARGEROOM},
	    {"wooden_hall", EFX_REVERB_PRESET_WOODEN_HALL},
	    {"wooden_cupboard", EFX_REVERB_PRESET_WOODEN_CUPBOARD},
	    {"wooden_smallroom", EFX_REVERB_PRESET_WOODEN_SMALLROOM},
	    {"wooden_courtyard", EFX_REVERB_PRESET_WOODEN_COURTYARD},
	    {"sport_emptystadium", EFX_REVERB_PRESET_SPORT_EMPTYSTADIUM},
	    {"sport_squashcourt", EFX_REVERB_PRESET_SPORT_SQUASHCOURT},
	    {"sport_smallswimmingpool", EFX_REVERB_PRESET_SPORT_SMALLSWIMMINGPOOL},
	    {"sport_largeswimmingpool", EFX_REVERB_PRESET_SPORT_LARGESWIMMINGPOOL},
	    {"sport_gymnasium", EFX_REVERB_PRESET_SPORT_GYMNASIUM},
	    {"sport_fullstadium", EFX_REVERB_PRESET_SPORT_FULLSTADIUM},
	    {"sport_stadiumtannoy", EFX_REVERB_PRESET_SPORT_STADIUMTANNOY},
	    {"prefab_workshop", EFX_REVERB_PRESET_PREFAB_WORKSHOP},
	    {"prefab_schoolroom", EFX_REVERB_PRESET_PREFAB_SCHOOLROOM},
	    {"prefab_practiseroom", EFX_REVERB_PRESET_PREFAB_PRACTISEROOM},
	    {"prefab_outhouse", EFX_REVERB_PRESET_PREFAB_OUTHOUSE},
	    {"prefab_caravan", EFX_REVERB_PRESET_PREFAB_CARAVAN},
	    {"dome_tomb", EFX_REVERB_PRESET_DOME_TOMB},
	    {"pipe_small", EFX_REVERB_PRESET_PIPE_SMALL},
	    {"dome_saintpauls", EFX_REVERB_PRESET_DOME_SAINTPAULS},
	    {"pipe_longthin", EFX_REVERB_PRESET_PIPE_LONGTHIN},
	    {"pipe_large", EFX_REVERB_PRESET_PIPE_LARGE},
	    {"pipe_resonant", EFX_REVERB_PRESET_PIPE_RESONANT},
	    {"outdoors_backyard", EFX_REVERB_PRESET_OUTDOORS_BACKYARD},
	    {"outdoors_rollingplains", EFX_REVERB_PRESET_OUTDOORS_ROLLINGPLAINS},
	    {"outdoors_deepcanyon", EFX_REVERB_PRESET_OUTDOORS_DEEPCANYON},
	    {"outdoors_creek", EFX_REVERB_PRESET_OUTDOORS_CREEK},
	    {"outdoors_valley", EFX_REVERB_PRESET_OUTDOORS_VALLEY},
	    {"mood_heaven", EFX_REVERB_PRESET_MOOD_HEAVEN},
	    {"mood_hell", EFX_REVERB_PRESET_MOOD_HELL},
	    {"mood_memory", EFX_REVERB_PRESET_MOOD_MEMORY},
	    {"driving_commentator", EFX_REVERB_PRESET_DRIVING_COMMENTATOR},
	    {"driving_pitgarage", EFX_REVERB_PRESET_DRIVING_PITGARAGE},
	    {"driving_incar_racer", EFX_REVERB_PRESET_DRIVING_INCAR_RACER},
	    {"driving_incar_sports", EFX_REVERB_PRESET_DRIVING_INCAR_SPORTS},
	    {"driving_incar_luxury", EFX_REVERB_PRESET_DRIVING_INCAR_LUXURY},
	    {"driving_fullgrandstand", EFX_REVERB_PRESET_DRIVING_FULLGRANDSTAND},
	    {"driving_emptygrandstand", EFX_REVERB_PRESET_DRIVING_EMPTYGRANDSTAND},
	    {"driving_tunnel", EFX_REVERB_PRESET_DRIVING_TUNNEL},
	    {"city_streets", EFX_REVERB_PRESET_CITY_STREETS},
	    {"city_subway", EFX_REVERB_PRESET_CITY_SUBWAY},
	    {"city_museum", EFX_REVERB_PRESET_CITY_MUSEUM},
	    {"city_library", EFX_REVERB_PRESET_CITY_LIBRARY},
	    {"city_underpass", EFX_REVERB_PRESET_CITY_UNDERPASS},
	    {"city_abandoned", EFX_REVERB_PRESET_CITY_ABANDONED},
	    {"dustyroom", EFX_REVERB_PRESET_DUSTYROOM},
	    {"chapel", EFX_REVERB_PRESET_CHAPEL},
	    {"smallwaterroom", EFX_REVERB_PRESET_SMALLWATERROOM},
	};
	emilib::HashMap<std::string, EAXSfxProps> presets;
	// The name becomes a std::string key, so lookups compare text and not pointers. Assigning
	// through the index operator means that if two rows shared a name, the later one would
	// silently win.
	for (const auto& [name, row] : rows)
		presets[name] = MakeProps(row);
	return presets;
}
} // namespace

// Filled by a call before main, not at compile time. Static initialisers in other source files run
// in no fixed order relative to it and must not expect the presets to be there. Unlike the tables
// below it is not const, so entries can still be added or changed at run time.
emilib::HashMap<std::string, EAXSfxProps> eaxPresets = MakePresets();

// Keys are lower case without separators and must match exactly; some are shortened, such as
// "modtime" for the modulation time. "gainhf" and "gainlf" also occur in the filter table with
// other meanings, so a reader must know whether it handles a reverb or a filter property before it
// picks a table. For example, "decayhflimit" gives AL_EAXREVERB_DECAY_HFLIMIT, whose type is bool,
// and so leads to reverb_props_i.
const emilib::HashMap<std::string, uint32_t> nameToALParam = {
    {"density", AL_EAXREVERB_DENSITY},
    {"diffusion", AL_EAXREVERB_DIFFUSION},
    {"gain", AL_EAXREVERB_GAIN},
    {"gainhf", AL_EAXREVERB_GAINHF},
    {"gainlf", AL_EAXREVERB_GAINLF},
    {"decaytime", AL_EAXREVERB_DECAY_TIME},
    {"decayhflimit", AL_EAXREVERB_DECAY_HFLIMIT},
    {"decayhfratio", AL_EAXREVERB_DECAY_HFRATIO},
    {"decaylfratio", AL_EAXREVERB_DECAY_LFRATIO},
    {"reflectionsgain", AL_EAXREVERB_REFLECTIONS_GAIN},
    {"reflectionsdelay", AL_EAXREVERB_REFLECTIONS_DELAY},
    {"reflectionspan", AL_EAXREVERB_REFLECTIONS_PAN},
    {"latereverbgain", AL_EAXREVERB_LATE_REVERB_GAIN},
    {"latereverbdelay", AL_EAXREVERB_LATE_REVERB_DELAY},
    {"latereverbpan", AL_EAXREVERB_LATE_REVERB_PAN},
    {"echotime", AL_EAXREVERB_ECHO_TIME},
    {"echodepth", AL_EAXREVERB_ECHO_DEPTH},
    {"modtime", AL_EAXREVERB_MODULATION_TIME},
    {"moddepth", AL_EAXREVERB_MODULATION_DEPTH},
    {"airabsorptiongainhf", AL_EAXREVERB_AIR_ABSORPTION_GAINHF},
    {"hfreference", AL_EAXREVERB_HFREFERENCE},
    {"lfreference", AL_EAXREVERB_LFREFERENCE},
    {"roomrollofffactor", AL_EAXREVERB_ROOM_ROLLOFF_FACTOR},
};

// The low-pass filter has an overall gain and a high-frequency gain; the
// overall one is what passes below the cut-off.
const emilib::HashMap<std::string, uint32_t> nameToALFilterParam = {
    {"gainlf", AL_LOWPASS_GAIN},
    {"gainhf", AL_LOWPASS_GAINHF},
};

// One table serves both the reverb and the filter, although the two low-pass numbers repeat those
// of density and diffusion. That works because all four are floats; the type found for number 1 is
// right whichever property was meant. A filter parameter of another type could not be added under
// a number the reverb already uses. The type alone does not tell reverb from filter, so that
// choice has to come from the name table used.
const emilib::HashMap<uint32_t, int> alParamType = {
    {AL_EAXREVERB_DENSITY, EFXParamTypeFloat},
    {AL_EAXREVERB_DIFFUSION, EFXParamTypeFloat},
    {AL_EAXREVERB_GAIN, EFXParamTypeFloat},
    {AL_EAXREVERB_GAINHF, EFXParamTypeFloat},
    {AL_EAXREVERB_GAINLF, EFXParamTypeFloat},
    {AL_EAXREVERB_DECAY_TIME, EFXParamTypeFloat},
    {AL_EAXREVERB_DECAY_HFLIMIT, EFXParamTypeBool},
    {AL_EAXREVERB_DECAY_HFRATIO, EFXParamTypeFloat},
    {AL_EAXREVERB_DECAY_LFRATIO, EFXParamTypeFloat},
    {AL_EAXREVERB_REFLECTIONS_GAIN, EFXParamTypeFloat},
    {AL_EAXREVERB_REFLECTIONS_DELAY, EFXParamTypeFloat},
    {AL_EAXREVERB_REFLECTIONS_PAN, EFXParamTypeVector},
    {AL_EAXREVERB_LATE_REVERB_GAIN, EFXParamTypeFloat},
    {AL_EAXREVERB_LATE_REVERB_DELAY, EFXParamTypeFloat},
    {AL_EAXREVERB_LATE_REVERB_PAN, EFXParamTypeVector},
    {AL_EAXREVERB_ECHO_TIME, EFXParamTypeFloat},
    {AL_EAXREVERB_ECHO_DEPTH, EFXParamTypeFloat},
    {AL_EAXREVERB_MODULATION_TIME, EFXParamTypeFloat},
    {AL_EAXREVERB_MODULATION_DEPTH, EFXParamTypeFloat},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, EFXParamTypeFloat},
    {AL_EAXREVERB_HFREFERENCE, EFXParamTypeFloat},
    {AL_EAXREVERB_LFREFERENCE, EFXParamTypeFloat},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, EFXParamTypeFloat},
    {AL_LOWPASS_GAIN, EFXParamTypeFloat},
    {AL_LOWPASS_GAINHF, EFXParamTypeFloat},
};
