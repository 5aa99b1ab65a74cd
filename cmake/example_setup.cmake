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
