# Shared build helpers.

set(ZR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

function(zr_warnings target)
  target_compile_options(${target} PRIVATE ${ZR_WARNING_FLAGS})
  if(ZR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zr_test_code(<target>): test programs are built for a quick build, not for
# speed: they spend their time waiting on files, servers and child programs,
# while their sources (gtest's templates) are most of the build. The code they
# test keeps the build type's optimisation. In the sanitizer tree (a Debug
# build at -O1) they are not optimised at all: clang's instrumented -O1 takes
# twice the time of -O0 on a test source.
function(zr_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  if(ZR_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  endif()
endfunction()

# zr_windows_manifest(<target>): Windows programs run with UTF-8 as their code
# page and may use long paths.
function(zr_windows_manifest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8-longpath.rc)
  endif()
endfunction()

# zr_module(<name> [DEPS libs...] [TEST_DEPS libs...])
# Builds the *.cpp of the calling folder into a static library <name>, and the
# *_test.cpp files of the mirrored folder under tests/ into test_<folder>, each
# test registered with ctest on its own so that they run in parallel.
function(zr_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${M_SOURCES})
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    zr_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^installer/" "" trel "${rel}")
  set(tdir ${PROJECT_SOURCE_DIR}/tests/${trel})
  file(GLOB tsrcs CONFIGURE_DEPENDS ${tdir}/*_test.cpp)
  if(tsrcs AND NOT ZR_MODULE_WITHOUT_TESTS)
    string(REPLACE "/" "_" tname "${trel}")
    add_executable(test_${tname} ${tsrcs})
    zr_windows_manifest(test_${tname})
    target_link_libraries(test_${tname} PRIVATE ${name} zr_testsupport ${M_TEST_DEPS})
    zr_warnings(test_${tname})
    zr_test_code(test_${tname})
    # TIMEOUT only ends a hung test: the longest, the cut-everywhere cases,
    # take under two minutes under wine on two busy cores, and a test under load
    # may be slow, never failed for it. A wine process that stalls at no CPU is
    # ended early enough for tools/windows-test's rerun to fit CI's time.
    gtest_discover_tests(test_${tname}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 300
      PROPERTIES LABELS cpp TIMEOUT 600)
  endif()
endfunction()
