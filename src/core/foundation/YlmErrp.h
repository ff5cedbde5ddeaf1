#pragma once
// The counted holder of a YlmError: the type the core throws and its callers
// catch by reference. Deriving from std::exception lets code that knows
// nothing of the core catch it and print what went wrong. The count sits in
// the error and is a plain integer, with no lock or atomic: the core never
// shares an error between threads while both hold it. A worker lane's error
// is handed over whole once the lane has ended, and the pool's own
// synchronisation orders that hand-over.
#include "YlmError.h"

class YlmErrp : public std::exception {
public:
    YlmErrp(YlmError* error = nullptr);
    YlmErrp(const YlmErrp& other);
    YlmErrp& operator=(const YlmErrp& other);
    YlmErrp& operator=(YlmError* error);
    ~YlmErrp() override;

    // The held error's one-line text.
    const char* what() const noexcept override;

    YlmError* Get() const { return error_; }
    // The held error's code, or 0 when nothing is held.
    int GetCode() const { return error_ ? error_->GetCode() : 0; }
    // The held error's errno, or 0 when it kept none.
    int GetSystemError() const { return error_ ? error_->GetSystemError() : 0; }
    // Whether the held error is a status passed on (YLM_THROW_STATUS).
    bool IsPassedStatus() const;

private:
    void Release();
    YlmError* error_;
};

// Raises an error of the reporting operation (a "Class::Operation" text) with
// a code, recording where it was raised.
#define YLM_THROW(operation, code) throw YlmErrp(new YlmError((operation), (code), __FILE__, __LINE__))

// The same, keeping the errno the system gave for the failure (read by the
// caller right after the call that failed, before anything can change it).
#define YLM_THROW_ERRNO(operation, code, systemError)                                                                  \
    throw YlmErrp(new YlmError((operation), (code), __FILE__, __LINE__, (systemError)))

// The operation of a status that a callee answered and its caller passes on
// as it stands, with no report of its own (a thumbnail an image kind cannot
// build). The handlers that tell the user of a failed render leave such a
// status untold, as they always have: the picture simply stays empty.
inline constexpr char kYlmPassedStatus[] = "status";
#define YLM_THROW_STATUS(code) YLM_THROW(kYlmPassedStatus, code)
