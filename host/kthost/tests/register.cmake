# Registers every server file of SERVER_DIR into a fresh data root ROOT with KTREGSVR.
# A server that does not register is reported; the pages that need it fail on their own.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
file(GLOB servers ${SERVER_DIR}/*)
foreach(server IN LISTS servers)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KT_ROOT=${ROOT} ${KTREGSVR} /s ${server}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "ktregsvr ${server} failed (${rc})")
  endif()
endforeach()
