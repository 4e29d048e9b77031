#include "Sim/Misc/SimObjectIDPool.h"

#include <gtest/gtest.h>
