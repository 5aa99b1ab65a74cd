# Shared build rules of the project.

# Warnings for our own code; third-party headers come in as system headers.
function(kt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter
    -Wnon-virtual-dtor -Wcast-qual -Wformat=2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
endfunction()

# A fuzzing build instruments every library for coverage feedback; the fuzz
# targets themselves link libFuzzer (kt_add_fuzzer).
if(KT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kt_add_library(name SHARED|STATIC SOURCES ... [LIBS ...])
function(kt_add_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  kt_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
endfunction()

# kt_add_server(target FILE "KtFileAccess.dll" SOURCES ... [LIBS ...])
# A component server: an ELF shared object with the deliverable's own file name,
# exporting the four server entry points, placed in ${KT_SERVER_DIR}.
function(kt_add_server target)
  cmake_parse_arguments(A "" "FILE" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  kt_warnings(${target})
  target_link_libraries(${target} PRIVATE kt::common ${A_LIBS})
  string(REGEX MATCH "\\.[^.]+$" suffix "${A_FILE}")
  string(REGEX REPLACE "\\.[^.]+$" "" base "${A_FILE}")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${base}" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY ${KT_SERVER_DIR} CXX_VISIBILITY_PRESET hidden)
  set_property(GLOBAL APPEND PROPERTY KT_SERVERS ${target})
endfunction()

# kt_add_test(name SOURCES ... [LIBS ...] [LABELS ...])
function(kt_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kt_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KT_BINARY_DIR="${CMAKE_BINARY_DIR}" KT_SERVER_DIR="${KT_SERVER_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMP_THREAD_LIMIT=1")
endfunction()

# kt_add_fuzzer(name SOURCES ... [LIBS ...] CORPUS dir [RUNS n])
# The sources define LLVMFuzzerTestOneInput. Always builds <name>_replay, a test that
# feeds every file of the corpus to the entry point (any compiler). With KT_FUZZ (clang)
# also builds the libFuzzer binary <name> and a test, labelled "fuzz", that fuzzes a
# scratch copy of the corpus for RUNS inputs.
function(kt_add_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name}_replay ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${A_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${A_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 120 LABELS "fuzz-replay"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(KT_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME ${name} COMMAND sh -c "rm -rf '${scratch}' && cp -r '${A_CORPUS}' '${scratch}' && '$<TARGET_FILE:${name}>' -runs=${A_RUNS} -max_len=65536 -rss_limit_mb=2048 '${scratch}'")
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS "fuzz" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    set_property(GLOBAL APPEND PROPERTY KT_FUZZERS ${name})
  endif()
endfunction()
