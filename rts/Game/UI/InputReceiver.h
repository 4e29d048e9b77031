// The base of every screen panel and input consumer of a running game, and the
// one ordered list of them: the front is asked first about keys, presses and
// tooltips and is drawn last, on top. Receivers are owned by whoever made them;
// a destroyed receiver leaves an empty slot until CollectGarbage, so a walk by
// index survives a receiver that deletes itself. Main thread only. Unsynced.
#pragma once

#include <deque>
#include <string>

class CInputReceiver {
public:
	enum Where { FRONT = 0, BACK = 1, UNLISTED = 2 };

	explicit CInputReceiver(Where where = BACK);
	virtual ~CInputReceiver();
	CInputReceiver(const CInputReceiver&) = delete;
	CInputReceiver& operator=(const CInputReceiver&) = delete;

	virtual bool KeyPressed(int keyCode, int scanCode, bool isRepeat);
	virtual bool KeyReleased(int keyCode, int scanCode);
	/// A receiver that takes a press becomes the active receiver until the release.
	virtual bool MousePress(int x, int y, int button);
	virtual void MouseMove(int x, int y, int dx, int dy, int button);
	virtual void MouseRelease(int x, int y, int button);
	virtual bool IsAbove(int x, int y);
	virtual void Draw();
	virtual std::string GetTooltip(int x, int y);

	/// Front first; emptied slots hold null and must be skipped.
	static std::deque<CInputReceiver*>& GetReceivers();
	/// Back to front, so that the front is on top.
	static void DrawReceivers();
	static void CollectGarbage();

	static inline CInputReceiver* activeReceiver = nullptr;
	static inline float guiAlpha = 0.8f;
};
