# Writes the manual page PAGE gzipped into OUT, with the project version
# VERSION in place of @KESTREL_VERSION@ in its header.
get_filename_component(name "${PAGE}" NAME)
file(READ "${PAGE}" text)
string(REPLACE "@KESTREL_VERSION@" "${VERSION}" text "${text}")
file(WRITE "${OUT}/${name}" "${text}")
execute_process(COMMAND gzip -9n -f "${OUT}/${name}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT}/${name} failed")
endif()
