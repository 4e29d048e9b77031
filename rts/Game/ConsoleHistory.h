// The lines entered into the game's input line (chat and commands), oldest
// first, for stepping back and forth through them. Lines are kept without their
// chat destination prefix; the prefix of the line being edited stays in front
// of a recalled line. One instance, `gameConsoleHistory`; main thread only.
// Unsynced.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class CConsoleHistory {
public:
	static constexpr size_t MaxLines = 256;

	/// One empty line, with the position behind it.
	void Init();
	/// Behind the newest line, as when a new line is being typed.
	void ResetPosition() { position = lines.size(); }
	/// Stores the line as it is; false for an empty line or a repeat of the newest.
	bool AddLineRaw(const std::string& line);
	/// As AddLineRaw, without a chat destination prefix.
	bool AddLine(const std::string& line);
	/// One step towards older lines from the line being edited; the new text of the line.
	std::string PrevLine(const std::string& current);
	/// One step towards newer lines; the new text of the line.
	std::string NextLine(const std::string& current);

	const std::deque<std::string>& GetLines() const { return lines; }
	size_t GetPosition() const { return position; }

private:
	std::deque<std::string> lines;
	size_t position = 0;
};

extern CConsoleHistory gameConsoleHistory;

/// Whether the text starts with a chat destination: "a:" or "A:" (allies), "s:" or "S:" (spectators).
bool HasChatDestinationPrefix(const std::string& text);
