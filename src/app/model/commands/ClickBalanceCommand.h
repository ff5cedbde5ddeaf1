#pragma once
// A click balance measured on one image, given to every image of the
// document: the measured triple, the light the balance refers to and the
// name of the point.
#include "ImageCommandDocument.h"
#include "ImageRef.h"

#include <cstdint>
#include <string>

class ClickBalanceCommand {
public:
    static void Run(ImageCommandDocument& document, const uint16_t triple[3], const std::string& balanceName);
    // The preview's click on its one image at an image pixel: the triple
    // measured there, the balance light's fine tuning back to neutral and
    // the white point the image gives a click balance.
    static void RunAtPoint(ImageCommandDocument& document, int x, int y);
    // The triple measured at an image pixel, and the white point the image
    // gives a click balance: read from the image's file on the file door's
    // side, for the file may lie on a place that stopped answering. False
    // once the user was told why there is none (the image's refusal, or the
    // place's silence past the door's bound).
    static bool Measure(const NimbalCore::ImageRef& image, int x, int y, uint16_t triple[3], uint16_t* whitePoint);

private:
    // The message of a failed click balance, by the error's code.
    static void ShowFailure(int code);
};
