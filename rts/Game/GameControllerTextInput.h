// The running game's one text input line: a chat or console prompt ("Say: ")
// or a map label ("Label: "), with its cursor, the composition text of an input
// method, its history and completion commands, and the pixel rectangle handed
// to the platform's text input. The line never sends anything: the game polls
// SendPromptInput and SendLabelInput. Window, clipboard, command and map-label
// services are reached through hooks the game installs (none in a test or the
// headless program). One instance, `gameTextInput`; main thread only. Unsynced.
#pragma once

#include "System/float4.h"

#include <functional>
#include <string>
#include <vector>

class Action;

class GameControllerTextInput {
public:
	class IPainter;
	struct SHooks {
		/// CGame::ProcessCommandText: whether the line ran as a command.
		std::function<bool(const std::string&)> processCommandText;
		std::function<void()> startTextInput;
		std::function<void()> stopTextInput;
		std::function<void(int x, int y, int w, int h)> setTextInputRect;
		/// The text a paste inserts; the system clipboard's when unset.
		std::function<std::string()> clipboardContents;
		/// The map drawer waits for the label of a point.
		std::function<bool()> isWaitingForLabel;
		std::function<void()> clearWaitingForLabel;
		/// Sends the label and ends the map drawer's wait.
		std::function<void(const std::string&)> sendWaitingInput;
		/// The view's size in pixels.
		std::function<std::pair<int, int>()> viewSize;
		/// Draws for the line; none in the headless program, where the line draws nothing.
		IPainter* painter = nullptr;
	};
	/// Widths and heights in units of the font size, as the game's font reports them.
	class IFontMetrics {
	public:
		virtual ~IFontMetrics() = default;
		virtual int GetSize() const = 0;
		virtual float GetTextWidth(const std::string& text) const = 0;
		virtual float GetCharacterWidth(char32_t c) const = 0;
		virtual float GetLineHeight() const = 0;
	};
	/// The caret block in normalised view coordinates (y up) and its grey level.
	struct SCaret {
		float x1, y1, x2, y2;
		float brightness;
	};
	/// What drawing the line takes, in the normalised coordinates of the screen pass (0 to 1
	/// across the view, y up): the game's font and its metrics, a filled block and the clock.
	class IPainter : public IFontMetrics {
	public:
		/// With 2D texturing off.
		virtual void FillBlock(const SCaret& block, const float4& color) = 0;
		/// One batch of the font at its bottom-left corner (descender aligned); both of the
		/// font's colours are none again afterwards.
		virtual void PrintText(const std::string& text, float x, float y, float size, const float4& color) = 0;
		/// The engine clock since the start, in milliseconds.
		virtual float ClockMs() const = 0;
	};
	struct SRect {
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
		bool operator==(const SRect&) const = default;
	};

	static constexpr float4 defColor = {1.0f, 1.0f, 1.0f, 1.0f};
	static constexpr float4 allyColor = {0.5f, 1.0f, 0.5f, 1.0f};
	static constexpr float4 specColor = {1.0f, 1.0f, 0.5f, 1.0f};
	/// Map labels are sent cut to this many bytes.
	static constexpr size_t MaxLabelBytes = 200;

	/// While writing, every press is taken; the first line command among the actions runs.
	bool ConsumePressedKey(int keyCode, int scanCode, const std::vector<Action>& actions);
	/// While writing, the releases of keys that type or edit are taken.
	bool ConsumeReleasedKey(int keyCode, int scanCode) const;
	bool ProcessKeyPressAction(const Action& action);
	bool HandleEditCommand(const std::string& command);
	bool HandleChatCommand(const std::string& command);
	/// "pastetext" with its text, or the clipboard without one.
	bool HandlePasteCommand(const std::string& rawLine);
	bool CheckHandlePasteCommand(const std::string& rawLine);
	void PasteClipboard();
	/// Inserts typed text at the cursor while writing; always false.
	bool SetInputText(const std::string& utf8Text);
	/// Whether a finished chat line waits to be sent; a leading "//" becomes "/".
	bool SendPromptInput();
	/// Sends a finished map label (its first 200 bytes); whether one was sent.
	bool SendLabelInput();
	/// Recomputes the platform's text-input rectangle from the geometry.
	void ViewResize();
	/// While writing: the caret block under the character at the cursor, then the prompt,
	/// the text and the composition over it, in the colour of the chat destination.
	void Draw() const;

	/// The colour of the text: by its chat destination.
	float4 GetTextColor() const;
	/// The block drawn under the character at the cursor, pulsing with the clock.
	SCaret GetCaret(const IFontMetrics& font, int viewSizeX, int viewSizeY, float clockMs) const;
	/// The caret's grey level at a time: a sine of period about 419 ms from 0 to 1.
	static float CaretBrightness(float clockMs);

	int cursorPos = 0;
	int compositionLength = 0;
	float inputPosX = 0.26f;
	float inputPosY = 0.73f;
	float inputSizeX = 0.02f;
	float inputSizeY = 0.028f;
	bool isWriting = false;
	bool isPromptMode = false;
	bool skipNextChar = false;
	SRect textInputRect;
	std::string inputText;
	std::string inputPrefix;
	std::string promptText;
	std::string compositionText;

	SHooks hooks;

private:
	int PrevCharStart() const;
	int NextCharEnd() const;
	void InsertAtCursor(const std::string& text);
	void FinishLine();
	void AbandonLine();
	void StopTextInput() const;
};

extern GameControllerTextInput gameTextInput;
