# Runs the example page in a data root of its own and checks what it left: the
# working copy and one backup copy in the temporary folder, and screenshots that
# show the control and change as it pages (identify, compare).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)

execute_process(COMMAND ${KTHOST} --headless ${PAGE} ${WORK}/out ${SAMPLE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page failed (${rc}): ${err}")
endif()

file(GLOB backups ${WORK}/out/~Kt*.tif)
list(LENGTH backups n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one backup copy in the temporary folder, found ${n}")
endif()
file(SHA256 ${SAMPLE} want)
file(SHA256 ${backups} got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "the backup copy differs from the document")
endif()
foreach(shot page1 paged strip index)
  execute_process(COMMAND ${IDENTIFY} -format "%m %w %h" ${WORK}/out/${shot}.png OUTPUT_VARIABLE id RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT id STREQUAL "PNG 960 640")
    message(FATAL_ERROR "identify says \"${id}\" for ${shot}.png")
  endif()
endforeach()
# Paging changed what the control shows.
foreach(pair "page1;paged" "paged;strip" "strip;index")
  list(GET pair 0 a)
  list(GET pair 1 b)
  execute_process(COMMAND ${COMPARE} -metric AE ${WORK}/out/${a}.png ${WORK}/out/${b}.png null:
    ERROR_VARIABLE diff RESULT_VARIABLE rc)
  if(diff LESS 1000)
    message(FATAL_ERROR "${a}.png and ${b}.png differ in ${diff} pixels only")
  endif()
endforeach()
