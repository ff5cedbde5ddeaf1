#include "PopUpMenu.h"

#include "GuiTest.h"
#include "NestedLoops.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <functional>
#include <string>

namespace {

// Runs a step once, from the popup's own loop, at the toolkit's lowest
// priority: after anything the popup itself looks at.
class OnceIdle {
public:
    explicit OnceIdle(std::function<void()> step)
        : step_(std::move(step)), source_(g_idle_add_full(G_PRIORITY_LOW, &OnceIdle::Run, this, nullptr)) {}
    ~OnceIdle() {
        if (source_ != 0) g_source_remove(source_);
    }
    OnceIdle(const OnceIdle&) = delete;
    OnceIdle& operator=(const OnceIdle&) = delete;

private:
    static gboolean Run(gpointer data) {
        auto* self = static_cast<OnceIdle*>(data);
        self->source_ = 0;
        self->step_();
        return G_SOURCE_REMOVE;
    }

    std::function<void()> step_;
    guint source_;
};

// Ends a popup the class library would wait for after its menu went, so that
// the fault fails the test instead of hanging it; whether it had to.
class StuckPopupEnd {
public:
    explicit StuckPopupEnd(wxMenu& menu)
        : menu_(menu), source_(g_idle_add_full(G_PRIORITY_LOW, &StuckPopupEnd::Look, this, nullptr)) {}
    ~StuckPopupEnd() { g_source_remove(source_); }
    StuckPopupEnd(const StuckPopupEnd&) = delete;
    StuckPopupEnd& operator=(const StuckPopupEnd&) = delete;

    bool Ended() const { return ended_; }

private:
    static gboolean Look(gpointer data) {
        auto* self = static_cast<StuckPopupEnd*>(data);
        wxMenu& menu = self->menu_;
        if (menu.m_popupShown && self->seenUp_ && !gtk_widget_get_mapped(menu.m_menu)) {
            self->ended_ = true;
            menu.m_popupShown = false;
        }
        self->seenUp_ = self->seenUp_ || gtk_widget_get_mapped(menu.m_menu);
        return G_SOURCE_CONTINUE;
    }

    wxMenu& menu_;
    guint source_;
    bool seenUp_ = false;
    bool ended_ = false;
};

constexpr int kChosen = wxID_HIGHEST + 40;

struct Popup {
    const char* name;
    // The menu over the window; the item it gave, wxID_NONE for none.
    std::function<int(wxWindow&, wxMenu&)> show;
};

// The menu of a right-click on a view in a frame, as a view shows its
// context menu: what the popup gave, once it ended.
class PopUpMenuTest : public ::testing::TestWithParam<Popup> {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Popup", wxPoint(40, 40), wxSize(300, 200));
        view_ = new wxPanel(frame_);
        frame_->Show();
        ASSERT_TRUE(gui::OnScreen(view_));
        gui::Settle();
        menu_.Append(kChosen, "Chosen");
        menu_.Append(kChosen + 1, "Other");
        view_->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) {
            // The menu seen up before the step runs.
            StuckPopupEnd end(menu_);
            OnceIdle step([this] { whileUp_(); });
            given_ = GetParam().show(*view_, menu_);
            stuck_ = end.Ended();
            ended_ = true;
        });
    }
    void TearDown() override {
        if (frame_) frame_->Destroy();
        gui::Settle();
    }

    // Right-clicks the view; whether the popup ended.
    bool RightClick() {
        wxUIActionSimulator sim;
        sim.MouseMove(view_->GetScreenRect().GetPosition() + wxPoint(100, 80));
        gui::Settle(30);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        return gui::WaitFor([this] { return ended_; });
    }

    wxFrame* frame_ = nullptr;
    wxPanel* view_ = nullptr;
    wxMenu menu_;
    std::function<void()> whileUp_ = [] {};
    int given_ = wxID_NONE;
    bool ended_ = false;
    bool stuck_ = false;
};

TEST_P(PopUpMenuTest, AShownMenuGivesItsChoiceAndHoldsNoticesUntilItGoes) {
    bool shown = false;
    bool noticeWhileUp = false;
    bool notice = false;
    whileUp_ = [&] {
        shown = gtk_widget_get_mapped(menu_.m_menu);
        NestedLoops::WhenNoneRuns(*frame_, [&] { notice = true; });
        noticeWhileUp = notice;
        wxMenuItem* item = menu_.FindItem(kChosen);
        if (shown && item) gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu_.m_menu), item->GetMenuItem(), TRUE);
    };
    ASSERT_TRUE(RightClick());
    EXPECT_TRUE(shown);
    EXPECT_EQ(given_, kChosen);
    EXPECT_FALSE(noticeWhileUp);
    EXPECT_TRUE(gui::WaitFor([&] { return notice; }));
    EXPECT_FALSE(stuck_);
}

// The image's file removed while its view's menu is up: the view closes once
// the menu is dismissed, and the popup ends with it.
TEST_P(PopUpMenuTest, AViewClosedWhileItsMenuIsUpGoesOnceTheMenuIsDismissed) {
    bool closedWhileUp = false;
    whileUp_ = [&] {
        NestedLoops::WhenNoneRuns(*frame_, [this] {
            view_->Destroy();
            view_ = nullptr;
        });
        closedWhileUp = view_ == nullptr;
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu_.m_menu));
    };
    ASSERT_TRUE(RightClick());
    EXPECT_FALSE(closedWhileUp);
    EXPECT_FALSE(stuck_) << "the popup waited on after its menu went";
    EXPECT_EQ(given_, wxID_NONE);
    EXPECT_TRUE(gui::WaitFor([this] { return view_ == nullptr; }));
    EXPECT_FALSE(NestedLoops::Running());
}

INSTANTIATE_TEST_SUITE_P(
    Both, PopUpMenuTest,
    ::testing::Values(Popup{"Selection", [](wxWindow& view, wxMenu& menu) { return PopUpMenuSelection(view, menu); }},
                      Popup{"Command",
                            [](wxWindow& view, wxMenu& menu) {
                                int sent = wxID_NONE;
                                const auto record = [&](wxCommandEvent& event) { sent = event.GetId(); };
                                view.Bind(wxEVT_MENU, record);
                                const wxWeakRef<wxWindow> alive(&view);
                                PopUpMenu(view, menu);
                                // The view may be gone by now.
                                if (alive) alive->Unbind(wxEVT_MENU, record);
                                return sent;
                            }}),
    [](const ::testing::TestParamInfo<Popup>& info) { return std::string(info.param.name); });

} // namespace
