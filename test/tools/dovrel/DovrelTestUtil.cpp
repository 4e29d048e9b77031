/*
 * Starts a Python HTTP server as a child process, redirects the process's output into files, and
 * builds the lists, hashes and gzip data that tests feed to the downloader. The server and the
 * test meet in one temporary folder: AddFile and SetRoutes write there, and Requests reads back
 * the log. The server's first output line is its port, and a port of 0 marks a failed start.
 * Capture works on descriptors, so both stdio buffers must be flushed before each switch.
 */
#include "DovrelTestUtil.h"

#include <fcntl.h>
#include <md5.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {
std::string ServerScript()
{
	return std::string(TARNEL_DOVREL_TEST_DIR) + "/fixture_server.py";
}

/// The first line the child writes, waiting at most 20 seconds.
std::string ReadLine(int fd)
{
	// Polls in slices of 200 ms so that the deadline is checked even when the child stays silent.
	// Reading single bytes stops exactly at the newline, which is dropped. End of file or an error
	// returns what came so far, perhaps nothing.
	std::string line;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (std::chrono::steady_clock::now() < deadline) {
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 200) <= 0)
			continue;
		char c = 0;
		if (read(fd, &c, 1) != 1 || c == '\n')
			break;
		line += c;
	}
	return line;
}
} // namespace

CStdCapture::CStdCapture()
{
	// Text buffered before the capture must leave now, or it would end up in the capture file.
	fflush(stdout);
	fflush(stderr);
	savedOut = dup(1);
	savedErr = dup(2);
	const int outFd = open(dir.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	const int errFd = open(dir.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	dup2(outFd, 1);
	dup2(errFd, 2);
	close(outFd);
	close(errFd);
}

CStdCapture::~CStdCapture()
{
	Stop();
}

void CStdCapture::Stop()
{
	// A negative savedOut marks an ended capture, so the destructor can follow an explicit Stop
	// and the texts are read only once.
	if (savedOut < 0)
		return;
	// Flushes while 1 and 2 still lead to the files; after the dup2 calls the remaining text would
	// go to the real streams.
	fflush(stdout);
	fflush(stderr);
	dup2(savedOut, 1);
	dup2(savedErr, 2);
	close(savedOut);
	close(savedErr);
	savedOut = savedErr = -1;
	out = ReadFileText(dir.Path("out"));
	err = ReadFileText(dir.Path("err"));
}

const std::string& CStdCapture::Out()
{
	Stop();
	return out;
}

const std::string& CStdCapture::Err()
{
	Stop();
	return err;
}

CFixtureServer::CFixtureServer(const std::string& cert, const std::string& key)
{
	std::filesystem::create_directories(root.Path("files"));
	int in[2];
	int out[2];
	// Close-on-exec keeps these descriptors out of other children. The copies that dup2 makes at 0
	// and 1 lose the flag, so the server keeps those. On failure port stays 0 and Running is
	// false.
	if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
		return;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_addclose(&actions, in[1]);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	std::vector<std::string> args{"python3", ServerScript(), root.Path()};
	if (!cert.empty()) {
		args.insert(args.end(), {"--cert", cert, "--key", key});
		scheme = "https";
	}
	std::vector<char*> argv;
	// These pointers lead into the strings of args, which must not change until the spawn.
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	if (posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's copy of the write end closed, a child that dies early gives ReadLine an
	// end of file at once instead of a 20-second wait.
	close(in[0]);
	close(out[1]);
	stdinFd = in[1];
	if (pid > 0)
		port = std::atoi(ReadLine(out[0]).c_str());
	close(out[0]);
}

CFixtureServer::~CFixtureServer()
{
	if (stdinFd >= 0)
		close(stdinFd);
	if (pid > 0) {
		// The pid check matters: kill with -1 would signal every process it may reach. waitpid
		// then reaps the child.
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
	}
}

std::string CFixtureServer::Url(const std::string& path) const
{
	return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

std::string CFixtureServer::AddFile(const std::string& name, const std::string& content)
{
	root.Write("files/" + name, content);
	return Md5Hex(content);
}

void CFixtureServer::SetRoutes(const Json::Value& routes)
{
	// written whole and renamed, so that the server never reads half a file
	WriteFileText(root.Path("routes.tmp"), ToJson(routes));
	std::filesystem::rename(root.Path("routes.tmp"), root.Path("routes.json"));
}

std::vector<Json::Value> CFixtureServer::Requests() const
{
	std::vector<Json::Value> requests;
	std::istringstream lines(ReadFileText(root.Path("requests.log")));
	std::string line;
	Json::CharReaderBuilder builder;
	const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
	while (std::getline(lines, line)) {
		Json::Value entry;
		// A line that does not parse, such as one still being written, is left out.
		if (reader->parse(line.data(), line.data() + line.size(), &entry, nullptr))
			requests.push_back(entry);
	}
	return requests;
}

std::vector<std::string> CFixtureServer::RequestPaths() const
{
	std::vector<std::string> paths;
	for (const Json::Value& r : Requests())
		paths.push_back(r["path"].asString());
	return paths;
}

std::string Md5Hex(const std::string& bytes)
{
	unsigned char digest[MD5_DIGEST_LENGTH];
	MD5_CTX context;
	MD5Init(&context);
	MD5Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
	MD5Final(digest, &context);
	static const char hex[] = "0123456789abcdef";
	std::string text;
	for (const unsigned char b : digest) {
		text += hex[b >> 4];
		text += hex[b & 15];
	}
	return text;
}

Json::Value SearchEntry(const std::string& category, const std::string& name, const std::string& filename,
                        const std::vector<std::string>& mirrors)
{
	Json::Value entry;
	entry["category"] = category;
	entry["tarnelname"] = name;
	entry["filename"] = filename;
	entry["mirrors"] = Json::arrayValue;
	for (const std::string& m : mirrors)
		entry["mirrors"].append(m);
	return entry;
}

std::string ToJson(const Json::Value& value)
{
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "";
	return Json::writeString(builder, value);
}

std::vector<std::string> ListFiles(const std::string& dir)
{
	std::vector<std::string> files;
	std::error_code error;
	// With the error code a missing folder gives an empty list instead of an exception.
	for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
	     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
		if (it->is_regular_file())
			files.push_back(std::filesystem::relative(it->path(), dir).string());
	}
	std::sort(files.begin(), files.end());
	return files;
}

std::chrono::steady_clock::time_point JumpingClock()
{
	static std::atomic<int64_t> jumps{0};
	// The first reading is 10 seconds ahead, the second 20; the atomic counter gives each
	// concurrent reading its own jump.
	return std::chrono::steady_clock::now() + std::chrono::seconds(10 * (++jumps));
}

std::chrono::steady_clock::time_point SManualClock::now =
    std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

std::string Gzip(const std::string& data)
{
	z_stream stream{};
	// 31 is the largest window, 15 bits, plus 16, which asks zlib for a gzip wrapper.
	deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
	// Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
	std::string out(deflateBound(&stream, data.size()) + 32, '\0');
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	stream.next_out = reinterpret_cast<Bytef*>(out.data());
	stream.avail_out = static_cast<uInt>(out.size());
	deflate(&stream, Z_FINISH);
	out.resize(stream.total_out);
	deflateEnd(&stream);
	return out;
}

std::string ServeEmptyPool(CFixtureServer& server)
{
	server.AddFile("repos.gz", Gzip("none," + server.Url("/none") + ",\n"));
	server.AddFile("none/versions.gz", Gzip(""));
	return server.Url("/repos.gz");
}
