# The add-in's commands (caption, Help, About, options dialog, export) as a static library,
# linked by the DLL and by the tests.
add_library(addin_core STATIC
  ProductCaption.cpp
  MeshvaneOptionsDlg.cpp
  ExportCommand.cpp)
target_include_directories(addin_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(addin_core PUBLIC bridge kvlib tvrgui atlmfc opennurbs hostapi mymeshvane_idl
                      shell32 user32 comdlg32 comctl32)
target_include_directories(addin_core PUBLIC ${CMAKE_SOURCE_DIR}/resources)
