// One order as it travels from the interface through the network to a unit's
// command AI. This form is empty: the event bus only passes commands through by
// reference, and the command AI subsystem defines their contents.
#pragma once

struct Command {};
