# Real printing through CUPS: a private cupsd with a file-backed queue, a listing printed by the
# program through `lp -o raw`, the bytes compared; a stopped queue brings up the printer prompt.
# Skipped (exit 77) unless run as root with Debian's cups installed.
add_test(NAME cups_raw_printing
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cups/raw_printing_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(cups_raw_printing PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS cups)
# The programs the script runs: `cmake --build BUILD --target cups_raw_printing_programs`.
add_custom_target(cups_raw_printing_programs DEPENDS kvtrack kvtrack-util)
