/*
 * Describes the economy records to creg, so that their members can be saved and loaded.
 */
#include "Sim/Teams/Resource.h"

#include <cstddef>

// The array is registered at the offset of metal, so energy must follow it without a gap; the
// assertion below stops the build if another member is put between them.
CR_BIND(SResourcePack)
// The two named components are stored side by side and saved as one array.
CR_REG_METADATA(SResourcePack, (cregClass->AddMember("res", creg::MakeType<float[2]>(),
                                                     static_cast<std::uint32_t>(offsetof(SResourcePack, metal)),
                                                     alignof(float), creg::CM_None)))
static_assert(offsetof(SResourcePack, energy) == offsetof(SResourcePack, metal) + sizeof(float));

CR_BIND(SResourceOrder)
CR_REG_METADATA(SResourceOrder, (CR_MEMBER(use), CR_MEMBER(add), CR_MEMBER(quantum), CR_MEMBER(overflow),
                                 CR_MEMBER(separate), CR_MEMBER(useIncomeMultiplier)))

CR_BIND(CResourceDescription)
CR_REG_METADATA(CResourceDescription, (CR_MEMBER(name), CR_MEMBER(description), CR_MEMBER(optimum),
                                       CR_MEMBER(extractorRadius), CR_MEMBER(maxWorth)))
