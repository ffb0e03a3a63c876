// Built only by the layering test, which expects it not to compile: the
// protocol library's include root has nothing but the protocol library.
#include "hart/frame.hpp"
#include "host/object.hpp"
