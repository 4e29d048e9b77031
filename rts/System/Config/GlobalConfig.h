// Engine-wide settings that hot paths read (network transport, game server,
// game loop budget, VFS, Lua setters, selection), copied once from the
// configuration handler at start-up into the one global record. Written on
// the main thread by Init and by two console actions; read from any thread
// afterwards. Unsynced: nothing here may change simulation results.
#pragma once

class GlobalConfig {
public:
	/// Reads every field from the configuration handler, which must exist.
	void Init();

	int networkLossFactor = 0;
	int initialNetworkTimeout = 30;
	int networkTimeout = 120;
	int reconnectTimeout = 15;
	int mtu = 1400;
	int linkOutgoingBandwidth = 65536;
	int linkIncomingSustainedBandwidth = 2;
	int linkIncomingPeakBandwidth = 32;
	int linkIncomingMaxPacketRate = 64;
	int linkIncomingMaxWaitingPackets = 512;
	bool useNetMessageSmoothingBuffer = true;
	/// The writing switch the Lua setters apply around their writes.
	bool luaWritableConfigFile = false;
	bool vfsCacheArchiveFiles = true;
	bool dumpGameStateOnDesync = false;
	/// 0 disabled, 1 players only, 2 players and spectators.
	int teamHighlight = 1;
	float minSimDrawBalance = 0.0f;
	int minDrawFPS = 0;
	/// How far beyond the ground the selection ray reaches, in world units.
	float selectThroughGround = 0.0f;
};

extern GlobalConfig globalConfig;
