#include "listings/listing_procedures.h"

#include <string_view>

#include "listings/album_listing.h"

namespace kv {
namespace {

const Text<1> kReorderMark("Y");

// Walks the album file in NAMEKEY order from its first album to its last and prints the albums
// that `selected` takes. The end test comes before each read, so an empty file prints one page
// with header and footer only.
// The album file is set to its order before the listing opens the printer: a catalogue that
// cannot be used (in use by another copy of the program, say) stops the run before a byte is
// printed.
template <typename Selection>
void print_listing(ListingContext& context, Selection selected) {
  Catalogue& file = context.catalogue;
  file.SET(KeyId::kNAMEKEY);
  AlbumListing listing(context.printer, context.clock);
  listing.open();
  while (!file.EOF_(DataFileId::kAlbum)) {
    // A read that fails leaves the buffer as it was; printing it again would list an album twice.
    if (file.NEXT(DataFileId::kAlbum) != err::kOk) break;
    if (selected(file.album)) listing.printAlbum(file.album);
  }
  listing.close();
}

// Shows `question` in the prompt's area and lets the user type the answer into its field; the
// answer is in the prompt's variable when the user leaves the field, however that was done.
void ask(Forms& forms, const ListingPrompt& prompt, std::string_view question) {
  forms.show_in_area(prompt.screen, prompt.area, question);
  forms.select_field(prompt.field);
  forms.run_input();
}

}  // namespace

void DO_REPORT(ListingContext& context) {
  print_listing(context, [](const AlbumRecord&) { return true; });
}

void DO_SELECT(ListingContext& context, const ListingPrompt& prompt) {
  ask(context.forms, prompt, "ENTER GROUP NAME:");
  const Text<30> group(prompt.answer.text_value());
  print_listing(context, [&group](const AlbumRecord& album) { return album.NAME == group; });
}

void DO_REORDER(ListingContext& context) {
  print_listing(context, [](const AlbumRecord& album) { return album.REORDER == kReorderMark; });
}

}  // namespace kv
