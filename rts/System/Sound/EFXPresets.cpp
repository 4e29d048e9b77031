#include "System/Sound/EFXPresets.h"

#include <AL/efx.h>

emilib::HashMap<std::string, EAXSfxProps> eaxPresets;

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
