# Conversion between attributed strings and QTextDocument for the editor.
target_sources(skiffpane-platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/textdocumentconverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textdocumentconverter.h
  ${CMAKE_CURRENT_LIST_DIR}/textdocumentconverter_p.h
  ${CMAKE_CURRENT_LIST_DIR}/textdocumentreader.cpp
)
