// The base of every screen panel and input consumer of a running game, and the
// one ordered list of them: the front is asked first about keys, presses and
// tooltips and is drawn last, on top. Receivers are owned by whoever made them;
// a destroyed receiver leaves an empty slot until CollectGarbage, so a walk by
// index survives a receiver that deletes itself. Main thread only. Unsynced.
#pragma once

#include "System/Rectangle.h"

#include <deque>
#include <string>

class CInputReceiver;

/// The game view's place and size in window pixels, y of the place counted from the bottom.
struct SReceiverViewGeometry {
	int posX = 0, posY = 0, sizeX = 0, sizeY = 0;
};

/// What the receiver base reaches in the layers above it; they install these while the
/// program starts. Without them no document or Lua widget lies under any pixel and the
/// view has no size.
struct SReceiverDocumentsHooks {
	/// The documents' bridge while the pointer is over one of its documents or captured by
	/// one, else null.
	CInputReceiver* (*underMouse)() = []() -> CInputReceiver* { return nullptr; };
};
struct SInputReceiverHooks {
	/// The LuaUI bridge.
	CInputReceiver* (*luaBridge)() = []() -> CInputReceiver* { return nullptr; };
	SReceiverViewGeometry (*viewGeometry)() = [] { return SReceiverViewGeometry(); };
};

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

	/// Strict on every side: a point on an edge is outside. x and y are view fractions.
	bool InBox(float x, float y, const TRectangle<float>& box) const;

	/// Front first; emptied slots hold null and must be skipped.
	static std::deque<CInputReceiver*>& GetReceivers();
	/// Back to front, so that the front is on top.
	static void DrawReceivers();
	static void CollectGarbage();
	/// The documents, then LuaUI, then the list from the front; null when nobody is there.
	static CInputReceiver* GetReceiverAt(int x, int y);
	/// Window pixels (y from the top) to view fractions, (0, 0) at the view's bottom left;
	/// 0 while the view has no size.
	static float ViewFractionX(int x);
	static float ViewFractionY(int y);

	static inline CInputReceiver* activeReceiver = nullptr;
	static inline float guiAlpha = 0.8f;
};
