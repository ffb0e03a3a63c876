# Fails when a source under src/ or tools/ includes a header of a folder its
# own folder may not use, naming the file, the line and the include. Each
# folder is one layer; it may include its own headers and those of the
# folders below it, which it names here, and of what those may include.
#   cmake -DROOT=<source dir> -P check_layers.cmake
#
# A folder is listed after every folder it uses, so the arrows cannot form a
# cycle; a source in a folder the table does not list fails too.
set(layers
    "src/platform  ->"
    "src/host      -> src/platform"
    "src/access    ->"
    # The component, one folder per subsystem.
    "src/core      -> src/host src/access"
    "src/variables -> src/core"
    "src/commands  -> src/core"
    "src/menus     -> src/core"
    "src/relations -> src/commands src/variables"
    "src/methods   -> src/commands"
    "src/frame     -> src/variables src/commands src/menus src/relations src/methods"
    # The protocol, without I/O.
    "src/hart      ->"
    # The host: its runtime and device model, the transports, a device on a
    # link, the simulated transmitter, opening a device by URL, the
    # configuration operations, the terminal face, the browser face and the
    # command line.
    "src/refhost   -> src/host src/hart src/access"
    "src/link      -> src/hart"
    "src/device    -> src/refhost src/link"
    "src/sim       -> src/refhost src/link"
    "src/connect   -> src/sim src/device"
    "src/config    -> src/device"
    "src/console   -> src/config"
    "src/web       -> src/config src/connect"
    "src/fleet     -> src/config src/connect"
    "src/history   -> src/fleet"
    "tools/ddhost  -> src/console src/connect src/web src/fleet src/history")

# The prefix an include of a folder's headers starts with: "refhost/" for
# src/refhost, "tools/ddhost/" for tools/ddhost.
function(include_prefix folder out)
    string(REGEX REPLACE "^src/" "" prefix ${folder})
    set(${out} "${prefix}/" PARENT_SCOPE)
endfunction()

set(folders "")
set(prefixes "")
foreach(row IN LISTS layers)
    string(REGEX MATCH "^([^ ]+) *->(.*)$" matched "${row}")
    if(NOT matched)
        message(FATAL_ERROR "check_layers.cmake: a row must read `folder -> folders it uses`: ${row}")
    endif()
    set(folder ${CMAKE_MATCH_1})
    separate_arguments(uses UNIX_COMMAND "${CMAKE_MATCH_2}")
    include_prefix(${folder} prefix)
    set(allowed_${folder} ${prefix})
    foreach(used IN LISTS uses)
        if(NOT DEFINED allowed_${used})
            message(FATAL_ERROR "check_layers.cmake: ${folder} uses ${used}, which is not listed above it")
        endif()
        list(APPEND allowed_${folder} ${allowed_${used}})
    endforeach()
    list(REMOVE_DUPLICATES allowed_${folder})
    list(APPEND folders ${folder})
    list(APPEND prefixes ${prefix})
endforeach()

string(REPLACE ";" "|" prefix_pattern "${prefixes}")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.hpp ${ROOT}/tools/*.cpp ${ROOT}/tools/*.hpp)
set(offenders "")
foreach(source IN LISTS sources)
    set(layer "")
    foreach(folder IN LISTS folders)
        string(FIND "${source}" "${folder}/" at)
        if(at EQUAL 0)
            set(layer ${folder})
        endif()
    endforeach()
    if(NOT layer)
        string(APPEND offenders "\n  ${source}: its folder is no layer of cmake/check_layers.cmake")
        continue()
    endif()
    # Quoted includes name the project's own headers; an angle include of a project folder counts too.
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*(\"|<(${prefix_pattern}))")
    set(content "")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "[\"<]([^\">]*)[\">]" included "${line}")
        set(header ${CMAKE_MATCH_1})
        set(permitted FALSE)
        foreach(prefix IN LISTS allowed_${layer})
            string(FIND "${header}" "${prefix}" at)
            if(at EQUAL 0)
                set(permitted TRUE)
            endif()
        endforeach()
        if(NOT permitted)
            if(NOT content)
                file(READ ${ROOT}/${source} content)
            endif()
            string(FIND "${content}" "${line}" at)
            string(SUBSTRING "${content}" 0 ${at} before)
            string(REGEX MATCHALL "\n" newlines "${before}")
            list(LENGTH newlines number)
            math(EXPR number "${number} + 1")
            string(REPLACE ";" " " allowed "${allowed_${layer}}")
            string(APPEND offenders "\n  ${source}:${number}: ${line}  (${layer} may include only ${allowed})")
        endif()
    endforeach()
endforeach()
if(offenders)
    message(FATAL_ERROR "Includes against the layers:${offenders}")
endif()
