// Read only by the layering test, which expects the check to refuse it: the
// simulated transmitter may not use the terminal face above it.
#pragma once

#include "console/menu_browser.hpp"
#include "refhost/session.hpp"
