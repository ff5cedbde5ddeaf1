#pragma once
// A question put on a thread of its own, for a caller that must not wait
// on what may never answer (the window's thread asking the file system
// about a path on a share that stopped answering): the answer when it came
// within the bound, nothing otherwise.
//
// A question not answered in time is let go and ends by itself whenever
// its call returns; it holds only what the question holds (give it copies,
// never references to the caller's state). Nothing is killed.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace lumora {

template <typename Question>
auto AnswerWithin(std::chrono::milliseconds bound, Question question) -> std::optional<decltype(question())> {
    using Answer = decltype(question());
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();
    try {
        std::thread([answer, question = std::move(question)]() mutable {
            try {
                answer->set_value(question());
            } catch (...) {
                answer->set_exception(std::current_exception());
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: no answer either, rather than a wait.
        return std::nullopt;
    }
    if (answered.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return answered.get();
}

} // namespace lumora
