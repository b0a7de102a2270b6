/*
 * Each declaration is a function-local static, built on the first call; callers share it by
 * reference, and both name the same file for damaged slots.
 */
#include "data/declarations.h"

#include "data/album_record.h"

namespace kv {

const FileDeclaration& album_file_declaration() {
  using namespace album_layout;
  static const FileDeclaration declaration{
      "KVTRACK.DAT",
      AlbumRecord::kLength,
      {KeyDeclaration{"TAPEKEY", {{kTapenum, 2, true}}, KeyAttributes{false, false}},
       KeyDeclaration{
           "NAMEKEY", {{kName, 30, false}, {kAlbum, 30, false}}, KeyAttributes{true, false}}},
      kSetAsideName};
  return declaration;
}

const FileDeclaration& control_file_declaration() {
  static const FileDeclaration declaration{
      "CONTROL.DAT", ControlRecord::kLength, {}, kSetAsideName};
  return declaration;
}

}  // namespace kv
