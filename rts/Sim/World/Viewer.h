// Whose eyes an unsynced question about the world is answered for: the ally team
// whose sight and radar it uses, and whether it sees everything (a spectator's
// full view). The simulation keeps no viewer of its own and never asks who the
// local player is: the caller above it, which knows, passes one. A plain value;
// any thread.
#pragma once

struct SViewer {
	/// -1 for none: such a viewer sees only what is visible to everyone.
	int allyTeam = -1;
	bool fullView = false;

	bool operator==(const SViewer&) const = default;
};
