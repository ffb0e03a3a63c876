# Fails when a source under FOLDER includes a header that does I/O, keeps time
# or starts threads: the protocol code must stay drivable by a serial line, a
# socket, a test and a fuzzer alike.
#   cmake -DFOLDER=<dir> -P check_no_io.cmake
file(GLOB_RECURSE sources ${FOLDER}/*.cpp ${FOLDER}/*.hpp)
set(io_headers "iostream|istream|ostream|fstream|filesystem|thread|mutex|condition_variable|future|chrono|asio[^>]*|sys/[^>]*|unistd\\.h|fcntl\\.h|termios\\.h|poll\\.h|netinet/[^>]*|arpa/[^>]*")
set(offenders "")
foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include <(${io_headers})>")
    foreach(line IN LISTS includes)
        string(APPEND offenders "\n  ${source}: ${line}")
    endforeach()
endforeach()
if(offenders)
    message(FATAL_ERROR "I/O in ${FOLDER}:${offenders}")
endif()
