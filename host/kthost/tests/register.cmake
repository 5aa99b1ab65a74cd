# Registers every server file of SERVER_DIR into a fresh data root ROOT with KTREGSVR.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
file(GLOB servers ${SERVER_DIR}/*)
foreach(server IN LISTS servers)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KT_ROOT=${ROOT} ${KTREGSVR} /s ${server}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ktregsvr ${server} failed (${rc})")
  endif()
endforeach()
