#pragma once
// Text exchange: the caller-owned UTF-8 text object and the UTF-8 <-> UTF-16 conversions.

#include <string>

#include "mp_api.h"

namespace pmi_sdk {

// Not counted: lives on its user's stack or inside another object. The pointer from
// textData() stays valid until the next setText or the object's destruction.
class MpString : public pmi::IString {
public:
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t setText(const char* data, int32_t size) override;
    int32_t textSize() override { return static_cast<int32_t>(text_.size()); }
    const char* textData() override { return text_.c_str(); }

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Decodes `length` bytes of UTF-8 (zero bytes included) into UTF-16; malformed sequences
// become U+FFFD.
pmi::WideString utf8ToWide(const char* bytes, size_t length);
inline pmi::WideString utf8ToWide(const std::string& bytes)
{
    return utf8ToWide(bytes.data(), bytes.size());
}

// Encodes UTF-16 into UTF-8; an unpaired surrogate becomes U+FFFD (EF BF BD).
std::string wideToUtf8(const pmi::WideChar* wide, size_t length);
inline std::string wideToUtf8(const pmi::WideString& wide)
{
    return wideToUtf8(wide.data(), wide.size());
}

} // namespace pmi_sdk
