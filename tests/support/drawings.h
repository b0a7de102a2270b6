// Test support: the program's screens as drawn, row by row (UTF-8 of the CP437 glyphs).
#pragma once

namespace kv::testing {

// The main menu, with the group prompt area at row 23 blank.
inline const char* const kMainMenuDrawing[] = {
    "♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                      ┌────────────────────────────────┐                      ♫",
    "♫                   ┌──│────────────────────────────────│──┐                   ♫",
    "♫                   │  │                                │  │                   ♫",
    "♫                ┌──│──┘           KIVOTRACK            └──│───┐               ♫",
    "♫                │  │              MAIN MENU               │   │               ♫",
    "♫                │  │                                      │   │               ♫",
    "♫                │  │       ENTER/UPDATE ALBUM FILE        │   │               ♫",
    "♫                │  │                                      │   │               ♫",
    "♫                │  │       PRINT ENTIRE ALBUM LIST        │   │               ♫",
    "♫                │  │      PRINT SELECTED GROUP LIST       │   │               ♫",
    "♫                │  │      PRINT REORDER ALBUMS ONLY       │   │               ♫",
    "♫                │  │             EXIT TO DOS              │   │               ♫",
    "♫                └──│──┐                                 ┌─│───┘               ♫",
    "♫                   └──│─────────────────────────────────│─┘                   ♫",
    "♫                      └─────────────────────────────────┘                     ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫",
};

// The album update form when first shown: fields, message line and prompt blank.
inline const char* const kFormDrawing[] = {
    "╔═══════════════════════════╤═══════════════════════╤══════════════════════════╗",
    "║  ♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫ │ RECORD ALBUM DATABASE │ ♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫ ║",
    "╚═══════════════════════════╧═══════════════════════╧══════════════════════════╝",
    "♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫",
    "♫                                                                              ♫",
    "♫               ADD   MODIFY   NEXT   PREVIOUS   DELETE                        ♫",
    "♫                                                                              ♫",
    "♫               Tape Number   :                                                ♫",
    "♫                                                                              ♫",
    "♫               Group Name    :                                                ♫",
    "♫                                                                              ♫",
    "♫               Album Name    :                                                ♫",
    "♫                                                                              ♫",
    "♫               Order Number  :                                                ♫",
    "♫                                                                              ♫",
    "♫               Year Released :                                                ♫",
    "♫                                                                              ♫",
    "♫               Reorder       :     Y/N                                        ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫                                                                              ♫",
    "♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫♫",
    "░░░░░░░░░░░░░░░░░░░░░░[F1] - HELP░░░░░[CTRL] + [ESC] - EXIT░░░░░░░░░░░░░░░░░░░░░",
};

}  // namespace kv::testing
