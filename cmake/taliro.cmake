# Helpers shared by every CMakeLists of the tree.

# Adds every CMakeLists.txt found one or more levels below DIR as a subdirectory, so a new area
# (tests/core/foo, bench/foo) needs no edit of a shared file.
function(taliro_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list IN LISTS lists)
    get_filename_component(sub "${list}" DIRECTORY)
    # Only the top-most CMakeLists of a branch; nested ones are added by their parent.
    set(nested FALSE)
    foreach(other IN LISTS lists)
      get_filename_component(otherDir "${other}" DIRECTORY)
      if(NOT otherDir STREQUAL sub AND sub MATCHES "^${otherDir}/")
        set(nested TRUE)
      endif()
    endforeach()
    if(NOT nested)
      add_subdirectory("${dir}/${sub}" "${CMAKE_CURRENT_BINARY_DIR}/${sub}")
    endif()
  endforeach()
endfunction()

# taliro_add_test(NAME SOURCES a.cpp b.cpp LIBS taliro_ui [ENV "A=b" ...] [LABELS l])
# One Qt Test executable registered with CTest; runs offscreen with its own data folders.
function(taliro_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE taliro_test_support Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env
      "QT_QPA_PLATFORM=offscreen"
      "TALIRO_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp"
      ${T_ENV})
  # Sanitized code runs two to four times slower.
  set(timeout 300)
  if(TALIRO_SANITIZE)
    set(timeout 1200)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
