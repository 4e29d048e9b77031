// Stand-ins for the map's drawing in the map tests: a drawing a test hands the maps it
// reads, and a listener that hears the grass map's changes on the bus as the grass
// drawer does.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapDrawing.h"
#include "System/Exceptions.h"
#include "System/float3.h"

#include <string>
#include <utility>
#include <vector>

/// Records what each map told it ("read", "closing"), in order, with the map; answers the
/// void-water switch it holds; a read throws while failRead is set.
class CTestMapDrawing final : public IMapDrawing {
public:
	void MapRead(CQMFReadMap& map) override
	{
		told.emplace_back("read", &map);
		if (failRead)
			throw content_error("the drawing failed");
	}
	void MapClosing(CQMFReadMap& map) override { told.emplace_back("closing", &map); }
	bool VoidWater() const override { return voidWater; }

	std::vector<std::pair<std::string, const CQMFReadMap*>> told;
	bool voidWater = false;
	bool failRead = false;
};

/// The grass cells the bus says changed, in order, while it lives.
class CGrassChangeListener final : public CEventClient {
public:
	CGrassChangeListener() : CEventClient("[GrassChangeListener]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	~CGrassChangeListener() override { eventHandler.RemoveClient(this); }
	CGrassChangeListener(const CGrassChangeListener&) = delete;
	CGrassChangeListener& operator=(const CGrassChangeListener&) = delete;

	void GrassChanged(const float3& pos) override { changed.push_back(pos); }

	std::vector<float3> changed;
};
