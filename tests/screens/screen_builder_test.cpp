// The numbers ScreenBuilder gives back are the ones the forms layer answers to: an item's for a
// RepeatSpec or a DisplayArea, a field's for the fields.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/screens/forms_rig.h"

namespace kv {
namespace {

using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

TEST(ScreenBuilder, GivesTheItemAndFieldNumbersTheFormsLayerUses) {
  TextVar first{4}, second{4}, pick{1, "A"};
  ScreenDef screen;
  ScreenBuilder b(screen);
  const ItemNumbers title = b.add(text_item(1, 1, 0x07, "TITLE"));
  const ItemNumbers one = b.add(entry_field(3, 10, 0x0A, first.bind(), Picture::string(4)));
  const ItemNumbers spec = b.add(repeat_spec(5, 1, 2, 1, 1, 1));
  b.add(repeated_by(text_item(5, 1, 0x0E, "=="), spec.item));
  const ItemNumbers menu =
      b.add(menu_field(8, 10, 0x0A, pick.bind(), Picture::string(1), "", true, 2));
  const ItemNumbers a = b.add(text_item(8, 12, 0x0E, "A"));
  b.add(text_item(8, 14, 0x0E, "B"));
  const ItemNumbers area = b.add(display_area(10, 1, 0x07, 20));
  const ItemNumbers two = b.add(entry_field(12, 10, 0x0A, second.bind(), Picture::string(4)));

  EXPECT_EQ(title.item, 1);
  EXPECT_EQ(title.field, 0);
  EXPECT_EQ(a.field, 0);  // a menu's choice is no field
  EXPECT_EQ((std::array{one.field, menu.field, two.field}), (std::array{1, 2, 3}));
  EXPECT_EQ((std::array{one.item, spec.item, menu.item, area.item, two.item}),
            (std::array{2, 3, 5, 8, 9}));
  EXPECT_EQ(screen.numbered(two.item).row, 12);

  FormsRig rig("\"DATA\" Enter\n");
  rig.forms.show_screen(screen);
  EXPECT_EQ(bytes_at(rig.display(), 6, 1, 2), "==");  // repeated by the repeat item it was given
  rig.forms.select_field(two.field);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), two.field);
  EXPECT_EQ(second.value(), "DATA");
  EXPECT_EQ(first.value(), "    ");
  rig.forms.show_in_area(screen, area.item, "SAID");
  EXPECT_EQ(bytes_at(rig.display(), 10, 1, 4), "SAID");
}

}  // namespace
}  // namespace kv
