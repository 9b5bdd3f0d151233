# cmake -DCHM=<file> -P check_chm.cmake: fails unless <file> is a compiled HTML help file
# (it starts with the "ITSF" signature).
file(SIZE "${CHM}" size)
if(size LESS 96)
  message(FATAL_ERROR "${CHM}: too small for a compiled help file (${size} bytes)")
endif()
file(READ "${CHM}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "49545346") # "ITSF"
  message(FATAL_ERROR "${CHM}: not a compiled help file (no ITSF signature)")
endif()
