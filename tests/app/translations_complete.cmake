# Every text of the panel has its English: lupdate over the sources as they are now, on a copy of
# the .ts, leaves no unfinished entry for lrelease to report.
string(REPLACE "|" ";" sources "${SOURCES}")
file(COPY_FILE ${TS} ${WORK}/nocta_en.ts)
execute_process(
    COMMAND ${LUPDATE} -silent -I ${SRC} ${sources}
            -ts ${WORK}/nocta_en.ts -source-language ru -target-language en -no-obsolete
            -locations none
    RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "lupdate failed: ${rc}")
endif()
execute_process(COMMAND ${LRELEASE} ${WORK}/nocta_en.ts -qm ${WORK}/nocta_en.qm
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
# A new text lupdate added has no translation at all: lrelease counts it apart, as ignored.
if(rc OR NOT out MATCHES "\\(([0-9]+) finished and 0 unfinished\\)" OR out MATCHES "untranslated")
    message(FATAL_ERROR "translations/nocta_en.ts has unfinished entries (or texts not in it)")
endif()
