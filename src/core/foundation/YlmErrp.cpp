#include "YlmErrp.h"

YlmErrp::YlmErrp(YlmError* error) : error_(error) {
    if (error_) ++error_->referenceCount_;
}

YlmErrp::YlmErrp(const YlmErrp& other) : std::exception(other), error_(other.error_) {
    if (error_) ++error_->referenceCount_;
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): operator=(YlmError*) returns at once on its own error
YlmErrp& YlmErrp::operator=(const YlmErrp& other) { return *this = other.error_; }

YlmErrp& YlmErrp::operator=(YlmError* error) {
    if (error == error_) return *this;
    // The new error gains its reference before the old one loses its own, so
    // assigning an error that the old one owns keeps it alive.
    if (error) ++error->referenceCount_;
    Release();
    error_ = error;
    return *this;
}

bool YlmErrp::IsPassedStatus() const { return error_ && error_->GetMessage() == kYlmPassedStatus; }

YlmErrp::~YlmErrp() { Release(); }

const char* YlmErrp::what() const noexcept { return error_ ? error_->what() : "no error"; }

void YlmErrp::Release() {
    if (error_ && --error_->referenceCount_ == 0) delete error_;
    error_ = nullptr;
}
