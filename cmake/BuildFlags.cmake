# Warning and sanitizer flags, given to each of the project's own targets.
# Warnings become errors only where asked (the development and CI builds of
# scripts/test): a newer compiler must never break a user's or a package build.
option(VORLO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(VORLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(vorlo_build_flags target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${VORLO_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow
                           $<$<BOOL:${VORLO_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
  if(VORLO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
