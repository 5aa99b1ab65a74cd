# Runs the example page in a data root of its own, printing into a folder of its own,
# and checks what it left: the .docx with both bookmarks filled (unzip), the PDF of
# one page with the filled text (pdfinfo, pdftotext).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

run_page(${WORK}/out)

execute_process(COMMAND ${UNZIP} -p ${WORK}/out/letter.docx word/document.xml OUTPUT_VARIABLE xml RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT xml MATCHES "各部门负责人" OR NOT xml MATCHES "上午九时")
  message(FATAL_ERROR "the saved letter lacks the filled bookmarks")
endif()
expect_printed_pdf(1 pdfs)
execute_process(COMMAND ${PDFTOTEXT} ${pdfs} - OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT text MATCHES "致：各部门负责人")
  message(FATAL_ERROR "pdftotext: ${text}")
endif()
message(STATUS "printed: ${pdfs}")
