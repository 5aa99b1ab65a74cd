# Runs the example page in a data root of its own, printing into a folder of its own,
# and checks what it left: the PDF of four 1-bit pages (pdfinfo, pdfimages) and the
# screenshot of the control (identify).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

run_page(${WORK}/out ${SAMPLE})

expect_printed_pdf(4 pdfs)
execute_process(COMMAND ${PDFIMAGES} -list ${pdfs} OUTPUT_VARIABLE list)
string(REGEX MATCHALL "ccitt" g4 "${list}")
list(LENGTH g4 ng4)
if(NOT ng4 EQUAL 4)
  message(FATAL_ERROR "expected four CCITT images: ${list}")
endif()
expect_png(${WORK}/out/imgedit.png 600 760)
message(STATUS "printed: ${pdfs}; screenshot: PNG 600 760")
