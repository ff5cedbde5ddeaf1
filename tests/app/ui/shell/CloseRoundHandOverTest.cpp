// A later start hands a path over while a round of closes asks whether to
// save a changed picture: every road that closes (Window > Close All, the
// quit, File > Close, a tab's close), with one or two changed pictures
// open, every answer (Yes saves, No lets the change go, Cancel keeps it;
// with two, Yes or No and then Cancel on the second),
// and every kind of path (the picture asked about, the other picture open,
// which Close All and the quit close later in the round, a new picture; or
// paths that cannot be shown, handed over together: a file that is no
// picture, a named pipe, a path that is not there). The later start was
// told its path was taken: once the round is over, a picture is shown (the
// one the round closed opens anew) and in front, whatever was answered,
// and a quit ends there; a path that cannot be shown is said once and
// leaves the round as it was answered.
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImageRendering.h"
#include "LumoraDocManager.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Road { kCloseAll, kQuit, kFileClose, kTabClose };
enum class Reply { kYes, kNo, kCancel };
enum class Handed { kAsked, kOther, kNew, kNotShowable };

const char* Name(Road road) {
    const char* names[] = {"Close All", "the quit", "File > Close", "the tab's close"};
    return names[int(road)];
}
// The answers to the round's questions, in their order; the last one
// stands for any further question.
using Replies = std::vector<Reply>;
std::string Name(const Replies& replies) {
    const char* names[] = {"Yes", "No", "Cancel"};
    std::string text;
    for (const Reply reply : replies) text += std::string(text.empty() ? "" : " then ") + names[int(reply)];
    return text;
}
bool Has(const Replies& replies, Reply reply) {
    return std::find(replies.begin(), replies.end(), reply) != replies.end();
}
const char* Name(Handed handed) {
    const char* names[] = {"the picture asked about", "the other picture", "a new picture",
                           "paths that cannot be shown"};
    return names[int(handed)];
}
bool RoundClosesEverything(Road road) { return road == Road::kCloseAll || road == Road::kQuit; }

// Answers the save questions; at the first one the paths are handed over,
// and the question's loop runs what the hand-over left for after its
// answer. Every other box is a thing said, answered OK.
class RoundBoxes : public MessageBoxService {
public:
    RoundBoxes(LumoraDocManager& manager, std::vector<fs::path> handed, Replies replies)
        : manager_(manager), handed_(std::move(handed)), replies_(std::move(replies)) {
        MessageBoxService::SetCurrent(this);
    }
    ~RoundBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons buttons) override {
        NestedLoops::Scope box("a message box");
        if (buttons != kYesNoCancel) {
            said.push_back(text);
            return kAnswerOk;
        }
        if (++asked == 1) {
            for (const fs::path& path : handed_) manager_.OpenHandedOver(path.string());
            wxTheApp->ProcessPendingEvents();
        }
        const Reply reply = replies_[std::min(size_t(asked), replies_.size()) - 1];
        return reply == Reply::kYes ? kAnswerYes : reply == Reply::kNo ? kAnswerNo : kAnswerCancel;
    }

    int asked = 0;
    std::vector<std::string> said;

private:
    LumoraDocManager& manager_;
    std::vector<fs::path> handed_;
    Replies replies_;
};

class CloseRoundHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        NestedLoops::Install();
    }
    void TearDown() override {
        if (manager_) gui::EndProgramFrame(frame_, manager_);
    }

    bool FrameStays() const {
        return frame_ && !frame_->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame_.get());
    }
    // The picture's preview, opened and changed (tagged) when asked.
    CPreviewDoc* OpenPicture(const fs::path& path, bool changed) {
        auto* doc =
            dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT));
        if (!doc || !doc->GetCurrentRendering()) return nullptr;
        if (changed) {
            doc->GetCurrentRendering()->GetImage()->Get()->SetTagged(true);
            doc->Modify(true);
        }
        return doc;
    }
    std::set<std::string> OpenPaths() const {
        std::set<std::string> paths;
        for (wxDocument* doc : manager_->GetDocumentsVector()) paths.insert(doc->GetFilename().utf8_string());
        return paths;
    }
    void Close(Road road, wxDocument& asked) {
        switch (road) {
        case Road::kCloseAll: {
            wxCommandEvent command(wxEVT_MENU, wxID_CLOSE_ALL);
            frame_->ProcessWindowEvent(command);
            break;
        }
        // The window manager's close of the frame: the quit's own road.
        case Road::kQuit: frame_->Close(); break;
        case Road::kFileClose: {
            wxCommandEvent command(wxEVT_MENU, wxID_CLOSE);
            frame_->ProcessWindowEvent(command);
            break;
        }
        case Road::kTabClose: asked.GetFirstView()->GetFrame()->Close(); break;
        }
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_F(CloseRoundHandOver, ThePathIsShownAfterEveryAnswerOrSaidOnce) {
    const fs::path jpeg = settings_.Dir() / "picture.jpg";
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:orange-navy '" + jpeg.string() + "'").c_str()), 0);
    int round = 0;
    for (const Road road : {Road::kCloseAll, Road::kQuit, Road::kFileClose, Road::kTabClose})
        for (const int changed : {1, 2})
            for (const Replies& answer : {Replies{Reply::kYes}, Replies{Reply::kNo}, Replies{Reply::kCancel},
                                          Replies{Reply::kYes, Reply::kCancel}, Replies{Reply::kNo, Reply::kCancel}})
                for (const Handed handed : {Handed::kAsked, Handed::kOther, Handed::kNew, Handed::kNotShowable}) {
                    // File > Close and a tab close one picture whatever the
                    // other holds; a second answer needs a second question,
                    // which a first Cancel never reaches.
                    const bool twoQuestions = changed == 2 && RoundClosesEverything(road);
                    if (changed == 2 && !RoundClosesEverything(road)) continue;
                    if (answer.size() == 2 && !twoQuestions) continue;
                    if (twoQuestions && answer.front() == Reply::kCancel) continue;
                    SCOPED_TRACE(std::string(Name(road)) + ", " + std::to_string(changed) + " changed, " +
                                 Name(answer) + ", " + Name(handed) + " handed over");
                    if (!FrameStays()) {
                        if (manager_) gui::EndProgramFrame(nullptr, manager_);
                        frame_ = gui::StartProgramFrame(manager_, false, 50);
                        ASSERT_NE(frame_.get(), nullptr);
                    }
                    // Fresh files for every round: a Yes writes the tag into
                    // a raw file (a JPEG file has no place for it, and its
                    // Yes keeps the preview as a failed save does).
                    const fs::path dir = settings_.Dir() / ("round" + std::to_string(++round));
                    fs::create_directories(dir);
                    const bool yes = Has(answer, Reply::kYes);
                    const std::string kind = yes ? ".ZYR" : ".JPG";
                    const fs::path first = dir / ("FIRST" + kind), second = dir / ("SECOND" + kind),
                                   fresh = dir / "NEW.JPG", text = dir / "notes.jpg", pipe = dir / "pipe.jpg";
                    for (const fs::path& picture : {first, second})
                        ASSERT_TRUE(yes ? gui::WriteSampleRaw(picture, "--tag-word 0") : fs::copy_file(jpeg, picture));
                    ASSERT_TRUE(fs::copy_file(jpeg, fresh));
                    std::ofstream(text) << "not a picture\n";
                    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

                    // The round's first question is about the picture asked
                    // about; File > Close and the tab close the one in front,
                    // opened last.
                    const bool askedFirst = RoundClosesEverything(road);
                    const fs::path asked = askedFirst ? first : second, other = askedFirst ? second : first;
                    CPreviewDoc* firstDoc = OpenPicture(first, askedFirst || changed == 2);
                    CPreviewDoc* secondDoc = OpenPicture(second, !askedFirst || changed == 2);
                    ASSERT_TRUE(firstDoc && secondDoc);
                    std::vector<fs::path> paths;
                    switch (handed) {
                    case Handed::kAsked: paths = {asked}; break;
                    case Handed::kOther: paths = {other}; break;
                    case Handed::kNew: paths = {fresh}; break;
                    case Handed::kNotShowable: paths = {text, pipe, dir / "gone.jpg"}; break;
                    }
                    const bool showable = handed != Handed::kNotShowable;
                    {
                        RoundBoxes boxes(*manager_, paths, answer);
                        Close(road, askedFirst ? *firstDoc : *secondDoc);
                        // The paths held back are shown, or said, once the
                        // close that ended the round is over.
                        gui::WaitFor([&] {
                            return showable ? manager_->FindOpenDocument(paths.front().string()) != nullptr
                                            : boxes.said.size() >= paths.size();
                        });
                        wxTheApp->ProcessPendingEvents();
                        const int questions = twoQuestions && answer.front() != Reply::kCancel ? 2 : 1;
                        EXPECT_EQ(boxes.asked, questions);
                        if (showable) {
                            EXPECT_TRUE(boxes.said.empty()) << boxes.said.front();
                        } else {
                            // Each path said once, in its order.
                            EXPECT_EQ(boxes.said.size(), paths.size());
                            for (size_t i = 0; i < std::min(paths.size(), boxes.said.size()); ++i) {
                                const std::string name = "Unable to open \"" + paths[i].filename().string() + "\"";
                                EXPECT_EQ(boxes.said[i].rfind(name, 0), 0u) << boxes.said[i];
                            }
                        }
                    }

                    // What is open now: what the answers kept, and the path
                    // shown.
                    std::set<std::string> expected;
                    const bool cancelled = Has(answer, Reply::kCancel);
                    if (answer.front() == Reply::kCancel)
                        expected = {first.string(), second.string()};
                    else if (cancelled)
                        expected = {other.string()};
                    else if (!RoundClosesEverything(road))
                        expected = {other.string()};
                    if (showable) expected.insert(paths.front().string());
                    if (road == Road::kQuit && !cancelled && !showable) {
                        EXPECT_TRUE(gui::WaitFor([this] { return !FrameStays(); })) << "the quit did not go on";
                        EXPECT_TRUE(manager_->GetDocuments().empty());
                        continue;
                    }
                    EXPECT_TRUE(FrameStays()) << "the program quit";
                    if (!FrameStays()) continue;
                    EXPECT_EQ(OpenPaths(), expected);
                    if (showable) {
                        wxDocument* shown = manager_->FindOpenDocument(paths.front().string());
                        EXPECT_NE(shown, nullptr) << "the path handed over is shown nowhere";
                        if (shown) {
                            EXPECT_EQ(manager_->GetCurrentDocument(), shown) << "not in front";
                        }
                        // Opened anew after No: the change let go is not in it.
                        if (shown && handed == Handed::kAsked && answer.front() == Reply::kNo) {
                            EXPECT_FALSE(shown->IsModified());
                            auto* preview = dynamic_cast<CPreviewDoc*>(shown);
                            ASSERT_TRUE(preview && preview->GetCurrentRendering());
                            EXPECT_FALSE(preview->GetCurrentRendering()->GetImage()->Get()->IsTagged());
                        }
                    }
                    EXPECT_FALSE(NestedLoops::Running());
                    for (wxDocument* doc : manager_->GetDocumentsVector()) doc->Modify(false);
                    EXPECT_TRUE(manager_->CloseOpenDocuments(true));
                }
}

} // namespace
