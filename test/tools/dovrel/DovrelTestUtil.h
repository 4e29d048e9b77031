// What the downloader tests share: capturing the process's standard streams
// (the downloader logs straight to them), the fixture HTTP server on
// 127.0.0.1 that each test starts and stops, and clocks that never wait.
// One test thread drives each of these.
#pragma once

#include "TestTempDir.h"

#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

/// Redirects file descriptors 1 and 2 to files until Stop (or destruction).
class CStdCapture {
public:
	CStdCapture();
	~CStdCapture();
	CStdCapture(const CStdCapture&) = delete;
	CStdCapture& operator=(const CStdCapture&) = delete;

	/// Ends the capture; later calls do nothing.
	void Stop();
	/// What reached each stream; the capture ends first.
	const std::string& Out();
	const std::string& Err();

private:
	CTempDir dir;
	int savedOut = -1;
	int savedErr = -1;
	std::string out;
	std::string err;
};

/// The downloader tests' HTTP server (fixture_server.py), started on a free port of 127.0.0.1.
class CFixtureServer {
public:
	/// With a certificate and key it speaks TLS only.
	explicit CFixtureServer(const std::string& cert = "", const std::string& key = "");
	~CFixtureServer();
	CFixtureServer(const CFixtureServer&) = delete;
	CFixtureServer& operator=(const CFixtureServer&) = delete;

	bool Running() const { return port > 0; }
	/// "http://127.0.0.1:<port>" (https with TLS) followed by path.
	std::string Url(const std::string& path) const;
	/// Writes a file the server serves at "/<name>"; returns its MD5 text.
	std::string AddFile(const std::string& name, const std::string& content);
	/// Replaces every route (see fixture_server.py).
	void SetRoutes(const Json::Value& routes);
	/// The requests so far, oldest first: each {"path", "headers"} (header names lower case).
	std::vector<Json::Value> Requests() const;
	std::vector<std::string> RequestPaths() const;

private:
	CTempDir root;
	std::string scheme = "http";
	pid_t pid = -1;
	int stdinFd = -1;
	int port = 0;
};

/// An MD5 text of the bytes.
std::string Md5Hex(const std::string& bytes);
/// One gzip stream (RFC 1952) of data.
std::string Gzip(const std::string& data);
/// Serves a master list at "/repos.gz" naming one repository ("/none") whose version list is
/// empty: every search reaches the package pool, which finds nothing. Returns the list's URL.
std::string ServeEmptyPool(CFixtureServer& server);
/// A JSON search reply of one file.
Json::Value SearchEntry(const std::string& category, const std::string& name, const std::string& filename,
                        const std::vector<std::string>& mirrors);
std::string ToJson(const Json::Value& value);

/// Every file below dir, relative, sorted.
std::vector<std::string> ListFiles(const std::string& dir);

/// A steady clock that jumps ten seconds at every reading: every retry is due at once.
std::chrono::steady_clock::time_point JumpingClock();
/// A steady clock that moves only when the test moves it.
struct SManualClock {
	static std::chrono::steady_clock::time_point now;
	static std::chrono::steady_clock::time_point Read() { return now; }
};
