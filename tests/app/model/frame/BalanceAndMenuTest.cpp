/*
 * Checks which items are enabled and checked in the balance choices and in the two image context
 * menus. The first test calls the four balance functions directly on a parameter set. The later
 * ones build a fake menu, wrap an image and its settings in a rendering, pass both to
 * PrepareImageContextMenu with the frame state, and read back flags, labels and submenu ids. That
 * call also depends on the held keys and the profile store, which the fixture sets up beside the
 * frame rather than passing in. A fresh menu is built before a repeated preparation, so results of
 * an earlier pass cannot leak into the next check.
 */
#include "BalanceUIState.h"
#include "CapabilityImage.h"
#include "FakeKeys.h"
#include "FakeMenu.h"
#include "FakeShell.h"
#include "FrenchTable.h"
#include "ImageContextMenu.h"
#include "ImageRendering.h"

#include <gtest/gtest.h>

namespace {

using NimbalCore::ImageProcessParam;
using P = ImageProcessParam;

TEST(BalanceUIState, EachTypeForEachItem) {
    using Fn = void (*)(const ImageProcessParam*, bool&, bool&);
    // The order here is the character order in the expected strings: index 2 is Auto, so it is
    // compared with the third letter.
    const Fn fns[] = {GetPresetBalanceUIState, GetCustomBalanceUIState, GetAutoBalanceUIState, GetClickBalanceUIState};
    // Per balance type: (enable, check) of Preset, Custom, Auto, Click with
    // every triple set; E enabled, C checked and enabled, - disabled.
    // Numbers on either side of the named types.
    const auto below = static_cast<P::BalanceType>(-1), past = static_cast<P::BalanceType>(8);
    struct Case {
        P::BalanceType type;
        const char* withTriples;
        // With all triples zero only Preset and the current type stay enabled. For BalanceCustom
        // this is "EC--": Custom keeps its check although its own triple is empty, while Auto and
        // Click are disabled.
        const char* withoutTriples;
    } cases[] = {
        {below, "EEEE", "E---"},           {P::BalanceDaylight, "CEEE", "C---"},
        {P::BalanceFlash, "CEEE", "C---"}, {P::BalanceCustom, "ECEE", "EC--"},
        {P::BalanceAuto, "EECE", "E-C-"},  {P::BalanceClick, "EEEC", "E--C"},
        {P::BalanceNone, "----", "----"},  {past, "EEEE", "E---"},
    };
    for (const Case& c : cases) {
        for (bool triples : {true, false}) {
            ImageProcessParam p;
            p.balanceType = c.type;
            // Each triple gets its single non-zero value in a different component (0, 1 and 2), so
            // code that tested only the first component would take Auto and Click for unset.
            if (triples) {
                p.customBalance[0] = 1;
                p.autoBalance[1] = 1;
                p.clickBalance[2] = 1;
            }
            const char* expected = triples ? c.withTriples : c.withoutTriples;
            for (int i = 0; i < 4; ++i) {
                // Both start true, so a function that forgets to write an output fails wherever
                // false is expected. The null case below relies on the same start values.
                bool enable = true, check = true;
                fns[i](&p, enable, check);
                SCOPED_TRACE(testing::Message()
                             << "type " << static_cast<int>(c.type) << " item " << i << " triples " << triples);
                EXPECT_EQ(enable, expected[i] != '-');
                EXPECT_EQ(check, expected[i] == 'C');
            }
        }
    }
    for (Fn fn : fns) {
        bool enable = true, check = true;
        fn(nullptr, enable, check);
        EXPECT_FALSE(enable);
        EXPECT_FALSE(check);
    }
}

// The two context menus: the contact sheet's (194) has the tools, the
// preview's (195) lacks Close-Up and the tag items; both have a Look
// submenu that starts with its placeholder.
constexpr int kTools[] = {32847, 32848, 32846, 33178, 33177};
constexpr int kBalance[] = {32812, 32814, 32815, 32816};
constexpr int kLighting[] = {32787, 32788, 32789, 32790};

FakeMenu ContactSheetMenu() {
    std::vector<FakeMenu::Entry> e;
    for (int c : {32847, 32848, 32846, 33178, 33177, 32806, 33131, 33187, 32812, 32816, 32814, 32815, 33152, 32787,
                  32788, 32789, 32790, 33183, 33197})
        e.push_back({c, true, {}});
    e.push_back({0, true, {45000}}); // Look
    for (int c : {33150, 33149, 33110, 33111, 33112, 33113, 33114, 33115, 33116, 33117, 33118, 32807, 32803, 32866,
                  33196, 33108})
        e.push_back({c, true, {}});
    return FakeMenu(e);
}

FakeMenu PreviewMenu() {
    std::vector<FakeMenu::Entry> e;
    e.push_back({0, true, {32847, 32848, 32846, 33177}}); // Tools submenu
    for (int c : {32806, 33131, 33187, 32812, 32816, 32814, 32815, 33152, 32787, 32788, 32789, 32790})
        e.push_back({c, true, {}});
    // The leftover 45001 shows whether preparing really replaces the contents: when looks cannot
    // be changed the submenu must end as 45000 alone.
    e.push_back({0, true, {45000, 45001}}); // Look, with a stale entry
    for (int c : {33110, 33111, 33112, 33113, 33114, 33115, 33116, 33117, 33118, 32866, 33108})
        e.push_back({c, true, {}});
    return FakeMenu(e);
}

class ContextMenu : public ::testing::TestWithParam<int> {
protected:
    FakeMenu Menu() const { return GetParam() == 194 ? ContactSheetMenu() : PreviewMenu(); }
    // Makes another reference from the same raw pointer. The fixture's hold keeps its own
    // reference, so tests can go on changing the image through that pointer after a rendering is
    // replaced.
    NimbalCore::ImageRendering Rendering(const ImageProcessParam& p) {
        return NimbalCore::ImageRendering(NimbalCore::ImageRef(image), p);
    }

    // The store and the keys are never handed to PrepareImageContextMenu. A test changes them and
    // the next call must show the effect.
    FakeProfileStore store;
    FakeKeys keys;
    // Must be declared before hold, because members are initialised in declaration order and hold
    // is built from this pointer.
    CapabilityImage* image = new CapabilityImage;
    NimbalCore::ImageRef hold{image};
    MainFrameState frame;
};

TEST_P(ContextMenu, BalanceTypeOutsideTheTableDisablesAndChecksNone) {
    ImageProcessParam p;
    p.balanceType = static_cast<ImageProcessParam::BalanceType>(9); // no balance type
    // All three triples are set so that a disabled item can only come from the type. The balance
    // functions called directly give "EEEE" for the out-of-range value 8, but the menu must
    // disable all four items here.
    p.clickBalance[0] = p.customBalance[0] = p.autoBalance[0] = 1;
    FakeMenu menu = Menu();
    auto rendering = Rendering(p);
    PrepareImageContextMenu(&menu, &rendering, frame);
    for (int c : kBalance) {
        EXPECT_FALSE(menu.At(c).enabled) << c;
        EXPECT_FALSE(menu.At(c).checked) << c;
    }
    // Within the table: the type's item is checked, the others enabled by
    // their triples.
    p.balanceType = ImageProcessParam::BalanceCustom;
    // Only the auto triple is emptied, so 32815 is the one item to go disabled. 32816 still has
    // its click triple, and 32812 needs none.
    p.autoBalance[0] = 0;
    menu = Menu();
    rendering = Rendering(p);
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_TRUE(menu.At(32814).checked);
    EXPECT_TRUE(menu.At(32812).enabled);
    EXPECT_TRUE(menu.At(32816).enabled);
    EXPECT_FALSE(menu.At(32815).enabled);
}

TEST_P(ContextMenu, OneIlluminantDisablesTheLightingItems) {
    ImageProcessParam p;
    p.lighting = ImageProcessParam::LightingDaylight;
    // A single illuminant leaves nothing to choose between, so even the current item is disabled,
    // yet it keeps its check mark.
    image->illuminants = {P::LightingDaylight};
    FakeMenu menu = Menu();
    auto rendering = Rendering(p);
    PrepareImageContextMenu(&menu, &rendering, frame);
    for (int c : kLighting) EXPECT_FALSE(menu.At(c).enabled) << c;
    EXPECT_TRUE(menu.At(32787).checked);

    // The rendering is reused, so the new list must be read from the image at the next call. Only
    // the two listed illuminants, 32787 and 32789, become enabled.
    image->illuminants = {P::LightingDaylight, P::LightingFluorescent};
    menu = Menu();
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_TRUE(menu.At(32787).enabled);
    EXPECT_FALSE(menu.At(32788).enabled);
    EXPECT_TRUE(menu.At(32789).enabled);
    EXPECT_FALSE(menu.At(32790).enabled);
}

TEST_P(ContextMenu, UnknownCurrentToolBecomesSelect) {
    // Zero matches no tool. The call is expected to write the replacement back into the frame, not
    // merely to check the Select item.
    frame.currentTool = 0;
    FakeMenu menu = Menu();
    auto rendering = Rendering(ImageProcessParam());
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_EQ(frame.currentTool, MainFrameState::kToolSelect);
    for (int c : kTools) {
        // The preview menu has no 33178, so commands the current menu lacks are skipped.
        if (!menu.Has(c)) continue;
        EXPECT_EQ(menu.At(c).checked, c == 32847) << c;
    }
    // Click balance follows the image.
    image->clickBalance = false;
    frame.currentTool = MainFrameState::kToolCrop;
    menu = Menu();
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_FALSE(menu.At(32846).enabled);
    EXPECT_TRUE(menu.At(32848).checked);
    EXPECT_FALSE(menu.At(32847).checked);
}

TEST_P(ContextMenu, CtrlOnFreeformChecksOther) {
    frame.crop.SetCropMode(CropGeometry::kFreeform);
    // Here 33110 stands for mode 0 and 33118 for mode 8. Ctrl turns a stored Freeform into the
    // custom ratio, which moves the check from the first item to the last and leaves those between
    // unchecked.
    frame.crop.SetCustomRatio(2.0f, 1.5f); // height 2, width 1.5
    FakeMenu menu = Menu();
    auto rendering = Rendering(ImageProcessParam());
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_TRUE(menu.At(33110).checked);
    EXPECT_FALSE(menu.At(33118).checked);

    keys.ctrl = true;
    menu = Menu();
    PrepareImageContextMenu(&menu, &rendering, frame);
    for (int c = 33110; c <= 33117; ++c) EXPECT_FALSE(menu.At(c).checked) << c;
    EXPECT_TRUE(menu.At(33118).checked);
    EXPECT_EQ(menu.At(33118).label, "&Other (2.00 X 1.50)...");

    // Shift on Freeform keeps the current aspect, which no item stands for.
    keys.ctrl = false;
    keys.shift = true;
    menu = Menu();
    PrepareImageContextMenu(&menu, &rendering, frame);
    for (int c = 33110; c <= 33118; ++c) EXPECT_FALSE(menu.At(c).checked) << c;
}

TEST_P(ContextMenu, LookSubmenuIsRebuiltOrDisabled) {
    ImageProcessParam p;
    p.lookName = "Portrait";
    // Ids follow the list from 45000 upwards. "Portrait" is at index 1, so 45001 carries the
    // check. The current look is matched by its untranslated name, while labels go through the
    // table, as "Vivid" becoming "Vif" shows.
    image->looks = {"Standard", "Portrait", "Vivid"};
    FrenchTable french({{"Vivid", "Vif"}, {"Standard", "Standard"}});
    ASSERT_TRUE(french.ok());
    FakeMenu menu = Menu();
    auto rendering = Rendering(p);
    PrepareImageContextMenu(&menu, &rendering, frame);
    const int at = menu.FindSubmenuStartingWith(45000);
    // Stops the test on a negative result, which the cast to size_t below would turn into a huge
    // index.
    ASSERT_GE(at, 0);
    EXPECT_EQ(menu.entries[size_t(at)].submenu, (std::vector<int>{45000, 45001, 45002}));
    EXPECT_EQ(menu.At(45000).label, "Standard");
    EXPECT_FALSE(menu.At(45000).checked);
    EXPECT_TRUE(menu.At(45001).checked);
    EXPECT_FALSE(menu.At(45002).checked);
    EXPECT_EQ(menu.At(45002).label, "Vif");
    EXPECT_TRUE(menu.entries[size_t(at)].enabled);

    image->changeLook = false;
    menu = Menu();
    // Found before preparing, so the checks below look at the same position whatever the call does
    // to the ids.
    const int look = menu.FindSubmenuStartingWith(45000);
    PrepareImageContextMenu(&menu, &rendering, frame);
    // One blank greyed item keeps the submenu found by its first id.
    EXPECT_EQ(menu.entries[size_t(look)].submenu, std::vector<int>{45000});
    EXPECT_FALSE(menu.At(45000).enabled);
    EXPECT_FALSE(menu.entries[size_t(look)].enabled);
}

TEST_P(ContextMenu, CopiedSettingsAndSendTo) {
    FakeMenu menu = Menu();
    auto rendering = Rendering(ImageProcessParam());
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_FALSE(menu.At(32866).enabled);
    EXPECT_FALSE(menu.At(33108).enabled);

    frame.settingsCopied = 1;
    // The label takes the part after the last slash and keeps the ".10", which must not be cut off
    // as a file extension.
    store.Set("Send Files To Path", "/usr/bin/gimp-2.10");
    menu = Menu();
    PrepareImageContextMenu(&menu, &rendering, frame);
    EXPECT_TRUE(menu.At(32866).enabled);
    EXPECT_TRUE(menu.At(33108).enabled);
    EXPECT_EQ(menu.At(33108).label, "S&end To: gimp-2.10\tCtrl+L");
}

TEST_P(ContextMenu, NothingWithoutAMenuOrAnImage) {
    FakeMenu menu = Menu();
    // A copy of the untouched menu. A null rendering and a rendering without an image must both
    // leave every item's flags as they were; the call with a null menu only has to return.
    const FakeMenu before = menu;
    PrepareImageContextMenu(&menu, nullptr, frame);
    NimbalCore::ImageRendering empty{NimbalCore::ImageRef(), ImageProcessParam()};
    PrepareImageContextMenu(&menu, &empty, frame);
    auto rendering = Rendering(ImageProcessParam());
    PrepareImageContextMenu(nullptr, &rendering, frame);
    for (const auto& [command, item] : before.items) {
        EXPECT_EQ(menu.At(command).enabled, item.enabled);
        EXPECT_EQ(menu.At(command).checked, item.checked);
    }
}

// Runs each test above once per menu, the parameter choosing which one Menu() builds.
INSTANTIATE_TEST_SUITE_P(Menus, ContextMenu, ::testing::Values(194, 195));

} // namespace
