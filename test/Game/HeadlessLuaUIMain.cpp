// The headless program with the user interface's and the load screen's Lua handles
// in process, which the headless program itself does not link: the matches that
// check what an interface script does without a window (its orders, its events, the
// rights it is refused) run on it. Everything else is the headless program's.
#include "Game/Run.h"
#include "LuaGameView.h"

#include <memory>

int main(int argc, char** argv)
{
	return Run(argc, argv, std::make_unique<HeadlessAppGraphics>(), std::make_unique<CLuaGameView>());
}
