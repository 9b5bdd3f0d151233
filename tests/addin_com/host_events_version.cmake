# Writes a copy of the host's IDL whose type library states another version:
#   cmake -DIN=<hostapi.idl> -DOUT=<copy.idl> -DVERSION=<major.minor> -P host_events_version.cmake
# The library block is the only one with a version attribute; anything else is an error, so
# a change of the original cannot go unnoticed.
file(READ ${IN} text)
string(REGEX MATCHALL "version\\([0-9]+\\.[0-9]+\\)" found "${text}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${IN}: expected one version attribute, found ${count}")
endif()
string(REGEX REPLACE "version\\([0-9]+\\.[0-9]+\\)" "version(${VERSION})" text "${text}")
file(WRITE ${OUT} "${text}")
