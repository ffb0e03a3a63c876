# Writes OUTPUT, a source that says which commit the build is of: the short
# commit id, "-modified" when the checkout differs from it, and the build
# type; "unknown" outside a git checkout. The file is rewritten only when
# that changes, so that a build of the same commit compiles nothing again.
#   cmake -DSOURCE=<source dir> -DOUTPUT=<file> -DBUILD_TYPE=<type> -P build_version.cmake
execute_process(COMMAND git -C ${SOURCE} rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
    set(commit "unknown")
else()
    execute_process(COMMAND git -C ${SOURCE} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
        string(APPEND commit "-modified")
    endif()
endif()
set(content "// Written by cmake/build_version.cmake at every build.
#include \"tools/ddhost/build_version.hpp\"

namespace ddhost {

const char* buildVersion() { return \"${commit} (${BUILD_TYPE})\"; }

}  // namespace ddhost
")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} written)
endif()
if(NOT written STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
