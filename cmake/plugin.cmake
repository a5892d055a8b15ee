# add_plugin(<name> MODULE_ID <id> EXPORTS <version-script> [BOOST_SERIALIZATION_EXPORTS]
#            SOURCES <src>... [LINK <target>...])
#
# Builds two targets from one set of sources:
#   <name>_obj  static archive with the whole library (start-up code of common/ included)
#               but without the load hook; unit tests link it to reach the internals.
#   <name>      the plug-in itself: <name>_obj plus the ELF load hook, hidden visibility,
#               and a linker version script that exports only the published interface.
function(add_plugin name)
  cmake_parse_arguments(P "BOOST_SERIALIZATION_EXPORTS" "MODULE_ID;EXPORTS" "SOURCES;LINK" ${ARGN})
  set(common_sources
    ${PROJECT_SOURCE_DIR}/common/lib_runtime.cpp
    ${PROJECT_SOURCE_DIR}/common/dll_entry.cpp
    ${PROJECT_SOURCE_DIR}/common/lib_debug.cpp
    ${PROJECT_SOURCE_DIR}/common/lib_settings.cpp
    ${PROJECT_SOURCE_DIR}/common/properties_symbols.cpp
    ${PROJECT_SOURCE_DIR}/common/veltor_ofstream.cpp)

  if(P_BOOST_SERIALIZATION_EXPORTS)
    list(APPEND common_sources ${PROJECT_SOURCE_DIR}/common/boost_serialization_exports.cpp)
    # Exported inline members keep the visibility their class declares; their static lock
    # is an ordinary weak symbol, since a unique one would keep the plug-in from unloading
    # (only GCC makes unique symbols).
    set_source_files_properties(${PROJECT_SOURCE_DIR}/common/boost_serialization_exports.cpp
      PROPERTIES COMPILE_OPTIONS "-fno-visibility-inlines-hidden;$<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>")
  endif()
  add_library(${name}_obj STATIC ${common_sources} ${P_SOURCES})
  target_include_directories(${name}_obj PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name}_obj PUBLIC BOOST_ENABLE_ASSERT_HANDLER)
  target_link_libraries(${name}_obj PUBLIC host fmt::fmt Boost::headers Boost::regex ${P_LINK})
  set_target_properties(${name}_obj PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} SHARED ${PROJECT_SOURCE_DIR}/common/lib_entry.cpp)
  target_link_libraries(${name} PRIVATE
    -Wl,--whole-archive ${name}_obj -Wl,--no-whole-archive
    host fmt::fmt Boost::regex ${P_LINK})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${P_EXPORTS} -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${P_EXPORTS}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
endfunction()
