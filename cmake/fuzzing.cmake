# Fuzz targets that also build as plain programs.
#
#   dd_add_fuzzer(NAME SOURCES file... CORPUS dir [LIBRARIES target...])
#
# With DD_FUZZ (the fuzz preset, clang) NAME is a libFuzzer binary; run it as
#   build/fuzz/bin/NAME -max_total_time=600 SCRATCH_DIR CORPUS_DIR
# Without it NAME is a program that replays every file of the corpus through
# the same entry point, and ctest runs that replay (under the sanitizers in
# the debug and ci presets). The target `fuzzers` builds every fuzz target.
option(DD_FUZZ "Build the fuzz targets as libFuzzer binaries (clang)" OFF)

if(DD_FUZZ)
    # Coverage for everything the fuzzers reach; the fuzzer's own main comes in at link time.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_custom_target(fuzzers)

function(dd_add_fuzzer name)
    cmake_parse_arguments(PARSE_ARGV 1 FUZZER "" "CORPUS" "SOURCES;LIBRARIES")
    if(NOT FUZZER_SOURCES OR NOT FUZZER_CORPUS)
        message(FATAL_ERROR "dd_add_fuzzer(${name}) needs SOURCES and CORPUS")
    endif()
    if(DD_FUZZ)
        add_executable(${name} ${FUZZER_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${name} ${FUZZER_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
        if(BUILD_TESTING)
            add_test(NAME fuzz_replay_${name} COMMAND ${name} ${FUZZER_CORPUS})
        endif()
    endif()
    target_link_libraries(${name} PRIVATE ${FUZZER_LIBRARIES})
    dd_warnings(${name})
    add_dependencies(fuzzers ${name})
endfunction()
