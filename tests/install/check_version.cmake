# tintora --version prints "tintora <version>", exits 0 and needs no display.
#   cmake -DPROGRAM=<tintora> -DVERSION=<version> -P check_version.cmake
execute_process(COMMAND ${PROGRAM} --version
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "tintora --version exited with '${status}'; stderr: ${err}")
endif()
if(NOT out STREQUAL "tintora ${VERSION}\n")
  message(FATAL_ERROR "tintora --version printed '${out}', expected 'tintora ${VERSION}'")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "tintora --version wrote to stderr: ${err}")
endif()
