#include "System/SyncedFloat3.h"

#include <cstddef>

namespace {
// The components are saved as plain floats: loading a save restores state and
// must not fold the loaded values into the checksum.
void AddPlainFloat(creg::Class* c, const char* name, std::size_t offset)
{
	c->AddMember(name, creg::IType::CreateBasicType(creg::BasicFloat, sizeof(float)), static_cast<uint32_t>(offset),
	             alignof(float), creg::CM_None);
}
} // namespace

CR_BIND(SyncedFloat3)
CR_REG_METADATA(SyncedFloat3, (AddPlainFloat(cregClass, "x", offsetof(SyncedFloat3, x)),
                               AddPlainFloat(cregClass, "y", offsetof(SyncedFloat3, y)),
                               AddPlainFloat(cregClass, "z", offsetof(SyncedFloat3, z))))

void SyncedFloat3::ClampInBounds()
{
	float3 v = *this;
	v.ClampInBounds();
	x = v.x;
	z = v.z;
}

void SyncedFloat3::ClampInMap()
{
	float3 v = *this;
	v.ClampInMap();
	x = v.x;
	z = v.z;
}
