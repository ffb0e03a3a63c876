// Which build this ddhost is: the commit it was built from and the build
// type, written at every build (cmake/build_version.cmake).
#pragma once

namespace ddhost {

// "3a9a4ec0c1d2 (Release)", "3a9a4ec0c1d2-modified (Debug)", or "unknown (...)" outside a git checkout.
const char* buildVersion();

}  // namespace ddhost
