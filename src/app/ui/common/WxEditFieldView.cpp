/*
 * Reaches a dialog's text and numeric fields by id, handing the id to wx unchanged, without
 * WxDialogView's mapping of 1 and 2. A field that is missing or of another class reads as 0 and
 * ignores changes.
 */
#include "WxEditFieldView.h"

#include "CNumericEdit.h"

void WxEditFieldView::SetTextLimit(int id, int characters) {
    // To wx a maximum length of 0 means no limit, so a negative count lifts the limit as well.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog_->FindWindow(id)))
        edit->SetMaxLength(characters > 0 ? characters : 0);
}

int WxEditFieldView::GetNumber(int id) {
    auto* edit = dynamic_cast<CNumericEdit*>(dialog_->FindWindow(id));
    return edit ? edit->GetValue() : 0;
}

void WxEditFieldView::SetNumberQuietly(int id, int value) {
    if (auto* edit = dynamic_cast<CNumericEdit*>(dialog_->FindWindow(id))) edit->SetValueQuietly(value);
}

void WxEditFieldView::SetNumberValid(int id, bool valid) {
    auto* edit = dynamic_cast<CNumericEdit*>(dialog_->FindWindow(id));
    if (edit && edit->IsValid() != valid) edit->SetValid(valid);
}
