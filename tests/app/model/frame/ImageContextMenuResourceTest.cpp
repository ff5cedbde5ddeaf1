// The two image context menus as their resources hold them, prepared for an
// image: which items each carries and in what order, that the adjustment
// dialogs are the Image menu's commands, and which items an image's
// capabilities leave enabled.
#include "AdjustmentCommands.h"
#include "CapabilityImage.h"
#include "FakeKeys.h"
#include "FakeMenu.h"
#include "FakeShell.h"
#include "ImageContextMenu.h"
#include "ImageContextMenuResource.h"
#include "ImageRendering.h"

#include <gtest/gtest.h>

namespace {

using NimbalCore::ImageProcessParam;

// Commands in the order the popup shows them, submenus opened in place; 0
// marks a submenu entry and -1 a separator.
std::vector<int> ResourceMenuOrder(const std::vector<ContextMenuEntry>& entries) {
    std::vector<int> order;
    for (const ContextMenuEntry& e : entries) {
        if (e.kind == ContextMenuEntry::kSeparator) {
            order.push_back(-1);
            continue;
        }
        order.push_back(e.command);
        for (const ContextMenuEntry& item : e.items) order.push_back(item.command);
    }
    return order;
}

// The part both menus share, from Rotate to Paste Special.
const std::vector<int> kResourceMenuImagePart = {
    0,     32838, 32837, -1,           // Rotate
    32806, 33187, 33131, -1,           // exposure
    32855, 32856, 32854, -1,           // Tag, Untag, IPTC
    0,     32812, 32816, 32814, 32815, // Balance
    33152, 33183, 33197,               // White Point, Color Balance, Lens Optimization
    0,     32787, 32788, 32789, 32790, // Lighting
    0,     45000,                      // Look
    33150, 33149,                      // Noise Reduction, Sharpening
    0,     33110, 33111, 33112, 33113, 33114, 33115, 33116, 33117, 33118, -1, // crop ratios
    32807, 32803, -1,                                                         // original and automatic settings
    57634, 32865, 32866, 33196, -1, // Copy, Copy Settings, Paste Settings, Paste Special
};

std::vector<int> ResourceMenuExpected(std::vector<int> head, std::vector<int> tail) {
    head.insert(head.end(), kResourceMenuImagePart.begin(), kResourceMenuImagePart.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(ImageContextMenuResource, ItemsInOrder) {
    EXPECT_EQ(ResourceMenuOrder(ImageContextMenuResource(kPreviewContextMenu)),
              ResourceMenuExpected({0, 32842, 32853, 32852, 32841, 32849, 32844, 0, 32847, 32848, 32846},
                                   {0xE103, 0xE104, 32867, 33106, 33108}));
    EXPECT_EQ(ResourceMenuOrder(ImageContextMenuResource(kSheetContextMenu)),
              ResourceMenuExpected({0, 32853, 32852, 32841, 32840, 0, 32847, 32848, 32846, 33178, 33177},
                                   {32861, 32867, 33106, 33108, -1, 32870}));
    EXPECT_TRUE(ImageContextMenuResource(196).empty());
}

TEST(ImageContextMenuResource, EveryDialogItemIsTheImageMenusCommand) {
    const int dialogs[] = {32806, 33187, 33152, 33183, 33197, 33150, 33149};
    for (int resource : {kSheetContextMenu, kPreviewContextMenu}) {
        const std::vector<int> order = ResourceMenuOrder(ImageContextMenuResource(resource));
        for (int id : dialogs) {
            EXPECT_EQ(std::count(order.begin(), order.end(), id), 1) << resource << " " << id;
            EXPECT_TRUE(AdjustmentCommands::Handles(id)) << id;
        }
    }
    // Their texts end in an ellipsis: each opens a dialog.
    for (const ContextMenuEntry& e : ImageContextMenuResource(kPreviewContextMenu)) {
        if (e.kind == ContextMenuEntry::kItem && AdjustmentCommands::Handles(e.command)) {
            EXPECT_NE(e.text.find("..."), std::string::npos) << e.text;
        }
    }
}

class ImageContextMenuPrepared : public ::testing::TestWithParam<int> {
protected:
    FakeMenu Prepared() {
        FakeMenu menu = FakeMenu::FromResource(ImageContextMenuResource(GetParam()));
        NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(image), params};
        PrepareImageContextMenu(&menu, &rendering, frame);
        return menu;
    }

    FakeProfileStore store;
    FakeKeys keys;
    CapabilityImage* image = new CapabilityImage;
    NimbalCore::ImageRef hold{image};
    MainFrameState frame;
    ImageProcessParam params;
};

TEST_P(ImageContextMenuPrepared, EachCapabilityEnablesItsItemAlone) {
    params.clickBalance[0] = params.customBalance[0] = params.autoBalance[0] = 1;
    // An image that can do everything: every item of the image is enabled.
    const int dialogs[] = {32806, 33131, 33187, 33152, 33183, 33197, 33150, 33149, 32807, 32803};
    {
        FakeMenu menu = Prepared();
        for (int id : dialogs) EXPECT_TRUE(menu.At(id).enabled) << id;
        // Nothing copied: nothing to paste.
        EXPECT_FALSE(menu.At(32866).enabled);
        EXPECT_FALSE(menu.At(33196).enabled);
    }
    // Each capability taken away greys its own item and no other.
    struct Case {
        bool CapabilityImage::*flag;
        int item;
    } cases[] = {
        {&CapabilityImage::adjustExposure, 32806}, {&CapabilityImage::adjustTone, 33187},
        {&CapabilityImage::whitePoint, 33152},     {&CapabilityImage::colorBalance, 33183},
        {&CapabilityImage::lens, 33197},           {&CapabilityImage::sharpen, 33149},
        {&CapabilityImage::atCapture, 32807},
    };
    for (const Case& c : cases) {
        image->*c.flag = false;
        FakeMenu menu = Prepared();
        for (int id : dialogs) EXPECT_EQ(menu.At(id).enabled, id != c.item) << "without " << c.item << ": " << id;
        image->*c.flag = true;
    }
    image->noiseModes.clear();
    EXPECT_FALSE(Prepared().At(33150).enabled);
    frame.settingsCopied = 1;
    EXPECT_TRUE(Prepared().At(33196).enabled);
}

INSTANTIATE_TEST_SUITE_P(Menus, ImageContextMenuPrepared, ::testing::Values(kSheetContextMenu, kPreviewContextMenu));

} // namespace
