# Common build settings and the folder-library helper.

# Every target links zal_config: the language standard, the warnings and the sanitizers.
add_library(zal_config INTERFACE)
target_compile_features(zal_config INTERFACE cxx_std_20)
target_compile_options(zal_config INTERFACE -Wall -Wextra -Werror)
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3 (GCC bug 105329): still
# shown, but not fatal there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zal_config INTERFACE -Wno-error=restrict)
endif()
target_include_directories(zal_config INTERFACE ${PROJECT_SOURCE_DIR})
# Debian's hardening in every optimised build, also without dpkg-buildflags (CMake ignores
# CPPFLAGS): checked buffer functions, stack protector, position-independent programs and a
# read-only relocation table bound at load time.
option(ZAL_HARDEN "Build optimised configurations with Debian's hardening flags" ON)
if(ZAL_HARDEN AND NOT ZAL_SANITIZE)
  set(zal_optimised "$<NOT:$<CONFIG:Debug>>")
  target_compile_options(zal_config INTERFACE
                         "$<${zal_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                         "$<${zal_optimised}:-fstack-protector-strong;-fstack-clash-protection>")
  target_link_options(zal_config INTERFACE "$<${zal_optimised}:LINKER:-z,relro;LINKER:-z,now>")
  include(CheckPIESupported)
  check_pie_supported()
endif()
# Position-independent code in every build: the libraries are linked into the store plugin, a
# shared object, as well as into the programs.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(ZAL_SANITIZE)
  target_compile_options(zal_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(zal_config INTERFACE -fsanitize=address,undefined)
endif()

# zal_folder_library(NAME <target> [DEPS <targets...>] [TEST_DEPS <targets...>] [PG_CLUSTER]
#                    [EXCLUDE <globs...>])
#
# Builds the folder's sources (every *.cpp that is neither a test, *_test.cpp, nor an entry
# point, *_main.cpp, nor a fuzz target, *_fuzz.cpp) into one static library, and the folder's
# tests into one GoogleTest executable <target>_tests registered with CTest. With PG_CLUSTER its
# tests need the PostgreSQL test cluster (testing/CMakeLists.txt). Sources that match an EXCLUDE
# glob stay out of the library (the folder builds them into a target of its own).
function(zal_folder_library)
  cmake_parse_arguments(ARG "PG_CLUSTER" "NAME" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(mains)
    list(REMOVE_ITEM sources ${mains})
  endif()
  if(fuzzers)
    list(REMOVE_ITEM sources ${fuzzers})
  endif()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    file(GLOB excluded CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(excluded AND tests)
      list(REMOVE_ITEM excluded ${tests})
    endif()
    if(excluded)
      list(REMOVE_ITEM sources ${excluded})
    endif()
  endforeach()

  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_link_libraries(${ARG_NAME} PUBLIC zal_config ${ARG_DEPS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE zal_config ${ARG_DEPS})
  endif()

  if(tests)
    add_executable(${ARG_NAME}_tests ${tests})
    target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS}
                          GTest::gmock GTest::gtest GTest::gtest_main)
    include(GoogleTest)
    set(fixtures "")
    if(ARG_PG_CLUSTER)
      set(fixtures FIXTURES_REQUIRED pg_cluster)
    endif()
    gtest_discover_tests(${ARG_NAME}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${fixtures}
                 ENVIRONMENT "ZAL_BUILD_DIR=${PROJECT_BINARY_DIR};ZAL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
