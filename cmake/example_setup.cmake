# The common start of the example checks that run with `cmake -P`: a fresh work
# folder WORK with a data root of its own (WORK/root) and an output folder (WORK/out),
# the off-screen platform, and every server of SERVERS registered into that root.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/root ${WORK}/out)
set(ENV{KT_ROOT} ${WORK}/root)
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(server IN LISTS SERVERS)
  execute_process(COMMAND ${KTREGSVR} /s ${server} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "registering ${server} failed: ${rc}")
  endif()
endforeach()

# expect_printed_pdf(PAGES OUTVAR): the one PDF the page printed into WORK/printed, with
# PAGES pages (pdfinfo); its path goes into OUTVAR.
function(expect_printed_pdf pages outvar)
  file(GLOB pdfs ${WORK}/printed/*.pdf)
  list(LENGTH pdfs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one printed PDF, found ${n}")
  endif()
  execute_process(COMMAND ${PDFINFO} ${pdfs} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "Pages: +${pages}\n")
    message(FATAL_ERROR "pdfinfo: ${info}")
  endif()
  set(${outvar} ${pdfs} PARENT_SCOPE)
endfunction()
