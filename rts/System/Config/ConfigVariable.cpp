/*
 * Collects pointers to the declared settings' metadata records in one map and prints them as a
 * JSON object. Each CONFIG statement ends in AddMetaData during static initialisation, and the
 * look-up and listing functions then read the same map. For the listing, control goes from
 * OutputMetaDataMap to OutputRecord for each entry, and from there to the helpers that write one
 * field or quote one string. The map stores plain pointers, so a record has to outlive every use
 * of the registry.
 */
#include "System/Config/ConfigVariable.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace {
ConfigVariable::MetaDataMap& Registry()
{
	// Created on first use: declarations run in any order during static
	// initialisation, possibly before this unit's own statics.
	static ConfigVariable::MetaDataMap map;
	return map;
}

std::string Quote(std::string_view text)
{
	// The surrounding quotes are part of the result, so callers insert it as a finished JSON
	// string: say "hi" becomes "say \"hi\"".
	std::string out = "\"";
	for (const char c : text) {
		switch (c) {
		case '\b':
			out += "\\b";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\f':
			out += "\\f";
			break;
		case '\r':
			out += "\\r";
			break;
		case '"':
			out += "\\\"";
			break;
		case '\\':
			out += "\\\\";
			break;
		default:
			out += c;
			break;
		}
	}
	out += '"';
	return out;
}

bool IsBareType(std::string_view type)
{
	// These types print without quotes, as JSON numbers or booleans. Values of the remaining
	// types, unsigned included, are written as JSON strings.
	return type == "bool" || type == "float" || type == "int";
}

void OutputField(std::ostream& out, const char* name, const std::string& value)
{
	// The comma is unconditional, which works only because OutputRecord ends with a field that it
	// writes itself.
	out << "    \"" << name << "\": " << value << ",\n";
}

void OutputValue(std::ostream& out, const ConfigVariableMetaData& data, const char* name,
                 const StringConvertibleOptionalValue& value)
{
	// An unset value leaves no line in the listing, so a reader can tell "no limit declared" from
	// a limit of 0.
	if (!value.isSet)
		return;
	OutputField(out, name, IsBareType(data.type) ? value.ToString() : Quote(value.ToString()));
}

void OutputRecord(std::ostream& out, const ConfigVariableMetaData& data)
{
	out << "  " << Quote(data.key) << ": {\n";
	if (data.declarationFile.isSet)
		OutputField(out, "declarationFile", Quote(data.declarationFile.Get()));
	if (data.declarationLine.isSet)
		OutputField(out, "declarationLine", data.declarationLine.ToString());
	if (data.description.isSet)
		OutputField(out, "description", Quote(data.description.Get()));
	if (data.readOnly.isSet)
		OutputField(out, "readOnly", data.readOnly.ToString());
	if (data.deprecated.isSet)
		OutputField(out, "deprecated", data.deprecated.ToString());
	OutputValue(out, data, "defaultValue", data.GetDefaultValue());
	OutputValue(out, data, "minimumValue", data.GetMinimumValue());
	OutputValue(out, data, "maximumValue", data.GetMaximumValue());
	OutputValue(out, data, "safemodeValue", data.GetSafemodeValue());
	OutputValue(out, data, "headlessValue", data.GetHeadlessValue());
	OutputValue(out, data, "dedicatedValue", data.GetDedicatedValue());
	// The type is present in every record and comes last without a comma, closing the list
	// properly whichever optional fields were skipped.
	out << "    \"type\": " << Quote(data.type) << "\n";
	out << "  }";
}
} // namespace

std::string ConfigDeclarationPath(const char* path)
{
	const std::string_view p(path);
	const size_t slash = p.rfind("/rts/");
	const size_t backslash = p.rfind("\\rts\\");
	size_t pos = std::string_view::npos;
	// With both separator styles present the earlier match is taken, which keeps the longer tail
	// of the path.
	if (slash != std::string_view::npos && backslash != std::string_view::npos)
		pos = std::min(slash, backslash);
	else if (slash != std::string_view::npos)
		pos = slash;
	else
		pos = backslash;

	// A path that already starts with "rts/" has no separator before it, so it finds no match and
	// is returned whole.
	if (pos == std::string_view::npos)
		return std::string(p);
	// Skips the separator itself: in "/build/rts/System/A.cpp" the match is at 6, and the result
	// from 7 on is "rts/System/A.cpp".
	return std::string(p.substr(pos + 1));
}

void ConfigVariable::AddMetaData(const ConfigVariableMetaData* data)
{
	// try_emplace leaves an existing entry untouched, so `it` then points at the earlier record,
	// which the second message needs.
	const auto [it, inserted] = Registry().try_emplace(data->key, data);
	if (inserted)
		return;

	const ConfigVariableMetaData* first = it->second;
	LOG_L(L_ERROR, "%s:%d: Duplicate config variable declaration \"%s\"", data->declarationFile.Get().c_str(),
	      data->declarationLine.Get(), data->key);
	LOG_L(L_ERROR, "%s:%d:   Previously declared here", first->declarationFile.Get().c_str(),
	      first->declarationLine.Get());
}

const ConfigVariableMetaData* ConfigVariable::GetMetaData(const std::string& key)
{
	const MetaDataMap& map = Registry();
	const auto it = map.find(key);
	return (it == map.end()) ? nullptr : it->second;
}

const ConfigVariable::MetaDataMap& ConfigVariable::GetMetaDataMap()
{
	return Registry();
}

void ConfigVariable::OutputMetaDataMap()
{
	OutputMetaDataMap(std::cout, Registry());
	std::cout.flush();
}

void ConfigVariable::OutputMetaDataMap(std::ostream& out, const MetaDataMap& map)
{
	out << "{\n";
	bool first = true;
	for (const auto& [key, data] : map) {
		// The separator goes before every record but the first, so no comma follows the last one.
		// An empty map gives just the two braces.
		if (!first)
			out << ",\n";
		first = false;
		OutputRecord(out, *data);
	}
	out << "\n}\n";
}
