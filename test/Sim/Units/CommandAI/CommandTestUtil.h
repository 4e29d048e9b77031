// Helpers of the order tests: loaded package roots freed through the class registry.
#pragma once

#include <memory>

/// A root the package reader made, freed the way the registry made it.
template <typename T> struct SRegistryDelete {
	void operator()(T* p) const { T::creg_class.DeleteInstance(p); }
};
template <typename T> using Loaded = std::unique_ptr<T, SRegistryDelete<T>>;
