# What keeps a clean build cheap enough for a two-core machine (README: "Build cost").
#
# - Precompiled headers, one per kind of target (cmake/pch/): core.h for taliro_core and
#   taliro_platform, widgets.h for taliro_ui, taliro_app and the client, tests.h for every
#   executable and support library under tests/, bench/ and tools/. Those all compile against one set of Qt modules
#   (taliro_exe_modules), so two precompiled headers serve them all: one with the test flags and
#   one with the optimised flags of the benchmarks and the simulator.
# - Debug information beside the objects (-gsplit-dwarf): the ~100 executables link only
#   skeletons instead of a copy of every library's debug information each; tests and benchmarks
#   carry line tables only (-g1), and the tests' own code is optimised lightly (-O1): the code
#   under test is the libraries', built -O2.
#   The libraries too carry line tables only unless TALIRO_FULL_DEBUG_INFO is on: backtraces,
#   profiles and crash reports keep their files, lines and inlined frames, while variables and
#   types (a quarter of a library unit's compile time) are left out; turn it on for a debugging
#   session.
# - mold links when it is installed (scripts/install-deps installs it).

option(TALIRO_PCH "Precompile the heavy common headers" ON)
option(TALIRO_FULL_DEBUG_INFO "Full debug information (variables, types) in the libraries and the client" OFF)
if(NOT TALIRO_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
  find_program(TALIRO_MOLD mold)
  if(TALIRO_MOLD)
    # --gdb-index turns the split units' name tables into an index (and drops the tables).
    add_link_options(-fuse-ld=mold LINKER:--no-fork $<$<CONFIG:RelWithDebInfo,Debug>:LINKER:--gdb-index>)
  endif()
endif()
add_link_options(LINKER:--as-needed)

# Every executable of the tree and the libraries that only they use compile with the same Qt
# modules, so one precompiled header fits them all. Qt Test's per-directory source and build
# folders (only QFINDTESTDATA reads them, and nothing here does) would make it differ per folder.
add_library(taliro_exe_modules INTERFACE)
target_link_libraries(taliro_exe_modules INTERFACE
  Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets Qt6::Multimedia Qt6::Test Qt6::HttpServer
  QCoro6::Core QCoro6::Network Boost::json)
target_compile_options(taliro_exe_modules INTERFACE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

set(taliro_test_flags $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
set(taliro_tool_flags $<$<CONFIG:RelWithDebInfo>:-g1>)

# taliro_pch_owner(NAME HEADER FLAGS...): an object library that only builds HEADER's
# precompiled form for others to reuse.
function(taliro_pch_owner name header)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the precompiled header of ${name}.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE taliro_exe_modules)
  target_compile_options(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE "${header}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# A test's moc output is included by its own source ("x_test.moc"), so the target's moc
# compilation unit is empty unless a header of the target declares a Q_OBJECT class; loading the
# precompiled header would be most of its cost.
function(taliro_skip_pch_for_empty_mocs target)
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.h$")
  if(type STREQUAL "EXECUTABLE" AND NOT sources)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Gives the targets defined so far under tests/, bench/ and tools/ their flags, modules and
# precompiled header. Called once at the end of the top-level CMakeLists, so a new test or
# benchmark needs nothing but its own CMakeLists.
function(taliro_apply_build_defaults)
  set(pch_dir "${PROJECT_SOURCE_DIR}/cmake/pch")
  if(TALIRO_PCH)
    taliro_pch_owner(taliro_pch_tests "${pch_dir}/tests.h" ${taliro_test_flags})
    taliro_pch_owner(taliro_pch_tools "${pch_dir}/tests.h" ${taliro_tool_flags})
  endif()
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    if(NOT rel MATCHES "^(tests|bench|tools)(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
        continue()
      endif()
      # Tests and screenshot programs get the test flags; their support library, benchmarks and
      # the simulator stay optimised (benchmarks measure them).
      if(rel MATCHES "^tests(/|$)" AND type STREQUAL "EXECUTABLE")
        set(flags ${taliro_test_flags})
        set(owner taliro_pch_tests)
      else()
        set(flags ${taliro_tool_flags})
        set(owner taliro_pch_tools)
      endif()
      target_link_libraries(${target} PRIVATE taliro_exe_modules)
      target_compile_options(${target} PRIVATE ${flags})
      # Benchmarks are profiled by symbol; they need no copy of the libraries' line tables
      # (objcopy keeps the symbol table, which the linker's own --strip-debug drops).
      if(rel MATCHES "^bench(/|$)" AND type STREQUAL "EXECUTABLE" AND CMAKE_OBJCOPY)
        set_target_properties(${target} PROPERTIES
          RULE_LAUNCH_LINK "${PROJECT_SOURCE_DIR}/cmake/link_then_strip_debug.sh")
      endif()
      if(TALIRO_PCH)
        target_precompile_headers(${target} REUSE_FROM ${owner})
        taliro_skip_pch_for_empty_mocs(${target})
      endif()
    endforeach()
  endwhile()
endfunction()

# The libraries of the client itself.
function(taliro_precompile_libraries)
  if(NOT TALIRO_PCH)
    return()
  endif()
  set(pch_dir "${PROJECT_SOURCE_DIR}/cmake/pch")
  target_precompile_headers(taliro_core PRIVATE "${pch_dir}/core.h")
  target_precompile_headers(taliro_platform REUSE_FROM taliro_core)
  target_precompile_headers(taliro_ui PRIVATE "${pch_dir}/widgets.h")
  target_precompile_headers(taliro_app REUSE_FROM taliro_ui)
  target_precompile_headers(taliro REUSE_FROM taliro_ui)
endfunction()

# taliro_unity_build(TARGET): compiles the target's sources in groups of up to eight per
# compilation unit: the precompiled header is loaded, and the templates the sources share are
# instantiated and optimised, once per group instead of once per source (the libraries' compile
# time drops to about a third). Merged sources see each other's declarations, so
# cmake/unity_groups.py never puts two sources in one group that see one name declared in two
# different places; see there. A new helper needs no care; TALIRO_UNITY_BUILD=OFF compiles every
# source alone, and so does a machine without Python.
option(TALIRO_UNITY_BUILD "Compile the libraries in groups of sources" ON)
if(TALIRO_UNITY_BUILD)
  find_package(Python3 COMPONENTS Interpreter)
endif()

function(taliro_unity_build target)
  if(NOT TALIRO_UNITY_BUILD OR NOT Python3_Interpreter_FOUND)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_sources.txt")
  set(groups "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_groups.cmake")
  list(JOIN sources "\n" text)
  file(WRITE "${listing}" "${text}\n")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/unity_groups.py"
            --target ${target} --source-dir "${source_dir}"
            --include-dir "${PROJECT_SOURCE_DIR}/src" --include-dir "${source_dir}"
            --sources "${listing}" --output "${groups}"
    RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "unity_groups.py failed for ${target}; its sources compile one by one")
    return()
  endif()
  # Sets taliro_unity_order (the sources, those with a file-scope using-directive last),
  # taliro_unity_group_<source> for each source and taliro_unity_inputs (the files it read).
  include("${groups}")
  foreach(source IN LISTS sources)
    if(DEFINED taliro_unity_group_${source})
      set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${taliro_unity_group_${source}}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${taliro_unity_order})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A merged source is an included file to the compiler, which then warns about a coroutine or
  # class of a header that holds a type of an unnamed namespace; in a source of its own it is not.
  # (GCC's warning; clang has none of that name.)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # A changed declaration can change the groups: any file read groups again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/cmake/unity_groups.py" ${taliro_unity_inputs})
endfunction()
