/*
 * Sets libcurl up for the downloader and gives each request an easy handle with the same options.
 * InitCurl reads the certificate paths from the environment and makes the shared multi handle;
 * each constructor then copies those paths into its own handle, so wrappers have to be made after
 * it. KillCurl takes the shared state down once no transfer is left.
 */
#include "Downloader/CurlWrapper.h"

#include "Hooks.h"
#include "Logger.h"
#include "Util.h"

#include <cstdlib>
#include <optional>

namespace {
/// Redirects one request follows; a mirror's real ones take one or two.
constexpr long MaxRedirects = 8;

// While unset, the option is not touched and libcurl's built-in certificate location applies.
std::optional<std::string> certFile;
std::optional<std::string> certDir;
CURLM* _global_curlm_handle = nullptr;

void SetCAOptions(CURL* handle)
{
	if (certFile) {
		const CURLcode ret = curl_easy_setopt(handle, CURLOPT_CAINFO, certFile->c_str());
		if (ret != CURLE_OK)
			LOG_WARN("Error setting CURLOPT_CAINFO to %s: %d", certFile->c_str(), static_cast<int>(ret));
	}
	if (certDir) {
		const CURLcode ret = curl_easy_setopt(handle, CURLOPT_CAPATH, certDir->c_str());
		if (ret != CURLE_OK)
			LOG_WARN("Error setting CURLOPT_CAPATH to %s: %d", certDir->c_str(), static_cast<int>(ret));
	}
}

void DumpVersion()
{
	const curl_version_info_data* ver = curl_version_info(CURLVERSION_NOW);
	if (ver != nullptr && ver->version != nullptr)
		LOG_INFO("libcurl %s %s", ver->version, ver->ssl_version != nullptr ? ver->ssl_version : "");
}

void ConfigureCertificates()
{
	certFile = getEnvVar("DVL_SSL_CERT_FILE");
	certDir = getEnvVar("DVL_SSL_CERT_DIR");
	LOG_INFO("CURLOPT_CAINFO is %s (can be overriden by DVL_SSL_CERT_FILE env variable)",
	         certFile ? certFile->c_str() : "nullptr");
	LOG_INFO("CURLOPT_CAPATH is %s (can be overriden by DVL_SSL_CERT_DIR env variable)",
	         certDir ? certDir->c_str() : "nullptr");
}
} // namespace

CurlWrapper::CurlWrapper() : handle(curl_easy_init()), errbuf(static_cast<char*>(std::malloc(CURL_ERROR_SIZE)))
{
	// libcurl writes here only when something fails, so without this GetError would read
	// uninitialised memory after a clean transfer.
	errbuf[0] = '\0';
	const DownloaderHooks::STimeouts timeouts = DownloaderHooks::Timeouts();
	curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errbuf);
	SetCAOptions(handle);
	curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
	curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedBytesPerSecond);
	curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds);
	// A server that drips bytes just above the low-speed limit still ends here.
	curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeouts.transferSeconds);
	curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
	// Redirects have their own protocol list, so a mirror cannot send a request on to a file or
	// FTP address.
	curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(handle, CURLOPT_USERAGENT, getAgent());
	// Without this a 404 would end as CURLE_OK and its error page would be stored as the download.
	curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
	curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
	// A mirror that redirects to itself or along a chain without end is given up.
	curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
	// certificates are always checked: nothing in the downloader turns this off
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
	// 2 requires the certificate to name the host that was asked for.
	curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

CurlWrapper::~CurlWrapper()
{
	// The error buffer goes last because the handle keeps a pointer to it until its clean-up.
	curl_slist_free_all(list);
	curl_easy_cleanup(handle);
	std::free(errbuf);
}

void CurlWrapper::AddHeader(const std::string& header)
{
	list = curl_slist_append(list, header.c_str());
	curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
}

std::string CurlWrapper::GetError() const
{
	return errbuf;
}

std::string CurlWrapper::EscapeUrl(const std::string& url)
{
	// Slashes are escaped too ("a b/c" becomes "a%20b%2Fc"), so this suits one part of a URL, not
	// a whole one.
	char* escaped = curl_easy_escape(nullptr, url.c_str(), static_cast<int>(url.size()));
	if (escaped == nullptr)
		return "";
	std::string result = escaped;
	curl_free(escaped);
	return result;
}

CURLM* CurlWrapper::GetMultiHandle()
{
	return _global_curlm_handle;
}

void CurlWrapper::InitCurl()
{
	DumpVersion();
	ConfigureCertificates();
	curl_global_init(CURL_GLOBAL_ALL);
	_global_curlm_handle = curl_multi_init();
	// Requests to one host share HTTP/2 connections where they can, and at most five connections
	// per host are opened.
	curl_multi_setopt(_global_curlm_handle, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
	curl_multi_setopt(_global_curlm_handle, CURLMOPT_MAX_HOST_CONNECTIONS, 5L);
}

void CurlWrapper::KillCurl()
{
	if (_global_curlm_handle != nullptr) {
		curl_multi_cleanup(_global_curlm_handle);
		// Cleared so that a later run sees null and refuses to start instead of using a freed
		// handle.
		_global_curlm_handle = nullptr;
	}
	curl_global_cleanup();
}
