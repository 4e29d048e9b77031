// The game server's fixed message texts (printf formats), which players, the
// autohost and logs read. Constants; any thread.
#pragma once

namespace ServerTexts {
inline constexpr const char* ServerStart = "Server started on port %d";
inline constexpr const char* PlayingDemo = "Opening demofile %s";
inline constexpr const char* ConnectAutohost = "Connecting to autohost on port %d";
inline constexpr const char* ConnectAutohostFailed = "Failed connecting to autohost on IP %s, port %d";
inline constexpr const char* DemoStart = "Beginning demo playback";
inline constexpr const char* DemoEnd = "End of demo reached";
inline constexpr const char* GameEnd = "Game has ended";
/// What a rejoin held while the game ended is told: the winning ally teams, or "none".
inline constexpr const char* GameEndedWhileHeld = "Game has ended while the rejoin waited (winning ally teams: %s)";
inline constexpr const char* NoClientsExit = "No clients connected, shutting down server";
inline constexpr const char* NoSyncResponse = "Error: Player %s did not send sync checksum for frame %d";
inline constexpr const char* SyncError = "Sync error for %s in frame %d (got %x, correct is %x)";
inline constexpr const char* NoSyncCheck = "Warning: Sync checking disabled!";
inline constexpr const char* ConnectionReject = "Connection attempt rejected from %s: %s";
inline constexpr const char* WrongPlayer = "Got message %d from %d claiming to be from %d";
inline constexpr const char* PlayerJoined = "%s %s finished loading and is now ingame";
inline constexpr const char* PlayerLeft = "%s %s left the game: %s";
inline constexpr const char* PlayerResigned = "Player %s resigned from the game: %s";
inline constexpr const char* NoStartposChange = "%s tried to change his startposition illegally";
inline constexpr const char* NoHelperAI = "%s (%d) is using a helper AI illegally";
inline constexpr const char* NoTeamChange = "%s (%d) tried to change to non-existent team %d";
inline constexpr const char* NoAICreated = "%s (%d) tried to control team %i with an AI illegally";
inline constexpr const char* NoAIChangeState =
    "%s (%d) tried to change the state of an AI (%i) controlling team %i to state %i illegally";
inline constexpr const char* UnknownTeammsg = "Unknown action in NETMSG_TEAM (%d) from player %d";
inline constexpr const char* UnknownNetmsg = "Unhandled net msg (%d) in server from %d";
inline constexpr const char* CommandNotAllowed = "Player %d is not allowed to execute command %s";
inline constexpr const char* TooManyAttempts =
    "too many connection attempts from this address, try again in a few seconds";
/// What a client of another version is told: its version, then the host's.
inline constexpr const char* VersionRefused = "your version %s, the host's %s";
inline constexpr const char* ControlCharactersInName = "User name contains control characters";
/// A rejoin waits while the slot's old link has not yet fallen silent: the name, then the seconds.
inline constexpr const char* RejoinHeld =
    "%s is still connected: the rejoin waits until the old connection has been silent for %d seconds";
inline constexpr const char* TooManyJoining = "Too many spectators are joining, try again in a few seconds";
inline constexpr const char* UnnamedPlayerName = "UnnamedPlayer";
inline constexpr const char* UncontrolledPlayerName = "Uncontrolled";
} // namespace ServerTexts
