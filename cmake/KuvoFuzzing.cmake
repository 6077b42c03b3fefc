# libFuzzer targets of the parsers of peer input (frames, records, replies,
# files). Off in the normal build; scripts/fuzz configures a tree of its own
# (build-fuzz/) with clang and KUVO_FUZZ=ON and builds the target
# kuvo-fuzzers. Every library of that tree is built with coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer.
option(KUVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(KUVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KUVO_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(kuvo-fuzzers)
  set_property(GLOBAL PROPERTY KUVO_FUZZERS "")
endif()

# kuvo_add_fuzzer(<name> SOURCES <src...> LIBS <lib...>)
# Builds build-fuzz/fuzz/fuzz-<name>; its seed corpus is the folder
# corpus/<name> beside the calling CMakeLists.txt.
function(kuvo_add_fuzzer name)
  if(NOT KUVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz-${name} ${F_SOURCES})
  target_link_libraries(fuzz-${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(kuvo-fuzzers fuzz-${name})
  set_property(GLOBAL APPEND PROPERTY KUVO_FUZZERS "${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

# Shared libraries leave the sanitizer and coverage symbols to the program
# that loads them, so their "no undefined symbols" link check is dropped.
function(_kuvo_fuzz_relax_links dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(opts ${t} LINK_OPTIONS)
      if(opts)
        list(REMOVE_ITEM opts -Wl,--no-undefined)
        set_property(TARGET ${t} PROPERTY LINK_OPTIONS "${opts}")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subdirs})
    _kuvo_fuzz_relax_links(${s})
  endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt: writes the list of
# targets and seed folders that scripts/fuzz runs (build-fuzz/fuzz/targets.txt).
function(kuvo_finish_fuzzers)
  if(NOT KUVO_FUZZ)
    return()
  endif()
  _kuvo_fuzz_relax_links(${CMAKE_SOURCE_DIR})
  get_property(fuzzers GLOBAL PROPERTY KUVO_FUZZERS)
  string(REPLACE ";" "\n" lines "${fuzzers}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${lines}\n")
endfunction()
