# cmake -DCHM=<file> [-DTOPICS=a.htm,b.htm] -P check_chm.cmake: fails unless <file> is a
# compiled HTML help file (it starts with the "ITSF" signature) whose directory lists every
# one of TOPICS.
file(SIZE "${CHM}" size)
if(size LESS 96)
  message(FATAL_ERROR "${CHM}: too small for a compiled help file (${size} bytes)")
endif()
file(READ "${CHM}" content HEX)
string(SUBSTRING "${content}" 0 8 magic)
if(NOT magic STREQUAL "49545346") # "ITSF"
  message(FATAL_ERROR "${CHM}: not a compiled help file (no ITSF signature)")
endif()
string(REPLACE "," ";" TOPICS "${TOPICS}")
foreach(topic IN LISTS TOPICS)
  string(HEX "/${topic}" needle)
  string(FIND "${content}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CHM}: topic ${topic} missing")
  endif()
endforeach()
