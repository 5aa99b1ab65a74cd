# Runs the example page in a data root of its own on a twelve-page sample document
# and checks that it wrote its screenshot.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
execute_process(COMMAND ${SAMPLEDOC} ${WORK}/sample.tif 12 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample document could not be written (${rc}): ${err}")
endif()

run_page(${WORK}/sample.tif ${WORK}/strip.png)
if(NOT PAGE_OUTPUT MATCHES "12 页" OR NOT PAGE_OUTPUT MATCHES "11 张缩略图")
  message(FATAL_ERROR "the page did not report the document and its thumbnails: ${PAGE_OUTPUT}")
endif()
if(NOT EXISTS ${WORK}/strip.png)
  message(FATAL_ERROR "no screenshot was written")
endif()
