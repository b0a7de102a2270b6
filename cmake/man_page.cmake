# Writes a manual page from its template: @PROJECT_VERSION@ and @KV_MAN_DATADIR@ (the data
# directory, with its hyphens escaped for roff). Used as:
#   cmake -DIN=page.1.in -DOUT=page.1 -DVERSION=1.0.0 -DDATADIR=/usr/share -P man_page.cmake
set(PROJECT_VERSION "${VERSION}")
string(REPLACE "-" "\\-" KV_MAN_DATADIR "${DATADIR}")
configure_file("${IN}" "${OUT}" @ONLY)
