# Runs the example page in a data root of its own and checks what it left: the
# deskewed document and one backup copy of the working document in the temporary
# folder (tiffinfo), page 1 printed (pdfinfo, pdfimages), and screenshots
# that show the control and change as it pages, scans and deskews (identify, compare).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)
set(ENV{KT_PRINTER} pdf:${WORK}/printed)

run_page(${WORK}/out ${SAMPLE})

# tiffinfo's count of the pages of a file.
function(pages_of file outvar)
  execute_process(COMMAND ${TIFFINFO} ${file} OUTPUT_VARIABLE info ERROR_VARIABLE ignored RESULT_VARIABLE rc)
  string(REGEX MATCHALL "TIFF Directory at offset" dirs "${info}")
  list(LENGTH dirs n)
  set(${outvar} ${n} PARENT_SCOPE)
endfunction()

# expect_one(PATTERN WHAT OUTVAR): the one file of the temporary folder that matches.
function(expect_one pattern what outvar)
  file(GLOB found ${WORK}/out/${pattern})
  list(LENGTH found n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one ${what} in the temporary folder, found ${n}")
  endif()
  set(${outvar} ${found} PARENT_SCOPE)
endfunction()

# The deskewed document (the six sample pages and the feeder's three sheets), and
# one backup copy, of the sample loaded again at the end.
expect_one("~KT*.tif" "deskewed document" deskewed)
pages_of(${deskewed} n)
if(NOT n EQUAL 9)
  message(FATAL_ERROR "the deskewed document has ${n} pages, expected 9")
endif()
expect_one("~Kt*.tif" "backup copy" backups)
file(SHA256 ${SAMPLE} want)
file(SHA256 ${backups} got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "the backup copy differs from the document")
endif()
expect_printed_pdf(1 pdf)
execute_process(COMMAND ${PDFIMAGES} -list ${pdf} OUTPUT_VARIABLE images)
if(NOT images MATCHES "\n +1 +0 +image +1653 +2338 +gray +1 +1 ")
  message(FATAL_ERROR "pdfimages: ${images}")
endif()
foreach(shot page1 paged strip scanned deskew-line deskewed index)
  expect_png(${WORK}/out/${shot}.png 960 640)
endforeach()
# Paging changed what the control shows.
foreach(pair "page1;paged" "paged;strip" "strip;scanned" "deskew-line;deskewed" "deskewed;index")
  list(GET pair 0 a)
  list(GET pair 1 b)
  execute_process(COMMAND ${COMPARE} -metric AE ${WORK}/out/${a}.png ${WORK}/out/${b}.png null:
    ERROR_VARIABLE diff RESULT_VARIABLE rc)
  if(diff LESS 1000)
    message(FATAL_ERROR "${a}.png and ${b}.png differ in ${diff} pixels only")
  endif()
endforeach()
# The recognised text of the sample: exported beside it, Chinese text intact.
file(READ ${WORK}/out/scan.txt text)
if(NOT text MATCHES "扫描件归档")
  message(FATAL_ERROR "scan.txt does not hold the sample's text: ${text}")
endif()
file(READ ${WORK}/out/scan.rtf rtf LIMIT 16)
if(NOT rtf MATCHES "^{\\\\rtf1")
  message(FATAL_ERROR "scan.rtf is no rich text: ${rtf}")
endif()
