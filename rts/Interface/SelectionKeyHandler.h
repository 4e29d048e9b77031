// The select language of the "select" action: a source of candidate units, a
// chain of named filters and a conclusion that adds some or all of what is
// left to the local selection ("AllMap+_Builder_Idle+_ClearSelection_SelectOne+").
// Only the local selection changes; nothing is sent from here. One instance,
// built on first use (SelectionKeys()). Main thread only. Unsynced.
#pragma once

#include <string>
#include <vector>

class CUnit;

class CSelectionKeyHandler {
public:
	/// Runs one command; an unknown source or filter word is logged and changes nothing.
	void DoSelection(std::string command);

	/// The text up to the first "_" or "+", which is taken off the text.
	static std::string ReadToken(std::string& text);
	/// The first character of the text (empty for an empty text), which is taken off.
	static std::string ReadDelimiter(std::string& text);

	/// The rotating start of SelectOne, SelectNum and SelectPart; kept between commands.
	int selectNumber = 0;

private:
	/// The filter chain up to its closing "+"; false after an unknown filter word.
	bool ApplyFilters(std::string& s);
	void Conclude(std::string& s);
	/// Adds n candidates from selectNumber on, wrapping round the list.
	void SelectNumber(long long n);

	std::vector<CUnit*> selection;
};

CSelectionKeyHandler& SelectionKeys();
