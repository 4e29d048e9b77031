// The map's drawing as the map it draws knows it: handed to the map by whoever reads
// it (the game's load hands the renderer's), which keeps it until it goes. The drawing
// sits above the simulation; the map tells it when it has been read and when it goes,
// and its water queries ask it whether water is drawn at all. A map read without one
// is drawn by nobody and its water is never void. Main thread only, and the loading
// thread while the map is read.
#pragma once

class CQMFReadMap;

class IMapDrawing {
public:
	/// The map's heights have been read; the caller holds the load lock. May throw: the
	/// map is not made then.
	virtual void MapRead(CQMFReadMap& map) = 0;
	/// The map is going (or its reading failed); its drawing goes first.
	virtual void MapClosing(CQMFReadMap& map) = 0;
	/// Water is not drawn; terrain below 0 shows the void.
	virtual bool VoidWater() const = 0;

protected:
	~IMapDrawing() = default;
};
