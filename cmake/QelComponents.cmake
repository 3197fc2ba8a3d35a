# The component files QEL keeps beside itself and the file version of each
# that this build of QEL needs. At start QEL compares the version stamped in
# each file with this one and fetches a copy whose version differs; the
# components built here carry the same version (qel_stamp_component).
set(QEL_COMPONENTS
  "vynapips.dll=1,3,2,1"
  "PLAVAPI.dll=1,2,3,3"
  "PlavBK.ocx=1,3,3,23"
  "PLAVAPISol.dll=1.0.0.2"
  "DORQBK.ocx=1.0.0.9")

# The table as a header (QelComponents.h, target qelcomponents), in this order.
set(_rows "")
foreach(_entry ${QEL_COMPONENTS})
  string(REPLACE "=" ";" _pair "${_entry}")
  list(GET _pair 0 _file)
  list(GET _pair 1 _version)
  string(APPEND _rows "    {\"${_file}\", \"${_version}\"},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/QelComponents.h CONTENT
"#pragma once
// Generated at configure time from cmake/QelComponents.cmake; do not edit.
struct TComponentVersion {
    const char* File;
    const char* Version;
};
inline constexpr TComponentVersion kComponentVersions[] = {
${_rows}};
")
add_library(qelcomponents INTERFACE)
target_include_directories(qelcomponents INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Stamps the target with the version the table gives its file.
function(qel_stamp_component target file)
  set(_version "")
  foreach(_entry ${QEL_COMPONENTS})
    string(REPLACE "=" ";" _pair "${_entry}")
    list(GET _pair 0 _name)
    if(_name STREQUAL file)
      list(GET _pair 1 _version)
    endif()
  endforeach()
  if(NOT _version)
    message(FATAL_ERROR "qel_stamp_component: ${file} is not a component")
  endif()
  set(_src ${CMAKE_BINARY_DIR}/generated/stamp_${target}.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT
"// Generated: the file version ${file} carries.
#include \"platform/comlite/VersionStamp.h\"
COMLITE_VERSION_STAMP(\"${_version}\")
")
  target_sources(${target} PRIVATE ${_src})
  target_link_libraries(${target} PRIVATE comlite_stamp)
endfunction()
