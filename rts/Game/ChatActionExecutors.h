// The unsynced chat and console actions: saying things in public or to one
// player, logging, settings, opening and feeding the input line, raw messages
// to the host and the command help. Registered by the unsynced registry's
// defaults; run on the main thread. Unsynced.
#pragma once

class UnsyncedGameCommands;

/// The runs of the registry's order: "Say", "W", "WByNum", "Echo", "TSet", "Set"; the four
/// "Chat" actions; "PasteText", "BufferText", "InputTextGeo"; "Send"; "CommandList", "CommandHelp".
enum class EChatGroup { Say, Chat, Text, Send, Listing };
void AddChatActionExecutors(UnsyncedGameCommands& commands, EChatGroup group);
