# Compiler warnings and sanitizers, shared by every target through one INTERFACE library.
add_library(quenby_warnings INTERFACE)
target_compile_options(quenby_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUENBY_WERROR)
    target_compile_options(quenby_warnings INTERFACE -Werror)
endif()
# GCC 12 at -O3 warns of an overlap inside libstdc++'s own "text" + std::string&& (GCC bug 105329,
# mended in 13): a warning about the library, not about this code, that would fail a Release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(quenby_warnings INTERFACE -Wno-restrict)
endif()

if(QUENBY_SANITIZE STREQUAL "address")
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QUENBY_SANITIZE STREQUAL "thread")
    set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUENBY_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUENBY_SANITIZE must be empty, address or thread")
endif()
if(_san)
    target_compile_options(quenby_warnings INTERFACE ${_san})
    target_link_options(quenby_warnings INTERFACE ${_san})
endif()
