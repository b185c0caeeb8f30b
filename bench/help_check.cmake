# cmake -DBENCH=program -P help_check.cmake: `program --help` prints its usage on standard output
# and ends with status 0 at once, with nothing measured (no figures, no "load average"), and
# without a display (DISPLAY and the Qt platform unset).
set(ENV{DISPLAY} "")
set(ENV{QT_QPA_PLATFORM} "")
execute_process(COMMAND ${BENCH} --help RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 20)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${BENCH} --help: status ${status}\n${out}${err}")
endif()
if(NOT out MATCHES "^usage: ")
    message(FATAL_ERROR "${BENCH} --help: no usage on standard output:\n${out}${err}")
endif()
if(out MATCHES "load average|load at|load before" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${BENCH} --help ran:\n${out}${err}")
endif()
