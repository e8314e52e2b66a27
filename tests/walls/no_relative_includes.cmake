# Fails, naming each line, when a source or header below ROOT includes a file by a relative path
# that climbs out of its folder ("../"): such an include reaches past the include roots that keep
# the layers apart.
file(GLOB_RECURSE sources ${ROOT}/*.cpp ${ROOT}/*.h)
set(found "")
foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
        string(APPEND found "${source}: ${line}\n")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "relative includes climb over the layers' walls:\n${found}")
endif()
