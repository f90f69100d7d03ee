# Two instrumented variants of the build, each in its own build folder:
# TARNWICK_SANITIZE (scripts/build --sanitize): GCC with AddressSanitizer and
#   UndefinedBehaviorSanitizer over our code, for the ordinary tests.
# TARNWICK_FUZZ (scripts/fuzz): clang with libFuzzer's coverage and the same sanitizers; only the
#   core library's parts that the fuzz targets call (src/ParserSources.cmake), the libraries of
#   their own and the fuzz targets are built.
option(TARNWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARNWICK_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(TARNWICK_SANITIZE OR TARNWICK_FUZZ)
  # Any report stops the program, so a test or a fuzz run cannot pass over one.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (scripts/fuzz sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # libstdc++ 12 hides std::expected from a compiler that reports concepts older than C++20's
  # final form, which clang 16 does although it implements what <expected> uses.
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
endif()
