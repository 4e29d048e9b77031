// The built-in start menu, a small form until the menus exist: it has nothing
// to offer, says so once and ends the program, so that a start without a
// script, game or menu ends cleanly. Made by the shell, which makes it the
// active controller; main thread only. Unsynced.
#pragma once

#include "Game/GameController.h"

#include <memory>

class ClientSetup;

class SelectMenu : public CGameController {
public:
	explicit SelectMenu(std::shared_ptr<ClientSetup> setup);

	bool Update() override;
	bool Draw() override { return false; }

private:
	std::shared_ptr<ClientSetup> clientSetup;
};
