# The COM server: the add-in object, the bitmap provider and the module, linked with the
# commands and the compiled resources into Meshvane.dll beside its help file.
add_library(addin_server STATIC
  MyMeshvaneAddin.cpp
  HostUi.cpp
  BitmapHandler.cpp)
target_link_libraries(addin_server PUBLIC addin_core atlmfc hostapi mymeshvane_idl ole32 oleaut32 uuid gdi32)

add_library(Meshvane SHARED Module.cpp Meshvane.def)
target_link_libraries(Meshvane PRIVATE addin_server meshvane_resources)
set_target_properties(Meshvane PROPERTIES
  PREFIX ""
  OUTPUT_NAME Meshvane
  RUNTIME_OUTPUT_DIRECTORY ${MESHVANE_OUTPUT_DIR}
  LIBRARY_OUTPUT_DIRECTORY ${MESHVANE_OUTPUT_DIR})
add_dependencies(Meshvane meshvane_help)
