// The hotkey table: list indexes to keysyms and masks, and the labels the
// window shows from the same table.

#include "companion/hotkey_map.h"

#include <gtest/gtest.h>

#include <map>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

// Keys the bindings by id, so a missing id has count 0 and a test can check that a key is not
// grabbed.
std::map<int, HotkeyBinding> ById(const CompanionKeys& keys) {
  std::map<int, HotkeyBinding> byId;
  for (const HotkeyBinding& b : HotkeyBindings(keys)) byId[b.id] = b;
  return byId;
}

// One modifier index sets the same mask on all eleven bindings; any index outside 0 to 4, such as
// -1 or 7, is grabbed and labelled as Shift + Alt.
TEST(HotkeyMap, ModifierIndexesGiveTheGrabMaskAndTheLabel) {
  struct Case {
    int index;
    uint32_t mask;
    const char* label;
  } cases[] = {
      {0, ShiftMask, "Shift + "},
      {1, ControlMask, "Ctrl + "},
      {2, Mod1Mask, "Alt + "},
      {3, ShiftMask | ControlMask, "Shift + Ctrl + "},
      {4, ShiftMask | Mod1Mask, "Shift + Alt + "},
      // No item, or one from a bad file: grabbed as Shift + Alt, and shown so.
      {-1, ShiftMask | Mod1Mask, "Shift + Alt + "},
      {7, ShiftMask | Mod1Mask, "Shift + Alt + "},
  };
  for (const Case& c : cases) {
    CompanionKeys keys;
    keys.modifier = c.index;
    const auto bindings = HotkeyBindings(keys);
    ASSERT_EQ(bindings.size(), 11u) << c.index;
    for (const HotkeyBinding& b : bindings) EXPECT_EQ(b.modifiers, c.mask) << c.index << " id " << b.id;
    EXPECT_EQ(ModifierLabel(c.index), c.label) << c.index;
  }
}

// Index 0 gives F1 to F5 for ids 1 to 5; any other index, -1 included, gives the number keys 1 to
// 5. For example, id 3 is XK_F1 + 2, which is XK_F3, since the X keysyms for F1 to F5 and for
// digits are consecutive.
TEST(HotkeyMap, SetupKeysAreFunctionKeysOnlyOnTheFirstItem) {
  struct Case {
    int index;
    uint32_t first;
    const char* label;
  } cases[] = {{0, XK_F1, "F3"}, {1, XK_1, "3"}, {-1, XK_1, "3"}};
  for (const Case& c : cases) {
    CompanionKeys keys;
    keys.setupKeys = c.index;
    const auto byId = ById(keys);
    for (int id = 1; id <= 5; ++id) {
      EXPECT_EQ(byId.at(id).keysym, c.first + static_cast<uint32_t>(id - 1)) << c.index;
      EXPECT_EQ(byId.at(id).name, "Setup " + std::to_string(id));
    }
    EXPECT_EQ(SetupKeyLabel(c.index, 2), c.label) << "the label agrees with the grab";
  }
}

// For mute, up and down, an index outside 0 to 2 leaves that id unbound; the presets use 6, 7 and
// 8 for every index but 0.
TEST(HotkeyMap, VolumeListsGiveTheirKeysAndNoneOutsideTheList) {
  struct Case {
    int index;
    uint32_t mute, up, down, preset1, preset2, preset3;
  } cases[] = {
      {0, XK_Escape, XK_Home, XK_End, XK_F6, XK_F7, XK_F8},
      {1, XK_space, XK_Right, XK_Left, XK_6, XK_7, XK_8},
      {2, XK_m, XK_Up, XK_Down, XK_6, XK_7, XK_8},
      {-1, 0, 0, 0, XK_6, XK_7, XK_8},
      {3, 0, 0, 0, XK_6, XK_7, XK_8},
  };
  for (const Case& c : cases) {
    CompanionKeys keys;
    keys.mute = keys.up = keys.down = c.index;
    keys.presets = {c.index, c.index, c.index};
    const auto byId = ById(keys);
    const std::pair<int, uint32_t> expected[] = {{11, c.mute},    {12, c.up},      {13, c.down},
                                                 {18, c.preset1}, {19, c.preset2}, {20, c.preset3}};
    for (const auto& [id, keysym] : expected) {
      // An expected keysym of 0 marks an id that must be missing from the bindings.
      if (keysym == 0) {
        EXPECT_EQ(byId.count(id), 0u) << "index " << c.index << " id " << id;
      } else {
        EXPECT_EQ(byId.at(id).keysym, keysym) << "index " << c.index << " id " << id;
      }
    }
  }
}

TEST(HotkeyMap, RegistrationOrderNamesAndUncheckedFunctions) {
  CompanionKeys keys;
  std::vector<int> ids;
  std::vector<std::string> names;
  for (const HotkeyBinding& b : HotkeyBindings(keys)) {
    ids.push_back(b.id);
    names.push_back(b.name);
  }
  // With default keys the bindings come in this fixed order, and names follow it: position 5 is id
  // 11, Volume Mute.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 11, 12, 13, 18, 19, 20}));
  EXPECT_EQ(names[5], "Volume Mute");
  EXPECT_EQ(names[6], "Volume Up");
  EXPECT_EQ(names[7], "Volume Down");
  EXPECT_EQ(names[10], "Preset 3");

  // An unchecked function takes no key from other programs.
  keys.enabled = {true, false, true, true, true, false, true, true, false};
  ids.clear();
  for (const HotkeyBinding& b : HotkeyBindings(keys)) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 4, 5, 11, 13}));
}

TEST(HotkeyMap, HotkeyIdsToCommandsAndRows) {
  // Only the six volume ids map to the commands '1' to '6'; setup ids and ids outside the table
  // give 0.
  const std::pair<int, char> commands[] = {{11, '1'}, {12, '2'}, {13, '3'}, {18, '4'}, {19, '5'}, {20, '6'},
                                           {1, 0},    {5, 0},    {6, 0},    {14, 0},   {17, 0},   {21, 0}};
  for (const auto& [id, command] : commands) EXPECT_EQ(HotkeyCommand(id), command) << id;
  // Setup ids 1 to 5 map to rows 0 to 4; any other id gives -1.
  EXPECT_EQ(HotkeySetupRow(1), 0);
  EXPECT_EQ(HotkeySetupRow(5), 4);
  EXPECT_EQ(HotkeySetupRow(0), -1);
  EXPECT_EQ(HotkeySetupRow(11), -1);
}

}  // namespace
