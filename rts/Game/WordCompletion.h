// The dictionary of words the input line completes ("edit_complete"): commands,
// player and AI names, definition names, minimap sub-commands, each limited to
// the first word of a line, to "/give " lines or to "/minimap " lines. One
// instance, `wordCompletion`, filled when a game loads its interface; main
// thread only. Unsynced.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CWordCompletion {
public:
	struct WordProperties {
		bool firstWordOnly = false;
		bool afterGiveOnly = false;
		bool afterMinimapOnly = false;
	};

	/// Empties the dictionary and adds the built-in words, unsorted.
	void Init();
	/// Sorted insert; false for an empty word or one already present.
	bool AddWord(const std::string& word, bool firstWordOnly, bool afterGiveOnly, bool afterMinimapOnly);
	/// Unsorted append; false for an empty word. Sort and Filter afterwards.
	bool AddWordRaw(const std::string& word, bool firstWordOnly, bool afterGiveOnly, bool afterMinimapOnly);
	bool RemoveWord(const std::string& word);
	void Sort();
	/// Keeps one entry per word of the sorted dictionary.
	void Filter();
	/// Extends the last word of the line as far as the candidates agree; the
	/// candidates when more than one remains, else nothing.
	std::vector<std::string> Complete(std::string& line) const;

	const std::vector<std::pair<std::string, WordProperties>>& GetWords() const { return words; }

private:
	std::vector<std::pair<std::string, WordProperties>> words;
};

extern CWordCompletion wordCompletion;
