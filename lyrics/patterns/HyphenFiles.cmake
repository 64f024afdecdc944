# The five hyphenation pattern files, written beside the program from the
# Debian pattern sources that scripts/setup.sh puts on the machine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LYRIVO_GERMAN_PATTERNS "/usr/local/share/lyrivo3/dehyphn.tex" CACHE FILEPATH
    "dehyphn.tex, taken out of Debian's texlive-lang-german by scripts/setup.sh")
set(_hyp_tool_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(_german_dir "${LYRIVO_GERMAN_PATTERNS}" DIRECTORY)
set(_groff_tmac "/usr/share/groff/current/tmac")
set(_hyphen_dic "/usr/share/hyphen")

# lang format source package extra-arguments...
set(_hyp_langs
  "eng|groff-ascii|${_groff_tmac}/hyphen.us|groff-base|"
  "fre|groff-latin9|${_groff_tmac}/hyphen.fr|groff-base|"
  "ger|dehyph|${LYRIVO_GERMAN_PATTERNS}|texlive-lang-german|--version-file,${_german_dir}/dehyphn.version,--leave-out,${_hyp_tool_dir}/ger_left_out.txt"
  "ita|dic|${_hyphen_dic}/hyph_it_IT.dic|hyphen-it|"
  "spa|dic|${_hyphen_dic}/hyph_es_ES.dic|hyphen-es|")

set(LYRIVO_HYPHEN_FILES "")
set(LYRIVO_HYPHEN_PATTERN_DIR "${CMAKE_BINARY_DIR}/hyphen-patterns")
file(MAKE_DIRECTORY "${LYRIVO_HYPHEN_PATTERN_DIR}")
foreach(_entry IN LISTS _hyp_langs)
  string(REPLACE "|" ";" _fields "${_entry}")
  list(GET _fields 0 _lang)
  list(GET _fields 1 _format)
  list(GET _fields 2 _source)
  list(GET _fields 3 _package)
  list(GET _fields 4 _extra)
  string(REPLACE "," ";" _extra "${_extra}")
  if(NOT EXISTS "${_source}")
    message(FATAL_ERROR "Hyphenation pattern source ${_source} is missing: run scripts/setup.sh")
  endif()
  set(_hyp "${CMAKE_BINARY_DIR}/Lang_${_lang}.hyp")
  set(_pat "${LYRIVO_HYPHEN_PATTERN_DIR}/${_lang}.txt")
  add_custom_command(
    OUTPUT "${_hyp}" "${_pat}"
    COMMAND "${Python3_EXECUTABLE}" "${_hyp_tool_dir}/generate_hyp.py" ${_lang}
            --source-format ${_format} --source "${_source}" --package ${_package} ${_extra}
            --hyp "${_hyp}" --patterns "${_pat}"
    DEPENDS "${_source}" "${_hyp_tool_dir}/generate_hyp.py" "${_hyp_tool_dir}/hyphen_patterns.py"
            "${_hyp_tool_dir}/ger_left_out.txt"
    COMMENT "Writing Lang_${_lang}.hyp"
    VERBATIM)
  list(APPEND LYRIVO_HYPHEN_FILES "${_hyp}" "${_pat}")
endforeach()
add_custom_target(lyrivo_hyphen_files ALL DEPENDS ${LYRIVO_HYPHEN_FILES})
