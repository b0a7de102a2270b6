# kvtrack-util preview --pdf writes PDF through libharu (libhpdf-dev). The program never needs
# it: without the library the tool is built with text preview only and says so in --help.
find_path(HPDF_INCLUDE_DIR hpdf.h)
find_library(HPDF_LIBRARY hpdf)
if(HPDF_INCLUDE_DIR AND HPDF_LIBRARY)
  set(KV_HAVE_HPDF ON)
  message(STATUS "libhpdf found: kvtrack-util preview can write PDF")
  target_include_directories(kvtrack-util PRIVATE ${HPDF_INCLUDE_DIR})
  target_link_libraries(kvtrack-util PRIVATE ${HPDF_LIBRARY})
  target_compile_definitions(kvtrack-util PRIVATE KV_HAVE_HPDF=1)
else()
  set(KV_HAVE_HPDF OFF)
  message(STATUS "libhpdf not found: kvtrack-util preview is built without --pdf")
endif()
