# One target carries the language level and the warnings; every target links it.
add_library(morvik_build_options INTERFACE)
target_compile_features(morvik_build_options INTERFACE cxx_std_20)

if(MSVC)
    target_compile_options(morvik_build_options INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
    if(MORVIK_WARNINGS_AS_ERRORS)
        target_compile_options(morvik_build_options INTERFACE /WX)
    endif()
else()
    target_compile_options(morvik_build_options INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast -Wnon-virtual-dtor)
    if(MORVIK_WARNINGS_AS_ERRORS)
        target_compile_options(morvik_build_options INTERFACE -Werror)
    endif()
    if(MORVIK_SANITIZE)
        target_compile_options(morvik_build_options INTERFACE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(morvik_build_options INTERFACE -fsanitize=address,undefined)
    endif()
endif()
