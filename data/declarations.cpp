/*
 * Builds the descriptions of the album file and the control file once each, on first use, and
 * hands out references that stay valid until the program ends. The album layout refers to the
 * album declaration instead of copying it, so code using either sees the same one.
 */
#include "data/declarations.h"

#include "data/album_record.h"

namespace kv {

namespace {

std::vector<EarlierShape> earlier_album_shapes() {
  std::vector<EarlierShape> shapes;
  for (const RecordLayout& l : kEarlierAlbumLayouts) shapes.push_back({l.version, l.length});
  return shapes;
}

}  // namespace

const FileDeclaration& album_file_declaration() {
  using namespace album_layout;
  // Key order matters: catalogue_paths numbers key files from 1 in this order, making TAPEKEY 1
  // and NAMEKEY 2.
  static const FileDeclaration declaration{
      "KVTRACK.DAT",
      kAlbumLayout.length,
      kAlbumLayout.version,
      {KeyDeclaration{"TAPEKEY", {{kTapenum, 2, true}}, KeyAttributes{false, false}},
       KeyDeclaration{
           "NAMEKEY", {{kName, 30, false}, {kAlbum, 30, false}}, KeyAttributes{true, false}}},
      kSetAsideName,
      earlier_album_shapes()};
  return declaration;
}

const FileDeclaration& control_file_declaration() {
  static const FileDeclaration declaration{
      "CONTROL.DAT", ControlRecord::kLength, ControlRecord::kLayout, {}, kSetAsideName};
  return declaration;
}

const AlbumFileLayout& album_file_layout() {
  static const AlbumFileLayout layout{album_file_declaration(), kAlbumLayout, kEarlierAlbumLayouts};
  return layout;
}

}  // namespace kv
