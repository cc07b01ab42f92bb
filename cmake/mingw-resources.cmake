# The resources of a Windows program: its icon, its version information (the version with the
# commit built from, made again at every build as common/'s version header is) and its
# application manifest (supported Windows versions, per-monitor DPI awareness, long paths, the
# UTF-8 code page; packaging/windows/uartburn.manifest.in).
#   uartburn_windows_resources(TARGET "Description" ICON.png...)
function(uartburn_windows_resources target description)
  set(windows ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources)
  file(MAKE_DIRECTORY ${out})
  set(PROGRAM ${target})
  set(DESCRIPTION "${description}")
  set(VERSION_DOTS ${PROJECT_VERSION})
  configure_file(${windows}/uartburn.manifest.in ${out}/${target}.manifest @ONLY)
  add_custom_command(OUTPUT ${out}/${target}.ico
    COMMAND ${windows}/png_to_ico.sh ${out}/${target}.ico ${ARGN}
    DEPENDS ${windows}/png_to_ico.sh ${ARGN} VERBATIM)
  string(REPLACE "." "," commas ${PROJECT_VERSION})
  add_custom_target(${target}_resources
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -DVERSION_COMMAS=${commas} -DPROGRAM=${target} "-DDESCRIPTION=${description}"
            -DICON=${out}/${target}.ico -DMANIFEST=${out}/${target}.manifest
            -DTEMPLATE=${windows}/program.rc.in -DOUTPUT=${out}/${target}.rc
            -P ${PROJECT_SOURCE_DIR}/cmake/tool_version.cmake
    BYPRODUCTS ${out}/${target}.rc
    DEPENDS ${out}/${target}.ico
    COMMENT "Resources of ${target}.exe" VERBATIM)
  target_sources(${target} PRIVATE ${out}/${target}.rc)
  set_source_files_properties(${out}/${target}.rc PROPERTIES GENERATED TRUE
    OBJECT_DEPENDS "${out}/${target}.ico;${out}/${target}.manifest")
  add_dependencies(${target} ${target}_resources)
endfunction()
