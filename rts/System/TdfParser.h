// A text in the bracketed TDF format (start scripts, setup texts) held as a tree
// of sections with lower-case names, queried by backslash-separated paths, edited
// and written back. The engine does not tokenize the text: the base content's
// parsing script does, run by the Lua data parser, which installs itself here as
// the script runner. A parser and its sections belong to one thread at a time;
// const lookups do not change them. Unsynced (the simulation reads copies).
#pragma once

#include "System/HashMap.h"
#include "System/float3.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

class TdfParser {
public:
	struct TdfSection {
		using SectionMap = emilib::HashMap<std::string, std::unique_ptr<TdfSection>>;
		using ValueMap = emilib::HashMap<std::string, std::string>;

		TdfSection() = default;
		TdfSection(const TdfSection&) = delete;
		TdfSection& operator=(const TdfSection&) = delete;

		/// The subsection of the lower-cased name, created empty when missing; owned by this section.
		TdfSection* construct_subsection(const std::string& name);
		/// Sets the value of the lower-cased key, replacing an old one.
		void add_name_value(const std::string& key, const std::string& value);
		/// Stores the value's default stream text (integers in decimal).
		template <typename T> void AddPair(const std::string& key, const T& value)
		{
			std::ostringstream text;
			text << value;
			add_name_value(key, text.str());
		}
		/// caseSensitive: erases the value stored under exactly this key (stored keys are lower
		/// case); otherwise every value whose key equals it ignoring case. Subsections stay.
		/// True when a value was erased.
		bool remove(const std::string& key, bool caseSensitive = true);
		/// Subsections first ("[name]\n{\n" ... "}\n"), then "key=value;\n" lines, in map order.
		void print(std::ostream& out) const;

		/// Keyed by lower-case name.
		SectionMap sections;
		/// Keyed by lower-case key; values keep their text.
		ValueMap values;
	};

	/// Runs the parsing script over the text and adds what it returns to root. Returns the
	/// script's error text, empty when the text parsed; throws content_error for a result
	/// it cannot convert. Called with the VFS lock held.
	using ScriptRunner = std::string (*)(const std::string& text, TdfSection& root);
	/// Installed by the Lua data parser while the program starts; any thread. Returns the
	/// runner it replaces.
	static ScriptRunner SetScriptRunner(ScriptRunner runner);

	TdfParser() = default;
	/// Throws content_error when no file of that name is found ("rMmeb").
	explicit TdfParser(const std::string& fileName);
	/// Parses size bytes of the buffer, or up to its first NUL byte; the file name is "buffer".
	TdfParser(const char* buffer, size_t size);
	virtual ~TdfParser() = default;
	TdfParser(const TdfParser&) = delete;
	TdfParser& operator=(const TdfParser&) = delete;

	/// Adds the file's sections to the tree (raw files, then the game, map, menu and base
	/// archives). Throws content_error "file <name> not found"; the tree is then unchanged.
	void LoadFile(const std::string& fileName);
	void LoadBuffer(const char* buffer, size_t size);
	/// Adds the text's sections to the tree; values the text names again are replaced. A text
	/// the script rejects adds nothing and logs the script's reason (never a value).
	void ParseBuffer(const char* buffer, size_t size);
	void print(std::ostream& out) const { rootSection.print(out); }

	/// The lower-cased location cut at every backslash; empty components are kept.
	static std::vector<std::string> GetLocationVector(const std::string& location);

	/// True with the value; false with the reason ("Section x missing in file y", "Value x\y
	/// missing in file y") in outValue. A one-component location "a" names the value a in
	/// the section a; values of the root are never found.
	bool SGetValue(std::string& outValue, const std::string& location) const;
	/// The value, or defaultValue when SGetValue fails.
	std::string SGetValueDef(const std::string& defaultValue, const std::string& location) const;

	/// When found, reads the text into outValue by stream extraction; else leaves it untouched.
	template <typename T> bool GetValue(T& outValue, const std::string& location) const
	{
		std::string text;
		if (!SGetValue(text, location))
			return false;
		std::istringstream stream(text);
		stream >> outValue;
		return true;
	}
	/// The text read as a decimal integer; true when that integer is not 0 (text that is no
	/// number reads as false).
	bool GetValue(bool& outValue, const std::string& location) const;
	/// Reads the value, or defaultText when it is missing, by stream extraction (a bool in
	/// numeric form: 0 false, any other number true, no number false).
	template <typename T> void GetDef(T& outValue, const std::string& defaultText, const std::string& location) const
	{
		std::istringstream stream(SGetValueDef(defaultText, location));
		stream >> outValue;
	}
	/// As GetValue, with defaultValue stored when the value is missing.
	template <typename T> void GetTDef(T& outValue, const T& defaultValue, const std::string& location) const
	{
		if (!GetValue(outValue, location))
			outValue = defaultValue;
	}
	/// Up to three blank-separated numbers (missing or unreadable ones are 0); defaultValue
	/// when the value is missing or empty.
	float3 GetFloat3(const float3& defaultValue, const std::string& location) const;

	/// The values of the section the location names (every component a section); a shared
	/// empty map, after a warning, when there is none.
	const TdfSection::ValueMap& GetAllValues(const std::string& location) const;
	/// The subsection names of the section at the location (the root's when its first
	/// component is empty); empty, after a warning, when there is none.
	std::vector<std::string> GetSectionList(const std::string& location) const;
	bool SectionExist(const std::string& location) const;

	TdfSection* GetRootSection() { return &rootSection; }
	const TdfSection* GetRootSection() const { return &rootSection; }

private:
	/// The section the components name below the root; null, with the path up to the first
	/// missing component in outMissing, when one is missing.
	const TdfSection* FindSection(const std::vector<std::string>& components, std::string& outMissing) const;

	TdfSection rootSection;
	/// The file read, or "buffer"; only for messages.
	std::string fileName;
};
