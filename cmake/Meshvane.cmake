# Shared build helpers.

set(MESHVANE_WIDL x86_64-w64-mingw32-widl)
set(MESHVANE_WINE_IDL_DIR /usr/include/wine/wine/windows)
set(MESHVANE_WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)

# meshvane_widl(<target> <file.idl>): compiles an IDL file into <name>.h, <name>_i.c and
# <name>.tlb in the current binary dir and makes <target> an object library that carries
# the interface ids and exposes the header.
function(meshvane_widl target idl)
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(
    OUTPUT ${out}/${name}.h ${out}/${name}_i.c ${out}/${name}.tlb
    COMMAND ${MESHVANE_WIDL} --win64 -I${MESHVANE_WINE_IDL_DIR} -L${MESHVANE_WINE_TLB_DIR}
            -t -h -u ${idl_abs}
    DEPENDS ${idl_abs}
    WORKING_DIRECTORY ${out}
    COMMENT "widl ${name}.idl")
  add_library(${target} STATIC ${out}/${name}_i.c ${out}/${name}.h)
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PUBLIC ole32 oleaut32 uuid)
  set_property(TARGET ${target} PROPERTY MESHVANE_TLB ${out}/${name}.tlb)
endfunction()

# meshvane_add_gtest(<name> SOURCES ... [LIBS ...] [LOCKS ...] [LABELS ...]):
# a GoogleTest executable whose cases ctest runs under Wine one by one.
# Locks in use: "registry" (keys shared between programs), "tempdir" (the temporary folder's
# contents), "desktop" (the program shows windows: test programs share one Wine desktop, where
# activation and focus are contended, so only one of them drives windows at a time).
function(meshvane_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LOCKS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES ${props})
  if(T_LOCKS)
    # Discovery passes properties on as flat lists, which cannot carry a list of locks; a file
    # that ctest reads after the discovered cases sets them on all the program's cases instead.
    set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${lock_file}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${T_LOCKS}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
  endif()
endfunction()
