# Runs the example page in a data root of its own, printing into a folder of its own,
# and checks what it left: the view state line, the document unchanged, the PDFs of
# page 2 and of all six pages (pdfinfo), and screenshots of both viewers (identify).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

run_page(${WORK}/out ${SAMPLE})

file(READ ${WORK}/root/drive_c/OCRParm.p state HEX)
if(NOT state STREQUAL "312c35300d0a")  # "1,50" CR LF
  message(FATAL_ERROR "the view state file holds ${state}")
endif()
file(SHA256 ${SAMPLE} want)
file(SHA256 ${WORK}/out/scan.tif got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "viewing changed the document")
endif()
file(GLOB pdfs ${WORK}/printed/*.pdf)
set(counts)
foreach(pdf IN LISTS pdfs)
  execute_process(COMMAND ${PDFINFO} ${pdf} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "Pages: +([0-9]+)\n")
    message(FATAL_ERROR "pdfinfo ${pdf}: ${info}")
  endif()
  list(APPEND counts ${CMAKE_MATCH_1})
endforeach()
list(SORT counts COMPARE NATURAL)
if(NOT counts STREQUAL "1;6")
  message(FATAL_ERROR "expected a PDF of one page and one of six, found pages \"${counts}\" in \"${pdfs}\"")
endif()
foreach(shot viewer restored)
  expect_png(${WORK}/out/${shot}.png 960 640)
endforeach()
message(STATUS "printed: ${pdfs}")
