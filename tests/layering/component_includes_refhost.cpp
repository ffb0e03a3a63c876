// Built only by the layering test, which expects it not to compile: the
// component's include root has no reference host.
#include "core/registration.hpp"
#include "refhost/session.hpp"
