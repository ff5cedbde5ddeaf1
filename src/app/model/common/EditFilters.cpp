/*
 * Decides, one typed character at a time, whether an edit field takes it.
 */
#include "EditFilters.h"

bool NumericEditAccepts(char32_t typed, const std::string& currentText) {
    // Control codes such as backspace (8) pass before the digit test could refuse them.
    if (typed < 32) return true;
    if (typed >= U'0' && typed <= U'9') return true;
    if (typed == U'-') return currentText.find('-') == std::string::npos;
    return false;
}

bool HostFolderEditAccepts(char32_t typed) {
    switch (typed) {
    case U'"':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|': return false;
    default: return true;
    }
}
