# Writes a C++ source that defines the bytes of a file as an array.
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE -DHEADER=INCLUDE -DSYMBOL=NAME -P embed_bytes.cmake
# The source defines NAME[] and NAME_BYTES, declared in the header INCLUDE.
foreach(variable INPUT OUTPUT HEADER SYMBOL)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "embed_bytes.cmake needs -D${variable}=...")
    endif()
endforeach()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
    message(FATAL_ERROR "embed_bytes.cmake: ${INPUT} is empty")
endif()
# Sixteen bytes a line.
set(bytes "")
foreach(at RANGE 0 ${digits} 32)
    string(SUBSTRING "${hex}" ${at} 32 line)
    if(NOT line STREQUAL "")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
        string(STRIP "${line}" line)
        string(APPEND bytes "    ${line}\n")
    endif()
endforeach()
file(WRITE ${OUTPUT}
     "// Made by embed_bytes.cmake from ${INPUT}; do not edit.\n"
     "#include \"${HEADER}\"\n\n"
     "namespace rovan {\n\n"
     "const uint8_t ${SYMBOL}[] = {\n${bytes}};\n"
     "const size_t ${SYMBOL}_BYTES = sizeof ${SYMBOL};\n\n"
     "} // namespace rovan\n")
