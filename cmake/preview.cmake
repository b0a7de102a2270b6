# kvtrack-util preview --pdf draws its pages with cairo (libcairo2-dev: its PDF surface, and its
# FreeType fonts for DejaVu Sans Mono) in a module of the tool's own, libkvtrack-pdf.so
# (tools/pdf_cairo.cpp), which the tool loads the first time it makes a PDF (tools/pdf_document.h),
# as it loads the Latin module: no other command maps cairo. Built beside kvtrack-util, installed
# in LIBDIR/kivotrack. The program never needs it: without cairo (or with -DKV_PDF_PREVIEW=OFF)
# the module is not built and the tool has text preview only, which --help says.
option(KV_PDF_PREVIEW "Build kvtrack-util preview --pdf when cairo is found" ON)
set(KV_HAVE_PDF OFF)
if(KV_PDF_PREVIEW)
  find_package(PkgConfig)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(KV_CAIRO IMPORTED_TARGET cairo-pdf cairo-ft freetype2)
  endif()
  if(KV_CAIRO_FOUND)
    set(KV_HAVE_PDF ON)
  endif()
endif()
target_compile_definitions(kv_tools PRIVATE KV_HAVE_PDF=$<BOOL:${KV_HAVE_PDF}>)
if(KV_HAVE_PDF)
  message(STATUS "cairo found: kvtrack-util preview can write PDF")
  add_library(kvtrack-pdf MODULE ${CMAKE_SOURCE_DIR}/tools/pdf_cairo.cpp
                                 ${CMAKE_SOURCE_DIR}/platform/cp437.cpp)
  target_include_directories(kvtrack-pdf PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(kvtrack-pdf PRIVATE PkgConfig::KV_CAIRO)
  set_target_properties(kvtrack-pdf PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                               CXX_VISIBILITY_PRESET hidden)
  add_dependencies(kvtrack-util kvtrack-pdf)
else()
  message(STATUS "cairo not used: kvtrack-util preview is built without --pdf")
endif()
