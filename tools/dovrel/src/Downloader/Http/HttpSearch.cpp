#include "Downloader/Http/DownloadData.h"
#include "Downloader/Http/HttpDownloader.h"
#include "Downloader/Http/HttpSteps.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"
#include "Util.h"

#include <json/json.h>

#include <limits>
#include <memory>

namespace {
/// Where the service sits unless DVL_HTTP_SEARCH_URL says otherwise.
constexpr const char* DefaultSearchUrl = "https://content.tarnel.invalid/json.php";

size_t WriteMemoryCallback(void* contents, size_t size, size_t nmemb, void* userp)
{
	if (IDownloader::AbortDownloads())
		return std::numeric_limits<size_t>::max();
	auto* out = static_cast<std::string*>(userp);
	const size_t bytes = size * nmemb;
	if (out->size() + bytes > MaxSearchReplyBytes) {
		LOG_ERROR("Reply larger than %zu bytes, giving up", MaxSearchReplyBytes);
		return std::numeric_limits<size_t>::max();
	}
	out->append(static_cast<const char*>(contents), bytes);
	return bytes;
}

std::string SearchUrl(const DownloadSearchItem& item)
{
	std::string url = getEnvVar("DVL_HTTP_SEARCH_URL").value_or(DefaultSearchUrl);
	url += "?";
	if (item.category != DownloadEnum::CAT_NONE)
		url += "category=" + CurlWrapper::EscapeUrl(DownloadEnum::getCat(item.category)) + "&";
	url += "tarnelname=" + CurlWrapper::EscapeUrl(item.name);
	return url;
}

/// The sub-directory of a category text; empty (logged) for one the downloader does not know.
std::string CategorySubdir(const std::string& category)
{
	if (category == "map")
		return "maps";
	if (category == "game")
		return "games";
	if (category.starts_with("engine"))
		return "engine";
	LOG_ERROR("Unknown Category %s", category.c_str());
	return "";
}

/// The target path of a reply's file. A server-chosen unknown category or a name that is no
/// file of its own would put it in the write path's root, among the engine's own files, or
/// above it: such files are kept apart instead.
std::string TargetPath(std::string subdir, const std::string& filename)
{
	std::string name = CFileSystem::EscapeFilename(filename);
	if (name.empty() || name == "." || name == "..") {
		name = "_" + name;
		subdir = QuarantineDir;
	}
	if (subdir.empty())
		subdir = QuarantineDir;
	return CFileSystem::GetInstance()->getTarnelDir() + "/" + subdir + "/" + name;
}

void ReadOptionalFields(const Json::Value& entry, IDownload& dl)
{
	if (entry["version"].isString())
		dl.version = entry["version"].asString();
	if (entry["md5"].isString()) {
		dl.expectedHash = std::make_unique<HashMD5>();
		dl.expectedHash->Set(entry["md5"].asString());
		dl.fileHash = std::make_unique<HashMD5>();
		dl.writeMd5File = true;
	}
	if (entry["size"].isInt())
		dl.size = entry["size"].asInt();
	const Json::Value& depends = entry["depends"];
	if (depends.isArray()) {
		for (const Json::Value& depend : depends) {
			if (depend.isString())
				dl.addDepend(depend.asString());
		}
	}
}

/// One element of the reply as a record; null, logged, when it is unusable.
std::unique_ptr<IDownload> ParseEntry(const Json::Value& entry)
{
	if (!entry.isObject()) {
		LOG_ERROR("Entry isn't object!");
		return nullptr;
	}
	if (!entry["category"].isString()) {
		LOG_ERROR("No category in result");
		return nullptr;
	}
	if (!entry["tarnelname"].isString()) {
		LOG_ERROR("No tarnelname in result");
		return nullptr;
	}
	const std::string category = entry["category"].asString();
	const std::string subdir = CategorySubdir(category);
	const Json::Value& mirrors = entry["mirrors"];
	const Json::Value& filename = entry["filename"];
	if (!mirrors.isArray() || !filename.isString()) {
		LOG_ERROR("Invalid type in result");
		return nullptr;
	}
	auto dl = std::make_unique<IDownload>(TargetPath(subdir, filename.asString()), entry["tarnelname"].asString(),
	                                      DownloadEnum::getCatFromStr(category), IDownload::DOWNLOAD_HTTP);
	for (const Json::Value& mirror : mirrors) {
		if (mirror.isString())
			dl->addMirror(mirror.asString());
		else
			LOG_ERROR("Invalid type in result");
	}
	ReadOptionalFields(entry, *dl);
	return dl;
}
} // namespace

bool CHttpDownloader::search(std::list<IDownload*>& res, const std::vector<DownloadSearchItem*>& items)
{
	for (DownloadSearchItem* item : items) {
		if (item->found)
			continue;
		const std::string url = SearchUrl(*item);
		std::string reply;
		if (!DownloadUrl(url, reply)) {
			LOG_ERROR("Error downloading %s %s", url.c_str(), reply.c_str());
			return false;
		}
		if (!ParseResult(item->name, reply, res))
			return false;
		item->found = true;
	}
	return true;
}

bool CHttpDownloader::DownloadUrl(const std::string& url, std::string& outString)
{
	IDownload dl(url, url, DownloadEnum::CAT_NONE, IDownload::DOWNLOAD_HTTP);
	dl.addMirror(url);
	DownloadData data;
	data.download = &dl;
	data.curlw = std::make_unique<CurlWrapper>();

	CURL* curl = data.curlw->GetHandle();
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&outString));
	// picks the HTTP steps' overload and checks its type, which setopt's variadic call would not
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(progress_func));
	curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &data);
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	const CURLcode res = curl_easy_perform(curl);
	if (res != CURLE_OK) {
		LOG_ERROR("Error in curl %s (%s)", curl_easy_strerror(res), data.curlw->GetError().c_str());
		return false;
	}
	return true;
}

bool CHttpDownloader::ParseResult(const std::string&, const std::string& json, std::list<IDownload*>& res)
{
	Json::CharReaderBuilder builder;
	builder["allowComments"] = true;
	// deep nesting would exhaust the stack; no real reply nests beyond a few levels
	builder["stackLimit"] = 256;
	const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
	Json::Value root;
	std::string errors;
	bool parsed = false;
	try {
		parsed = reader->parse(json.data(), json.data() + json.size(), &root, &errors);
	} catch (const std::exception& e) {
		// the reader throws, rather than reports, a reply nested past its limit
		errors = e.what();
	}
	if (!parsed) {
		LOG_ERROR("Couldn't parse result: %s %s", errors.c_str(), json.c_str());
		return false;
	}
	if (!root.isArray()) {
		LOG_ERROR("Returned json isn't an array!");
		return false;
	}
	for (const Json::Value& entry : root) {
		std::unique_ptr<IDownload> dl = ParseEntry(entry);
		if (dl == nullptr)
			return false;
		res.push_back(dl.release());
	}
	return true;
}
