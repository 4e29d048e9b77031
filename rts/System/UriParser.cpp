#include "System/UriParser.h"

#include <sstream>

namespace {
constexpr std::string_view TarnelScheme = "tarnel://";
constexpr std::string_view ZarvoScheme = "zarvo://";
constexpr int MaxPort = 65535;

// When sep occurs, first and second receive the text around its first
// occurrence; otherwise whole receives the text (callers alias whole with
// first or second).
void SplitString(std::string_view text, char sep, std::string& first, std::string& second, std::string& whole)
{
	const size_t at = text.find(sep);
	if (at == std::string_view::npos) {
		whole = std::string(text);
		return;
	}
	first = std::string(text.substr(0, at));
	second = std::string(text.substr(at + 1));
}

// Stream extraction: leading white space skipped, reading stops at the first
// character that cannot continue the number. Out-of-range ports are refused
// so that no caller ever connects to a truncated port number.
bool ReadPort(const std::string& text, int& port)
{
	std::istringstream in(text);
	int value = 0;
	if (!(in >> value) || value < 0 || value > MaxPort) {
		port = 0;
		return false;
	}
	port = value;
	return true;
}
} // namespace

bool ParseTarnelUri(std::string_view address, std::string& username, std::string& password, std::string& host,
                    int& port)
{
	if (!address.starts_with(TarnelScheme))
		return false;

	const std::string rest(address.substr(TarnelScheme.size()));
	std::string authority;
	std::string ignoredPath;
	SplitString(rest, '/', authority, ignoredPath, authority);

	std::string userInfo;
	std::string server;
	SplitString(authority, '@', userInfo, server, server);
	SplitString(userInfo, ':', username, password, username);

	std::string portText;
	SplitString(server, ':', host, portText, host);
	if (portText.empty())
		return true;
	return ReadPort(portText, port);
}

bool ParseZarvoUri(std::string_view address, std::string& tag)
{
	if (!address.starts_with(ZarvoScheme))
		return false;
	tag = std::string(address.substr(ZarvoScheme.size()));
	return !tag.empty();
}
