#pragma once
// Runs a test under a user locale that writes a decimal comma (French), as
// a user's desktop may: LC_ALL names it, and with `processToo` the process's
// own numeric locale follows; otherwise the process keeps its own ("C", as
// the program runs). Skips the test on a machine without that locale, and puts
// everything back afterwards.
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace lumora::test {

class CommaLocale {
public:
    static constexpr const char* kName = "fr_FR.UTF-8";

    explicit CommaLocale(bool processToo = false) {
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        oldNumeric_ = numeric ? numeric : "C";
        environment_.set("LC_ALL", kName);
        available_ = std::setlocale(LC_NUMERIC, "") != nullptr;
        if (!available_ || !processToo) std::setlocale(LC_NUMERIC, oldNumeric_.c_str());
    }
    ~CommaLocale() {
        environment_.restore();
        std::setlocale(LC_NUMERIC, oldNumeric_.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Available() const { return available_; }

private:
    std::string oldNumeric_;
    lumora::test::ScopedEnvironment environment_;
    bool available_ = false;
};

// A fixture whose tests all run under the comma locale.
class CommaLocaleTest : public ::testing::Test {
protected:
    explicit CommaLocaleTest(bool processToo = false) : processToo_(processToo) {}
    void SetUp() override {
        locale_ = std::make_unique<CommaLocale>(processToo_);
        if (!locale_->Available()) GTEST_SKIP() << "no " << CommaLocale::kName << " locale";
    }
    void TearDown() override { locale_.reset(); }

private:
    bool processToo_;
    std::unique_ptr<CommaLocale> locale_;
};

} // namespace lumora::test
