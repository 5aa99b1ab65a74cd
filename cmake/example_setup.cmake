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

# run_page(ARGS...): runs PAGE headless in kthost with ARGS, shows what it printed and
# fails when it exits with an error; what it printed goes into PAGE_OUTPUT.
function(run_page)
  execute_process(COMMAND ${KTHOST} --headless ${PAGE} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the page failed (${rc}): ${err}")
  endif()
  set(PAGE_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# expect_png(FILE WIDTH HEIGHT): FILE is a PNG image of WIDTH x HEIGHT pixels (identify).
function(expect_png file width height)
  execute_process(COMMAND ${IDENTIFY} -format "%m %w %h" ${file} OUTPUT_VARIABLE id RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT id STREQUAL "PNG ${width} ${height}")
    get_filename_component(name ${file} NAME)
    message(FATAL_ERROR "identify says \"${id}\" for ${name}")
  endif()
endfunction()
