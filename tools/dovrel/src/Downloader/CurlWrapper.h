// One HTTP transfer handle with the options every request of the downloader
// carries (time-outs, protocols, agent, certificate checks, fail on HTTP
// errors), and the library set-up with the one multi handle that parallel
// runs share. A wrapper lives for one attempt on the thread that drives the
// transfers; InitCurl and KillCurl run while no transfer does. Unsynced.
#pragma once

#include <curl/curl.h>

#include <string>

class CurlWrapper {
public:
	CurlWrapper();
	~CurlWrapper();
	CurlWrapper(const CurlWrapper&) = delete;
	CurlWrapper& operator=(const CurlWrapper&) = delete;

	CURL* GetHandle() const { return handle; }
	/// Adds one request header line; the headers go in the order added.
	void AddHeader(const std::string& header);
	/// The text of the last error libcurl reported; empty when none.
	std::string GetError() const;

	/// Every byte but letters, digits and "-._~" percent-encoded; empty when out of memory.
	static std::string EscapeUrl(const std::string& url);
	static CURLM* GetMultiHandle();
	/// Reads the certificate settings from the environment and sets the library up.
	static void InitCurl();
	static void KillCurl();

private:
	CURL* handle;
	char* errbuf;
	curl_slist* list = nullptr;
};
