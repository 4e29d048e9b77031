/*
 * Feeds TDF text through an installed script runner into a tree of sections, then answers path
 * lookups on that tree. LoadFile and LoadBuffer both record a name for messages and end in
 * ParseBuffer, which calls the runner with the VFS lock held. Loads add to the same rootSection,
 * so lookup messages carry the name of the last load even for sections that came from an earlier
 * one. Names are lower-cased both when stored and when a location is split, which is why the walks
 * can compare exactly.
 */
#include "System/TdfParser.h"

#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::string NoScriptRunner(const std::string&, TdfParser::TdfSection&)
{
	// Past the assertion, the non-empty text makes ParseBuffer treat the parse as failed and log
	// it, leaving the tree as it was.
	TARNEL_ASSERT_MSG(false, "TDF text parsed in a program that does not link the Lua data parser");
	return "no TDF parsing script runner";
}

// Never null: SetScriptRunner swaps a null argument for NoScriptRunner, so ParseBuffer calls the
// pointer unchecked. The initializer is a constant, so a runner installed during another file's
// static initialization is not overwritten.
std::atomic<TdfParser::ScriptRunner> scriptRunner{&NoScriptRunner};

/// Holds the VFS lock for a parse and labels the global handler's log lines with the
/// parse; both are undone however the parse ends.
class CTdfVFSScope {
public:
	CTdfVFSScope()
	{
		// Taken before the global handler is looked up and released only after its name is
		// restored, so the temporary name exists only under the lock.
		CVFSHandler::GrabLock();
		handler = CVFSHandler::GetGlobalInstance();
		if (handler == nullptr)
			return;
		savedName = handler->vfsName;
		handler->vfsName = "TDFParserVFS";
	}
	~CTdfVFSScope()
	{
		if (handler != nullptr)
			handler->vfsName = savedName;
		CVFSHandler::FreeLock();
	}
	// A copy would release the lock a second time.
	CTdfVFSScope(const CTdfVFSScope&) = delete;
	CTdfVFSScope& operator=(const CTdfVFSScope&) = delete;

private:
	CVFSHandler* handler = nullptr;
	const char* savedName = nullptr;
};

// Joins the first count components for messages; count must not exceed the vector's size.
std::string JoinPath(const std::vector<std::string>& components, size_t count)
{
	std::string path;
	for (size_t i = 0; i < count; ++i) {
		if (i > 0)
			path += '\\';
		path += components[i];
	}
	return path;
}
} // namespace

TdfParser::TdfSection* TdfParser::TdfSection::construct_subsection(const std::string& name)
{
	// A new name yields a null pointer here, filled below. "GAME" after "game" finds the same
	// section, so repeated sections merge. The section lives on the heap, so the returned pointer
	// survives the map moving its entries.
	std::unique_ptr<TdfSection>& section = sections[StringToLower(name)];
	if (section == nullptr)
		section = std::make_unique<TdfSection>();
	return section.get();
}

void TdfParser::TdfSection::add_name_value(const std::string& key, const std::string& value)
{
	values.insert_or_assign(StringToLower(key), value);
}

bool TdfParser::TdfSection::remove(const std::string& key, bool caseSensitive)
{
	if (caseSensitive)
		return values.erase(key);

	// Stored keys are lower case already, so the lower-cased key names at most one value.
	return values.erase(StringToLower(key));
}

void TdfParser::TdfSection::print(std::ostream& out) const
{
	for (const auto& [name, section] : sections) {
		out << '[' << name << "]\n{\n";
		// Writes only the contents; the caller writes the name and braces, so the root prints
		// without any.
		section->print(out);
		out << "}\n";
	}
	for (const auto& [key, value] : values)
		out << key << '=' << value << ";\n";
}

TdfParser::ScriptRunner TdfParser::SetScriptRunner(ScriptRunner runner)
{
	return scriptRunner.exchange((runner != nullptr) ? runner : &NoScriptRunner);
}

TdfParser::TdfParser(const std::string& fileName)
{
	LoadFile(fileName);
}

TdfParser::TdfParser(const char* buffer, size_t size)
{
	LoadBuffer(buffer, size);
}

void TdfParser::LoadFile(const std::string& name)
{
	fileName = name;
	CFileHandler file(name, "rMmeb");
	std::string text;
	if (!file.LoadStringData(text))
		throw content_error("file " + name + " not found");
	ParseBuffer(text.data(), text.size());
}

void TdfParser::LoadBuffer(const char* buffer, size_t size)
{
	fileName = "buffer";
	ParseBuffer(buffer, size);
}

void TdfParser::ParseBuffer(const char* buffer, size_t size)
{
	const CTdfVFSScope vfsScope;
	// An empty buffer may come with a null pointer, which neither memchr nor the string
	// constructor may be given.
	const void* nul = (size > 0) ? std::memchr(buffer, '\0', size) : nullptr;
	const size_t length = (nul != nullptr) ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : size;
	const std::string text = (length > 0) ? std::string(buffer, length) : std::string();

	// The text reaches the script as a string value, never as part of Lua source, so no
	// text of a start script can run as Lua.
	const std::string error = scriptRunner.load()(text, rootSection);
	if (!error.empty())
		LOG_L(L_WARNING, "[TdfParser] %s could not be parsed: %s", fileName.c_str(), error.c_str());
}

std::vector<std::string> TdfParser::GetLocationVector(const std::string& location)
{
	std::vector<std::string> components;
	const std::string lower = StringToLower(location);
	size_t begin = 0;
	for (size_t cut = lower.find('\\'); cut != std::string::npos; cut = lower.find('\\', begin)) {
		components.push_back(lower.substr(begin, cut - begin));
		begin = cut + 1;
	}
	// Runs even when nothing follows the last backslash, so the result has at least one component:
	// "" gives {""}, and "A\b\" gives {"a", "b", ""}. Callers rely on that for front() and back().
	components.push_back(lower.substr(begin));
	return components;
}

bool TdfParser::SGetValue(std::string& outValue, const std::string& location) const
{
	const std::vector<std::string> components = GetLocationVector(location);
	// One component names the section and the value in it, so root values stay out of reach.
	const size_t sectionCount = std::max<size_t>(components.size() - 1, 1);

	// For "game\player0\name" two sections are walked and "name" is the key. For "a" the count 0
	// is raised to 1, so section "a" is searched for key "a".
	const TdfSection* section = &rootSection;
	for (size_t i = 0; i < sectionCount; ++i) {
		const std::unique_ptr<TdfSection>* sub = section->sections.try_get(components[i]);
		if (sub == nullptr) {
			outValue = "Section " + JoinPath(components, i + 1) + " missing in file " + fileName;
			return false;
		}
		section = sub->get();
	}

	const std::string& key = components.back();
	const std::string* value = section->values.try_get(key);
	if (value == nullptr) {
		outValue = "Value " + JoinPath(components, sectionCount) + '\\' + key + " missing in file " + fileName;
		return false;
	}
	outValue = *value;
	return true;
}

std::string TdfParser::SGetValueDef(const std::string& defaultValue, const std::string& location) const
{
	std::string value;
	// On failure value holds the error text, so the result flag must decide. A value that is
	// present but empty is returned as empty.
	return SGetValue(value, location) ? value : defaultValue;
}

bool TdfParser::GetValue(bool& outValue, const std::string& location) const
{
	std::string text;
	if (!SGetValue(text, location))
		return false;
	std::istringstream stream(text);
	int number = 0;
	// Failed extraction stores 0, so "true" reads as false while "2" and "-1" read as true.
	stream >> number;
	outValue = (number != 0);
	return true;
}

float3 TdfParser::GetFloat3(const float3& defaultValue, const std::string& location) const
{
	const std::string text = SGetValueDef("", location);
	if (text.empty())
		return defaultValue;
	float3 result(0.0f, 0.0f, 0.0f);
	std::istringstream stream(text);
	// Extraction stops at the first failure and later components keep their initial 0: "5 x 7"
	// gives (5, 0, 0).
	stream >> result.x >> result.y >> result.z;
	return result;
}

const TdfParser::TdfSection* TdfParser::FindSection(const std::vector<std::string>& components,
                                                    std::string& outMissing) const
{
	// With no components the loop is skipped and the root itself is returned, which GetSectionList
	// uses.
	const TdfSection* section = &rootSection;
	for (size_t i = 0; i < components.size(); ++i) {
		const std::unique_ptr<TdfSection>* sub = section->sections.try_get(components[i]);
		if (sub == nullptr) {
			outMissing = JoinPath(components, i + 1);
			return nullptr;
		}
		section = sub->get();
	}
	return section;
}

const TdfParser::TdfSection::ValueMap& TdfParser::GetAllValues(const std::string& location) const
{
	// Static so that the returned reference outlives the call.
	static const TdfSection::ValueMap emptyValues;
	std::string missing;
	const TdfSection* section = FindSection(GetLocationVector(location), missing);
	if (section == nullptr) {
		LOG_L(L_WARNING, "Section %s missing in file %s", missing.c_str(), fileName.c_str());
		return emptyValues;
	}
	return section->values;
}

std::vector<std::string> TdfParser::GetSectionList(const std::string& location) const
{
	std::vector<std::string> components = GetLocationVector(location);
	// An empty location, or one starting with a backslash, means the root here; GetAllValues and
	// SectionExist would look for a subsection with an empty name.
	if (components.front().empty())
		components.clear();

	std::string missing;
	const TdfSection* section = FindSection(components, missing);
	if (section == nullptr) {
		LOG_L(L_WARNING, "Section %s missing in file %s", missing.c_str(), fileName.c_str());
		return {};
	}
	std::vector<std::string> names;
	names.reserve(section->sections.size());
	for (const auto& entry : section->sections)
		names.push_back(entry.first);
	return names;
}

bool TdfParser::SectionExist(const std::string& location) const
{
	std::string missing;
	return FindSection(GetLocationVector(location), missing) != nullptr;
}
