# kvtrack-util labels draws its sheets through the PDF module (cmake/preview.cmake) and encodes
# their barcodes with libzint (libzint-dev) in a module of the tool's own, libkvtrack-barcode.so
# (tools/barcode_zint.cpp), which the tool loads the first time it makes labels
# (tools/barcode.h): no other command maps libzint, not even preview --pdf. Built beside
# kvtrack-util, installed in LIBDIR/kivotrack. Without libzint or cairo (or with
# -DKV_LABELS=OFF) the module is not built and labels says so.
option(KV_LABELS "Build kvtrack-util labels when libzint and cairo are found" ON)
set(KV_HAVE_LABELS OFF)
if(KV_LABELS AND KV_HAVE_PDF)
  find_path(KV_ZINT_INCLUDE_DIR zint.h)
  find_library(KV_ZINT_LIBRARY zint)
  if(KV_ZINT_INCLUDE_DIR AND KV_ZINT_LIBRARY)
    set(KV_HAVE_LABELS ON)
  endif()
endif()
target_compile_definitions(kv_tools PRIVATE KV_HAVE_LABELS=$<BOOL:${KV_HAVE_LABELS}>)
if(KV_HAVE_LABELS)
  message(STATUS "libzint found: kvtrack-util can make labels")
  add_library(kvtrack-barcode MODULE ${CMAKE_SOURCE_DIR}/tools/barcode_zint.cpp)
  target_include_directories(kvtrack-barcode PRIVATE ${CMAKE_SOURCE_DIR} ${KV_ZINT_INCLUDE_DIR})
  target_link_libraries(kvtrack-barcode PRIVATE ${KV_ZINT_LIBRARY})
  set_target_properties(kvtrack-barcode PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                                   CXX_VISIBILITY_PRESET hidden)
  add_dependencies(kvtrack-util kvtrack-barcode)
else()
  message(STATUS "libzint or cairo not used: kvtrack-util is built without labels")
endif()
