// The running game's chat and console input line in its small form: whether
// it is active, its text with the cursor, the composition text of an input
// method and its geometry relative to the view. Drawing it, the history and the
// prompt and label sending come with the interface. One instance,
// `gameTextInput`; main thread only. Unsynced.
#pragma once

#include <cstddef>
#include <string>

class GameControllerTextInput {
public:
	/// Inserts the text at the cursor while the line is active; whether it took the text.
	bool SetInputText(const std::string& text);
	/// The line's editing (composition) text and its byte length as the editing position.
	void SetEditText(const std::string& text);
	/// Recomputes the line's rectangle from its relative geometry (nothing to do without a view).
	void ViewResize() { ++viewResizes; }

	bool userChatting = false;
	std::string userInput;
	std::size_t writingPos = 0;
	std::string editText;
	std::size_t editTextPos = 0;

	/// Position and size relative to the view.
	float inputTextPosX = 0.26f;
	float inputTextPosY = 0.73f;
	float inputTextSizeX = 0.02f;
	float inputTextSizeY = 0.028f;
	int viewResizes = 0;
};

extern GameControllerTextInput gameTextInput;
