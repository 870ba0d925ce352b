# cmake -DMSGFMT=msgfmt -DMSGCMP=msgcmp -DPO=hu.po -DPOT=kovirda-data.pot -P check_translation.cmake
# Fails unless PO is well-formed, holds no untranslated or fuzzy message, and holds every
# message of the template POT.
foreach(name MSGFMT MSGCMP PO POT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "check_translation.cmake needs -D${name}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${MSGFMT} --check --statistics --output-file=/dev/null ${PO}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(STRIP "${output}" output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PO} does not compile:\n${output}")
endif()
if(output MATCHES "untranslated|fuzzy")
  message(FATAL_ERROR "${PO} is not complete (${output}): translate every message and clear "
                      "the fuzzy marks")
endif()

# Every message the sources say must be there; msgcmp counts a fuzzy or empty one as missing.
execute_process(
  COMMAND ${MSGCMP} ${PO} ${POT}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PO} lacks messages of the sources; run "
                      "`cmake --build BUILD --target kovirda-data-update-po` and translate them:\n${output}")
endif()
