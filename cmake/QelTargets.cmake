# Headers that nearly every QEL translation unit pulls in; precompiled per target.
set(QEL_PCH_HEADERS
  <QString> <QByteArray> <QStringList> <QHash> <QList> <QObject>
  <vector> <string> <memory> <functional> <cstdint>)

# A static library made of every source in the given folders (not their
# subfolders), so new files join the build without touching a list. Includes
# name their path from the source root, the one include folder of every target.
function(qel_library target)
  set(_src)
  foreach(_dir ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h ${_dir}/*.inc)
    list(APPEND _src ${_found})
  endforeach()
  add_library(${target} STATIC ${_src})
  target_precompile_headers(${target} PRIVATE ${QEL_PCH_HEADERS})
endfunction()

# One GoogleTest executable per area, labelled with the area's name. NO_QT
# keeps Qt out of the suite (for the plain C++ libraries).
function(qel_test_suite area)
  cmake_parse_arguments(ARG "NO_QT" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT _src)
    return()
  endif()
  set(_exe test_${area})
  add_executable(${_exe} ${_src})
  target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_exe} PRIVATE
    QEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${area}/data"
    QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ARG_NO_QT)
    set_target_properties(${_exe} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${_exe} PRIVATE <vector> <string> <memory> <functional> <cstdint>
      <gtest/gtest.h> <gmock/gmock.h>)
  else()
    # The precompiled header is taken in ahead of every source: it carries
    # the printers of QString and QByteArray to each suite.
    target_precompile_headers(${_exe} PRIVATE ${QEL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
      ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
      target_compile_options(${_exe} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    endif()
  endif()
  gtest_discover_tests(${_exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${area} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# A fuzz target: sources that define LLVMFuzzerTestOneInput. In the normal
# build it links the corpus driver and its corpus folder
# tests/fuzz/corpus/<name> replays as one test labelled "fuzz"; with
# QEL_LIBFUZZER (scripts/fuzz.sh) it links libFuzzer instead.
#   qel_fuzz_target(name sources... LIBS libraries...)
function(qel_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(_exe fuzz_${name})
  add_executable(${_exe} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${_exe} PRIVATE qelfuzzworld ${ARG_LIBS})
  # One precompiled header for all, made by the first target: an executable
  # like the rest, as the header must be built for -fPIE, not a library's
  # -fPIC. The targets differ only in what they link and in the Qt module
  # macros their libraries define (QT_NETWORK_LIB...), which no precompiled
  # header reads.
  get_property(_pch_owner GLOBAL PROPERTY QEL_FUZZ_PCH_OWNER)
  if(_pch_owner)
    target_precompile_headers(${_exe} REUSE_FROM ${_pch_owner})
  else()
    target_precompile_headers(${_exe} PRIVATE ${QEL_PCH_HEADERS})
    set_property(GLOBAL PROPERTY QEL_FUZZ_PCH_OWNER ${_exe})
  endif()
  if(QEL_LIBFUZZER)
    target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${_exe} PRIVATE qelfuzzdriver)
    add_test(NAME fuzz.${name} COMMAND ${_exe} ${QEL_FUZZ_DIR}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
