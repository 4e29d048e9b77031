/*
 * Edits one line of UTF-8 text and tells the game when it is finished. Key presses enter through
 * ConsumePressedKey, which tries the bound actions in turn, and typed characters through
 * SetInputText; both work on inputText and cursorPos, a byte offset that must stay at a character
 * start. Finishing a line clears isWriting but can leave the text in place, and SendPromptInput
 * and SendLabelInput refuse until that has happened. Draw and GetCaret only read this state.
 */
#include "Game/GameControllerTextInput.h"

#include "Game/ConsoleHistory.h"
#include "Records/Keys/KeyCodes.h"
#include "Game/WordCompletion.h"
#include "Net/Protocol/Action.h"
#include "System/Log/ILog.h"
#include "System/Platform/Clipboard.h"
#include "System/UTF8.h"

#include <algorithm>
#include <cmath>
#include <numbers>

GameControllerTextInput gameTextInput;

namespace {
// Only ASCII letters and digits count. The bytes of a multi-byte character act as separators, just
// as spaces and underscores do.
bool IsWordByte(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsEditKeyCode(int keyCode)
{
	constexpr int EditKeys[] = {
	    0x0D, 0x08, 0x7F, CKeyCodes::K(74), CKeyCodes::K(77), CKeyCodes::K(79), CKeyCodes::K(80)};
	return std::find(std::begin(EditKeys), std::end(EditKeys), keyCode) != std::end(EditKeys);
}

/// The byte length of the first character of the text.
int FirstCharBytes(const std::string& text)
{
	int pos = 0;
	utf8::GetNextChar(text, pos, true);
	return pos;
}
} // namespace

bool GameControllerTextInput::ConsumePressedKey(int keyCode, int /*scanCode*/, const std::vector<Action>& actions)
{
	if (!isWriting)
		return false;
	for (const Action& action : actions) {
		// An action that answers false, such as a history command while a label is typed, leaves
		// the turn to the next action bound to the key.
		if (!ProcessKeyPressAction(action))
			continue;
		// The key's character must not also arrive as typed text.
		skipNextChar = keyCodes.IsPrintable(keyCode);
		return true;
	}
	// While the line is open nothing else sees the keys, bound or not.
	return true;
}

bool GameControllerTextInput::ConsumeReleasedKey(int keyCode, int /*scanCode*/) const
{
	if (!isWriting)
		return false;
	// Other releases go on to the caller, although the press of the same key was taken.
	return keyCodes.IsPrintable(keyCode) || IsEditKeyCode(keyCode);
}

bool GameControllerTextInput::ProcessKeyPressAction(const Action& action)
{
	if (action.command == "pastetext")
		return HandlePasteCommand(action.rawline);
	if (action.command.starts_with("edit_"))
		return HandleEditCommand(action.command);
	if (action.command.starts_with("chatswitch"))
		return HandleChatCommand(action.command);
	return false;
}

int GameControllerTextInput::PrevCharStart() const
{
	// A UTF-8 character has at most 4 bytes, so decoding starts that far back and runs forward;
	// the last start before the cursor is the answer. For "aé" with the cursor at 3 it steps 0, 1,
	// 3 and returns 1. At cursor 0 it returns 0.
	int pos = std::max(cursorPos - 4, 0);
	int start = pos;
	while (pos < cursorPos) {
		start = pos;
		int next = pos;
		utf8::GetNextChar(inputText, next, true);
		// Without this exit, a decoder that does not advance would keep the loop running forever.
		if (next == pos)
			break;
		pos = next;
	}
	return start;
}

int GameControllerTextInput::NextCharEnd() const
{
	int pos = cursorPos;
	utf8::GetNextChar(inputText, pos, true);
	return pos;
}

void GameControllerTextInput::InsertAtCursor(const std::string& text)
{
	// cursorPos is a public field, and std::string::insert throws for a position beyond the end.
	cursorPos = std::clamp(cursorPos, 0, static_cast<int>(inputText.size()));
	inputText.insert(static_cast<size_t>(cursorPos), text);
	cursorPos += static_cast<int>(text.size());
}

void GameControllerTextInput::StopTextInput() const
{
	// Calling an empty std::function throws, so each hook is tested before use.
	if (hooks.stopTextInput)
		hooks.stopTextInput();
}

bool GameControllerTextInput::HandleEditCommand(const std::string& command)
{
	const int length = static_cast<int>(inputText.size());
	if (command == "edit_home") {
		cursorPos = 0;
	} else if (command == "edit_end") {
		cursorPos = length;
	} else if (command == "edit_prev_char") {
		cursorPos = PrevCharStart();
	} else if (command == "edit_next_char") {
		cursorPos = NextCharEnd();
	} else if (command == "edit_prev_word") {
		// Skips separators first, then the word itself. Both word commands stop beside an ASCII
		// letter or digit or at an end of the line, so they never leave the cursor inside a
		// multi-byte character. In "say héllo" (10 bytes), going back from the end stops at 7,
		// right after the é.
		while (cursorPos > 0 && !IsWordByte(inputText[cursorPos - 1]))
			--cursorPos;
		while (cursorPos > 0 && IsWordByte(inputText[cursorPos - 1]))
			--cursorPos;
	} else if (command == "edit_next_word") {
		while (cursorPos < length && !IsWordByte(inputText[cursorPos]))
			++cursorPos;
		while (cursorPos < length && IsWordByte(inputText[cursorPos]))
			++cursorPos;
	} else if (command == "edit_backspace") {
		if (length > 0 && cursorPos > 0) {
			// The start is found before the erase, because PrevCharStart reads both the text and
			// the old cursor.
			const int start = PrevCharStart();
			inputText.erase(static_cast<size_t>(start), static_cast<size_t>(cursorPos - start));
			cursorPos = start;
		}
	} else if (command == "edit_delete") {
		if (length > 0 && cursorPos < length)
			inputText.erase(static_cast<size_t>(cursorPos), static_cast<size_t>(NextCharEnd() - cursorPos));
	} else if (command == "edit_complete") {
		// Only the text before the cursor is completed. The tail is put back behind it, and the
		// cursor lands where the completed part ends.
		std::string head = inputText.substr(0, static_cast<size_t>(cursorPos));
		const std::string tail = inputText.substr(static_cast<size_t>(cursorPos));
		const std::vector<std::string> candidates = wordCompletion.Complete(head);
		inputText = head + tail;
		cursorPos = static_cast<int>(head.size());
		if (!candidates.empty()) {
			std::string listing;
			for (const std::string& candidate : candidates)
				listing += "  " + candidate;
			LOG_L(L_NOTICE, "%s", listing.c_str());
		}
	} else if (command == "edit_prev_line" || command == "edit_next_line") {
		// Map labels have no history; false marks the command as not handled.
		if (!isPromptMode)
			return false;
		inputText = (command == "edit_prev_line") ? gameConsoleHistory.PrevLine(inputText)
		                                          : gameConsoleHistory.NextLine(inputText);
		cursorPos = static_cast<int>(inputText.size());
	} else if (command == "edit_return") {
		FinishLine();
	} else if (command == "edit_escape") {
		AbandonLine();
	} else {
		return false;
	}
	return true;
}

void GameControllerTextInput::FinishLine()
{
	cursorPos = 0;
	isWriting = false;
	if (isPromptMode) {
		// The destination prefix is cut before the line is tried as a command, so "a:/x" is tried
		// as "/x".
		const std::string line = HasChatDestinationPrefix(inputText) ? inputText.substr(2) : inputText;
		// A line that ran as a command is recorded and cleared here, so SendPromptInput finds
		// nothing to send. Otherwise text and isPromptMode stay set, which is how the line waits
		// for CGame::SendInputLine to send and record it.
		if (hooks.processCommandText && hooks.processCommandText(line)) {
			gameConsoleHistory.AddLine(line);
			isPromptMode = false;
			inputText.clear();
			cursorPos = 0;
		}
	}
	StopTextInput();
}

void GameControllerTextInput::AbandonLine()
{
	const bool waitingForLabel = hooks.isWaitingForLabel && hooks.isWaitingForLabel();
	if (!isPromptMode && !waitingForLabel) {
		StopTextInput();
		return;
	}
	// An abandoned prompt can still be recalled from the history; an abandoned label is dropped.
	if (isPromptMode)
		gameConsoleHistory.AddLine(inputText);
	isWriting = false;
	isPromptMode = false;
	inputText.clear();
	cursorPos = 0;
	if (hooks.clearWaitingForLabel)
		hooks.clearWaitingForLabel();
	StopTextInput();
}

bool GameControllerTextInput::HandleChatCommand(const std::string& command)
{
	const auto dropPrefix = [this] {
		inputText.erase(0, 2);
		// A cursor inside the prefix, at 1, goes to 0 instead of turning negative.
		cursorPos = std::max(cursorPos - 2, 0);
		inputPrefix.clear();
	};
	const auto startsWith = [this](char lower) {
		// In ASCII a capital lies 32 below its small letter, so 'a' (97) also matches 'A' (65).
		return inputText.size() >= 2 && inputText[1] == ':' && (inputText[0] == lower || inputText[0] == lower - 32);
	};
	// The line carries at most one prefix, and the cursor moves with its text. "hello" with the
	// cursor at 5 becomes "a:hello" at 7 on chatswitchally. The same command again takes the
	// prefix off, while chatswitchspec swaps the letter in place and leaves the cursor at 7.
	const auto switchTo = [&](char own, char other) {
		if (startsWith(own)) {
			dropPrefix();
		} else if (startsWith(other)) {
			inputText[0] = own;
			inputPrefix = std::string(1, own) + ":";
		} else {
			inputText.insert(0, std::string(1, own) + ":");
			cursorPos += 2;
			inputPrefix = std::string(1, own) + ":";
		}
	};

	if (command == "chatswitchall") {
		// Not a toggle: repeating it on a line without a prefix changes nothing.
		if (HasChatDestinationPrefix(inputText)) {
			inputText.erase(0, 2);
			cursorPos = std::max(cursorPos - 2, 0);
		}
		inputPrefix.clear();
	} else if (command == "chatswitchally") {
		switchTo('a', 's');
	} else if (command == "chatswitchspec") {
		switchTo('s', 'a');
	} else {
		return false;
	}
	return true;
}

bool GameControllerTextInput::HandlePasteCommand(const std::string& rawLine)
{
	// The line is "pastetext " and the text; what the first ten bytes say is not looked at.
	constexpr size_t CommandBytes = 10;
	// "pastetext hi" has 12 bytes and inserts "hi"; a bare "pastetext", with or without its space,
	// falls back to the clipboard.
	if (rawLine.size() <= CommandBytes) {
		PasteClipboard();
		return true;
	}
	InsertAtCursor(rawLine.substr(CommandBytes));
	return true;
}

bool GameControllerTextInput::CheckHandlePasteCommand(const std::string& rawLine)
{
	// HandlePasteCommand does not look at isWriting itself, so callers outside the key path need
	// this check.
	return isWriting && HandlePasteCommand(rawLine);
}

void GameControllerTextInput::PasteClipboard()
{
	InsertAtCursor(hooks.clipboardContents ? hooks.clipboardContents() : CClipboard().GetContents());
}

bool GameControllerTextInput::SetInputText(const std::string& utf8Text)
{
	if (!isWriting)
		return false;
	// The flag stays until the key's release: the application clears it then.
	const std::string text = skipNextChar ? utf8Text.substr(static_cast<size_t>(FirstCharBytes(utf8Text))) : utf8Text;
	InsertAtCursor(text);
	// The composition is drawn after inputText without being part of it; left in place, it would
	// show beside the text just inserted.
	compositionText.clear();
	compositionLength = 0;
	return false;
}

bool GameControllerTextInput::SendPromptInput()
{
	// The text stays until the caller clears it, and another call would shorten "///" once more,
	// so a true answer must be followed by closing the line.
	if (isWriting || !isPromptMode)
		return false;
	const size_t prefixBytes = HasChatDestinationPrefix(inputText) ? 2 : 0;
	// A doubled slash sends chat that begins with one.
	if (inputText.compare(prefixBytes, 2, "//") == 0)
		inputText.erase(prefixBytes, 1);
	return true;
}

bool GameControllerTextInput::SendLabelInput()
{
	// Whether a label is wanted at all is not checked here; the caller must ask isWaitingForLabel
	// first.
	if (isWriting)
		return false;
	// Cut at a character start: a split character would reach every player as a broken one.
	size_t bytes = std::min(inputText.size(), MaxLabelBytes);
	// Bytes of the form 10xxxxxx continue a character. If an é occupies bytes 199 and 200, the cut
	// moves from 200 back to 199 and drops it whole. Text within the limit fails the size test and
	// keeps its length.
	while (bytes > 0 && bytes < inputText.size() && (static_cast<unsigned char>(inputText[bytes]) & 0xC0) == 0x80)
		--bytes;
	inputText.resize(bytes);
	if (hooks.sendWaitingInput)
		hooks.sendWaitingInput(inputText);
	return true;
}

void GameControllerTextInput::ViewResize()
{
	const std::pair<int, int> view = hooks.viewSize ? hooks.viewSize() : std::pair<int, int>{0, 0};
	const float viewX = static_cast<float>(view.first);
	const float viewY = static_cast<float>(view.second);
	textInputRect.x = static_cast<int>(viewX * inputPosX);
	// inputPosY counts up from the bottom, while the rectangle counts down from the top. In a 1920
	// by 1080 view the defaults give x 499, y 291, w 38 and h 30.
	textInputRect.y = static_cast<int>((1.0f - inputPosY) * viewY);
	textInputRect.w = static_cast<int>(viewX * inputSizeX);
	textInputRect.h = static_cast<int>(viewY * inputSizeY);
	if (hooks.setTextInputRect)
		hooks.setTextInputRect(textInputRect.x, textInputRect.y, textInputRect.w, textInputRect.h);
}

void GameControllerTextInput::Draw() const
{
	if (!isWriting || hooks.painter == nullptr)
		return;
	const std::pair<int, int> view = hooks.viewSize ? hooks.viewSize() : std::pair<int, int>{0, 0};
	// A minimised window has no pixels to place the caret by.
	if (view.first <= 0 || view.second <= 0)
		return;
	IPainter& painter = *hooks.painter;
	const SCaret caret = GetCaret(painter, view.first, view.second, painter.ClockMs());
	const float a = caret.brightness;
	// First, so that the character at the cursor is printed over its block.
	painter.FillBlock(caret, {a, a, a, 0.75f});
	painter.PrintText(promptText + inputText + compositionText, inputPosX, inputPosY,
	                  static_cast<float>(painter.GetSize()), GetTextColor());
}

float4 GameControllerTextInput::GetTextColor() const
{
	if (!HasChatDestinationPrefix(inputText))
		return defColor;
	// Index 0 may be read because the prefix test has already ruled out an empty line.
	return (inputText[0] == 'a' || inputText[0] == 'A') ? allyColor : specColor;
}

float GameControllerTextInput::CaretBrightness(float clockMs)
{
	constexpr float Pi = std::numbers::pi_v<float>;
	constexpr float TwoPi = 2.0f * Pi;
	float t = clockMs * 0.015f;
	// Keeps the remainder of whole turns, then mirrors it around a quarter turn, because the
	// parabola below fits a sine only from -Pi to Pi.
	t -= std::trunc(t / TwoPi) * TwoPi;
	if (t > Pi / 2.0f)
		t = Pi - t;
	else if (t < -Pi / 2.0f)
		t = -Pi - t;
	// The parabola and its correction: close to a sine, and the same on every machine.
	float sine = (4.0f / Pi) * t - (4.0f / (Pi * Pi)) * t * std::fabs(t);
	// At t = Pi/6 the parabola gives 0.556 and this brings it to 0.5, the true sine, for a
	// brightness of 0.75. At 0 and at Pi/2 it changes nothing.
	sine += 0.225f * (sine * std::fabs(sine) - sine);
	return (sine + 1.0f) * 0.5f;
}

GameControllerTextInput::SCaret GameControllerTextInput::GetCaret(const IFontMetrics& font, int viewSizeX,
                                                                  int viewSizeY, float clockMs) const
{
	const float size = static_cast<float>(font.GetSize());
	const std::string text = promptText + inputText + compositionText;
	const int caretPos = cursorPos + compositionLength;
	const std::string typed = inputText + compositionText;
	// A copy, because GetNextChar takes the position by reference and caretPos is needed again
	// below.
	int pos = caretPos;
	char32_t c = utf8::GetNextChar(typed, pos, false);
	// With no character under the caret, at the end of the line, the block takes the width of a
	// space.
	if (c == 0)
		c = U' ';
	const std::string head = text.substr(0, std::min(promptText.size() + static_cast<size_t>(caretPos), text.size()));

	const float pixelX = 1.0f / static_cast<float>(viewSizeX);
	const float pixelY = 1.0f / static_cast<float>(viewSizeY);
	// Font widths times the size are pixels, and pixelX scales them to the view: size 20 and a
	// head width of 3 make 60 pixels, or 0.03125 of a 1920 pixel view.
	const float x = inputPosX + size * font.GetTextWidth(head) * pixelX;
	const float w = size * font.GetCharacterWidth(c) * pixelX;
	const float h = size * font.GetLineHeight() * pixelY;
	return {x, inputPosY, x + w, inputPosY + h, CaretBrightness(clockMs)};
}
