// The Image menu's commands and their update rules, run headless on a
// contact sheet (the sheet's logic over test images, its selection in
// order) and on a preview of one image, each with a real undo history.
#include "AutomaticSettingsCommand.h"
#include "BalanceCommand.h"
#include "BarSliderCommand.h"
#include "ClickBalanceCommand.h"
#include "DescriptionCommand.h"
#include "FakeSheetSeams.h"
#include "ImageCommandIds.h"
#include "ImageCommandRules.h"
#include "ImageMenuCommands.h"
#include "LightingCommand.h"
#include "LookCommand.h"
#include "LocalizedText.h"
#include "NoiseLevelCommand.h"
#include "NbErrorCodes.h"
#include "PreviewParamsApply.h"
#include "QuietUndoHost.h"
#include "RotateCommand.h"
#include "SheetDocument.h"
#include "StringIds.h"
#include "TagCommand.h"
#include "UndoHistory.h"
#include "UndoHost.h"

#include "../../../core/FakeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using NimbalCore::ImageProcessParam;
using NimbalCore::ImageRendering;
using P = ImageProcessParam;

using commandtest::CommandDocBase;
using commandtest::CommandImage;
using commandtest::PreviewCommandDoc;
using commandtest::SheetCommandDoc;

// Builds test images, wraps them in a sheet or a preview document, runs one command on it and
// compares parameters, undo history, log and message texts. A test adds its images first, because
// Sheet() and Preview() take what images_ holds at that moment. Both documents can stand on the
// same images, so a table row can run the sheet first and the preview after it. Table tests call
// Reset() between rows so that no image, document or message of one row reaches the next.
class ImageCommandsTest : public ::testing::Test {
protected:
    // Images with the given names and parameters; the sheet shows them all
    // selected in that order, the preview the first.
    CommandImage* Add(const std::string& name, ImageProcessParam params = ImageProcessParam()) {
        auto* image = new CommandImage(name);
        image->SetProcessParams(params);
        // Cleared after the parameters are set, so that a later IsModified() tells only what the
        // command did.
        image->SetModified(false);
        images_.push_back(image);
        refs_.emplace_back(image);
        return image;
    }
    // Each call replaces the former sheet, so a reference from an earlier call is dead afterwards.
    // The selection follows the order of Add, which makes the image added last the focused one.
    SheetCommandDoc& Sheet() {
        sheet_ = std::make_unique<SheetCommandDoc>(images_);
        return *sheet_;
    }
    // Needs at least one image, since front() of an empty list is undefined. Like Sheet(), a
    // second call ends the life of the document handed out before.
    PreviewCommandDoc& Preview() {
        preview_ = std::make_unique<PreviewCommandDoc>(images_.front());
        return *preview_;
    }
    // The two light arguments differ on purpose: lighting is the light last chosen,
    // balanceLighting goes into lightingIndex and is the light the balance commands go by. With
    // lighting Daylight and index 2, for example, the preset command turns to Fluorescent.
    static ImageProcessParam Params(P::BalanceType balanceType, P::Lighting lighting, int balanceLighting,
                                    uint16_t whitePoint = 5000) {
        ImageProcessParam p;
        p.balanceType = balanceType;
        p.lighting = lighting;
        p.lightingIndex = balanceLighting;
        p.whitePoint = whitePoint;
        return p;
    }

    // A fresh start for the next row of a table.
    void Reset() {
        // The documents go first, because they were built on the plain pointers in images_, and
        // the references in refs_ go after them.
        sheet_.reset();
        preview_.reset();
        images_.clear();
        refs_.clear();
        boxes_.texts.clear();
    }

    // Declared before the documents and so destroyed after them. It collects the message texts
    // that commands would show, in order.
    sheettest::SheetBoxes boxes_;
    std::vector<CommandImage*> images_;
    // Declared before sheet_ and preview_: members are destroyed in reverse order, so the
    // references outlast both documents when a test ends without Reset().
    std::vector<NimbalCore::ImageRef> refs_;
    std::unique_ptr<SheetCommandDoc> sheet_;
    std::unique_ptr<PreviewCommandDoc> preview_;
};

TEST_F(ImageCommandsTest, ASheetCommandHoldsTheCursorAndLockAroundItsStepAndSumsUpAfterTheLoop) {
    Add("a.zyr");
    // With one image that takes the set and one that refuses it, the log shows that the loop goes
    // on past a refusal and that both attempts run under the lock.
    Add("b.zyr")->refuse = true;
    SheetCommandDoc& sheet = Sheet();
    LightingCommand::Run(sheet, P::LightingTungsten);
    // The whole log is compared, so the order counts: the cursor comes before the step, both
    // images are handled inside it, and the cursor returns only once the step is closed.
    EXPECT_EQ(sheet.log, (std::vector<std::string>{"wait cursor", "step", "locked apply a.zyr", "locked apply b.zyr",
                                                   "close step", "cursor back"}));
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Unable to apply the new process parameters to \"b.zyr\". "});
    // The lock count is back at zero even though one image refused.
    EXPECT_EQ(sheet.locked, 0);
}

TEST_F(ImageCommandsTest, OneRefusalOfThreeNamesItAndOneStepRestoresTheOthers) {
    Add("a.zyr");
    Add("b.zyr")->refuse = true;
    Add("c.zyr");
    SheetCommandDoc& sheet = Sheet();
    // All three start on Daylight, so Flash is a real change for each of them, and b alone keeps
    // Daylight because it refuses.
    LightingCommand::Run(sheet, P::LightingFlash);
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Unable to apply the new process parameters to \"b.zyr\". "});
    EXPECT_EQ(images_[0]->GetProcessParams()->lighting, P::LightingFlash);
    EXPECT_EQ(images_[1]->GetProcessParams()->lighting, P::LightingDaylight);
    EXPECT_EQ(images_[2]->GetProcessParams()->lighting, P::LightingFlash);
    EXPECT_TRUE(sheet.sheet->IsModified());
    // An assertion that stops the test, since the Undo below makes sense only with exactly one
    // step. The two changed images share that step.
    ASSERT_EQ(sheet.history.UndoCount(), 1u);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_LIGHTING);
    sheet.Undo();
    // One Undo brings a and c back to Daylight; b had not changed, so all three agree again.
    for (CommandImage* image : images_) EXPECT_EQ(image->GetProcessParams()->lighting, P::LightingDaylight);

    // Two refusals are summed up in one message without names.
    boxes_.texts.clear();
    // b still refuses from the start of the test, so refusing c as well makes two failures out of
    // three, which is where the message changes from a name to the general text.
    images_[2]->refuse = true;
    LightingCommand::Run(sheet, P::LightingFluorescent);
    EXPECT_EQ(boxes_.texts,
              std::vector<std::string>{"Not all of the images could have the new process parameters applied to them."});
}

TEST_F(ImageCommandsTest, AFailureIsReportedAtOnceAndCountedInTheSheetAndShownAtOnceInThePreview) {
    // Two ways to fail: refuse makes the image turn the set down, throwCode makes its validation
    // throw. The sheet texts are longer for the throw, because the error is shown when it happens
    // and the image is then counted in the summary too. The preview has no summary, so it shows
    // one text in both rows.
    struct Row {
        const char* name;
        bool refuse;
        int throwCode;
        std::vector<std::string> sheetTexts;
        std::vector<std::string> previewTexts;
    } rows[] = {
        {"refused",
         true,
         0,
         {"Unable to apply the new process parameters to \"a.zyr\". "},
         {"Invalid image processing parameters"}},
        {"throws",
         false,
         1401,
         {"Unable to render image.", "Unable to apply the new process parameters to \"a.zyr\". "},
         {"Unable to render image."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        CommandImage* image = Add("a.zyr");
        image->refuse = row.refuse;
        image->throwOnValidate = row.throwCode;
        boxes_.texts.clear();
        SheetCommandDoc& sheet = Sheet();
        LightingCommand::Run(sheet, P::LightingTungsten);
        EXPECT_EQ(boxes_.texts, row.sheetTexts);
        // No image changed, so the step opened for the command is not kept and the sheet stays
        // unmodified.
        EXPECT_EQ(sheet.history.UndoCount(), 0u);
        EXPECT_FALSE(sheet.sheet->IsModified());
        // Reads the slide's own parameters, not the image's: a failed set must not leave the slide
        // showing Tungsten while the image is still on Daylight.
        EXPECT_EQ(sheet.GetSelectedImages()[0]->GetProcessParam().lighting, P::LightingDaylight);

        // Cleared because the sheet run above has filled it and the preview's texts are compared
        // alone.
        boxes_.texts.clear();
        PreviewCommandDoc& preview = Preview();
        LightingCommand::Run(preview, P::LightingTungsten);
        EXPECT_EQ(boxes_.texts, row.previewTexts);
        // The preview's rendering and the image are checked apart, since each holds its own
        // parameters and both have to be on the old light after the failure.
        EXPECT_EQ(preview.rendering.GetProcessParam().lighting, P::LightingDaylight);
        EXPECT_EQ(image->GetProcessParams()->lighting, P::LightingDaylight);
        sheet_.reset();
        preview_.reset();
    }
}

TEST_F(ImageCommandsTest, AnEqualSetChangesNothingAndIsNoFailure) {
    // Balance Auto with Daylight and index 0 is just what the command would write: on auto balance
    // it changes the light and its index and leaves the balance type. Another index would make the
    // set differ and turn this into a real change.
    CommandImage* image = Add("a.zyr", Params(P::BalanceAuto, P::LightingDaylight, 0));
    SheetCommandDoc& sheet = Sheet();
    // Counted once the sheet exists, so renders made while building it do not matter.
    const int thumbnailsBefore = image->thumbnailRenders;
    LightingCommand::Run(sheet, P::LightingDaylight);
    EXPECT_TRUE(boxes_.texts.empty());
    EXPECT_FALSE(sheet.sheet->IsModified());
    EXPECT_FALSE(image->IsModified());
    EXPECT_EQ(sheet.history.UndoCount(), 0u);
    EXPECT_TRUE(sheet.sheetHost.TakeLog().empty()); // the bars are not refreshed
    EXPECT_EQ(image->thumbnailRenders, thumbnailsBefore);

    PreviewCommandDoc& preview = Preview();
    LightingCommand::Run(preview, P::LightingDaylight);
    EXPECT_TRUE(boxes_.texts.empty());
    EXPECT_FALSE(image->IsModified());
    EXPECT_EQ(preview.history.UndoCount(), 0u);
}

TEST_F(ImageCommandsTest, AChangeOfTheFocusedSlideRefreshesTheBarsThroughTheHost) {
    Add("a.zyr");
    Add("b.zyr");
    SheetCommandDoc& sheet = Sheet();
    LightingCommand::Run(sheet, P::LightingFluorescent);
    // Both images change, but the bars are refreshed once, for b, the focused slide, as it was
    // added last.
    EXPECT_EQ(sheet.sheetHost.TakeLog(), std::vector<std::string>{"bars b.zyr"});
}

// Bars that cannot show the image: code 1302 is an image that cannot be
// opened just now.
class FailingBarsHost : public sheettest::LoggingSheetHost {
public:
    // Throws the chosen code at the moment the sheet asks for a refresh, which is after the image
    // has taken its new parameters. Set code before the host is used.
    void RefreshImageBars(ImageRendering*) override { YLM_THROW("FailingBarsHost::RefreshImageBars", code); }
    int code = 0;
};

TEST_F(ImageCommandsTest, ABarThatCannotOpenTheImageIsNoFailureButAnyOtherIs) {
    // Code 1302 is swallowed without a text. Code 1401 is reported and then counted against a.zyr
    // in the summary, just like an error from the image itself.
    struct Row {
        int code;
        std::vector<std::string> texts;
    } rows[] = {
        {1302, {}},
        {1401, {"Unable to render image.", "Unable to apply the new process parameters to \"a.zyr\". "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Reset();
        CommandImage* image = Add("a.zyr");
        SheetCommandDoc& sheet = Sheet();
        FailingBarsHost bars;
        bars.code = row.code;
        sheet.sheet->SetHost(&bars);
        LightingCommand::Run(sheet, P::LightingTungsten);
        EXPECT_EQ(boxes_.texts, row.texts);
        // The image took the set either way; the slide shows what it has.
        EXPECT_EQ(image->GetProcessParams()->lighting, P::LightingTungsten);
        EXPECT_EQ(sheet.GetSelectedImages()[0]->GetProcessParam().lighting, P::LightingTungsten);
        // bars is a local of this loop, so the sheet is given its own host back before the sheet
        // is torn down and bars goes out of scope.
        sheet.sheet->SetHost(&sheet.sheetHost);
        sheet_.reset();
    }
}

TEST_F(ImageCommandsTest, BalanceAndLightingCommandsChangeTheFieldsTheirRulesName) {
    // Each row gives the parameters before, the command and the three fields after. The white
    // point shows the rules best: Auto and Custom bring it into 3000 to 6000 (9000 becomes 6000,
    // 1000 becomes 3000), Click leaves 5000 as it is, and the preset takes the value of its light,
    // 4000 for Fluorescent. Auto, Custom and Click also set lighting from lightingIndex, so index
    // 1 gives Tungsten and index 3 gives Flash.
    struct Row {
        const char* name;
        ImageProcessParam before;
        // A lighting command moves the balance type only when a preset is in force: from the
        // Fluorescent preset, Flash leads to BalanceFlash and 5900, while Auto and Click keep
        // their type and white point.
        int command;
        // Expected: balance type, lighting, white point.
        P::BalanceType balanceType;
        P::Lighting lighting;
        int whitePoint;
        // True for a command that cannot apply, here the preset with index 6, which names no known
        // light. The parameters then stay as they were in both documents.
        bool sheetFailure;
    } rows[] = {
        {"tungsten on auto balance", Params(P::BalanceAuto, P::LightingDaylight, 0, 5300), kCmdLightingTungsten,
         P::BalanceAuto, P::LightingTungsten, 5300, false},
        {"flash on preset 2", Params(P::BalanceFluorescent, P::LightingFluorescent, 2, 4100), kCmdLightingFlash,
         P::BalanceFlash, P::LightingFlash, 5900, false},
        {"daylight on click", Params(P::BalanceClick, P::LightingTungsten, 1, 3300), kCmdLightingDaylight,
         P::BalanceClick, P::LightingDaylight, 3300, false},
        {"preset takes the balance lighting", Params(P::BalanceAuto, P::LightingDaylight, 2, 5300), kCmdBalancePreset,
         P::BalanceFluorescent, P::LightingFluorescent, 4000, false},
        {"preset on unknown lighting", Params(P::BalanceAuto, P::LightingDaylight, 6, 5300), kCmdBalancePreset,
         P::BalanceAuto, P::LightingDaylight, 5300, true},
        {"auto clamps the white point", Params(P::BalanceDaylight, P::LightingDaylight, 1, 9000), kCmdBalanceAuto,
         P::BalanceAuto, P::LightingTungsten, 6000, false},
        {"custom clamps from below", Params(P::BalanceDaylight, P::LightingFluorescent, 3, 1000), kCmdBalanceCustom,
         P::BalanceCustom, P::LightingFlash, 3000, false},
        {"click keeps a point in range", Params(P::BalanceDaylight, P::LightingDaylight, 1, 5000), kCmdBalanceClick,
         P::BalanceClick, P::LightingTungsten, 5000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool sheetRun : {true, false}) {
            SCOPED_TRACE(sheetRun ? "sheet" : "preview");
            Reset();
            boxes_.texts.clear();
            CommandImage* image = Add("a.zyr", row.before);
            // The two branches have sibling types, so one is cast to the base to give the
            // conditional a common type. Only the chosen branch runs, so just one document is
            // built.
            CommandDocBase& document = sheetRun ? static_cast<CommandDocBase&>(Sheet()) : Preview();
            // Goes through the menu's dispatcher by id, not straight to the command, so this also
            // checks that each id in the table is handled.
            ASSERT_TRUE(ImageMenuCommands::Run(document, row.command));
            const ImageProcessParam& after = *image->GetProcessParams();
            EXPECT_EQ(after.balanceType, row.balanceType);
            EXPECT_EQ(after.lighting, row.lighting);
            EXPECT_EQ(after.whitePoint, row.whitePoint);
            // A chosen light is the one in force at once: the bar shows it
            // before any render has read it back.
            if (row.command >= kCmdLightingDaylight && row.command <= kCmdLightingFlash) {
                EXPECT_EQ(after.lightingIndex, P::TripleIndexOf(row.lighting));
            }
            // The preview does nothing where the sheet counts a failure.
            const bool reported = sheetRun && row.sheetFailure;
            EXPECT_EQ(boxes_.texts.size(), reported ? 1u : 0u);
            // A command that could not apply leaves no step in either document, although only the
            // sheet reports it.
            EXPECT_EQ(document.history.UndoCount(), row.sheetFailure ? 0u : 1u);
            // Picks the expected text by id order: ids from kCmdBalancePreset upwards count as
            // balance, lower ones as lighting. A new row with an id outside that order needs its
            // own case.
            EXPECT_EQ(document.GetUndoTextId(), row.sheetFailure                   ? IDS_CANT_UNDO
                                                : row.command >= kCmdBalancePreset ? IDS_UNDO_BALANCE
                                                                                   : IDS_UNDO_LIGHTING);
            sheet_.reset();
            preview_.reset();
        }
    }
}

TEST_F(ImageCommandsTest, FlashKeepsTheWhitePointWhereTheImageCannotAdjustIt) {
    CommandImage* image = Add("a.zyr", Params(P::BalanceFluorescent, P::LightingFluorescent, 2, 4100));
    // The same start and command as the "flash on preset 2" row of the table above, where the
    // white point goes from 4100 to 5900. With this switch off the balance type still becomes
    // Flash but 4100 stays.
    image->adjustWhitePoint = false;
    LightingCommand::Run(Sheet(), P::LightingFlash);
    EXPECT_EQ(image->GetProcessParams()->balanceType, P::BalanceFlash);
    EXPECT_EQ(image->GetProcessParams()->whitePoint, 4100);
}

TEST_F(ImageCommandsTest, ClickBalanceZeroesTheFineBalanceOfTheBalanceLightingAndAutoAndCustomKeepIt) {
    struct Row {
        int command;
        int expected;
    } rows[] = {{kCmdBalanceClick, 0}, {kCmdBalanceAuto, 12}, {kCmdBalanceCustom, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Reset();
        // Index 2 is the triple under test, while the chosen light is Daylight, so a command that
        // went by lighting would zero triple 0 instead.
        ImageProcessParam p = Params(P::BalanceDaylight, P::LightingDaylight, 2);
        for (auto& triple : p.fineTuneBalance)
            for (auto& value : triple) value = 12;
        CommandImage* image = Add("a.zyr", p);
        BalanceCommand::Run(Sheet(), row.command);
        EXPECT_EQ(image->GetProcessParams()->fineTuneBalance[2][0], row.expected);
        EXPECT_EQ(image->GetProcessParams()->fineTuneBalance[2][2], row.expected);
        // Triple 0 keeps its 12 for all three commands: only the triple at lightingIndex may be
        // cleared.
        EXPECT_EQ(image->GetProcessParams()->fineTuneBalance[0][0], 12);
        sheet_.reset();
    }
}

TEST_F(ImageCommandsTest, CameraSettingsCountImagesWithoutThemAsFailuresInTheSheetOnly) {
    // The set the camera offers: two fields that differ from the start, exposure 0.7 and Flash, to
    // show how much of it a command takes over.
    ImageProcessParam camera;
    camera.exposureCompensation = 0.7f;
    camera.lighting = ImageProcessParam::LightingFlash;
    // The first two commands take the whole set, so a ends on Flash. Auto exposure takes the
    // exposure alone, which is why its row expects 0.7 together with the Tungsten the image began
    // with.
    struct Row {
        int command;
        // Which images offer the settings: a, b.
        bool aOffers, bOffers;
        float exposureA;
        P::Lighting lightingA;
    } rows[] = {
        {kCmdOriginalSettings, true, false, 0.7f, P::LightingFlash},
        {kCmdAutoScene, true, false, 0.7f, P::LightingFlash},
        {kCmdAutoExposure, true, false, 0.7f, P::LightingTungsten},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Reset();
        boxes_.texts.clear();
        ImageProcessParam start;
        start.lighting = ImageProcessParam::LightingTungsten;
        CommandImage* a = Add("a.zyr", start);
        CommandImage* b = Add("b.zyr", start);
        for (CommandImage* image : {a, b}) {
            // BalanceAuto is left out of the list because auto scene would accept an image that
            // lists it, and b has to count as one without settings.
            image->balanceTypes = {P::BalanceDaylight};
            // Both sources hold the same set, so the expected values do not depend on which of
            // them a command reads.
            image->autoParams = camera;
            image->atCaptureParams = camera;
        }
        a->hasAuto = a->hasAtCapture = row.aOffers;
        b->hasAuto = b->hasAtCapture = row.bOffers;
        AutomaticSettingsCommand::Run(Sheet(), row.command);
        EXPECT_FLOAT_EQ(a->GetProcessParams()->exposureCompensation, row.exposureA);
        EXPECT_EQ(a->GetProcessParams()->lighting, row.lightingA);
        EXPECT_EQ(b->GetProcessParams()->lighting, P::LightingTungsten);
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Unable to apply the new process parameters to \"b.zyr\". "});
        sheet_.reset();

        // The preview of an image without them does nothing.
        images_.erase(images_.begin());
        refs_.erase(refs_.begin());
        boxes_.texts.clear();
        PreviewCommandDoc& preview = Preview();
        AutomaticSettingsCommand::Run(preview, row.command);
        EXPECT_TRUE(boxes_.texts.empty());
        EXPECT_EQ(preview.history.UndoCount(), 0u);
        preview_.reset();
    }
}

// A camera set the image's own check refuses changes nothing: the sheet
// names the image, and neither document keeps a step to undo.
TEST_F(ImageCommandsTest, ACameraSetTheImageRefusesLeavesNoStepToUndo) {
    for (const int command : {kCmdOriginalSettings, kCmdAutoScene}) {
        SCOPED_TRACE(command);
        Reset();
        ImageProcessParam camera;
        camera.lighting = ImageProcessParam::LightingFlash;
        CommandImage* image = Add("a.zyr");
        // Both kinds of settings are present, so the refusal is the one reason left for either
        // command to fail.
        image->hasAuto = image->hasAtCapture = true;
        image->autoParams = image->atCaptureParams = camera;
        image->refuse = true;
        SheetCommandDoc& sheet = Sheet();
        AutomaticSettingsCommand::Run(sheet, command);
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Unable to apply the new process parameters to \"a.zyr\". "});
        EXPECT_EQ(sheet.history.UndoCount(), 0u);
        // The undo item must read as having nothing to undo, not name a step that was opened and
        // dropped.
        EXPECT_EQ(sheet.GetUndoTextId(), IDS_CANT_UNDO);
        sheet_.reset();

        PreviewCommandDoc& preview = Preview();
        AutomaticSettingsCommand::Run(preview, command);
        EXPECT_EQ(preview.history.UndoCount(), 0u);
        EXPECT_EQ(preview.GetUndoTextId(), IDS_CANT_UNDO);
        EXPECT_EQ(image->GetProcessParams()->lighting, P::LightingDaylight);
        preview_.reset();
    }
}

TEST_F(ImageCommandsTest, AutoSceneAlsoServesAnImageThatListsTheAutoSceneBalanceType) {
    ImageProcessParam scene;
    scene.balanceType = ImageProcessParam::BalanceAuto;
    CommandImage* image = Add("a.zyr");
    // Here the listed BalanceAuto stands in for the hasAuto switch, which this test does not set.
    // Without that entry the image would be like b in the camera settings test and be counted as a
    // failure.
    image->balanceTypes = {P::BalanceDaylight, P::BalanceAuto};
    image->autoParams = scene;
    AutomaticSettingsCommand::Run(Sheet(), kCmdAutoScene);
    EXPECT_EQ(image->GetProcessParams()->balanceType, P::BalanceAuto);
    EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ImageCommandsTest, RotationsTurnByQuarterTurnsAndLeaveTheUndoItemNamingTheStepBefore) {
    // Angles stay within 0 to 270: 270 plus 90 wraps to 0, 0 minus 90 wraps to 270, and four
    // clockwise turns from 0 end at 0 again.
    struct Row {
        float start;
        bool clockwise;
        int turns;
        float end;
    } rows[] = {{0, true, 4, 0}, {270, true, 1, 0}, {270, false, 1, 180}, {0, false, 1, 270}, {90, true, 2, 270}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << (row.clockwise ? " cw " : " ccw ") << row.turns);
        for (bool sheetRun : {true, false}) {
            Reset();
            ImageProcessParam p;
            p.rotation = row.start;
            CommandImage* image = Add("a.zyr", p);
            CommandDocBase& document = sheetRun ? static_cast<CommandDocBase&>(Sheet()) : Preview();
            // Leaves one named step in the history first. A rotation that added a step would
            // change the item's text or raise the count above 1, and both are checked after the
            // turns.
            LightingCommand::Run(document, P::LightingFluorescent);
            ASSERT_EQ(document.GetUndoTextId(), IDS_UNDO_LIGHTING);
            for (int i = 0; i < row.turns; ++i) RotateCommand::Run(document, row.clockwise);
            // An exact comparison of floats is fine here, as quarter turns are whole numbers that
            // a float holds exactly.
            EXPECT_EQ(image->GetProcessParams()->rotation, row.end);
            EXPECT_EQ(document.GetUndoTextId(), IDS_UNDO_LIGHTING);
            EXPECT_EQ(document.history.UndoCount(), 1u);
            sheet_.reset();
            preview_.reset();
        }
    }
}

TEST_F(ImageCommandsTest, NoiseLevelsChangeOnlyTheTypeWithoutAStep) {
    // The level maps to a type the image offers. For Low the sheet takes NoiseBasicRadius where it
    // is listed and otherwise NoiseBasic, while the preview takes NoiseBasic in both rows. Medium
    // gives NoiseAdvanced.
    struct Row {
        int command;
        std::vector<P::NoiseReductionMode> modes;
        P::NoiseReductionMode sheetType, previewType;
    } rows[] = {
        {kCmdNoiseLow, {P::NoiseOff, P::NoiseBasic, P::NoiseBasicRadius}, P::NoiseBasicRadius, P::NoiseBasic},
        {kCmdNoiseLow, {P::NoiseOff, P::NoiseBasic, P::NoiseAdvanced}, P::NoiseBasic, P::NoiseBasic},
        {kCmdNoiseMedium, {P::NoiseOff, P::NoiseAdvanced}, P::NoiseAdvanced, P::NoiseAdvanced},
        {kCmdNoiseOff, {P::NoiseOff, P::NoiseBasic}, P::NoiseOff, P::NoiseOff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        for (bool sheetRun : {true, false}) {
            Reset();
            ImageProcessParam p;
            // NoiseMoire is in none of the lists and is no expected result, so a command that did
            // nothing would fail each row.
            p.noiseReductionMode = ImageProcessParam::NoiseMoire;
            p.noiseReductionStrength = 42;
            CommandImage* image = Add("a.zyr", p);
            image->noiseModes = row.modes;
            CommandDocBase& document = sheetRun ? static_cast<CommandDocBase&>(Sheet()) : Preview();
            NoiseLevelCommand::Run(document, row.command);
            EXPECT_EQ(image->GetProcessParams()->noiseReductionMode, sheetRun ? row.sheetType : row.previewType);
            EXPECT_EQ(image->GetProcessParams()->noiseReductionStrength, 42);
            EXPECT_EQ(document.history.UndoCount(), 0u);
            // Checks the log as well as the history: a step that was opened and then dropped as
            // empty would leave the count at 0 too.
            EXPECT_EQ(std::count(document.log.begin(), document.log.end(), "step"), 0);
            sheet_.reset();
            preview_.reset();
        }
    }
}

TEST_F(ImageCommandsTest, TagChangesOnlyTheImagesWhoseTagDiffersAndDropsAnEmptyStep) {
    // a is tagged beforehand, so only b and c differ from what the command sets, and two marks are
    // expected for three images.
    Add("a.zyr")->SetTagged(true);
    Add("b.zyr");
    Add("c.zyr");
    SheetCommandDoc& sheet = Sheet();
    TagCommand::Run(sheet, true);
    for (CommandImage* image : images_) EXPECT_TRUE(image->IsTagged());
    EXPECT_EQ(sheet.modifiedMarks, 2);
    ASSERT_EQ(sheet.history.UndoCount(), 1u);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_TAG);

    // Nothing differs any more, so there are no new marks and the step of this run is dropped; the
    // count stays at the 1 of the first run.
    TagCommand::Run(sheet, true);
    EXPECT_EQ(sheet.modifiedMarks, 2);
    EXPECT_EQ(sheet.history.UndoCount(), 1u);

    sheet.Undo();
    // a keeps its tag after Undo, because the step recorded only the images that the command
    // changed.
    EXPECT_TRUE(images_[0]->IsTagged());
    EXPECT_FALSE(images_[1]->IsTagged());
    EXPECT_FALSE(images_[2]->IsTagged());

    TagCommand::Run(sheet, false);
    for (CommandImage* image : images_) EXPECT_FALSE(image->IsTagged());
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_UNTAG);
}

TEST_F(ImageCommandsTest, ClickBalanceFromASlideSetsThePointAndMapsItsErrors) {
    const uint16_t triple[3] = {0, 4800, 0};
    // The last chosen light is Tungsten but the index is 2, so the result must turn to
    // Fluorescent, and the values to clear are those of triple 2.
    ImageProcessParam p = Params(P::BalanceDaylight, P::LightingTungsten, 2);
    for (auto& value : p.fineTuneBalance[2]) value = 9;
    CommandImage* image = Add("a.zyr", p);
    SheetCommandDoc& sheet = Sheet();
    ClickBalanceCommand::Run(sheet, triple, "Grey card");
    const ImageProcessParam& after = *image->GetProcessParams();
    EXPECT_EQ(after.balanceType, P::BalanceClick);
    EXPECT_EQ(after.lighting, P::LightingFluorescent);
    EXPECT_EQ(after.clickBalance[1], 4800);
    EXPECT_EQ(after.balanceSource, "Grey card");
    // The colour balance of the balance light goes back to neutral, as on
    // the preview, in the same step.
    EXPECT_EQ((std::array<uint16_t, 3>{after.fineTuneBalance[2][0], after.fineTuneBalance[2][1],
                                       after.fineTuneBalance[2][2]}),
              (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_CLICK_BALANCE);
    sheet.Undo();
    // Reads through the image again after the Undo. The 9 shows that the click point and the
    // cleared fine balance were recorded together.
    EXPECT_EQ(image->GetProcessParams()->fineTuneBalance[2][1], 9) << "one Undo takes both back";
    EXPECT_EQ(sheet.locked, 0);
    EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ImageCommandsTest, ClickBalanceAtAPointOfThePreviewMeasuresThereOrTellsWhyNot) {
    ImageProcessParam p = Params(P::BalanceDaylight, P::LightingTungsten, 2);
    for (auto& value : p.fineTuneBalance[2]) value = 9;
    CommandImage* image = Add("a.zyr", p);
    PreviewCommandDoc& preview = Preview();
    // The point only has to reach the image: the triple 100, 200, 300 expected below is what the
    // test image measures until clickTriple is changed.
    ClickBalanceCommand::RunAtPoint(preview, 10, 20);
    ImageProcessParam after = *image->GetProcessParams();
    EXPECT_EQ(after.balanceType, P::BalanceClick);
    EXPECT_EQ(after.lighting, P::LightingFluorescent);
    EXPECT_EQ((std::array<uint16_t, 3>{after.clickBalance[0], after.clickBalance[1], after.clickBalance[2]}),
              (std::array<uint16_t, 3>{100, 200, 300}));
    EXPECT_EQ(after.fineTuneBalance[2][0], 0);
    // The white point a click balance has on this image.
    EXPECT_EQ(after.whitePoint, 5000);
    EXPECT_EQ(preview.GetUndoTextId(), IDS_UNDO_CLICK_BALANCE);
    EXPECT_TRUE(boxes_.texts.empty());

    // Each error code of the measurement has its own text; NbErrInvalidValue gets the general
    // failure text.
    struct Row {
        int code;
        int text;
    } rows[] = {{NimbalCore::NbErrClickPointSaturated, IDS_CLICK_SATURATED},
                {NimbalCore::NbErrClickPointTooDark, IDS_CLICK_TOO_DARK},
                {NimbalCore::NbErrInvalidValue, IDS_CLICK_FAILED}};
    for (const Row& row : rows) {
        boxes_.texts.clear();
        image->clickError = row.code;
        // A different triple than the one applied above, so that if a failed measurement were used
        // after all, clickBalance[0] would read 1 and not 100.
        image->clickTriple = {1, 2, 3};
        ClickBalanceCommand::RunAtPoint(preview, 10, 20);
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{LoadTranslatedString(row.text)});
        EXPECT_EQ(image->GetProcessParams()->clickBalance[0], 100);
    }
}

TEST_F(ImageCommandsTest, ALookGoesToEveryImageInOneStep) {
    Add("a.zyr");
    Add("b.zyr");
    SheetCommandDoc& sheet = Sheet();
    LookCommand::Run(sheet, "Portrait");
    for (CommandImage* image : images_) EXPECT_EQ(image->GetProcessParams()->GetLookName(), "Portrait");
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_LOOK);
    sheet.Undo();
    // One Undo empties the look name of both images, which shows that they shared a step.
    for (CommandImage* image : images_) EXPECT_EQ(image->GetProcessParams()->GetLookName(), "");
}

TEST_F(ImageCommandsTest, TheDescriptionGoesToTheFocusedImageAloneInAStepOfItsOwn) {
    Add("a.zyr");
    Add("b.zyr");
    SheetCommandDoc& sheet = Sheet();
    DescriptionCommand::Run(sheet, "Harbour at dusk");
    EXPECT_EQ(images_[0]->annotation, "");
    // b was added last and so has the focus; a is selected too but must stay without a
    // description.
    EXPECT_EQ(images_[1]->annotation, "Harbour at dusk");
    EXPECT_EQ(sheet.modifiedMarks, 1);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_ANNOTATION);
    // No wait cursor and no lock: only the one image changes.
    EXPECT_EQ(std::count(sheet.log.begin(), sheet.log.end(), "wait cursor"), 0);

    // Without a focused image nothing happens.
    sheet.sheet->ClearSelection();
    DescriptionCommand::Run(sheet, "Other");
    EXPECT_EQ(images_[1]->annotation, "Harbour at dusk");
    EXPECT_EQ(sheet.modifiedMarks, 1);
}

// The check mark goes by lightingIndex. With index 2 and only Daylight and Tungsten supported, the
// Fluorescent item is still enabled and checked, while Flash, neither supported nor in force, is
// greyed. Index 6 matches no item and greys all four, even though the image supports every light
// in the table.
TEST_F(ImageCommandsTest, TheIlluminantItemsFollowTheBalanceLighting) {
    struct Row {
        int balanceLighting;
        std::vector<P::Lighting> supported;
        // Enabled and checked of 32787..32790.
        std::vector<ImageCommandState> states;
    } rows[] = {
        {2, {P::LightingDaylight, P::LightingTungsten}, {{true, false}, {true, false}, {true, true}, {false, false}}},
        {6,
         {P::LightingDaylight, P::LightingTungsten, P::LightingFluorescent, P::LightingFlash},
         {{false, false}, {false, false}, {false, false}, {false, false}}},
        {0,
         {P::LightingDaylight, P::LightingTungsten, P::LightingFluorescent, P::LightingFlash},
         {{true, true}, {true, false}, {true, false}, {true, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.balanceLighting);
        for (bool sheetRun : {true, false}) {
            Reset();
            // The light last chosen is 1: the check stays at the balance
            // lighting.
            CommandImage* image = Add("a.zyr", Params(P::BalanceAuto, P::LightingTungsten, row.balanceLighting));
            image->illuminants = row.supported;
            CommandDocBase& document = sheetRun ? static_cast<CommandDocBase&>(Sheet()) : Preview();
            // Walks the four items by adding to the first id, so the ids must stay consecutive and
            // each row needs four states.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(ImageCommandRules::Update(document, kCmdLightingDaylight + k), row.states[size_t(k)])
                    << "illuminant " << k;
            sheet_.reset();
            preview_.reset();
        }
    }
}

TEST_F(ImageCommandsTest, TheNoiseItemsFollowTheImagesTypes) {
    // An image without types greys all the items. NoiseBasicRadius counts as Low in the sheet,
    // which enables and checks the item, but not in the preview, where Low is grey. The fourth
    // item follows NoiseMoire and is enabled in both documents when the image lists it.
    struct Row {
        std::vector<P::NoiseReductionMode> modes;
        P::NoiseReductionMode current;
        bool sheet;
        // Enabled and checked of 33100..33103.
        std::vector<ImageCommandState> states;
    } rows[] = {
        {{}, P::NoiseOff, true, {{false, false}, {false, false}, {false, false}, {false, false}}},
        {{}, P::NoiseOff, false, {{false, false}, {false, false}, {false, false}, {false, false}}},
        {{P::NoiseOff, P::NoiseBasicRadius, P::NoiseMoire},
         P::NoiseBasicRadius,
         true,
         {{true, false}, {true, true}, {false, false}, {true, false}}},
        {{P::NoiseOff, P::NoiseBasicRadius, P::NoiseMoire},
         P::NoiseBasicRadius,
         false,
         {{true, false}, {false, false}, {false, false}, {true, false}}},
        {{P::NoiseOff, P::NoiseBasic, P::NoiseAdvanced},
         P::NoiseAdvanced,
         false,
         {{true, false}, {true, false}, {true, true}, {false, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.modes.size() << " types, " << (row.sheet ? "sheet" : "preview"));
        Reset();
        ImageProcessParam p;
        p.noiseReductionMode = row.current;
        Add("a.zyr", p)->noiseModes = row.modes;
        CommandDocBase& document = row.sheet ? static_cast<CommandDocBase&>(Sheet()) : Preview();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ImageCommandRules::Update(document, kCmdNoiseOff + i), row.states[size_t(i)]) << "item " << i;
        sheet_.reset();
        preview_.reset();
    }
}

// One tagged image serves both documents, so differences in the states come from the document and
// not from the image.
TEST_F(ImageCommandsTest, TheRulesOfTheSheetAndThePreviewDifferWhereTheyShould) {
    CommandImage* image = Add("a.zyr", Params(P::BalanceAuto, P::LightingDaylight, 0));
    image->hasAuto = true;
    image->SetTagged(true);
    PreviewCommandDoc& preview = Preview();
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdTag), (ImageCommandState{true, true}));
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdUntag), (ImageCommandState{true, false}));
    // No state at all, which is not the same as a greyed item: the preview has no update rule for
    // the rotate command, whereas the sheet enables it below.
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdRotateCw), std::nullopt);
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdBalanceAuto), (ImageCommandState{true, true}));
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdAutoExposure), (ImageCommandState{true, false}));
    // The tool items are checked by the preview's current tool, so choosing one must uncheck the
    // other.
    preview.tool = kCmdClickBalanceTool;
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdClickBalanceTool), (ImageCommandState{true, true}));
    EXPECT_EQ(ImageCommandRules::Update(preview, kCmdSelectTool), (ImageCommandState{true, false}));

    SheetCommandDoc& sheet = Sheet();
    // Enabled but unchecked although the image is tagged: the sheet does not show the tag as a
    // check mark, unlike the preview above.
    EXPECT_EQ(ImageCommandRules::Update(sheet, kCmdTag), (ImageCommandState{true, false}));
    EXPECT_EQ(ImageCommandRules::Update(sheet, kCmdRotateCw), (ImageCommandState{true, false}));
    // Without a selection the sheet greys out its items.
    sheet.sheet->ClearSelection();
    for (int id : {kCmdTag, kCmdRotateCw, kCmdBalanceAuto, kCmdLightingDaylight, kCmdNoiseOff, kCmdAutoExposure,
                   kCmdClickBalanceTool})
        EXPECT_EQ(ImageCommandRules::Update(sheet, id), (ImageCommandState{false, false})) << id;
}

} // namespace

namespace {

TEST_F(ImageCommandsTest, TheBarsSlidersSetExposureAndWhitePointInOneStepEach) {
    Add("a.zyr", Params(P::BalanceDaylight, P::LightingDaylight, 0));
    Add("b.zyr", Params(P::BalanceDaylight, P::LightingDaylight, 0));
    SheetCommandDoc& sheet = Sheet();
    // The exposure slider counts in tenths, so position 10 is an exposure of 1.0 and -5 is -0.5.
    BarSliderCommand::Run(sheet, BarSliderCommand::kExposureSlider, 10);
    for (CommandImage* image : images_) EXPECT_FLOAT_EQ(image->GetProcessParams()->exposureCompensation, 1.0f);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_EXPOSURE_COMPENSATION);
    // This slider passes its value through unscaled: 5600 is the white point itself.
    BarSliderCommand::Run(sheet, BarSliderCommand::kWhitePointSlider, 5600);
    for (CommandImage* image : images_) EXPECT_EQ(image->GetProcessParams()->whitePoint, 5600);
    EXPECT_EQ(sheet.GetUndoTextId(), IDS_UNDO_WHITE_POINT);
    // Newest first: the first Undo restores the white point 5000, the second the exposure 0. Both
    // images return together, so each slider move was one step for the whole selection.
    sheet.Undo();
    sheet.Undo();
    for (CommandImage* image : images_) {
        EXPECT_FLOAT_EQ(image->GetProcessParams()->exposureCompensation, 0.0f);
        EXPECT_EQ(image->GetProcessParams()->whitePoint, 5000);
    }

    // Ends the sheet before the preview part starts, so the reference sheet above is dead from
    // here on, and the new image becomes the only one.
    Reset();
    CommandImage* alone = Add("c.zyr", Params(P::BalanceDaylight, P::LightingDaylight, 0));
    PreviewCommandDoc& preview = Preview();
    BarSliderCommand::Run(preview, BarSliderCommand::kExposureSlider, -5);
    EXPECT_FLOAT_EQ(alone->GetProcessParams()->exposureCompensation, -0.5f);
    EXPECT_EQ(preview.GetUndoTextId(), IDS_UNDO_EXPOSURE_COMPENSATION);
}

} // namespace
