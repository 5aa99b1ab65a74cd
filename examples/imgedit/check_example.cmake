# Runs the example page in a data root of its own, printing into a folder of its own,
# and checks what it left: the PDF of four 1-bit pages (pdfinfo, pdfimages) and the
# screenshot of the control (identify).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

execute_process(COMMAND ${KTHOST} --headless ${PAGE} ${WORK}/out ${SAMPLE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page failed (${rc}): ${err}")
endif()

expect_printed_pdf(4 pdfs)
execute_process(COMMAND ${PDFIMAGES} -list ${pdfs} OUTPUT_VARIABLE list)
string(REGEX MATCHALL "ccitt" g4 "${list}")
list(LENGTH g4 ng4)
if(NOT ng4 EQUAL 4)
  message(FATAL_ERROR "expected four CCITT images: ${list}")
endif()
execute_process(COMMAND ${IDENTIFY} -format "%m %w %h" ${WORK}/out/imgedit.png OUTPUT_VARIABLE id RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT id STREQUAL "PNG 600 760")
  message(FATAL_ERROR "identify says \"${id}\" for the screenshot")
endif()
message(STATUS "printed: ${pdfs}; screenshot: ${id}")
