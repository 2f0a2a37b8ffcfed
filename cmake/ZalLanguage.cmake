# Building language libraries (resource-only DLLs) from .rc sources with the MinGW binutils.
#
# zal_language_library(<target> RC <file.rc> OUTPUT <path of the DLL>
#                      [PE32] [HELP <source.html> HELP_NAME <file name>] [DEPENDS <files...>])
#
# Compiles the resource script with windres (the host's C preprocessor does the #include and
# #define work), links it into a resource-only DLL with ld, and creates the custom target
# <target> that builds it; other targets depend on that target. PE32 converts the PE32+ library
# to a 32-bit image. HELP copies the help file beside the library under the name HELP_NAME.
# The target's property ZAL_LANGUAGE_OUTPUT holds the DLL's path.

find_program(ZAL_WINDRES x86_64-w64-mingw32-windres)
find_program(ZAL_MINGW_LD x86_64-w64-mingw32-ld)
find_program(ZAL_MINGW_OBJCOPY x86_64-w64-mingw32-objcopy)
find_program(ZAL_RC_PREPROCESSOR cpp)
foreach(tool ZAL_WINDRES ZAL_MINGW_LD ZAL_MINGW_OBJCOPY ZAL_RC_PREPROCESSOR)
  if(NOT ${tool})
    message(FATAL_ERROR
      "${tool} not found: the language libraries need x86_64-w64-mingw32-windres, -ld and "
      "-objcopy (Debian package binutils-mingw-w64-x86-64) and the C preprocessor cpp. "
      "Run scripts/install-deps.sh.")
  endif()
endforeach()

function(zal_language_library target)
  cmake_parse_arguments(ARG "PE32" "RC;OUTPUT;HELP;HELP_NAME" "DEPENDS" ${ARGN})
  if(NOT ARG_RC OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "zal_language_library(${target}): RC and OUTPUT are required")
  endif()
  get_filename_component(rc "${ARG_RC}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(rc_dir "${rc}" DIRECTORY)
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  set(object "${CMAKE_CURRENT_BINARY_DIR}/${target}.res.o")

  set(link_output "${output}")
  set(convert_command "")
  if(ARG_PE32)
    set(link_output "${CMAKE_CURRENT_BINARY_DIR}/${target}.pe64.dll")
    set(convert_command COMMAND "${ZAL_MINGW_OBJCOPY}" -O pei-i386 "${link_output}" "${output}")
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND "${ZAL_WINDRES}" "--preprocessor=${ZAL_RC_PREPROCESSOR}" --preprocessor-arg=-xc
            -I "${rc_dir}" -i "${rc}" -O coff -o "${object}"
    COMMAND "${ZAL_MINGW_LD}" --dll -e 0 --subsystem windows -o "${link_output}" "${object}"
    ${convert_command}
    DEPENDS "${rc}" ${ARG_DEPENDS}
    COMMENT "Building language library ${output}"
    VERBATIM)
  set(outputs "${output}")

  if(ARG_HELP)
    if(NOT ARG_HELP_NAME)
      message(FATAL_ERROR "zal_language_library(${target}): HELP needs HELP_NAME")
    endif()
    get_filename_component(help "${ARG_HELP}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(help_output "${output_dir}/${ARG_HELP_NAME}")
    add_custom_command(
      OUTPUT "${help_output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${help}" "${help_output}"
      DEPENDS "${help}"
      COMMENT "Copying help file ${help_output}"
      VERBATIM)
    list(APPEND outputs "${help_output}")
  endif()

  add_custom_target(${target} DEPENDS ${outputs})
  set_property(TARGET ${target} PROPERTY ZAL_LANGUAGE_OUTPUT "${output}")
endfunction()
