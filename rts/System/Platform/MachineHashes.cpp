// The identifying hashes of the machine offered to game code. Neither carries
// a real hardware address: the address bytes are always zero.
#include "System/CRC.h"
#include "System/Platform/Misc.h"
#include "System/Sync/SHA512.h"

#include <cstdio>
#include <vector>

namespace Platform {

std::string GetMacAddrHash()
{
	const std::array<uint8_t, 6> mac = GetRawMacAddr();
	char buf[64];
	std::snprintf(buf, sizeof(buf), "%u", CRC::CalcDigest(mac.data(), mac.size()));
	return buf;
}

std::string GetSysInfoHash()
{
	return ComputeSysInfoHash(GetOSDisplayStr(), GetHardwareStr());
}

std::string ComputeSysInfoHash(const std::string& osDisplay, const std::string& hardware)
{
	const std::string text = osDisplay + "\n" + hardware + "\n" + GetWordSizeStr() + "\n";
	const std::vector<uint8_t> bytes(text.begin(), text.end());

	sha512::raw_digest digest {};
	sha512::calc_digest(bytes, digest);
	return sha512::dump_digest(digest);
}

} // namespace Platform
