// The clipboard without a window system, as the headless program has it: no
// reader is installed and the clipboard reads as empty.
#include "System/Platform/Clipboard.h"

#include <gtest/gtest.h>

TEST(CClipboard, WithoutAWindowSystemReadsAsEmpty)
{
	EXPECT_EQ(CClipboard().GetContents(), "");
	CClipboard::SetReader([] { return std::string("installed"); });
	EXPECT_EQ(CClipboard().GetContents(), "installed");
	CClipboard::SetReader(nullptr);
	EXPECT_EQ(CClipboard().GetContents(), "");
}
