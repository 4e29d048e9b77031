// A record of function pointers through which a lower layer reaches a higher one:
// the lower layer declares the record with do-nothing defaults and calls it, the
// higher one installs its own while the program starts. One slot per record type,
// constant-initialised, so a call made before any installation (or in a program
// without the higher layer) meets the defaults.
#pragma once

namespace installed_hooks_detail {
template <typename Hooks> inline constinit Hooks slot{};
} // namespace installed_hooks_detail

/// A test that installs its double puts back what it found.
template <typename Hooks> void InstallHooks(const Hooks& hooks)
{
	installed_hooks_detail::slot<Hooks> = hooks;
}
template <typename Hooks> const Hooks& InstalledHooks()
{
	return installed_hooks_detail::slot<Hooks>;
}
