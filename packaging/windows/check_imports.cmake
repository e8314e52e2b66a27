# cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=rovan.exe -P check_imports.cmake
#
# Fails when the program imports a DLL that Windows itself does not bring: the zip holds the
# programs alone, so the C and C++ runtimes, winpthread, SDL2, libpng, zlib, zstd and pugixml must
# be linked into them statically (-static; a missing DLL ends a program before main, with exit
# code 53 under Wine).
cmake_minimum_required(VERSION 3.25)

# The system DLLs a program of this build may import; the names are compared in lower case.
set(system_dlls
    advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll
    d3d9.dll dinput8.dll dwmapi.dll dxgi.dll gdi32.dll hid.dll imm32.dll kernel32.dll
    msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
    uxtheme.dll version.dll winmm.dll ws2_32.dll xinput1_4.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
set(foreign "")
foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    # The API sets of the universal C runtime come with Windows 10 and later.
    if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
        string(APPEND foreign " ${dll}")
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows does not bring (link them "
                        "statically):${foreign}")
endif()
