// The folder watcher rescanning a folder where another thread adds and
// removes 200 files with their sounds, and puts other pictures in some's
// place, while the user-interface thread selects slides, takes undo steps,
// undoes and redoes them, and the sheet's sound player plays the focused
// image's sounds on its own thread. Run under the thread and address
// sanitizers as well: no race, and no undo step or sound reaching a freed
// slide.
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "FakeSoundOutput.h"
#include "Image.h"
#include "QuietUndoHost.h"
#include "SheetDocument.h"
#include "SheetSounds.h"
#include "SoundPlayer.h"
#include "TempFolder.h"
#include "UndoHistory.h"
#include "UndoHost.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string StressName(int i) { return "S" + std::to_string(1000 + i) + ".JPG"; }
std::string StressSound(int i) { return "S" + std::to_string(1000 + i) + ".WAV"; }

TEST(SheetWatcherStress, RescansWhileFilesComeAndGoAndTheUserSelectsUndoesAndRedoes) {
    lumora::test::TempFolder temp;
    fs::create_directories(temp.path() / "busy");
    coretest::FakeKinds kinds;
    for (int i = 0; i < 200; ++i) kinds.opens[StressName(i)] = {"JPEG"};
    coretest::FactoryScope scope(kinds);
    auto queue = std::make_shared<sheettest::DrainedQueue>();
    sheettest::LoggingSheetHost host;
    sheettest::SheetBoxes boxes;
    apptest::QuietUndoHost undoHost;
    FakeSoundOutput output;
    {
        auto sheet = std::make_shared<SheetDocument>(queue, nullptr, std::chrono::milliseconds(15));
        std::atomic<int> soundsDone{0};
        std::weak_ptr<SheetDocument> weakSheet = sheet;
        SoundPlayer player([weakSheet] { return FocusedSheetSounds(weakSheet); }, [&soundsDone] { ++soundsDone; });
        UndoHistory history(*sheet, undoHost);
        host.forgetInUndo = [&history](const NimbalCore::ImageRendering* r) { history.RemoveImageFromUndo(r); };
        sheet->SetHost(&host);
        ASSERT_TRUE(sheet->Open(temp.file("busy")));

        // The script: every file written, and every other one removed again.
        std::atomic<bool> scriptDone{false};
        std::thread script([&] {
            for (int i = 0; i < 200; ++i) {
                const std::string staged = temp.write(StressName(i), "image");
                fs::rename(staged, temp.path() / "busy" / StressName(i));
                const std::string sound = temp.write(StressSound(i), "RIFF");
                fs::rename(sound, temp.path() / "busy" / StressSound(i));
                if (i % 2 == 1) {
                    fs::remove(temp.path() / "busy" / StressName(i - 1));
                    fs::remove(temp.path() / "busy" / StressSound(i - 1));
                }
                // Now and then another picture takes a shown one's place: its
                // slide, selected or in an undo step, goes for a new one.
                if (i % 10 == 5) {
                    const std::string other = temp.write("other.JPG", "another image " + std::to_string(i));
                    fs::rename(other, temp.path() / "busy" / StressName(i - 2));
                }
                // Paced in real time on purpose: the watcher's rescans, 15 ms
                // apart, then meet the folder in many states, not only the last.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            scriptDone = true;
        });

        int round = 0;
        while (!scriptDone || round < 200) {
            queue->Drain();
            const std::vector<SheetDocument::SlidePtr> slides = sheet->GetSlides();
            if (!slides.empty()) {
                const SheetDocument::SlidePtr& slide = slides[size_t(round) % slides.size()];
                if (round % 7 == 0) sheet->ClearSelection();
                sheet->SelectSlide(slide);
                history.BeginUndo(62109, 62110, false, false, true, false, false);
                for (NimbalCore::ImageRendering* image : sheet->GetSelectedImages())
                    (*image->GetImage())->SetTagged(round % 2 == 0);
                history.EndUndo();
            }
            if (round % 3 == 0) history.Undo();
            if (round % 5 == 0) history.Redo();
            // The player's notice comes back to the user-interface thread;
            // the sounds "play" until the next round ends them.
            if (soundsDone.exchange(0) > 0) player.SoundDone();
            if (round % 4 == 0) player.Play(1);
            output.EndSound();
            ++round;
            // Paced in real time on purpose, so that the rounds spread over
            // the script's whole run and meet the rescans.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        script.join();
        // The folder settles: 100 files left, each a slide. The limit only
        // stops a hang: under a sanitizer on two busy cores the last rescans
        // took over 5 s.
        EXPECT_TRUE(queue->DrainUntil([&] { return sheet->SlideCount() == 100; }, 60000)) << sheet->SlideCount();
        // Every step still reachable undoes and redoes over live slides.
        while (history.UndoCount() > 0) history.Undo();
        while (history.RedoCount() > 0) history.Redo();
        const auto countPlays = [&output] {
            size_t plays = 0;
            for (const std::string& event : output.Events()) plays += event.rfind("play ", 0) == 0;
            return plays;
        };
        // On a loaded machine every play of the rounds above may have met a
        // slide whose sound the watcher had not seen yet; in the settled
        // folder the player must find sounds to play, not only empty lists.
        const auto settled = sheet->GetSlides();
        for (size_t i = 0; countPlays() == 0 && i < 1000 && !settled.empty(); ++i) {
            queue->Drain();
            if (soundsDone.exchange(0) > 0) player.SoundDone();
            sheet->SelectSlide(settled[i % settled.size()]);
            player.Play(1);
            // Each sound ends until the player's notice comes.
            lumora::test::WaitUntil([&] {
                output.EndSound();
                return soundsDone.load() > 0;
            });
        }
        player.StopAndWait();
        EXPECT_GT(countPlays(), 0u);
        sheet->Close();
        queue->Drain();
    }
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace
