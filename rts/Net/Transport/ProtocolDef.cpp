/*
 * Reads the length of messages that state their own size, and passes the request to build the
 * catalogue to a replaceable function pointer. PacketLength settles fixed lengths and unknown ids
 * itself and calls SizedLength for negative rules with at least one byte in the buffer.
 */
#include "Net/Transport/ProtocolDef.h"

#include "Net/Transport/NetExceptions.h"

#include <atomic>
#include <cstring>
#include <fmt/format.h>

namespace netcode {
namespace {
	constexpr SProtocolDefHooks defaultHooks;
	// Constant-initialised: the catalogue installs its hook during static initialisation.
	constinit std::atomic<decltype(defaultHooks.loadCatalogue)> loadCatalogueHook{defaultHooks.loadCatalogue};
} // namespace

void InstallProtocolDefHooks(const SProtocolDefHooks& hooks)
{
	loadCatalogueHook.store(hooks.loadCatalogue != nullptr ? hooks.loadCatalogue : defaultHooks.loadCatalogue);
}

ProtocolDef* ProtocolDef::GetInstance()
{
	static ProtocolDef instance;
	return &instance;
}

void ProtocolDef::LoadCatalogue()
{
	loadCatalogueHook.load()();
}

int ProtocolDef::SizedLength(const uint8_t* buf, uint32_t bufLength, int32_t rule) const
{
	if (rule == U8Sized) {
		if (bufLength == 1)
			return 0;
		const int length = buf[1];
		return (length >= 2) ? length : -1;
	}
	if (rule == U16Sized) {
		// The size occupies offsets 1 and 2, so three bytes are needed; a stored 3 means an empty
		// body.
		if (bufLength <= 2)
			return 0;
		uint16_t length;
		std::memcpy(&length, buf + 1, sizeof(length));
		return (length >= 3) ? int(length) : -1;
	}
	throw network_error(fmt::format("Invalid Message Length: {}", unsigned(buf[0])));
}
} // namespace netcode
