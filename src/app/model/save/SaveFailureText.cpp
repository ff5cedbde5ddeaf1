#include "SaveFailureText.h"

#include "NbErrorCodes.h"
#include "StringIds.h"

int SaveFailureText(int errorCode) {
    return errorCode == NimbalCore::NbErrFileChangedOutside ? IDS_FILE_CHANGED_OUTSIDE : IDS_UNABLE_TO_SAVE;
}
