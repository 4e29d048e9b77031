/*
 * Reverses the bytes of a statistics row on big-endian hosts, so one call serves both directions:
 * done twice, it restores the row.
 */
#include "Sim/Teams/TeamStatistics.h"

#include <bit>
#include <utility>

CR_BIND(TeamStatistics)
CR_REG_METADATA(TeamStatistics,
                (CR_MEMBER(frame), CR_MEMBER(metalUsed), CR_MEMBER(energyUsed), CR_MEMBER(metalProduced),
                 CR_MEMBER(energyProduced), CR_MEMBER(metalExcess), CR_MEMBER(energyExcess), CR_MEMBER(metalReceived),
                 CR_MEMBER(energyReceived), CR_MEMBER(metalSent), CR_MEMBER(energySent), CR_MEMBER(damageDealt),
                 CR_MEMBER(damageReceived), CR_MEMBER(unitsProduced), CR_MEMBER(unitsDied), CR_MEMBER(unitsReceived),
                 CR_MEMBER(unitsSent), CR_MEMBER(unitsCaptured), CR_MEMBER(unitsOutCaptured), CR_MEMBER(unitsKilled)))

void TeamStatistics::swab()
{
	if constexpr (std::endian::native == std::endian::little)
		return;

	// Twenty 4-byte fields without padding: each is reversed in place.
	unsigned char* bytes = reinterpret_cast<unsigned char*>(this);
	// Steps through the record as raw bytes, so each member must stay 4 bytes wide.
	for (size_t field = 0; field < sizeof(*this); field += 4) {
		// Bytes 0 1 2 3 become 3 2 1 0: outer pair first, then the inner one.
		std::swap(bytes[field], bytes[field + 3]);
		std::swap(bytes[field + 1], bytes[field + 2]);
	}
}
