// "Text Pins": a text input mirrored to a text output, and an int input that makes the output
// take a fixed text through each assignment form. Text values are strings, so these pins
// allocate when their value changes.

#include "probed_processor.h"

using namespace pmi;

namespace audiokit {
namespace {

class TextPins : public ProbedProcessor {
public:
    TextPins()
    {
        initializePin(textIn);
        initializePin(textOut);
        initializePin(assignForm);
        members = {&textIn, &textOut, &assignForm};
    }

    void onPinsChanged() override
    {
        if (textIn.isUpdated())
            textOut.assign(textIn.getValue());
        if (!assignForm.isUpdated())
            return;
        switch (assignForm.getValue()) {
        case 1: // zero-terminated UTF-8
            textOut.assign("h\xC3\xA9llo");
            break;
        case 2: // UTF-8 byte string, whole length (a zero byte inside)
            textOut.assign(std::string("a\0b", 3));
            break;
        case 3: // zero-terminated wide text
            textOut.assign(MP_TEXT("wide"));
            break;
        case 4: // wide string, at an explicit offset
            textOut.assign(WideString(MP_TEXT("at 7")), 7);
            break;
        default:
            break;
        }
    }

    std::string textValue() override { return textIn.utf8(); }

private:
    MpControlPin<WideString, MP_DIR_IN, MP_DT_TEXT> textIn;
    MpControlPin<WideString, MP_DIR_OUT, MP_DT_TEXT> textOut;
    MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32> assignForm;
};

RegisterPlugin<TextPins, IMpPlugin2> regTextPins(MP_KIND_PROCESSOR, MP_TEXT("Text Pins"));

} // namespace
} // namespace audiokit
