/*
 * Each override returns a public field as it stands at the moment of the call, so a test can
 * change an answer between two questions to the same image. The lists are returned by value, so a
 * list already handed out doesn't follow a later change. The fields are independent of each other:
 * clearing clickBalance, for example, leaves BalanceClick in balanceTypes, and a test that wants a
 * consistent image sets both.
 */
#pragma once
// The core's test image with the capabilities a test chooses.
#include "../../core/FakeImage.h"

#include <string>
#include <vector>

class CapabilityImage : public coretest::FakeImage {
public:
    CapabilityImage() : FakeImage("/photos/a.zyr") {}

    bool CanClickBalance() override { return clickBalance; }
    bool CanAdjustExposure() override { return adjustExposure; }
    bool HasAutoParams() override { return autoParams; }
    bool HasAtCaptureParams() override { return atCapture; }
    bool CanSharpen() override { return sharpen; }
    bool CanAdjustTone() override { return adjustTone; }
    bool CanAdjustWhitePoint() override { return whitePoint; }
    // The type is ignored: whitePoint answers for each balance type, so the two white point
    // questions always agree here.
    bool CanAdjustWhitePointForBalanceType(NimbalCore::ImageProcessParam::BalanceType) override { return whitePoint; }
    bool CanAdjustColorBalance() override { return colorBalance; }
    bool CanOptimizeLens() override { return lens; }
    bool CanChangeLook() override { return changeLook; }
    bool IsAvailable() override { return available; }
    std::vector<NimbalCore::ImageProcessParam::Lighting> GetSupportedIlluminants() override { return illuminants; }
    std::vector<NimbalCore::ImageProcessParam::BalanceType> GetSupportedBalanceTypes() override { return balanceTypes; }
    std::vector<std::string> GetAvailableLooks() override { return looks; }
    std::vector<NimbalCore::ImageProcessParam::NoiseReductionMode> GetNoiseReductionModes() override {
        return noiseModes;
    }

    bool clickBalance = true;
    bool adjustExposure = true;
    bool autoParams = true;
    bool atCapture = true;
    bool sharpen = true;
    bool adjustTone = true;
    bool whitePoint = true;
    bool colorBalance = true;
    bool lens = true;
    bool changeLook = true;
    bool available = true;
    std::vector<NimbalCore::ImageProcessParam::Lighting> illuminants{
        NimbalCore::ImageProcessParam::LightingDaylight, NimbalCore::ImageProcessParam::LightingTungsten,
        NimbalCore::ImageProcessParam::LightingFluorescent, NimbalCore::ImageProcessParam::LightingFlash};
    std::vector<NimbalCore::ImageProcessParam::BalanceType> balanceTypes{
        NimbalCore::ImageProcessParam::BalanceDaylight, NimbalCore::ImageProcessParam::BalanceCustom,
        NimbalCore::ImageProcessParam::BalanceAuto, NimbalCore::ImageProcessParam::BalanceClick};
    // Empty at the start although changeLook is true, so a test that needs a look to choose fills
    // it first.
    std::vector<std::string> looks;
    std::vector<NimbalCore::ImageProcessParam::NoiseReductionMode> noiseModes{
        NimbalCore::ImageProcessParam::NoiseBasic};
};
