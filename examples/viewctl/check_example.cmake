# Runs the example page in a data root of its own, printing into a folder of its own,
# and checks what it left: the view state line, the document unchanged, one PDF of
# the document's six pages (pdfinfo), and screenshots of both viewers (identify).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

execute_process(COMMAND ${KTHOST} --headless ${PAGE} ${WORK}/out ${SAMPLE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page failed (${rc}): ${err}")
endif()

file(READ ${WORK}/out/OCRParm.p state HEX)
if(NOT state STREQUAL "332c35300d0a")  # "3,50" CR LF
  message(FATAL_ERROR "the view state file holds ${state}")
endif()
file(SHA256 ${SAMPLE} want)
file(SHA256 ${WORK}/out/scan.tif got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "viewing changed the document")
endif()
expect_printed_pdf(6 pdfs)
foreach(shot viewer restored)
  execute_process(COMMAND ${IDENTIFY} -format "%m %w %h" ${WORK}/out/${shot}.png OUTPUT_VARIABLE id RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT id STREQUAL "PNG 960 640")
    message(FATAL_ERROR "identify says \"${id}\" for ${shot}.png")
  endif()
endforeach()
message(STATUS "printed: ${pdfs}")
