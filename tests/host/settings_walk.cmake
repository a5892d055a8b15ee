# Every setting the libraries read, tried one at a time against the host program's main job.
#
# The keys come from the libraries' own sources, so a key added later is walked too: the
# reads of the settings service with a literal key (cfg_is_on, cfg_get_value,
# cfg_get_int_value, and the helpers that hand a literal key on to them), the named key
# constants those reads use, and the load tables (`<LIB>_SETTING(key, default)`,
# `<LIB>_SWITCH(key, default)`). A switch is tried on and off; a key read as a number or a
# text needs its values below (a non-default value, then the default).
set(settings_walk_values  # key, then its values separated by commas
  # numbers: a non-default value and the default
  refclk_tile_count_offset "1,0"
  refclk_param_start_index "1,0"
  refclk_param_end_index "2,0"
  refclk_param_src_index "1,0"
  refclk_param_pin_index "1,0"
  # texts: a value and the empty default
  refclk_param_filename "refclk_params.txt,"
  refclk_param_initial_instance_str "top|,"
  refclk_param_final_instance_str "|refclk,"
  pll_vco_frequency_in_fpp "1600,"
  fpp_noc_use_microdevice "sample,")

# Settings whose purpose is to stop the compile: the run ends with this internal error.
set(settings_walk_stops
  dump_refclk_param_files_for_simulation_and_die "Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI")

set(walk_sources)
foreach(dir db periph common)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  list(APPEND walk_sources ${found})
endforeach()

set(walk_switches)
set(walk_valued)
foreach(source IN LISTS walk_sources)
  file(READ ${source} text)
  # Reads with a literal key; a read as a number or a text needs a value of that kind.
  string(REGEX MATCHALL "cfg_(is_on|get_value|get_int_value)\\(\"[A-Za-z0-9_.]+\"" reads "${text}")
  foreach(read IN LISTS reads)
    string(REGEX REPLACE "cfg_([a-z_]+)\\(\"([A-Za-z0-9_.]+)\"" "\\1;\\2" parts "${read}")
    list(GET parts 0 how)
    list(GET parts 1 key)
    if(how STREQUAL "is_on")
      list(APPEND walk_switches ${key})
    else()
      list(APPEND walk_valued ${key})
    endif()
  endforeach()
  # Helpers that pass a literal key on to a switch read.
  string(REGEX MATCHALL "(read_once\\([^,]+,[ \n]*|skip\\()\"[A-Za-z0-9_.]+\"" reads "${text}")
  foreach(read IN LISTS reads)
    string(REGEX REPLACE ".*\"([A-Za-z0-9_.]+)\"" "\\1" key "${read}")
    list(APPEND walk_switches ${key})
  endforeach()
  # Switch reads through a named key constant of the same file.
  string(REGEX MATCHALL "cfg_is_on\\(k_[a-z0-9_]+" reads "${text}")
  foreach(read IN LISTS reads)
    string(REGEX REPLACE "cfg_is_on\\(" "" constant "${read}")
    if(text MATCHES "${constant} = \"([A-Za-z0-9_.]+)\"")
      list(APPEND walk_switches ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "settings walk: ${source} reads the key constant ${constant}, defined elsewhere")
    endif()
  endforeach()
  # Load tables of switches.
  string(REGEX MATCHALL "[A-Z_]+_(SETTING|SWITCH)\\([A-Za-z0-9_]+, (true|false)\\)" rows "${text}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" key "${row}")
    list(APPEND walk_switches ${key})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES walk_switches)
list(REMOVE_DUPLICATES walk_valued)
list(SORT walk_switches)
list(SORT walk_valued)

set(walk_cases)  # key, value pairs
foreach(key IN LISTS walk_switches)
  list(APPEND walk_cases "${key}=on" "${key}=off")
endforeach()
foreach(key IN LISTS walk_valued)
  list(FIND settings_walk_values ${key} at)
  if(at LESS 0)
    message(FATAL_ERROR "settings walk: the libraries read '${key}' as a number or a text; give it values in "
                        "tests/host/settings_walk.cmake")
  endif()
  math(EXPR at "${at} + 1")
  list(GET settings_walk_values ${at} values)
  string(REPLACE "," ";" values "${values},")  # a trailing empty value stays one
  list(REMOVE_AT values -1)
  foreach(value IN LISTS values)
    list(APPEND walk_cases "${key}=${value}")
  endforeach()
endforeach()

set(walk_dir ${CMAKE_CURRENT_BINARY_DIR}/settings_walk)
foreach(walk_case IN LISTS walk_cases)
  string(FIND "${walk_case}" "=" eq)
  string(SUBSTRING "${walk_case}" 0 ${eq} key)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${walk_case}" ${eq} -1 value)
  set(label "${value}")
  if(label STREQUAL "")
    set(label "empty")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" label "${label}")
  set(name plughost_setting.${key}.${label})
  # Each case runs in a folder of its own, where settings that write files put them.
  set(case_dir ${walk_dir}/${key}.${label})
  file(MAKE_DIRECTORY ${case_dir})
  file(WRITE ${case_dir}/settings.ini "${key} = ${value}\n")
  list(FIND settings_walk_stops ${key} stop)
  if(stop GREATER_EQUAL 0 AND value STREQUAL "on")
    math(EXPR stop "${stop} + 1")
    list(GET settings_walk_stops ${stop} reason)
    add_plughost_test(${name} ARGS --settings ${case_dir}/settings.ini EXIT 1 WORKING_DIRECTORY ${case_dir}
      PASS "internal error in [A-Z_]+ \\([^)]*\\): ${reason}\n")
  else()
    add_plughost_test(${name} ARGS --settings ${case_dir}/settings.ini WORKING_DIRECTORY ${case_dir}
      PASS "\nperiphery flow \\(family 29\\)\n" FAIL "internal error|operation failed")
  endif()
endforeach()
