# Makes OUTPUT from SCHEMA with the sqlite3 tool; OUTPUT is replaced only when the schema ran without error.
foreach(var SQLITE3 SCHEMA OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_database.cmake: ${var} not set")
  endif()
endforeach()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(tmp "${OUTPUT}.new")
file(REMOVE "${tmp}" "${tmp}-journal" "${tmp}-wal" "${tmp}-shm")

execute_process(
  COMMAND "${SQLITE3}" -bail -batch "${tmp}"
  INPUT_FILE "${SCHEMA}"
  RESULT_VARIABLE rc
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "schema failed (${rc}): ${err}")
endif()

file(REMOVE "${OUTPUT}" "${OUTPUT}-journal" "${OUTPUT}-wal" "${OUTPUT}-shm")
file(RENAME "${tmp}" "${OUTPUT}")
