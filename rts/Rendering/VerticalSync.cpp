#include "Rendering/VerticalSync.h"

#include "Rendering/GL/FramePresenter.h"
#include "Rendering/SDLCalls.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>

CONFIG(int, VSync)
    .defaultValue(-1)
    .minimumValue(-6)
    .maximumValue(6)
    .description("Synchronize buffer swaps with vertical blanking interval. Modes are -N (adaptive), +N (standard), or "
                 "0 (disabled).");

CVerticalSync* CVerticalSync::GetInstance()
{
	static CVerticalSync instance;
	return &instance;
}

void CVerticalSync::SetInterval()
{
	SetInterval(configHandler->Get<int>("VSync"));
}

void CVerticalSync::SetInterval(int i)
{
	i = std::clamp(i, -6, 6);
	if (i == interval)
		return;
	interval = i;
	// Persisted; our own observer later finds the value unchanged.
	configHandler->Set<int>("VSync", i, false, true);
	GLPresent::SetVSync(i != 0);

	if (i < 0 && sdlCalls.GL_SetSwapInterval(i) == 0) {
		LOG_L(L_NOTICE, "[VSync::%s] interval=%d (adaptive)", "SetInterval", i);
		return;
	}
	if (i > 0 && sdlCalls.GL_SetSwapInterval(i) == 0) {
		LOG_L(L_NOTICE, "[VSync::%s] interval=%d (standard)", "SetInterval", i);
		return;
	}
	// Refused intervals end here too; the stored value keeps what was asked for.
	sdlCalls.GL_SetSwapInterval(0);
	LOG_L(L_NOTICE, "[VSync::%s] interval=%d (disabled)", "SetInterval", i);
}

void CVerticalSync::Toggle()
{
	// By the stored interval, not SDL's: SDL has no context of its own here and
	// reports 0 whatever was asked, which would pin the toggle to "standard".
	const int current = interval;
	if (current == 0)
		SetInterval(1);
	else if (current > 0)
		SetInterval(-1);
	else
		SetInterval(0);
}

void CVerticalSync::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	SetInterval(configHandler->Get<int>("VSync"));
}

void CVerticalSync::WrapNotifyOnChange()
{
	configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this, {"VSync"});
}

void CVerticalSync::WrapRemoveObserver()
{
	configHandler->RemoveObserver(this);
}
