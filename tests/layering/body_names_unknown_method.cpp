// Built only by a test that expects it not to compile: a body may name only
// the methods the catalogue has.
#include "methods/catalogue.hpp"

namespace methods {

void registersAnUnknownAbortMethod(Run& run) { run.addAbortMethod("no_such_method"); }

}  // namespace methods
