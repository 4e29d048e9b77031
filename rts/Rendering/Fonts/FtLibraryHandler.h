// The font library and its font-configuration database. This build carries
// no font library, so there is nothing to create and no database to build:
// generating one reports failure. Main thread only. Unsynced.
#pragma once

class FtLibraryHandlerProxy {
public:
	static void InitFtLibrary() {}
	/// True when the font configuration is ready (with `genFontConfig`: when
	/// its database was generated).
	static bool InitFontconfig(bool genFontConfig)
	{
		static_cast<void>(genFontConfig);
		return false;
	}
};
