// A contact sheet of sixty JPEG files in the program's frame, taller than its
// window: slides scrolled into sight paint at once with their mounts while
// their thumbnails render on other threads, and show them once they arrive;
// a change of settings renders again; a render that fails leaves the
// checkerboard; a slide removed, or the sheet closed, while its render is
// held loses nothing and leaves nothing behind.
#include "CContactSheetDoc.h"
#include "CContactSheetView.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "ImageRendering.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"
#include "SlideThumbnailRenderer.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/thread.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 60;

// Where the slides' renders run, and a gate that holds those off the
// user-interface thread until the test opens it.
struct RenderGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int held = 0;
    std::atomic<int> onUiThread{0}, elsewhere{0};

    void Install() {
        SlideThumbnailRenderer::SetBeforeRender([this] {
            if (wxThread::IsMain()) {
                ++onUiThread;
                return;
            }
            ++elsewhere;
            std::unique_lock<std::mutex> guard(lock);
            ++held;
            changed.notify_all();
            changed.wait(guard, [this] { return open; });
            --held;
        });
    }
    void Close() {
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    int Held() {
        std::lock_guard<std::mutex> guard(lock);
        return held;
    }
};

class SheetThumbnailsAhead : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        folder_ = settings_.Dir() / "Many";
        fs::create_directories(folder_);
        ASSERT_EQ(
            std::system(
                ("convert -size 300x200 xc:'#4080C0' -quality 95 '" + (folder_ / "IMG01.JPG").string() + "'").c_str()),
            0);
        for (int i = 2; i <= kFiles; ++i) fs::copy_file(folder_ / "IMG01.JPG", folder_ / Name(i));
        frame_ = gui::StartProgramFrame(manager_, true);
        ASSERT_NE(frame_, nullptr);
        sheet_ = dynamic_cast<CContactSheetDoc*>(
            manager_->CreateDocument(wxString::FromUTF8(folder_.string()), wxDOC_SILENT));
        ASSERT_NE(sheet_, nullptr);
        sheetFrame_ = sheet_->GetFirstView()->GetFrame();
        ASSERT_EQ(gui::WaitForSlides(sheetFrame_, kFiles).size(), size_t(kFiles));
        canvas_ = gui::CanvasOf(sheetFrame_, gui::WaitForSlides(sheetFrame_, kFiles)[0]);
        ASSERT_NE(canvas_, nullptr);
        gui::OnScreen(sheetFrame_);
        gui::PaintSheets(sheetFrame_);
        ASSERT_TRUE(gui::WaitFor([this] { return InSightShowPictures(); })) << "the first screen has no pictures";
        // And the screen made ahead below it: no render of the start is
        // still under way when a test counts its own.
        ASSERT_TRUE(gui::WaitFor([this] { return AheadShowPictures(); })) << "the screen ahead has no pictures";
        ASSERT_LT(Last() + 1, kFiles) << "the sheet must be taller than its window";
        gate_.Install();
    }
    void TearDown() override {
        gate_.Open();
        SlideThumbnailRenderer::SetBeforeRender({});
        gui::EndProgramFrame(frame_, manager_);
    }

    static std::string Name(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "IMG%02d.JPG", i);
        return name;
    }
    int First() {
        int first = 0, last = 0;
        canvas_->GetSheetLayout().VisibleRange(canvas_->ScrollY(), canvas_->GetClientSize().y, first, last);
        return first;
    }
    int Last() {
        int first = 0, last = 0;
        canvas_->GetSheetLayout().VisibleRange(canvas_->ScrollY(), canvas_->GetClientSize().y, first, last);
        return std::min(last, int(canvas_->Slides().size()) - 1);
    }
    bool InSightShowPictures() {
        for (int i = First(); i <= Last(); ++i)
            if (!canvas_->SlideAt(i)->HasPicture()) return false;
        return true;
    }
    bool AheadShowPictures() {
        const int first = First(), end = Last() + 1, span = std::max(1, end - first);
        const int count = int(canvas_->Slides().size());
        for (int i = std::max(0, first - span); i < std::min(count, end + span); ++i)
            if (!canvas_->SlideAt(i)->HasPicture()) return false;
        return true;
    }
    void ScrollToEnd() {
        canvas_->ScrollToY(canvas_->GetSheetLayout().SheetHeight());
        canvas_->Refresh();
        canvas_->Update();
    }
    // The slide drawn alone into a bitmap of its size.
    wxImage DrawnAlone(CSlideMountView& slide) {
        const IntRect& r = canvas_->GetSheetLayout().SlideRects()[0];
        wxBitmap bitmap(r.right - r.left, r.bottom - r.top);
        {
            wxMemoryDC dc(bitmap);
            slide.Draw(dc, wxPoint(0, 0), bitmap.GetSize(), 1);
        }
        return bitmap.ConvertToImage();
    }

    gui::TempSettings settings_;
    fs::path folder_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    wxWindow* sheetFrame_ = nullptr;
    CContactSheetViewCanvas* canvas_ = nullptr;
    RenderGate gate_;
};

TEST_F(SheetThumbnailsAhead, SlidesScrolledIntoSightPaintWithoutRenderingAndShowThePicturesOnceTheyArrive) {
    gate_.Close();
    ScrollToEnd();
    // The paint is over while every render is held.
    EXPECT_EQ(gate_.onUiThread.load(), 0) << "a paint rendered a thumbnail itself";
    ASSERT_TRUE(gui::WaitFor([this] { return gate_.Held() > 0; })) << "nothing was rendered ahead";
    CSlideMountView* last = canvas_->SlideAt(kFiles - 1);
    EXPECT_FALSE(last->HasPicture());
    EXPECT_TRUE(last->ThumbnailPending());
    EXPECT_FALSE(last->ThumbnailFailed()) << "a slide waiting for its picture is no failure";
    gate_.Open();
    EXPECT_TRUE(gui::WaitFor([this] { return InSightShowPictures(); })) << "the pictures never arrived";
    EXPECT_EQ(gate_.onUiThread.load(), 0);
    // The picture is what the slide now draws: the files' blue.
    const wxImage drawn = DrawnAlone(*last);
    const wxSize size = last->ThumbnailSize();
    const int cx = drawn.GetWidth() / 2, cy = drawn.GetHeight() / 2;
    ASSERT_GT(size.x, 0);
    EXPECT_NEAR(drawn.GetRed(cx, cy), 0x40, 8);
    EXPECT_NEAR(drawn.GetBlue(cx, cy), 0xC0, 8);
}

TEST_F(SheetThumbnailsAhead, ATurnOfTheSettingsRendersTheThumbnailAgainAway) {
    CSlideMountView* slide = canvas_->SlideAt(0);
    ASSERT_GT(slide->ThumbnailSize().x, slide->ThumbnailSize().y) << "the files are landscape";
    const int before = gate_.elsewhere.load();
    NimbalCore::ImageRendering* rendering = slide->GetRendering();
    NimbalCore::ImageProcessParam turned = rendering->GetProcessParam();
    turned.rotation = 90.0f;
    rendering->SetProcessParam(turned);
    rendering->CommitProcessParam();
    canvas_->Refresh();
    canvas_->Update();
    EXPECT_TRUE(gui::WaitFor([&] {
        return slide->HasPicture() && slide->ThumbnailSize().y > slide->ThumbnailSize().x;
    })) << "the turned slide kept its landscape picture";
    EXPECT_EQ(gate_.elsewhere.load(), before + 1);
    EXPECT_EQ(gate_.onUiThread.load(), 0);
}

TEST_F(SheetThumbnailsAhead, AFailedRenderLeavesTheCheckerboard) {
    SlideThumbnailRenderer::SetBeforeRender([] { throw std::runtime_error("no pixels"); });
    ScrollToEnd();
    CSlideMountView* last = canvas_->SlideAt(kFiles - 1);
    ASSERT_TRUE(gui::WaitFor([&] { return last->ThumbnailFailed(); })) << "the failure never arrived";
    EXPECT_FALSE(last->HasPicture());
    // The checkerboard's two colours side by side in the image's place.
    const wxImage drawn = DrawnAlone(*last);
    const int cx = drawn.GetWidth() / 2, cy = drawn.GetHeight() / 2;
    bool white = false, grey = false;
    for (int x = cx - 8; x < cx + 8; ++x) {
        white = white || drawn.GetRed(x, cy) == 255;
        grey = grey || drawn.GetRed(x, cy) == 150;
    }
    EXPECT_TRUE(white && grey) << "no checkerboard where the picture would be";
}

// The render of a slide is held when its file goes (or its sheet closes):
// the gate opens only once that has begun, from another thread, as a render
// ends whenever it ends.
struct Leaving {
    const char* name;
    bool closeSheet;
};

class SheetThumbnailsAheadLeaving : public SheetThumbnailsAhead, public ::testing::WithParamInterface<Leaving> {};

TEST_P(SheetThumbnailsAheadLeaving, ASlideWhoseRenderIsUnderWayGoesCleanly) {
    gate_.Close();
    ScrollToEnd();
    ASSERT_TRUE(gui::WaitFor([this] { return gate_.Held() > 0; }));
    std::atomic<bool> leaving{false};
    std::thread opener([&] {
        while (!leaving.load()) std::this_thread::yield();
        gate_.Open();
    });
    const wxWeakRef<wxView> view = sheet_->GetFirstView();
    leaving = true;
    if (GetParam().closeSheet) {
        EXPECT_TRUE(manager_->CloseDocument(sheet_, true));
        EXPECT_TRUE(gui::WaitFor([&] { return !view; }));
    } else {
        for (int i = Last(); i >= First(); --i) fs::remove(folder_ / Name(i + 1));
        EXPECT_TRUE(gui::WaitFor([&] { return int(canvas_->Slides().size()) < kFiles - 1; }))
            << "the removed files stayed on the sheet";
        canvas_->Refresh();
        canvas_->Update();
        EXPECT_TRUE(gui::WaitFor([this] { return InSightShowPictures(); }));
    }
    opener.join();
    EXPECT_EQ(gate_.onUiThread.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, SheetThumbnailsAheadLeaving,
                         ::testing::Values(Leaving{"SlidesRemoved", false}, Leaving{"SheetClosed", true}),
                         [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.name); });

} // namespace
