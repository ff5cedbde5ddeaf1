#pragma once
// The ProgressCB of the camera-interface calls running on this thread: the
// interface calls its progress callback on the thread that called it, and
// the callback's user value is too narrow to carry an address.
//
// A step the interface reports inside a locked stretch (the image's lock and
// the interface's table are held through every call for the image) is kept,
// not shown: a progress window pumps the window's events when it shows a
// step, and an event that waits there for one of those locks on behalf of
// another thread that waits for this one stops the program for good. The
// kept step is shown once the stretch is over (Deliver), with none held.
namespace NimbalCore {

class ProgressCB;

class ZynRenderProgressScope {
public:
    explicit ZynRenderProgressScope(ProgressCB* progress);
    ~ZynRenderProgressScope();
    ZynRenderProgressScope(const ZynRenderProgressScope&) = delete;
    ZynRenderProgressScope& operator=(const ZynRenderProgressScope&) = delete;

    // A step of the innermost scope on this thread: shown at once when the
    // thread holds no lock, else kept. False once a shown step asked for a
    // cancel. True without a scope or a callback.
    static bool Step(int percent);
    // Shows the step kept last, when the thread holds no lock (else it goes
    // on to the enclosing scope). False once a shown step asked for a cancel.
    bool Deliver();

private:
    bool Show(int percent);

    ProgressCB* progress_;
    ZynRenderProgressScope* outer_;
    int kept_ = -1;
    bool cancelled_ = false;
};

} // namespace NimbalCore
