/*
 * Carries a failure from where it is thrown to the client that asks for it. The checks throw, the
 * guard templates catch and call StoreFailure, and that passes one line to _SetLastError, where it
 * replaces an error not yet read. TakeLastError later empties the slot through GetStr, so fetching
 * an error overwrites the string returned before it. The archive helpers at the end work on the
 * engine's global scanner and VFS; ArchiveFilesUsedBy expects CheckInit to have passed.
 */
#include "MarovineCore.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

extern "C" {
__attribute__((visibility("default"))) char strBuf[STRBUF_SIZE];
}

namespace marovine {
namespace {
std::string lastError;

std::string ArgumentText(const char* name, const char* rule)
{
	return std::string("Argument ") + name + rule;
}
} // namespace

std::vector<InfoItem> infoItems;
std::set<std::string> infoSet;
std::vector<Option> options;
std::set<std::string> optionsSet;
bool autoUnLoadmap = true;

void _SetLastError(const std::string& text)
{
	LOG_SL(LogSection, L_ERROR, "%s", text.c_str());
	lastError = text;
}

const char* GetStr(const std::string& s)
{
	// The terminator counts too: 99999 characters just fit into the 100000 bytes, while 100000
	// characters give the notice with 100001 as the size needed.
	if (s.size() + 1 <= STRBUF_SIZE) {
		std::memcpy(strBuf, s.c_str(), s.size() + 1);
		return strBuf;
	}
	std::snprintf(strBuf, STRBUF_SIZE, "Increase STRBUF_SIZE (needs %u bytes)", static_cast<unsigned>(s.size() + 1));
	// The caller would otherwise take the notice for the value it asked for.
	_SetLastError(strBuf);
	return strBuf;
}

// GetNextError lives here, beside the one slot it empties.
const char* TakeLastError()
{
	if (lastError.empty())
		return nullptr;
	// The slot is emptied before GetStr runs, because GetStr stores a new error when the text does
	// not fit; clearing afterwards would lose that one.
	const std::string text = std::move(lastError);
	lastError.clear();
	return GetStr(text);
}

std::string Text(const char* s)
{
	if (s == nullptr)
		throw std::logic_error("basic_string: construction from null is not valid");
	return std::string(s);
}

void CheckInit()
{
	if (archiveScanner == nullptr || CVFSHandler::GetGlobalInstance() == nullptr)
		throw std::logic_error("MaroVine not initialized. Call Init first.");
}

void CheckConfigHandler()
{
	if (configHandler == nullptr)
		throw std::logic_error("Marovine config handler not initialized, check config source.");
}

void _CheckNull(const void* p, const char* name)
{
	if (p == nullptr)
		throw std::invalid_argument(ArgumentText(name, " may not be null."));
}

void _CheckNullOrEmpty(const char* s, const char* name)
{
	if (s == nullptr || *s == '\0')
		throw std::invalid_argument(ArgumentText(name, " may not be null or empty."));
}

void _CheckPositive(int v, const char* name)
{
	if (v <= 0)
		throw std::out_of_range(ArgumentText(name, " must be positive."));
}

void _CheckBounds(int index, int size, const char* name)
{
	if (index < 0 || index >= size) {
		throw std::out_of_range(ArgumentText(name, " out of bounds. Index: ") + std::to_string(index) +
		                        " Array size: " + std::to_string(size));
	}
}

void StoreFailure(const char* function)
{
	const std::string prefix = std::string(function) + ": ";
	try {
		// Rethrows the exception being handled to find its type, so this may only be called from
		// inside a catch block; with no exception active, a bare throw ends the process.
		throw;
	} catch (const std::exception& e) {
		_SetLastError(prefix + e.what());
	} catch (const char* text) {
		LOG_SL(LogSection, L_ERROR, "%s: thrown text: %s", function, (text != nullptr) ? text : "(null)");
		_SetLastError(prefix + "an unknown exception was thrown");
	} catch (const std::string& text) {
		LOG_SL(LogSection, L_ERROR, "%s: thrown text: %s", function, text.c_str());
		_SetLastError(prefix + "an unknown exception was thrown");
	} catch (...) {
		_SetLastError(prefix + "an unknown exception was thrown");
	}
}
std::vector<std::string> ArchiveFilesUsedBy(const std::string& root)
{
	std::vector<std::string> files = archiveScanner->GetAllArchivesUsedBy(root);
	for (std::string& name : files)
		name = archiveScanner->ArchiveFromName(name);
	return files;
}

void SetEmptyGlobalVFS(const char* name)
{
	// The old handler is freed before the new one exists, so a pointer taken from
	// GetGlobalInstance earlier must not be used after this call.
	CVFSHandler::FreeGlobalInstance();
	auto* vfs = new CVFSHandler(name);
	vfs->ReserveArchives(false);
	CVFSHandler::SetGlobalInstance(vfs);
}
} // namespace marovine
