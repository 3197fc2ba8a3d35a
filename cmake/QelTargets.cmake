# Headers that nearly every QEL translation unit pulls in. Each kind of target
# (library, Qt suite, plain suite, fuzz target) precompiles them once and its
# other targets reuse that header: every copy is 100-160 MB and a minute of a
# core, and the targets of a kind differ only in macros no such header reads.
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
  qel_shared_pch(${target} library LIBRARY LIBS Qt6::Core HEADERS ${QEL_PCH_HEADERS})
endfunction()

# Each kind's header is made by a target of its own with no sources but an
# empty one and no macros of its own: GCC takes a precompiled header only
# where every macro defined when it was made is defined the same way, so the
# maker must define no more than any user (a suite's data folder differs).
#   qel_shared_pch(target kind EXECUTABLE|LIBRARY libraries -- headers...)
function(qel_shared_pch target kind type)
  set(_owner qelpch_${kind})
  if(NOT TARGET ${_owner})
    cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
    set(_src ${CMAKE_BINARY_DIR}/qelpch/${kind}.cpp)
    if(type STREQUAL "EXECUTABLE")
      file(CONFIGURE OUTPUT ${_src} CONTENT "int main() { return 0; }\n")
      add_executable(${_owner} ${_src})
    else()
      file(CONFIGURE OUTPUT ${_src} CONTENT "\n")
      add_library(${_owner} OBJECT ${_src})
    endif()
    set_target_properties(${_owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${_owner} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${_owner} PRIVATE ${ARG_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# One GoogleTest executable per area, labelled with the area's name. NO_QT
# keeps Qt out of the suite (for the plain C++ libraries); SUBDIRS adds the
# sources of the area's sub-folders.
function(qel_test_suite area)
  cmake_parse_arguments(ARG "NO_QT" "" "LIBS;SUBDIRS" ${ARGN})
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  foreach(_sub ${ARG_SUBDIRS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${area}/${_sub}/*.cpp)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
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
    qel_shared_pch(${_exe} plain_suite EXECUTABLE LIBS GTest::gtest GTest::gmock
      HEADERS <vector> <string> <memory> <functional> <cstdint> <gtest/gtest.h> <gmock/gmock.h>)
  else()
    # The precompiled header is taken in ahead of every source: it carries
    # the printers of QString and QByteArray to each suite.
    qel_shared_pch(${_exe} qt_suite EXECUTABLE LIBS Qt6::Core GTest::gtest GTest::gmock
      HEADERS ${QEL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h> ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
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
  # The header is made by an executable, as the targets are: built for
  # -fPIE, not a library's -fPIC (clang checks).
  qel_shared_pch(${_exe} fuzz EXECUTABLE LIBS Qt6::Core HEADERS ${QEL_PCH_HEADERS})
  if(QEL_LIBFUZZER)
    target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${_exe} PRIVATE qelfuzzdriver)
    add_test(NAME fuzz.${name} COMMAND ${_exe} ${QEL_FUZZ_DIR}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
