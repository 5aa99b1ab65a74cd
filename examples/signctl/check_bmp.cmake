# Runs the example page in a data root of its own and checks the BMP it wrote:
# 400 x 200 pixels, direct colour at 8 bits a channel (identify), 32 bits a pixel in
# its header, as the headless screen has.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/example_setup.cmake)

run_page(${WORK}/out)

set(bmp ${WORK}/out/signatures.bmp)
execute_process(COMMAND ${IDENTIFY} -format "%m %w %h %z %r" ${bmp} RESULT_VARIABLE rc OUTPUT_VARIABLE id ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "identify cannot read ${bmp}: ${err}")
endif()
if(NOT id MATCHES "^BMP3? 400 200 8 DirectClass")
  message(FATAL_ERROR "identify says \"${id}\", expected a 400 x 200 BMP of direct colour at 8 bits a channel")
endif()
file(READ ${bmp} bits OFFSET 28 LIMIT 2 HEX)
if(NOT bits STREQUAL "2000")
  message(FATAL_ERROR "the header gives ${bits} (hex, little-endian) bits per pixel, expected 32")
endif()
message(STATUS "identify: ${id}; 32 bits per pixel")
