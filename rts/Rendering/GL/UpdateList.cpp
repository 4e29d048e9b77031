#include "Rendering/GL/UpdateList.h"

#include "System/creg/ISerializer.h"

CR_BIND(UpdateList)
CR_REG_METADATA(UpdateList, (CR_MEMBER(TypedTrue), CR_MEMBER(updateList), CR_MEMBER(changed),
                             CR_SERIALIZER(SerializeNeedUpdateAll)))

void UpdateList::SerializeNeedUpdateAll(creg::ISerializer* s)
{
	// The counters went into the package as stored; the one flag that stands
	// for all of them follows, so a marked list loads marked.
	std::uint8_t flag = needUpdateAll ? 1 : 0;
	s->SerializeInt(&flag, 1);
	if (!s->IsWriting())
		needUpdateAll = flag != 0;
}
