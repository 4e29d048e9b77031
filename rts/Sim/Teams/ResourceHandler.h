// The registry of resource types by id (metal 0, energy 1 once a game is built),
// with one extraction-spot analyzer per resource and the metal map offered as
// the metal resource's map. One instance for the whole program, reached through
// CResourceHandler::GetInstance(); empty between games. Synced; main thread only.
#pragma once

#include "Sim/Teams/Resource.h"
#include "Sim/Teams/ResourceMapAnalyzer.h"
#include "System/StaticInstance.h"
#include "System/creg/Creg.h"

#include <string>
#include <vector>

class CResourceHandler : public TStaticInstance<CResourceHandler> {
public:
	CR_DECLARE_STRUCT(CResourceHandler)

	// CreateInstance registers the built-in resources when a game is constructed; FreeInstance
	// empties the registry when the game is destroyed.
	void Init() { AddResources(); }
	void Kill();

	/// Metal (from the map's information, when a map is loaded) then energy.
	void AddResources();
	/// Appends the description with a fresh analyzer and returns its id.
	int AddResource(const CResourceDescription& desc);

	/// Null for an id outside the list.
	const CResourceDescription* GetResource(int id) const;
	/// The first resource whose name equals `name` exactly; -1 when none.
	int GetResourceId(const std::string& name) const;
	const CResourceDescription* GetResourceByName(const std::string& name) const;

	/// The metal map's amounts (one byte per metal-map square, rows of hmapx); null for
	/// every other resource and while no metal map is loaded.
	const unsigned char* GetResourceMap(int id) const;
	size_t GetResourceMapSize(int id) const;
	size_t GetResourceMapWidth(int id) const;
	size_t GetResourceMapHeight(int id) const;

	/// Null for an id outside the list; else the resource's analyzer, initialised on first use.
	CResourceMapAnalyzer* GetResourceMapAnalyzer(int id);

	int GetMetalId() const { return metalResourceId; }
	int GetEnergyId() const { return energyResourceId; }

private:
	bool IsValidId(int id) const { return id >= 0 && static_cast<size_t>(id) < resourceDescriptions.size(); }
	void PostLoad() { AddResources(); }

	std::vector<CResourceDescription> resourceDescriptions;
	std::vector<CResourceMapAnalyzer> resourceMapAnalyzers;
	int metalResourceId = -1;
	int energyResourceId = -1;
};
