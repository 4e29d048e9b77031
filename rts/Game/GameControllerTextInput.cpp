#include "Game/GameControllerTextInput.h"

#include <algorithm>

GameControllerTextInput gameTextInput;

bool GameControllerTextInput::SetInputText(const std::string& text)
{
	if (!userChatting)
		return false;
	writingPos = std::min(writingPos, userInput.size());
	userInput.insert(writingPos, text);
	writingPos += text.size();
	return true;
}

void GameControllerTextInput::SetEditText(const std::string& text)
{
	editText = text;
	editTextPos = text.size();
}
