// The controller the main loop drives each pass: the menu, the pre-game or
// the game. One is active at a time (`activeController`, which does not own
// it); the loop and the event handler call it on the main thread only.
// Unsynced.
#pragma once

#include <string>

class CGameController {
public:
	/// Clears activeController when it names this controller.
	virtual ~CGameController();

	/// Whether a frame was drawn (and is worth presenting).
	virtual bool Draw() { return true; }
	/// False ends the program.
	virtual bool Update() { return true; }

	virtual int KeyPressed(int /*keyCode*/, int /*scanCode*/, bool /*isRepeat*/) { return 0; }
	virtual int KeyReleased(int /*keyCode*/, int /*scanCode*/) { return 0; }
	virtual bool KeyMapChanged() { return true; }
	virtual bool TextInput(const std::string& /*utf8Text*/) { return false; }
	virtual bool TextEditing(const std::string& /*utf8Text*/, unsigned int /*start*/, unsigned int /*length*/)
	{
		return false;
	}
	virtual void ResizeEvent() {}
	virtual bool MousePress(int /*x*/, int /*y*/, int /*button*/) { return false; }
	virtual bool MouseRelease(int /*x*/, int /*y*/, int /*button*/) { return false; }
};

/// Null while no controller runs (before start-up and during a reload).
extern CGameController* activeController;
